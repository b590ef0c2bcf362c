/*
 * Shows the pictures of a screenshot index page by page and copies the ticked ones into a folder.
 * Ticks and status texts are keyed by the picture's index over all pages, so they outlast a page
 * change, while the list control holds just the page on view. A download click posts one task per
 * ticked picture to ML_HELPER. Those tasks share the index, the copy state and a cancel flag with
 * the dialog, and report progress and their end to ML_MAIN through a weak pointer. Create has to
 * succeed first, as it loads the library and builds the controls the other methods use.
 */
#include "screenshotdownloaddlg.h"

#include <QFile>
#include <QFileDialog>
#include <QWidget>
#include <cassert>
#include <cwchar>

#include "ToolBox/Download/downloadnames.h"
#include "ToolBox/Download/tooldialogskin.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/dialogskin.h"
#include "services/folderhelpers.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstatic.h"
#include "ui/sfstyles.h"

using namespace TessaroBase;

namespace {

// Control ids, by which the message map and edit_FocusOutEvent tell the controls apart.
constexpr UINT kListId = 1100;
constexpr UINT kPrevId = 384;
constexpr UINT kNextId = 385;
constexpr UINT kPageEditId = 390;
constexpr UINT kPathEditId = 1101;
constexpr UINT kBrowseId = 1102;
constexpr UINT kDownloadId = 1103;
constexpr UINT kStopId = 1104;
// Notify codes of the list, not control ids; the message map pairs them with kListId.
constexpr UINT kRowCheck = 10;
constexpr UINT kAllCheck = 11;

std::wstring PercentText(int percent) { return std::to_wstring(percent) + L"%"; }

}  // namespace

SF_BEGIN_MSGMAP(CScreenShotDownloadDlg)
SF_ON_NOTIFY(kRowCheck, kListId, OnListRowCheck)
SF_ON_NOTIFY(kAllCheck, kListId, OnListHeaderCheck)
SF_ON_COMMAND(kPrevId, OnBtnPrevPage)
SF_ON_COMMAND(kNextId, OnBtnNextPage)
SF_ON_COMMAND(kBrowseId, OnBtnBrowse)
SF_ON_COMMAND(kDownloadId, OnBtnDwonload)
SF_ON_COMMAND(kStopId, StopDownload)
SF_END_MSGMAP()

std::shared_ptr<CScreenShotDownloadDlg> CScreenShotDownloadDlg::Create(void* parentWnd, const std::string& libraryPath)
{
    assert(OnGuiThread());
    // A shared_ptr has to own the object before weak_from_this can give the tasks a usable
    // pointer. If CreateDlg fails, self is released here and the destructor destroys the window if
    // there is one.
    std::shared_ptr<CScreenShotDownloadDlg> self(new CScreenShotDownloadDlg());
    if (!self->CreateDlg(parentWnd, libraryPath))
        return nullptr;
    return self;
}

CScreenShotDownloadDlg::~CScreenShotDownloadDlg()
{
    if (GetUIWnd() != nullptr)
        SFDestroyDialog(m_dlg);
}

bool CScreenShotDownloadDlg::CreateDlg(void* parentWnd, const std::string& libraryPath)
{
    // Loaded by absolute path only; without it the list stays empty.
    m_library = CScreenshotLibrary::Load(libraryPath.empty() ? CScreenshotLibrary::DefaultPath() : libraryPath);
    // Sizes are written for factor 1; at s = 2 the dialog is 1520 x 1230 pixels.
    const int s = GetUiSizeScale();
    m_dlg = CreateToolDialog(this, parentWnd, L"ScreenshotDownload", TranslateString(L"ScreenshotDownload").c_str(),
                             760 * s, 615 * s, true, 8 * s);
    if (m_dlg == nullptr)
        return false;
    // The list is made in Dlg_OnInitDialog. If that has not happened, RefreshPage below would work
    // on null controls.
    if (m_list == nullptr)
        return false;
    RefreshPage(true);
    return true;
}

int CScreenShotDownloadDlg::Dlg_OnInitDialog(bool create)
{
    // The controls are built once. A second run would overwrite the pointers and leave the first
    // set of controls in the window.
    if (!create || m_list != nullptr)
        return 1;
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    // Scales a rectangle given for factor 1: r(5, 36, 755, 460) at s = 2 is {10, 72, 1510, 920}.
    auto r = [s](int l, int t, int rr, int b) { return RECT{l * s, t * s, rr * s, b * s}; };

    m_close = SFCreateButton(this);
    m_close->Create(L"", 0x50010000, RECT{(760 - 27) * s, 10 * s, (760 - 12) * s, 25 * s}, wnd, 2);
    ImageButtonStyle closeStyle;
    closeStyle.strNormal = L"btn_close_n.png";
    closeStyle.strHover = L"btn_close_h.png";
    closeStyle.strPressed = L"btn_close_p.png";
    m_close->SetSkin(&closeStyle);
    m_close->SetToolTipText(TranslateString(L"Close").c_str());

    m_list = SFCreateListCtrl(this);
    m_list->Create(0x50010000, r(5, 36, 755, 460), wnd, kListId, false);
    ListCtrlStyle listStyle;
    FillToolListStyle(listStyle, s);
    m_list->SetSkin(&listStyle);
    BuildColumns();

    m_prev = SFCreateButton(this);
    m_prev->Create(L"", 0x50010000, r(673, 465, 713, 490), wnd, kPrevId);
    SkinToolButton(m_prev, L"first page", 0xD1D1D1);
    m_prev->SetToolTipText(TranslateString(L"PrePage").c_str());
    m_next = SFCreateButton(this);
    m_next->Create(L"", 0x50010000, r(713, 465, 753, 490), wnd, kNextId);
    SkinToolButton(m_next, L"last page", 0xD1D1D1);
    m_next->SetToolTipText(TranslateString(L"NextPage").c_str());
    m_pageEdit = SFCreateEditCtrl(this);
    m_pageEdit->Create(0x50010000, r(565, 465, 625, 490), wnd, kPageEditId);
    m_pageEdit->InputNumberOnly();
    m_pageEdit->SetWindowTextW(L"1");
    DarkenToolEdit(m_pageEdit);
    m_pageLabel = SFCreateStatic(nullptr);
    m_pageLabel->Create(L" / ", 0x50010000, r(628, 465, 678, 490), wnd, static_cast<UINT>(-1));
    m_pageLabel->SetTextColor(0xFFFFFF);
    m_pageLabel->SetTextAlignFlag(4);

    m_pathLabel = SFCreateStatic(nullptr);
    m_pathLabel->Create(TranslateString(L"Path:"), 0x50010000, r(5, 475, 60, 500), wnd, static_cast<UINT>(-1));
    m_pathLabel->SetTextColor(0xFFFFFF);
    m_pathEdit = SFCreateEditCtrl(this);
    m_pathEdit->Create(0x50010000, r(5, 510, 380, 540), wnd, kPathEditId);
    m_pathEdit->SetSkin(L"bg_edit.png");
    m_pathEdit->SetWindowTextW(g_config.ScreenShotPath.c_str());

    m_browse = SFCreateButton(this);
    m_browse->Create(TranslateString(L"Browse").c_str(), 0x50010000, r(400, 510, 530, 540), wnd, kBrowseId);
    SkinToolButton(m_browse, L"btn_little", 0xFFFFFF);
    m_download = SFCreateButton(this);
    m_download->Create(TranslateString(L"ScreenshotDownload").c_str(), 0x50010000, r(420, 570, 600, 600), wnd,
                       kDownloadId);
    SkinToolButton(m_download, L"btn_little", 0xFFFFFF);
    m_stop = SFCreateButton(this);
    m_stop->Create(TranslateString(L"Stop").c_str(), 0x50010000, r(620, 570, 750, 600), wnd, kStopId);
    SkinToolButton(m_stop, L"btn_little", 0xFFFFFF);
    return 1;
}

void CScreenShotDownloadDlg::BuildColumns()
{
    const int s = GetUiSizeScale();
    // ResetUIText runs this again, so the old columns go first; otherwise each run would add
    // another set.
    m_list->DeleteAllColumns();
    ImageRadioBox check;
    m_list->InsertColumnCheck(0, check);
    m_list->InsertColumn(1, TranslateString(L"File Name").c_str(), 0, 500 * s, -1);
    m_list->InsertColumn(2, TranslateString(L"Percent").c_str(), 0, 150 * s, -1);
    // These widths replace the ones given at insertion, so 565 counts for the name column and not
    // 500. Together they take 745 of the list's 750 units.
    SetListColumnWidth(m_list, 0, 30 * s);
    SetListColumnWidth(m_list, 1, 565 * s);
    SetListColumnWidth(m_list, 2, 150 * s);
    m_list->SetColumnTextAlign(1, 4);
    m_list->SetColumnTextAlign(2, 4 | 1);
}

// Loads on the calling thread; the page is refreshed later, by the task the loader posts.
void CScreenShotDownloadDlg::LoadScreenshotIndex(std::vector<_FILE_INFO> records)
{
    IndexLoader()(std::move(records));
}

// Gives a function that holds the index and the library strongly and the dialog weakly, so a load
// can finish after the dialog is gone. The library pointer is copied at this call, so CreateDlg
// must have set it before.
std::function<void(std::vector<_FILE_INFO>)> CScreenShotDownloadDlg::IndexLoader()
{
    std::shared_ptr<CScreenshotIndex> index = m_index;
    std::shared_ptr<CScreenshotLibrary> library = m_library;
    std::weak_ptr<CScreenShotDownloadDlg> self = weak_from_this();
    return [index, library, self](std::vector<_FILE_INFO> records) {
        index->Load(records, library);
        SF_POST_TASK(ML_MAIN, MakeWeakTask(self, &CScreenShotDownloadDlg::RefreshPage, true),
                     "&CScreenShotDownloadDlg::RefreshPage", "CScreenShotDownloadDlg::LoadScreenshotIndex");
    };
}

void CScreenShotDownloadDlg::RefreshPage(bool reset)
{
    if (reset)
        m_page = 0;
    const int total = GetScreenshotCount();
    // Pages count from 0. If a page had 20 rows, 45 pictures would give last page 2, and 40 would
    // give 2, lowered to 1 because the division leaves no rest. The total > 0 test keeps an empty
    // index at page 0 instead of -1.
    m_lastPage = total / kPageRows;
    if (total > 0 && total % kPageRows == 0)
        --m_lastPage;
    // The number of pictures may have changed since the page was chosen, so the page is brought
    // back into range before the loop uses it.
    if (m_page > m_lastPage)
        m_page = m_lastPage;
    m_list->DeleteAllItems();
    int shown = 0;
    for (int i = m_page * kPageRows; i < total && i < (m_page + 1) * kPageRows; ++i) {
        _JPGFILE_INFO info;
        if (!m_index->Row(i, &info))
            continue;
        m_list->InsertItem(shown, L"");
        m_list->SetItemCheckBox(shown);
        m_list->SetItemText(shown, 1, info.strShowName.c_str());
        m_list->SetToolTipText(shown, 1, info.strShowName.c_str());
        m_list->SetItemText(shown, 2, info.strState.c_str());
        ++shown;
    }
    UpdatePageLabel();
    // The keys are picture indexes, which mean nothing for a newly loaded set. On a mere page
    // change they are kept for RestoreRowChecks and RestoreRowTexts.
    if (reset) {
        m_ticks.clear();
        m_texts.clear();
    }
}

void CScreenShotDownloadDlg::UpdatePageLabel()
{
    wchar_t text[32] = {};
    std::swprintf(text, 32, L"/%d", m_lastPage + 1);
    m_pageLabelText = text;
    m_pageLabel->SetStaticText(text, false);
    m_pageEdit->SetWindowTextW(std::to_wstring(m_page + 1).c_str());
}

std::wstring CScreenShotDownloadDlg::GetPageLabel() const { return m_pageLabelText; }

// The row counts over all pages, as in m_texts, and is not the row in the list. The result is
// empty when no status has arrived for it.
std::wstring CScreenShotDownloadDlg::GetRowText(int row) const
{
    auto it = m_texts.find(row);
    return it == m_texts.end() ? std::wstring() : it->second;
}

void CScreenShotDownloadDlg::RestoreRowChecks()
{
    const int total = GetScreenshotCount();
    int onPage = 0;
    int ticked = 0;
    for (int row = 0; row < kPageRows; ++row) {
        // Turns a list row into a picture index: with 20 rows a page, row 3 of page 2 is picture
        // 43.
        const int global = m_page * kPageRows + row;
        if (global >= total)
            break;
        ++onPage;
        if (m_ticks.count(global)) {
            m_list->SetCheck(row, 1);
            ++ticked;
        }
    }
    // The header box is set only when all rows of the page are ticked; ticked > 0 keeps an empty
    // page from passing as 0 == 0.
    if (ticked > 0 && ticked == onPage)
        m_list->SetAllCheck();
}

void CScreenShotDownloadDlg::RestoreRowTexts()
{
    for (int row = 0; row < kPageRows; ++row) {
        auto it = m_texts.find(m_page * kPageRows + row);
        // Rows without a stored text keep the state that RefreshPage wrote from the index.
        if (it != m_texts.end() && !it->second.empty())
            m_list->SetItemText(row, 2, it->second.c_str());
    }
}

// The order matters: RefreshPage empties the list and writes the index's own states, so ticks and
// stored texts can be put back only after it.
void CScreenShotDownloadDlg::GoToPage(int page)
{
    m_page = std::max(0, std::min(page, m_lastPage));
    RefreshPage(false);
    RestoreRowChecks();
    RestoreRowTexts();
}

void CScreenShotDownloadDlg::OnBtnPrevPage()
{
    if (m_page <= 0) {
        ShowMsgBox(Translate(L"Already The First Page..."), Translate(L"Prompt"), 0);
        return;
    }
    GoToPage(m_page - 1);
}

void CScreenShotDownloadDlg::OnBtnNextPage()
{
    // An empty list has last page 0 and so ends here as well.
    if (m_page >= m_lastPage) {
        ShowMsgBox(Translate(L"Already The Last Page..."), Translate(L"Prompt"), 0);
        return;
    }
    GoToPage(m_page + 1);
}

void CScreenShotDownloadDlg::edit_FocusOutEvent(UINT id, wchar_t* text)
{
    if (id == kPageEditId) {
        const std::wstring value = text ? std::wstring(text).substr(0, 20) : std::wstring();
        // The box counts from 1, so "3" opens page index 2. Empty text reads as 0 and gives -1,
        // which GoToPage raises to the first page.
        GoToPage(static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)) - 1);
    } else if (id == kPathEditId) {
        // The folder itself is not needed here; the call is made to create it and to store the
        // path, or to put the old path back.
        QString folder;
        CheckFolder(&folder);
    }
}

void CScreenShotDownloadDlg::TickRow(int row, bool checked)
{
    const int global = m_page * kPageRows + row;
    // Rows past the last picture are refused, which lets OnListHeaderCheck run over a full page
    // even when the last page is short.
    if (row < 0 || row >= kPageRows || global >= GetScreenshotCount())
        return;
    if (checked)
        m_ticks.insert(global);
    else
        m_ticks.erase(global);
    // The control is set along with m_ticks, so both agree when the tick came from the header box.
    m_list->SetCheck(row, checked ? 1 : 0);
}

void CScreenShotDownloadDlg::OnListRowCheck(NMHDR* header, LRESULT* result)
{
    (void)result;
    // The list puts the row in iSubItem and the new tick state in iItem, so iItem is not the row
    // here.
    const auto* rec = reinterpret_cast<const NMLISTVIEW*>(header);
    if (rec)
        TickRow(rec->iSubItem, rec->iItem != 0);
}

void CScreenShotDownloadDlg::OnListHeaderCheck(NMHDR* header, LRESULT* result)
{
    (void)result;
    const auto* rec = reinterpret_cast<const NMLISTVIEW*>(header);
    if (!rec)
        return;
    for (int row = 0; row < kPageRows; ++row)
        TickRow(row, rec->iItem != 0);
}

// On success the folder exists, and the setting, the edit box and *folder hold the same path. On
// failure the box goes back to the stored path and *folder is left untouched.
bool CScreenShotDownloadDlg::CheckFolder(QString* folder)
{
    wchar_t text[501] = {};
    m_pathEdit->GetWindowTextW(text, 501);
    QString path = QString::fromWCharArray(text);
    // File names are appended directly to this path: without the slash, "/a/shots" and "1.jpg"
    // would join to "/a/shots1.jpg".
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    if (CreateMultiLevelDir(path.toStdWString().c_str()) != 0) {
        ShowMsgBox(Translate(L"Target folder path error!"), Translate(L"Prompt"), 0);
        m_pathEdit->SetWindowTextW(g_config.ScreenShotPath.c_str());
        return false;
    }
    g_config.ScreenShotPath = path.toStdWString();
    m_pathEdit->SetWindowTextW(g_config.ScreenShotPath.c_str());
    *folder = path;
    return true;
}

void CScreenShotDownloadDlg::OnBtnBrowse()
{
    wchar_t text[251] = {};
    m_pathEdit->GetWindowTextW(text, 251);
    const QString chosen = QFileDialog::getExistingDirectory(
        static_cast<QWidget*>(GetUIWnd()), TranslateQ(L"Browse"),
        QString::fromWCharArray(text), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (chosen.isEmpty())
        return;
    // The limit counts encoded bytes, not characters: in UTF-8, 100 Chinese characters take 300
    // bytes and are refused.
    if (QFile::encodeName(chosen).size() > 199) {
        ShowMsgBox(Translate(L"The path is too long. Please select again!"), Translate(L"Prompt"), 0);
        return;
    }
    // Stored as chosen; CheckFolder adds the closing slash when the next download starts.
    g_config.ScreenShotPath = chosen.toStdWString();
    m_pathEdit->SetWindowTextW(g_config.ScreenShotPath.c_str());
}

void CScreenShotDownloadDlg::EnableDownload(bool enable)
{
    m_downloadEnabled = enable;
    m_download->EnableWindow(enable ? 1 : 0);
}

void CScreenShotDownloadDlg::OnBtnDwonload()
{
    // Each click gets its own flag. Tasks of a stopped click keep the old one, so they stay
    // cancelled while the new ones run.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    QString folder;
    if (!CheckFolder(&folder) || !CheckOutputPath(folder))
        return;
    // Tested before anything is posted, so a missing library gives one message instead of a
    // failure for each picture.
    if (!m_index->HasReader()) {
        NotifyMsg(Translate(L"The screenshot library is missing; pictures cannot be read."), true);
        return;
    }
    const int total = GetScreenshotCount();
    for (int global : m_ticks) {
        // A tick on another page gives a row outside the page and has no cell to clear.
        const int row = global - m_page * kPageRows;
        if (global < total && row >= 0 && row < kPageRows)
            m_list->SetItemText(row, 2, L" ");
    }
    // Holds the names given out in this click. The queued files may not exist yet, so a look at
    // the disk alone could not tell that a name is in use.
    std::set<std::wstring> taken;
    for (int global : m_ticks) {
        _JPGFILE_INFO info;
        if (global >= total || !m_index->Row(global, &info))
            continue;
        const std::wstring wanted = folder.toStdWString() + info.strLocalName;
        // The key takes the wanted name, not the unique one: once a copy exists the unique name
        // can differ, and a repeat would not be recognised.
        const std::wstring key = CopyKey(info, wanted);
        std::wstring target = downloadnames::UniqueTarget(wanted, &taken);
        if (target.empty())
            continue;
        // Counted before posting. A task that ran first would find 0 and lower nothing, and the
        // later increment would then never be taken back. Download is disabled only once a copy is
        // due, because the end of a copy is what enables it again.
        m_copies->active.fetch_add(1);
        EnableDownload(false);
        std::shared_ptr<CScreenshotIndex> index = m_index;
        std::shared_ptr<CopyState> copies = m_copies;
        CancelFlag cancel = m_cancel;
        std::weak_ptr<CScreenShotDownloadDlg> self = weak_from_this();
        const std::string local = QFile::encodeName(QString::fromStdWString(target)).toStdString();
        SF_POST_TASK(ML_HELPER, MakePlainTask([index, copies, cancel, self, local, key, info, global] {
                         Task_DownloadScreenshotFiles(index, copies, cancel, self, local, key, info, global);
                     }),
                     "&CScreenShotDownloadDlg::Task_DownloadScreenshotFiles", "CScreenShotDownloadDlg::OnBtnDwonload");
    }
}

// The line breaks keep neighbouring numbers apart: offset 12 with length 3 and offset 1 with
// length 23 would otherwise both read "123".
std::wstring CScreenShotDownloadDlg::CopyKey(const _JPGFILE_INFO& info, const std::wstring& wanted)
{
    return info.strDiskFile + L'\n' + std::to_wstring(info.nOffset) + L'\n' + std::to_wstring(info.nLength) + L'\n' +
           wanted;
}

// Runs on ML_HELPER with nothing but its arguments, so it can finish after the dialog is gone. It
// reuses an earlier copy or makes a new one, then lowers the count of active copies whatever the
// result was.
void CScreenShotDownloadDlg::Task_DownloadScreenshotFiles(std::shared_ptr<CScreenshotIndex> index,
                                                          std::shared_ptr<CopyState> copies, CancelFlag cancel,
                                                          std::weak_ptr<CScreenShotDownloadDlg> dialog,
                                                          std::string target, std::wstring key, _JPGFILE_INFO info,
                                                          int row)
{
    // Sends the index over all pages; Task_ShowPercentChange works out the list row when it runs,
    // since the page may have changed by then.
    auto post = [&dialog, row](const std::wstring& text) {
        SF_POST_TASK(ML_MAIN, MakeWeakTask(dialog, &CScreenShotDownloadDlg::Task_ShowPercentChange, row, 2, text),
                     "&CScreenShotDownloadDlg::Task_ShowPercentChange",
                     "CScreenShotDownloadDlg::Task_DownloadScreenshotFiles");
    };
    // Copies run one after another here, so a copy of an earlier click has
    // ended (and is recorded) before this one looks.
    std::string done;
    {
        // The lock covers just the lookup, so it is not held during the copy.
        std::lock_guard<std::mutex> lock(copies->lock);
        auto it = copies->copied.find(key);
        if (it != copies->copied.end())
            done = it->second;
    }
    CScreenshotIndex::CopyResult result = CScreenshotIndex::kCopyDone;
    // A recorded copy counts only while its file still exists; after the user deletes it, the
    // picture is copied again.
    if (!done.empty() && QFile::exists(QFile::decodeName(QByteArray::fromStdString(done)))) {
        post(PercentText(100));
    } else {
        result = index->Copy(info, target, *cancel, [&post](int percent) { post(PercentText(percent)); });
        if (result == CScreenshotIndex::kCopyDone) {
            // Only a complete copy is recorded, so a failed or stopped one is tried again at the
            // next click.
            std::lock_guard<std::mutex> lock(copies->lock);
            copies->copied[key] = target;
        }
    }
    if (result != CScreenshotIndex::kCopyDone)
        post(TranslateString(L"Download failed"));
    // The count never goes below 0; the last copy enables Download.
    int active = copies->active.load();
    // A failed exchange loads the current count into active, so each round tests a fresh value.
    // Afterwards active holds the count from before this task's decrement.
    while (active > 0 && !copies->active.compare_exchange_weak(active, active - 1)) {
    }
    // 1 therefore means that this was the last copy: the count went from 1 to 0.
    if (active <= 1) {
        SF_POST_TASK(ML_MAIN, MakeWeakTask(dialog, &CScreenShotDownloadDlg::Task_CopiesEnded),
                     "&CScreenShotDownloadDlg::Task_CopiesEnded", "CScreenShotDownloadDlg::Task_DownloadScreenshotFiles");
    }
}

void CScreenShotDownloadDlg::Task_CopiesEnded()
{
    // A new click may have raised the count after this task was posted; Download then stays
    // disabled until those copies end.
    if (m_copies->active.load() <= 0)
        EnableDownload(true);
}

void CScreenShotDownloadDlg::Task_ShowPercentChange(int row, int column, std::wstring text)
{
    const int onPage = row - m_page * kPageRows;
    if (onPage >= 0 && onPage < kPageRows)
        m_list->SetItemText(onPage, column, text.c_str());
    // Stored for rows of other pages too, so that RestoreRowTexts can show the text when their
    // page is opened.
    m_texts[row] = text;
}

// Cancels by flag and does not wait: queued tasks still run, see the flag in Copy and lower the
// count. Download is enabled at once, and a new click replaces the flag.
void CScreenShotDownloadDlg::StopDownload()
{
    EnableDownload(true);
    m_cancel->store(true);
}

// Only stops the copies; the window is destroyed in the destructor.
void CScreenShotDownloadDlg::Dlg_OnCancel() { StopDownload(); }

void CScreenShotDownloadDlg::ResetUIText()
{
    m_dlg->SetWindowTextW(TranslateString(L"ScreenshotDownload").c_str());
    m_close->SetToolTipText(TranslateString(L"Close").c_str());
    m_download->SetWindowTextW(TranslateString(L"ScreenshotDownload").c_str());
    m_browse->SetWindowTextW(TranslateString(L"Browse").c_str());
    m_pathLabel->SetStaticText(TranslateString(L"Path:"), false);
    m_stop->SetWindowTextW(TranslateString(L"Stop").c_str());
    // Column titles change by rebuilding the columns, so the rows are removed first and filled in
    // again afterwards.
    m_list->DeleteAllItems();
    BuildColumns();
    // The page comes back with its ticks and texts.
    RefreshPage(false);
    RestoreRowChecks();
    RestoreRowTexts();
}

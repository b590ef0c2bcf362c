/*
 * Builds the transcode window's controls, lays them out, and carries a job from checked files to
 * finished rows. Create leads to Dlg_OnInitDialog, which makes the controls, and OnDlgSize then
 * places them. The file list and its check marks live in m_files; the tree is only a drawing of
 * one page of it, rebuilt by ShowPage. Start fills m_sources, m_targets and m_rowFinal, which
 * share one index with the result rows, and must do so before the host is called. Progress then
 * counts m_outstanding down until SetIdle enables Start again.
 */
#include "Transcode/transcodedlgeventimp.h"

#include <QString>
#include <QAbstractItemView>
#include <QTableView>
#include <QWidget>
#include <set>

#include "Watermark/watermarkskin.h"
#include "ToolBox/Download/downloadjobtypes.h"
#include "ToolBox/Download/downloadnames.h"
#include "ToolBox/Download/tooldialogskin.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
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
#include "ui/sfview.h"

using namespace TessaroBase;

namespace {

// These ids tie a control to its handler: the message map, edit_FocusOutEvent and RADIO_OnClicked
// all compare against them, so a control must be created with the same constant that its handler
// tests.
constexpr UINT kIdClose = 109;
constexpr UINT kIdFormatList = 367;
constexpr UINT kIdPrevPage = 384;
constexpr UINT kIdNextPage = 385;
constexpr UINT kIdPageEdit = 390;
constexpr UINT kIdStart = 404;
constexpr UINT kIdStop = 405;
constexpr UINT kIdTree = 406;
constexpr UINT kIdResults = 407;
constexpr UINT kIdFormatButton = 408;
constexpr UINT kIdPageBox = 409;
constexpr UINT kNotifyClick = 2;
constexpr DWORD kChildStyle = 0x10010000;

// Names and paths are file-system text: shown as plain text, never markup.
std::wstring PlainTip(const std::wstring& text)
{
    // The qt tag makes Qt read the tooltip as rich text, so the escaped characters turn back into
    // plain ones: a file called "a<b>.avi" shows just like that. The pre style keeps runs of
    // spaces and stops the path from wrapping.
    return (QStringLiteral("<qt style=\"white-space:pre\">") + QString::fromStdWString(text).toHtmlEscaped() +
            QStringLiteral("</qt>"))
        .toStdWString();
}

// The rectangle is only a start value, since OnDlgSize moves these buttons. Clicks come back as
// commands through the id and the message map.
CSFButton* MakeButton(const wchar_t* stem, UINT id, void* parent, uint32_t color)
{
    CSFButton* button = SFCreateButton(nullptr);
    SkinToolButton(button, stem, color);
    button->Create(L"", kChildStyle, RECT{0, 0, 80, 24}, parent, id);
    return button;
}

}  // namespace

// The Stop button goes straight to StopTranscode, the same method the two closing paths use, so a
// change there affects all three.
SF_BEGIN_MSGMAP(CTranscodeDlgEventImp)
SF_ON_COMMAND(kIdClose, OnBtnClose)
SF_ON_COMMAND(kIdStart, OnBtnStartTranscode)
SF_ON_COMMAND(kIdStop, StopTranscode)
SF_ON_COMMAND(kIdFormatButton, OnBtnOutputFormat)
SF_ON_NOTIFY(kNotifyClick, kIdFormatList, OnOutputFormatClick)
SF_ON_COMMAND(kIdPrevPage, OnBtnPrevPage)
SF_ON_COMMAND(kIdNextPage, OnBtnNextPage)
SF_END_MSGMAP()

std::shared_ptr<CTranscodeDlgEventImp> CTranscodeDlgEventImp::Create(std::weak_ptr<ITranscodeHost> host,
                                                                     void* parentWnd)
{
    // The constructor is private, so make_shared can't reach it. The object is owned by a
    // shared_ptr before the window is built because InsertFileList relies on shared_from_this.
    std::shared_ptr<CTranscodeDlgEventImp> self(new CTranscodeDlgEventImp());
    self->m_host = std::move(host);
    // On failure the only reference is dropped here, so the destructor runs and takes down a
    // dialog that was partly built.
    if (!self->InitWindow(parentWnd))
        return nullptr;
    return self;
}

CTranscodeDlgEventImp::~CTranscodeDlgEventImp()
{
    if (GetUIWnd() != nullptr)
        SFDestroyDialog(m_dlg);
}

// Returns true only if Dlg_OnInitDialog ran while the dialog was being created: m_tree is set
// nowhere else, so a null tree means the controls were never made. The dialog stays hidden until
// its owner runs it.
bool CTranscodeDlgEventImp::InitWindow(void* parentWnd)
{
    const int s = GetUiSizeScale();
    DialogStyle style;
    InitWaterMarkDialogStyle(style, s);
    m_dlg = SFCreateDialog(this, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (!m_dlg)
        return false;
    m_dlg->SetSkin(&style);
    m_dlg->SetTitleToTopDistance(8 * s);
    m_dlg->Create(L"Transcode", parentWnd);
    m_dlg->SetWindowTextW(Translate(L"Transcode"));
    m_dlg->MoveWindow(0, 0, 810 * s, 620 * s);
    m_dlg->SetDrawBackGround(1);
    m_dlg->ShowWindow(0);
    return m_tree != nullptr;
}

int CTranscodeDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // A set m_tree marks the controls as built, so a second call leaves them alone instead of
    // creating another set on the same window.
    if (!create || m_tree)
        return 1;
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();

    m_upperPanel = SFCreateView(nullptr);
    m_upperPanel->Create(nullptr, L"", 0x50000000, RECT{0, 0, 200, 400}, wnd, 0);
    m_upperPanel->SetBGClr(0x3C3C3Cu);
    m_upperPanel->SetFrameClr(0x313131u, 255, 1);
    m_lowerPanel = SFCreateView(nullptr);
    m_lowerPanel->Create(nullptr, L"", 0x50000000, RECT{0, 400, 200, 600}, wnd, 0);
    m_lowerPanel->SetBGClr(0x242424u);
    m_lowerPanel->SetFrameClr(0x313131u, 255, 1);

    m_pageBox = SFCreateRadioBox(this);
    ImageRadioBox box;
    box.strCheckedNormal = box.strCheckedHover = box.strCheckedPressed = L"btn_selallcheck_down.png";
    box.strUncheckedNormal = L"btn_selalluncheck_n.png";
    box.strUncheckedHover = L"btn_selalluncheck_h.png";
    box.strUncheckedPressed = L"btn_selallcheck_down.png";
    box.strCheckedDisabled = box.strUncheckedDisabled = L"btn_selalluncheck_n.png";
    m_pageBox->SetSkin(&box);
    m_pageBox->Create(Translate(L"FileList"), kChildStyle, RECT{23, 45, 123, 69}, wnd, kIdPageBox);
    m_pageBox->SetTextColor(0xFFFFFF, 0xFFFFFF);

    m_start = MakeButton(L"btn_common 03", kIdStart, wnd, 0xFFFFFF);
    m_start->SetWindowTextW(Translate(L"Start Transcode"));
    m_stop = MakeButton(L"btn_common 04", kIdStop, wnd, 0xFFFFFF);
    m_stop->SetWindowTextW(Translate(L"Stop Transcode"));
    m_stop->EnableWindow(false);
    m_formatButton = MakeButton(L"bg_preview", kIdFormatButton, wnd, 0xFFFFFF);
    SetFormatButtonText();

    m_tree = SFCreateTreeCtrl(this);
    UITreeCtrlStyle tree;
    FillFileTreeStyle(tree, s);
    m_tree->SetSkin(&tree);
    m_tree->SetItemIconSize(50 * s, 50 * s);
    m_tree->Create(0x10000004, RECT{1, 80, 200, 500}, wnd, kIdTree, 1);
    DarkenFileTree(m_tree);
    m_tree->ShowWindow(1);

    m_results = SFCreateListCtrl(this);
    ListCtrlStyle list;
    FillToolListStyle(list, s);
    list.nHeaderHeight = 39 * s;
    m_results->SetSkin(&list);
    m_results->Create(0x10010001, RECT{200, 36, 809, 618}, wnd, kIdResults, true);
    m_results->SetIconSize(20 * s, 20 * s, 1.0f);
    // Paths keep their file names in sight: one line, cut in the middle (a
    // wrapped path would show only its first folders).
    if (auto* resultView = dynamic_cast<QTableView*>(m_results)) {
        // White text is set here for the result table, and the two calls after it turn off
        // wrapping and move the ellipsis to the middle of a long path.
        resultView->setStyleSheet(QStringLiteral("QTableView { color: #ffffff; }"));
        resultView->setWordWrap(false);
        resultView->setTextElideMode(Qt::ElideMiddle);
    }
    BuildColumns();

    m_close = MakeButton(L"btn_close", kIdClose, wnd, 0xFFFFFF);
    m_close->MoveWindow(792, 6, 13, 13);
    m_close->SetToolTipText(Translate(L"Close"));

    m_prevPage = MakeButton(L"first page", kIdPrevPage, wnd, 0xD1D1D1);
    m_nextPage = MakeButton(L"last page", kIdNextPage, wnd, 0xD1D1D1);
    m_pageEdit = SFCreateEditCtrl(this);
    m_pageEdit->Create(0x10810000, RECT{0, 0, 40, 25}, wnd, kIdPageEdit);
    m_pageEdit->InputNumberOnly();
    m_pageEdit->SetWindowTextW(L"1");
    m_pageEdit->SetTextAlignFlag(2);
    DarkenToolEdit(m_pageEdit);
    m_pageCount = SFCreateStatic(nullptr);
    m_pageCount->Create(L" / ", kChildStyle, RECT{0, 0, 40, 25}, wnd, static_cast<UINT>(-1));
    m_pageCount->SetTextColor(0x5A5A5A);
    m_pageCount->SetTextSize(12 * s);
    m_pageCount->SetTextAlignFlag(4);

    m_formatList = SFCreateListCtrl(this);
    ListCtrlStyle formats;
    FillDropListStyle(formats, s);
    m_formatList->SetSkin(&formats);
    m_formatList->Create(0x10010001, RECT{0, 0, 190, 154}, wnd, kIdFormatList, true);
    m_formatList->SetObjectName(L"PreviewDlg");
    m_formatList->SetShowGrid(0);
    m_formatList->SetExtendedStyle(0x20);
    m_formatList->SetHorizontalHeaderVisible(0);
    m_formatList->InsertColumn(0, L"", 0, 190 * s, 0);
    m_formatList->SetColumnTextAlign(0, 5);
    for (int i = 0; i < jobtypes::kTranscodeFormatCount; ++i)
        m_formatList->InsertItem(i, jobtypes::kTranscodeFormats[i].extension);
    // The first row matches the starting values m_formatIndex 0 and m_extension. Those two must
    // describe the same table row, or the targets' extension and the code sent to the host would
    // disagree until a format is picked.
    m_formatList->SetItemSelected(0, 0, true);
    m_formatList->ShowWindow(0);

    // OnDlgSize takes its sizes by reference, so they need variables. This first call gives the
    // controls their real places, at the same size InitWindow gives the dialog.
    int width = 810 * s, height = 620 * s;
    OnDlgSize(0, width, height);
    UpdatePageLabel();
    return 1;
}

// Places the controls from the window's size and the UI scale. At scale 1 and 810 by 620, the
// upper panel runs from 36 to 459, the lower one from 459 to 618, and the result list starts at x
// 201 with a width of 607. Heights are held at zero or more, so a very small window yields no
// negative sizes.
void CTranscodeDlgEventImp::OnDlgSize(UINT type, int& width, int& height)
{
    (void)type;
    // A size event can arrive while the dialog is still being created, before there are controls
    // to move.
    if (!m_tree)
        return;
    const double s = GetUiSizeScale();
    const int W = width, H = height;
    const int T = static_cast<int>(35 * s), L = static_cast<int>(200 * s);
    const int closeSide = static_cast<int>(16 * s - 1);
    m_close->MoveWindow(static_cast<int>(W - 27 * s), (T - closeSide) / 2, closeSide, closeSide);
    const int boxY = static_cast<int>(T + 10 * s);
    m_pageBox->MoveWindow(s <= 1 ? 23 : 25, boxY, static_cast<int>(120 * s), static_cast<int>(20 * s));
    const int treeTop = boxY + static_cast<int>(20 * s + 10 * s);
    // The tree stops just short of the lower panel: at scale 1 and height 620 it ends at 458 and
    // the panel begins at 459. A change to one of the two formulas needs the same change in the
    // other.
    const int treeBottom = static_cast<int>(H - 92 * s - T - 35);
    m_tree->MoveWindow(static_cast<int>(s), treeTop, static_cast<int>(L - 2 * s), std::max(0, treeBottom - treeTop));
    const int upperTop = static_cast<int>(T + s);
    const int upperH = std::max(0, static_cast<int>(H - 92 * s - 2 * T - 35));
    m_upperPanel->MoveWindow(static_cast<int>(s), upperTop, L, upperH);
    const int lowerTop = upperTop + upperH;
    const int lowerH = std::max(0, static_cast<int>(H - 2 * s) - lowerTop);
    m_lowerPanel->MoveWindow(static_cast<int>(s), lowerTop, L, lowerH);
    const int rowY = lowerTop + 2, rowH = 25;
    m_pageEdit->MoveWindow(20, rowY, 40, rowH);
    m_pageCount->MoveWindow(62, rowY, 40, rowH);
    m_prevPage->MoveWindow(107, rowY, 40, rowH);
    m_nextPage->MoveWindow(149, rowY, 40, rowH);
    const int bw = static_cast<int>(190 * s - 1), bh = static_cast<int>(36 * s - 1);
    const int bx = static_cast<int>(s) + (L - bw) / 2;
    // The height left under the page controls is split into four equal gaps, above, between and
    // below the three buttons. At scale 1 that is (159 - 27 - 105) / 4, so 6 pixels; in a low
    // window the gap becomes 0.
    const int gap = std::max(0, (lowerH - (rowH + 2) - 3 * bh) / 4);
    int y = rowY + rowH + gap;
    m_formatButton->MoveWindow(bx, y, bw, bh);
    const int listH = static_cast<int>(154 * s);
    // The format list opens upwards, ending 5 scaled pixels above its button, and lies over the
    // page controls and the lower part of the tree while shown.
    m_formatList->MoveWindow(bx, static_cast<int>(y - 5 * s) - listH, static_cast<int>(190 * s), listH);
    y += bh + gap;
    m_start->MoveWindow(bx, y, bw, bh);
    y += bh + gap;
    m_stop->MoveWindow(bx, y, bw, bh);
    const int listX = static_cast<int>(s) + L;
    // Kept in a member because BuildColumns also sets the widths, outside a resize.
    m_listWidth = std::max(0, static_cast<int>(W - 2 * s) - listX);
    m_results->MoveWindow(listX, T + 1, m_listWidth, std::max(0, static_cast<int>(H - 2 * s) - (T + 1)));
    SetColumnWidths();
}

// Headings are translated when a column is inserted, so a language change calls this again to
// rebuild them. That also removes the result rows.
void CTranscodeDlgEventImp::BuildColumns()
{
    m_results->DeleteAllItems();
    m_results->DeleteAllColumns();
    m_results->SetExtendedStyle(0x20);
    static const wchar_t* const kHeads[] = {L"File Name", L"Percent", L"Results", L"Transcode sign", L"Results key"};
    for (int c = 0; c < 5; ++c) {
        m_results->InsertColumn(c, Translate(kHeads[c]), 0, 100, -1);
        m_results->SetColumnTextAlign(c, c == 0 ? 0x8824 : 5);
    }
    // The hidden column holds the raw note from OnTranscodeNote, where GetRowText can still read
    // it.
    m_results->SetColumnHidden(kColKey, true);
    SetColumnWidths();
    // The rows are gone; a running job still counts its rows down to idle.
}

void CTranscodeDlgEventImp::SetColumnWidths()
{
    // Wide enough for "Transcode Success" in the result column.
    static const double kShare[] = {0.4, 0.1, 0.22, 0.28};
    // Only the four visible columns get a share. Four pixels are held back and fractions are cut,
    // so a width of 607 gives 241, 60, 132 and 168, which together stay inside the list.
    for (int c = 0; c < 4; ++c)
        SetListColumnWidth(m_results, c, static_cast<int>((m_listWidth - 4) * kShare[c]));
}

// ---------------------------------------------------------------- pages

void CTranscodeDlgEventImp::InsertFileList(CToolListPaths paths)
{
    auto manager = CSFMessageLoopManager::GetInstance();
    if (manager && !manager->IsInLoopThread(ML_MAIN)) {
        // The posted task holds a weak pointer, so a queued list doesn't keep the window alive.
        // The shared_from_this call needs the window to be owned by a shared_ptr at this moment.
        SF_POST_TASK(ML_MAIN,
                     MakeWeakTask(std::weak_ptr<CTranscodeDlgEventImp>(shared_from_this()),
                                  &CTranscodeDlgEventImp::InsertFileList, paths),
                     "&CTranscodeDlgEventImp::InsertFileList", "CTranscodeDlgEventImp::InsertFileList");
        return;
    }
    // The old list and any fill still running must go first, or slices of two lists would mix in
    // m_files.
    ClearFileList();
    // A null list means no files: the window is left empty, and GoToPage brings the page field
    // back in line with the page shown.
    if (!paths) {
        UpdatePageLabel();
        GoToPage();
        return;
    }
    // The first callback stores one path and the second runs after a slice, so a long list appears
    // step by step.
    m_fill.Start(paths, [this](const CToolListPath& path) { m_files.Append(path); },
                 [this](bool first) { OnFillSlice(first); });
}

// The first slice goes through GoToPage, which honours the number in the page field. Later slices
// redraw only while the page shown has room: with 20 of 32 items it is drawn again, with 32 only
// the page count changes.
void CTranscodeDlgEventImp::OnFillSlice(bool first)
{
    UpdatePageLabel();
    if (first)
        GoToPage();
    else if (m_pageOrder.size() < static_cast<size_t>(CTranscodeFileList::kPageSize))
        ShowPage();
}

void CTranscodeDlgEventImp::ClearFileList()
{
    if (m_tree)
        m_tree->DeleteAllItems();
    if (m_results)
        m_results->DeleteAllItems();
    // The map and the order hold handles of tree items that were just deleted, so they are emptied
    // together with the tree.
    m_pageItems.clear();
    m_pageOrder.clear();
    // The fill is stopped before the files are cleared; otherwise a later slice could add old
    // paths to the emptied list.
    m_fill.Stop();
    m_files.Clear();
    m_targets.clear();
    m_sources.clear();
    // With no entries here, OnTranscodePercent and OnTranscodeNote refuse late reports from a job
    // that is still running.
    m_rowFinal.clear();
    m_notes.clear();
    m_currentPage = 0;
    // The window lets go of the job (it runs on in the file list, which
    // refuses another until it ends): back to idle, Start enabled.
    SetIdle();
}

void CTranscodeDlgEventImp::RemoveDeletedFiles(const std::vector<std::wstring>& paths)
{
    // The fill is told as well, since it may still hold a deleted path that has not reached
    // m_files.
    m_fill.Forget(paths);
    m_files.Remove(paths);
    // The last page may have vanished: with 33 files, deleting one leaves a single page, and index
    // 1 becomes 0. Result rows and a running job are not touched.
    m_currentPage = m_files.ClampPage(m_currentPage);
    ShowPage();
}

void CTranscodeDlgEventImp::UpdatePageLabel()
{
    // Page indexes start at 0 while the label counts from 1, so 33 files at 32 to a page show
    // "/2".
    m_pageCountText = L"/" + std::to_wstring(m_files.LastPage() + 1);
    if (m_pageCount)
        m_pageCount->SetStaticText(m_pageCountText, false);
}

void CTranscodeDlgEventImp::SetPageText(const std::wstring& text)
{
    m_pageText = text;
    if (m_pageEdit)
        m_pageEdit->SetWindowTextW(text.c_str());
}

// Redraws the tree from m_files. Check marks are read back from there, so they survive paging and
// a list that is still growing. The page index is clamped first, and the page field ends up
// showing the page that was drawn.
void CTranscodeDlgEventImp::ShowPage()
{
    m_currentPage = m_files.ClampPage(m_currentPage);
    if (m_tree)
        m_tree->DeleteAllItems();
    m_pageItems.clear();
    m_pageOrder.clear();
    const auto& entries = m_files.Entries();
    for (int p = m_files.PageBegin(m_currentPage); p < m_files.PageEnd(m_currentPage); ++p) {
        const CTranscodeFileList::Entry& entry = entries[static_cast<size_t>(p)];
        HTREEITEM item = m_tree ? m_tree->InsertItem(entry.Name().c_str(), TVI_ROOT, TVI_LAST) : nullptr;
        // An entry whose item could not be made is left out of both the map and the order, so the
        // two always name the same items.
        if (!item)
            continue;
        m_tree->SetToolTipText(item, PlainTip(entry.path.Path()).c_str());
        m_tree->SetItemIcon(item, CTranscodeFileList::IconOf(entry.path.Path()));
        // The path is kept, not the position, because deleting files shifts the positions of those
        // behind them.
        m_pageItems[item] = entry.path.Path();
        // The map sorts by handle, so the order on screen needs its own list.
        m_pageOrder.push_back(item);
        if (m_files.IsSelected(p))
            m_tree->SetCheck(item, 1);
    }
    UpdatePageBox();
    UpdatePageLabel();
    SetPageText(std::to_wstring(m_currentPage + 1));
}

// Reads the page field, turns its text into an index and draws that page. The buffer takes 19
// characters and the terminator. Without an edit control, the last text kept in m_pageText is
// used.
void CTranscodeDlgEventImp::GoToPage()
{
    if (m_pageEdit) {
        wchar_t text[20] = {0};
        m_pageEdit->GetWindowTextW(text, 20);
        m_pageText = text;
    }
    m_currentPage = m_files.PageFromText(m_pageText);
    ShowPage();
}

void CTranscodeDlgEventImp::OnBtnPrevPage()
{
    if (m_currentPage < 1) {
        ShowMsgBox(Translate(L"Already The First Page..."), Translate(L"Prompt"), 0);
    } else {
        --m_currentPage;
        ShowPage();
    }
    // Needed for the refused case, where ShowPage did not run: it replaces a number typed but not
    // yet applied with the real page.
    SetPageText(std::to_wstring(m_currentPage + 1));
}

void CTranscodeDlgEventImp::OnBtnNextPage()
{
    // A list that is still filling can gain pages, so the last page is asked for at each click.
    if (m_currentPage >= m_files.LastPage()) {
        ShowMsgBox(Translate(L"Already The Last Page..."), Translate(L"Prompt"), 0);
    } else {
        ++m_currentPage;
        ShowPage();
    }
    SetPageText(std::to_wstring(m_currentPage + 1));
}

void CTranscodeDlgEventImp::edit_FocusOutEvent(UINT id, wchar_t* text)
{
    (void)text;
    if (id == kIdPageEdit)
        GoToPage();
}

std::vector<HTREEITEM> CTranscodeDlgEventImp::GetPageItems() const { return m_pageOrder; }

// The buffer starts zeroed, so without a tree the result is an empty string; it has room for 511
// characters.
std::wstring CTranscodeDlgEventImp::GetItemText(HTREEITEM item) const
{
    wchar_t text[512] = {0};
    if (m_tree)
        m_tree->GetTreeItemText(item, text, 512);
    return text;
}

// ---------------------------------------------------------------- selection

void CTranscodeDlgEventImp::OnItemCheckBoxClick(HTREEITEM item, UINT userCheckable)
{
    (void)userCheckable;
    const auto it = m_pageItems.find(item);
    if (it == m_pageItems.end() || !m_tree)
        return;  // an item of a tree that is gone
    // The item names its file by path: wherever that file stands now.
    const int position = m_files.PositionOf(it->second);
    if (position < 0)
        return;  // deleted since the page was drawn
    // The tree still reports the mark from before the click here, so a checked item is being
    // unchecked and an unchecked one checked. Only m_files is changed; the mark itself is left to
    // the tree.
    if (m_tree->GetCheck(item))
        m_files.Unselect(position);
    else
        m_files.Select(position, it->second);
}

void CTranscodeDlgEventImp::OnItemCheckStateChanged(HTREEITEM item, int checked)
{
    (void)item, (void)checked;
    UpdatePageBox();
}

void CTranscodeDlgEventImp::UpdatePageBox()
{
    if (!m_tree || !m_pageBox)
        return;
    // One unchecked item clears the box. A page without items has none, so the box shows as
    // checked.
    bool all = true;
    for (HTREEITEM item : m_pageOrder)
        all = all && m_tree->GetCheck(item);
    m_pageBox->SetCheck(all ? 1 : 0);
}

void CTranscodeDlgEventImp::RADIO_OnClicked(int checked, int id, POINT pos)
{
    (void)pos;
    if (id != static_cast<int>(kIdPageBox) || !m_tree)
        return;
    // The box acts on the current page only. The selection is changed in m_files first, and the
    // tree's marks are then set to match it.
    m_files.SelectPage(m_currentPage, checked != 0);
    for (HTREEITEM item : m_pageOrder)
        m_tree->SetCheck(item, checked != 0 ? 1 : 0);
    // Set last, so the box ends in the clicked state even if OnItemCheckStateChanged updated it
    // while the items were changing one by one.
    m_pageBox->SetCheck(checked != 0 ? 1 : 0);
}

// ---------------------------------------------------------------- format

void CTranscodeDlgEventImp::SetFormatButtonText()
{
    if (m_formatButton)
        m_formatButton->SetWindowTextW((TranslateString(L"Transcode: ") + m_extension).c_str());
}

void CTranscodeDlgEventImp::OnBtnOutputFormat()
{
    if (m_formatList)
        m_formatList->ShowWindow(1);
}

void CTranscodeDlgEventImp::OnOutputFormatClick(NMHDR* record, LRESULT* result)
{
    (void)result;
    const NMLISTVIEW* view = reinterpret_cast<const NMLISTVIEW*>(record);
    // A click beside the rows gives a row of -1, which PickFormat turns down, leaving the list
    // open.
    if (view)
        PickFormat(view->iItem);
}

void CTranscodeDlgEventImp::PickFormat(int row)
{
    if (row < 0 || row >= jobtypes::kTranscodeFormatCount)
        return;
    // The index yields the code for the host and the extension names the targets, so both change
    // together. Start reads them once, which means a new choice during a job applies to the next
    // one.
    m_formatIndex = row;
    m_extension = jobtypes::kTranscodeFormats[row].extension;
    SetFormatButtonText();
    if (m_formatList)
        m_formatList->ShowWindow(0);
}

// ---------------------------------------------------------------- job

void CTranscodeDlgEventImp::EnableStartStop(bool start)
{
    // Start and Stop are always opposites after this call. The flag is kept apart from the buttons
    // so that IsStartEnabled can answer without them.
    m_startEnabled = start;
    if (m_start)
        m_start->EnableWindow(start);
    if (m_stop)
        m_stop->EnableWindow(!start);
}

// Ends the job's bookkeeping but leaves the result rows and m_rowFinal alone, so the outcome stays
// readable until the next start.
void CTranscodeDlgEventImp::SetIdle()
{
    m_outstanding = 0;
    m_transcoding = 0;
    EnableStartStop(true);
}

// Turns the checked files into a job. Folder checks come before any state changes, so a refused
// start keeps the previous results on screen and Start enabled.
void CTranscodeDlgEventImp::OnBtnStartTranscode()
{
    std::wstring folder = g_config.TranscodePath;
    // Target names are built by plain joining, so the folder must end in a slash: "/rec/out"
    // becomes "/rec/out/".
    if (folder.empty() || folder.back() != L'/')
        folder += L'/';
    int error = 0;
    if (CreateMultiLevelDir(folder.c_str(), &error) != 0) {
        TellFolderFailure(QString::fromStdWString(folder), error);
        return;
    }
    if (!CheckOutputPath(QString::fromStdWString(folder)))
        return;
    m_outstanding = 0;
    m_transcoding = 1;
    EnableStartStop(false);
    m_targets.clear();
    m_sources.clear();
    m_results->DeleteAllItems();
    m_rowFinal.clear();
    m_notes.clear();

    // Each target is a name no file and no other target of this job has:
    // the layer creates it exclusively, so nothing is ever replaced.
    std::set<std::wstring> taken;
    for (const std::wstring& source : m_files.SelectedPaths()) {
        const std::wstring name = CTranscodeFileList::NameOf(source);
        const size_t dot = name.rfind(L'.');
        // Only the last extension is cut: "cam.1.dav" with the format mp4 gives "cam.1.mp4". A
        // name without a dot is used whole.
        const std::wstring base = dot == std::wstring::npos ? name : name.substr(0, dot);
        const std::wstring wanted = folder + base + L"." + m_extension;
        // The set matters because this job's targets are not on disk yet: "a.dav" and "a.avi"
        // would otherwise both be given the same name.
        std::wstring target = downloadnames::UniqueTarget(wanted, &taken);
        if (target.empty())
            target = wanted;  // no free name: the layer refuses it and the row fails
        // Both lists grow together, even for a target that will fail, so that index i stays the
        // row number in each.
        m_sources.push_back(source);
        m_targets.push_back(target);
        ++m_outstanding;
    }
    // Nothing was checked, so the window goes straight back to idle; the earlier rows are already
    // gone.
    if (m_outstanding <= 0) {
        SetIdle();
        return;
    }
    // Its size is what the progress methods accept as valid rows, so it and the rows must be ready
    // before the host is called and can report.
    m_rowFinal.assign(m_sources.size(), false);
    for (size_t i = 0; i < m_sources.size(); ++i) {
        const int row = static_cast<int>(i);
        m_results->InsertItem(row, m_sources[i].c_str());
        m_results->SetToolTipText(row, kColName, PlainTip(m_sources[i]).c_str());
    }
    std::shared_ptr<ITranscodeHost> host = m_host.lock();
    if (!host) {
        // The file list is gone, so each row is ended as a failure by the usual path, which also
        // counts m_outstanding down to zero and returns the window to idle.
        for (size_t i = 0; i < m_sources.size(); ++i)
            OnTranscodePercent(static_cast<int>(i), -2);
        return;
    }
    // The host receives its own copies of the lists, so clearing the window's lists later does not
    // change the running job.
    host->OnTranscodeListChanged(m_sources, m_targets, jobtypes::kTranscodeFormats[m_formatIndex].code);
}

// Takes one report for a row. Values from 0 to 99 only refresh the percent; 100 or more, or a
// negative code, ends the row. In a job of three files, two successes and one failure bring
// m_outstanding from 3 to 0, and the window goes idle.
void CTranscodeDlgEventImp::OnTranscodePercent(int row, int code)
{
    // A row that has ended ignores further reports; a repeated 100 would otherwise lower the count
    // twice and make the window idle too early.
    if (row < 0 || row >= static_cast<int>(m_rowFinal.size()) || m_rowFinal[static_cast<size_t>(row)])
        return;  // not a row of this job, or already ended
    // Any failure shows as "-1%", whichever code it was, and a value such as 120 shows as "100%".
    const int shown = code < 0 ? -1 : std::min(code, 100);
    m_results->SetItemText(row, kColPercent, QStringLiteral("%1%").arg(shown).toStdWString().c_str());
    if (code >= 0 && code < 100)
        return;
    std::wstring result;
    if (code >= 100) {
        result = TranslateString(L"Transcode Success");
        const std::wstring& target = m_targets[static_cast<size_t>(row)];
        m_results->SetItemText(row, kColTarget, target.c_str());
        m_results->SetToolTipText(row, kColTarget, PlainTip(target).c_str());
    } else if (code == -3) {
        result = TranslateString(L"Encrypted video does not support transcoding");
    } else {
        result = TranslateString(L"Transcode Fail");  // -1, -2, -4 and any other failure
    }
    m_results->SetItemText(row, kColResult, result.c_str());
    const auto note = m_notes.find(row);
    // A note is picked up only if it came before the final report, because OnTranscodeNote refuses
    // rows that have ended.
    m_results->SetToolTipText(row, kColResult, note != m_notes.end() ? note->second.c_str() : result.c_str());
    m_rowFinal[static_cast<size_t>(row)] = true;
    if (--m_outstanding <= 0)
        SetIdle();
}

void CTranscodeDlgEventImp::OnTranscodeNote(int row, const std::wstring& note)
{
    if (row < 0 || row >= static_cast<int>(m_rowFinal.size()) || m_rowFinal[static_cast<size_t>(row)])
        return;
    // The hidden column gets the raw text while the tooltips get the escaped form, which is also
    // what m_notes keeps for the result column.
    const std::wstring tip = PlainTip(note);
    m_results->SetItemText(row, kColKey, note.c_str());
    m_results->SetToolTipText(row, kColPercent, tip.c_str());
    m_notes[row] = tip;
}

// Changes the buttons at once but keeps the rows and m_outstanding, so the rows still open can end
// when the host reports them. If the file list is gone, only the window's own state changes.
void CTranscodeDlgEventImp::StopTranscode()
{
    m_transcoding = 0;
    EnableStartStop(true);
    if (std::shared_ptr<ITranscodeHost> host = m_host.lock())
        host->StopTranscode();
}

int CTranscodeDlgEventImp::GetRowCount() const { return m_results ? m_results->GetItemCount() : 0; }

std::wstring CTranscodeDlgEventImp::GetRowText(int row, int column) const
{
    wchar_t text[1024] = {0};
    if (m_results)
        m_results->GetItemText(row, column, text, 1024);
    return text;
}

// ---------------------------------------------------------------- window

void CTranscodeDlgEventImp::OnBtnClose()
{
    // Closing asks only while a job runs, and any answer other than 1 keeps both window and job.
    if (m_transcoding) {
        if (ShowMsgBox(Translate(L"Closing the interface will stop the transcode detection, are you sure to close?"),
                       Translate(L"Prompt"), 1) != 1)
            return;
        StopTranscode();
    }
    m_results->DeleteAllItems();
    // Emptied with the rows, so a report arriving after the close finds no row to write to.
    m_rowFinal.clear();
    // After StopTranscode m_transcoding is 0, so Dlg_Close would not ask a second time.
    if (m_dlg)
        m_dlg->MFCCancel();
}

// Returns 0 to let the window close and 1 to keep it open. An idle window closes without a
// question and keeps its result rows.
int CTranscodeDlgEventImp::Dlg_Close()
{
    if (!m_transcoding)
        return 0;
    if (ShowMsgBox(Translate(L"The video is currently being Transcode.Do you want to continue?"), Translate(L"Prompt"),
                   1) != 1)
        return 1;
    StopTranscode();
    m_results->DeleteAllItems();
    m_rowFinal.clear();
    return 0;
}

void CTranscodeDlgEventImp::Dlg_OnOK()
{
    if (m_dlg)
        m_dlg->MFCOK();
}

void CTranscodeDlgEventImp::OnDlgKeyDown(UINT modifiers, UINT key) { (void)modifiers, (void)key; }

// Applies a new language. Before the controls exist there is nothing to relabel, and
// Dlg_OnInitDialog fetches its texts itself.
void CTranscodeDlgEventImp::ResetUIText()
{
    if (!m_dlg || !m_tree)
        return;
    m_dlg->SetWindowTextW(Translate(L"Transcode"));
    m_pageBox->SetWindowTextW(Translate(L"FileList"));
    m_close->SetToolTipText(Translate(L"Close"));
    SetFormatButtonText();
    m_start->SetWindowTextW(Translate(L"Start Transcode"));
    m_stop->SetWindowTextW(Translate(L"Stop Transcode"));
    BuildColumns();
    // Draws the page again from m_files, so the check marks are kept, unlike the result rows that
    // BuildColumns has just removed.
    GoToPage();
}

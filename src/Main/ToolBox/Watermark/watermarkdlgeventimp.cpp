/*
 * Lets the user pick recordings page by page, runs the watermark check on them and shows the
 * outcome per file. Paths arrive through InsertFileList and fill m_files in slices; ticks live in
 * m_checked by position in the whole list, so they outlast a page change. SendCheckedFiles turns
 * the ticks into result rows and hands the files to m_uiLogic, whose reports come back through the
 * view methods, update m_results and are drawn by WriteRow. A result index names the same row in
 * m_results, in m_list and in the logic, so these are cleared and filled together.
 */
#include "Watermark/watermarkdlgeventimp.h"

#include <QString>
#include <QTableView>
#include <QWidget>

#include <algorithm>

#include "PlayWinManager/playcredentialstore.h"
#include "Watermark/watermarkdetaileventimp.h"
#include "Watermark/watermarkkeyserver.h"
#include "Watermark/watermarkskin.h"
#include "Watermark/watermarkuilogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/dialogskin.h"
#include "services/servicehooks.h"
#include "services/toolpages.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"

using namespace TessaroBase;

namespace {

// The ids link the controls made in CreateControls with the message map and the event handlers, so
// a control and its entry must use the same constant.
constexpr UINT kCloseId = 109;
constexpr UINT kStartId = 361;
constexpr UINT kStopId = 362;
constexpr UINT kTreeId = 363;
constexpr UINT kListId = 364;
constexpr UINT kFileListId = 366;
constexpr UINT kPrevId = 384;
constexpr UINT kNextId = 385;
constexpr UINT kPageEditId = 390;
constexpr uint32_t kNotifyDoubleClick = 3;
constexpr COLORREF kWhite = 0xFFFFFF;

// A tooltip that Qt shows as the text it is, whatever it holds, for the
// result list (which takes tooltips as they come).
std::wstring PlainToolTip(const std::wstring& text)
{
    // An empty text stays empty instead of becoming a pair of tags, so a cell without text gets no
    // markup as its tooltip.
    if (text.empty())
        return text;
    // The tags make Qt read the text as rich text, and the escaping then brings back the literal
    // characters: a file named "<b>.dav" shows exactly that.
    return (QStringLiteral("<qt>") + QString::fromStdWString(text).toHtmlEscaped() + QStringLiteral("</qt>"))
        .toStdWString();
}

void Buttons(ImageButtonStyle& style, const wchar_t* normal, const wchar_t* hover, const wchar_t* pressed,
             const wchar_t* disabled)
{
    style.strNormal = normal;
    style.strHover = hover;
    style.strPressed = pressed;
    style.strDisabled = disabled;
}

}  // namespace

SF_BEGIN_MSGMAP(CWaterMarkDlgEventImp)
SF_ON_COMMAND(kCloseId, OnBtnClose)
SF_ON_NOTIFY(kNotifyDoubleClick, kListId, OnResultDbClick)
SF_ON_COMMAND(kStartId, OnBtnStartCheck)
SF_ON_COMMAND(kStopId, OnBtnStopCheck)
SF_ON_COMMAND(kPrevId, OnBtnPrevPage)
SF_ON_COMMAND(kNextId, OnBtnNextPage)
SF_END_MSGMAP()

std::shared_ptr<CWaterMarkDlgEventImp> CWaterMarkDlgEventImp::Create(void* parentWnd,
                                                                     std::weak_ptr<IWatermarkHost> host,
                                                                     std::shared_ptr<IWatermarkKeyServer> keyServer)
{
    // A caller may pass its own key server, as a test would; null selects the regular one.
    if (!keyServer)
        keyServer = std::make_shared<CWatermarkKeyServer>();
    std::shared_ptr<CWaterMarkDlgEventImp> self(new CWaterMarkDlgEventImp(std::move(host), std::move(keyServer)));
    if (!self->CreateDlg(parentWnd))
        return nullptr;
    // The detail window and the UI logic (which starts the worker).
    self->m_detail = CWaterMarkDetailEventImp::Create(self->GetUIWnd());
    // The logic sees this window through a weak pointer. The window owns the logic, so a shared
    // pointer back would keep both alive for good. The pointer also needs a shared owner to exist,
    // which is why this happens here and not in the constructor.
    self->m_uiLogic = CWaterMarkUILogic::Create(std::weak_ptr<IWaterMarkView>(self), self->m_host, self->m_keyServer);
    return self;
}

CWaterMarkDlgEventImp::CWaterMarkDlgEventImp(std::weak_ptr<IWatermarkHost> host,
                                             std::shared_ptr<IWatermarkKeyServer> keyServer)
    : m_host(std::move(host)), m_keyServer(std::move(keyServer))
{
}

CWaterMarkDlgEventImp::~CWaterMarkDlgEventImp()
{
    // The logic goes before the windows, so the worker has been told to end while the controls its
    // reports would reach still exist. The dialog itself is destroyed last, and just when its
    // native window is still there.
    if (m_uiLogic)
        m_uiLogic->Shutdown(5000);
    m_uiLogic.reset();
    m_detail.reset();
    if (m_dlg && GetUIWnd())
        SFDestroyDialog(m_dlg);
}

bool CWaterMarkDlgEventImp::CreateDlg(void* parentWnd)
{
    m_dlg = CreateWaterMarkWindow(this, parentWnd, L"WaterMark", 810, 620);
    // m_tree is assigned by CreateControls during dialog initialisation, so a null tree means that
    // the window came up without its controls.
    return m_dlg && m_tree;
}

int CWaterMarkDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // Controls are made once; a later display keeps the files, ticks and page that were there.
    if (create && !m_tree)
        CreateControls();
    return 1;
}

// Builds the controls with provisional rectangles and leaves the real positions to the OnDlgSize
// call at the end. That call moves nearly everything made here, so it has to stay last.
void CWaterMarkDlgEventImp::CreateControls()
{
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    m_upper = SFCreateView(nullptr);
    m_upper->Create(L"", L"", 0x50000000, RECT{0, 0, 10, 10}, wnd, static_cast<UINT>(-1));
    m_upper->SetBGClr(0x3C3C3Cu);
    m_upper->SetFrameClr(0x313131u, 255, 1);
    m_lower = SFCreateView(nullptr);
    m_lower->Create(L"", L"", 0x50000000, RECT{0, 0, 10, 10}, wnd, static_cast<UINT>(-1));
    m_lower->SetBGClr(0x242424u);
    m_lower->SetFrameClr(0x313131u, 255, 1);

    m_fileListBox = SFCreateRadioBox(this);
    ImageRadioBox radio;
    radio.strCheckedNormal = radio.strCheckedHover = radio.strCheckedPressed = L"btn_selallcheck_down.png";
    radio.strUncheckedNormal = L"btn_selalluncheck_n.png";
    radio.strUncheckedHover = L"btn_selalluncheck_h.png";
    radio.strUncheckedPressed = L"btn_selallcheck_down.png";
    radio.strCheckedDisabled = radio.strUncheckedDisabled = L"btn_selalluncheck_n.png";
    m_fileListBox->Create(TranslateString(L"FileList").c_str(), 0x10010000, RECT{23, 45, 143, 65}, wnd, kFileListId);
    m_fileListBox->SetSkin(&radio);
    m_fileListBox->SetTextColor(kWhite, kWhite);

    ImageButtonStyle startStyle, stopStyle;
    Buttons(startStyle, L"btn_common 03_n.png", L"btn_common 03_h.png", L"btn_common 03_p.png",
            L"btn_common 03_d.png");
    Buttons(stopStyle, L"btn_common 04_n.png", L"btn_common 04_h.png", L"btn_common 04_p.png",
            L"btn_common 04_d.png");
    m_start = SFCreateButton(this);
    m_start->Create(TranslateString(L"Start Check").c_str(), 0x10010000, RECT{0, 0, 190, 36}, wnd, kStartId);
    m_start->SetSkin(&startStyle);
    m_start->SetTextColor(kWhite);
    m_stop = SFCreateButton(this);
    m_stop->Create(TranslateString(L"Stop Check").c_str(), 0x10010000, RECT{0, 0, 190, 36}, wnd, kStopId);
    m_stop->SetSkin(&stopStyle);
    m_stop->SetTextColor(kWhite);
    // Stop is off until SetCheckState(1) reports a run.
    m_stop->EnableWindow(0);

    m_tree = SFCreateTreeCtrl(this);
    UITreeCtrlStyle treeStyle;
    FillFileTreeStyle(treeStyle, s);
    treeStyle.strColor4 = L"303030";
    treeStyle.strColor5 = L"D0D0D0";
    treeStyle.strTextColor = L"FFFFFF";
    m_tree->Create(0x10000004, RECT{0, 0, 200, 400}, wnd, kTreeId, 1);
    m_tree->SetSkin(&treeStyle);
    m_tree->SetItemIconSize(20 * s, 20 * s);
    m_tree->ShowWindow(1);
    // The tree takes the panel's colour (the facade has no background).
    if (auto* treeWidget = dynamic_cast<QWidget*>(m_tree))
        treeWidget->setStyleSheet(QStringLiteral("QTreeWidget { background: #3C3C3C; border: none; color: #FFFFFF; }"));

    // The list gets no event object; its double click arrives through the message map under
    // kListId.
    m_list = SFCreateListCtrl(nullptr);
    ListCtrlStyle listStyle;
    InitWaterMarkListStyle(listStyle, s);
    m_list->Create(0x10010001, RECT{200, 35, 800, 600}, wnd, kListId, false);
    m_list->SetSkin(&listStyle);
    m_list->SetIconSize(20 * s, 20 * s, static_cast<float>(s));
    m_list->SetExtendedStyle(32);
    InsertResultColumns();

    m_close = SFCreateButton(this);
    ImageButtonStyle closeStyle;
    Buttons(closeStyle, L"btn_close_n.png", L"btn_close_h.png", L"btn_close_p.png", L"btn_close_d.png");
    m_close->Create(L"", 0x10010000, RECT{792, 6, 805, 19}, wnd, kCloseId);
    m_close->SetSkin(&closeStyle);
    m_close->SetToolTipText(TranslateString(L"Close").c_str());

    ImageButtonStyle prevStyle, nextStyle;
    Buttons(prevStyle, L"first page_n.png", L"first page_h.png", L"first page_p.png", L"first page_d.png");
    Buttons(nextStyle, L"last page_n.png", L"last page_h.png", L"last page_p.png", L"last page_d.png");
    m_prev = SFCreateButton(this);
    m_prev->Create(L"", 0x10010000, RECT{0, 0, 40, 25}, wnd, kPrevId);
    m_prev->SetSkin(&prevStyle);
    m_prev->SetTextColor(0xD1D1D1);
    m_next = SFCreateButton(this);
    m_next->Create(L"", 0x10010000, RECT{0, 0, 40, 25}, wnd, kNextId);
    m_next->SetSkin(&nextStyle);
    m_next->SetTextColor(0xD1D1D1);

    // The field reports to this object, and edit_FocusOutEvent applies a typed page when the field
    // is left.
    m_pageEdit = SFCreateEditCtrl(this);
    m_pageEdit->Create(0x10810000, RECT{20, 0, 60, 25}, wnd, kPageEditId);
    m_pageEdit->InputNumberOnly();
    m_pageEdit->SetWindowTextW(L"1");
    m_pageEdit->SetTextAlignFlag(2);
    DarkenToolEdit(m_pageEdit);
    m_pageCount = SFCreateStatic(nullptr);
    m_pageCount->Create(TranslateString(L" / "), 0x10010000, RECT{62, 0, 102, 25}, wnd, static_cast<UINT>(-1));
    m_pageCount->SetTextColor(0x5A5A5A);
    m_pageCount->SetTextSize(12 * s);
    m_pageCount->SetTextAlignFlag(4);

    int w = 810 * s;
    int h = 620 * s;
    OnDlgSize(0, w, h);
}

// Used at creation and again after a language change. Column 4 is hidden, so the visible columns
// are 0 to 3, the ones SetColumnWidths shares the width among.
void CWaterMarkDlgEventImp::InsertResultColumns()
{
    const wchar_t* const names[] = {L"File Name", L"Percent", L"Results", L"Watermark sign", L"Results key"};
    for (int c = 0; c < 5; ++c) {
        m_list->InsertColumn(c, TranslateString(names[c]).c_str(), 0, -1, -1);
        m_list->SetColumnTextAlign(c, c == 0 ? 0x8824 : 5);
    }
    m_list->SetColumnHidden(4, true);
}

void CWaterMarkDlgEventImp::SetColumnWidths()
{
    // The failure texts are long: the result column gets the room of a
    // sentence; the hidden "Results key" none.
    const int widths[] = {30, 10, 35, 25};
    // The four shares add up to 100 percent and each is rounded down: a list 608 wide gives 182,
    // 60, 212 and 152, in total 606, so the columns never exceed the list.
    for (int c = 0; c < 4; ++c)
        m_list->SetColumnWidth(c, m_listWidth * widths[c] / 100);
    m_list->SetColumnWidth(4, 0);
    m_list->SetColumnHidden(4, true);
    // The Qt list keeps equal widths and every column through the facade.
    if (auto* table = dynamic_cast<QTableView*>(m_list)) {
        for (int c = 0; c < 4; ++c)
            table->setColumnWidth(c, m_listWidth * widths[c] / 100);
        table->setColumnHidden(4, true);
    }
}

void CWaterMarkDlgEventImp::OnDlgSize(UINT, int& w, int& h)
{
    // A size event can come before the controls exist; there is nothing to lay out then.
    if (!m_tree)
        return;
    // At scale 1 and 810 x 620 the tree runs from y 75 to 508 and the pager starts at 510. The
    // list begins at (200, 36) and is 608 wide and 582 high. Heights and widths that depend on the
    // window size are held at 0 or more, so a very small window does not produce negative sizes.
    const int s = GetUiSizeScale();
    const int title = 35 * s;
    const int button = 16 * s - 1;
    m_close->MoveWindow(w - 27 * s, (title - button) / 2, button, button);
    const int panel = 200 * s;
    const int boxX = s == 1 ? 23 : 25;
    const int boxY = title + 10 * s;
    m_fileListBox->MoveWindow(boxX, boxY, 120 * s, 20 * s);
    const int treeTop = boxY + 20 * s + 10 * s;
    const int treeBottom = h - 92 * s - 20 * s;
    m_tree->MoveWindow(1 * s, treeTop, panel - 2 * s, std::max(0, treeBottom - treeTop));
    m_upper->MoveWindow(0, title, panel, std::max(0, treeBottom - title));
    m_lower->MoveWindow(0, treeBottom, panel, std::max(0, h - 2 * s - treeBottom));
    // The pager: page field, page count, previous and next.
    const int row = treeBottom + 2 * s;
    const int pagerHeight = 25 * s;
    m_pageEdit->MoveWindow(20 * s, row, 40 * s, pagerHeight);
    m_pageCount->MoveWindow(62 * s, row, 40 * s, pagerHeight);
    m_prev->MoveWindow(107 * s, row, 40 * s, pagerHeight);
    m_next->MoveWindow(149 * s, row, 40 * s, pagerHeight);
    const int bw = 190 * s - 1;
    const int bh = 36 * s - 1;
    const int bx = (panel - bw) / 2;
    // The space left below the pager is split into three equal gaps: above Start, between the
    // buttons and below Stop. In the default window 13 remain, so each gap is 4 and the buttons
    // start at 539 and 578.
    const int free = std::max(0, (h - 2 * s) - (row + pagerHeight) - 2 * bh);
    const int gap = free / 3;
    m_start->MoveWindow(bx, row + pagerHeight + gap, bw, bh);
    m_stop->MoveWindow(bx, row + pagerHeight + 2 * gap + bh, bw, bh);
    m_list->MoveWindow(panel, title + 1, std::max(0, w - 2 * s - panel), std::max(0, h - 2 * s - title - 1));
    // Kept for SetColumnWidths, which also runs without a resize when the language changes.
    m_listWidth = std::max(0, w - 2 * s - panel);
    SetColumnWidths();
}

// ---- file names and pages ----

void CWaterMarkDlgEventImp::InsertFileList(Paths paths)
{
    // Called from ML_HELPER too: the controls are changed on ML_MAIN.
    std::shared_ptr<CSFTask> task = MakeWeakTask(weak_from_this(), &CWaterMarkDlgEventImp::Task_InsertFileList, paths);
    if (task)
        SF_POST_TASK(ML_MAIN, task, "&CWaterMarkDlgEventImp::Task_InsertFileList", "CWaterMarkDlgEventImp::InsertFileList");
}

void CWaterMarkDlgEventImp::Task_InsertFileList(Paths paths)
{
    // Clearing comes before the null test, so a null list empties the window.
    ClearFileList();
    if (!paths)
        return;
    // The first callback takes one path and keeps it if it is a recording this check can read; the
    // second runs after a slice and refreshes the display. Both capture this without ownership.
    m_fill.Start(
        paths,
        [this](const CToolListPath& p) {
            if (toolpages::IsDavRecording(p.Path()))
                m_files.push_back(p);
        },
        [this](bool first) { OnFillSlice(first); });
}

void CWaterMarkDlgEventImp::OnFillSlice(bool first)
{
    // The order matters for the first slice: UpdatePageLabel writes the current page into the
    // field, and GoToPage then reads the field. Reversed, a number left over from the former list
    // would choose the page.
    if (first) {
        UpdatePageLabel();
        GoToPage();
    } else if (m_pageItems.size() < static_cast<size_t>(kPageSize)) {
        ShowPage();
    } else {
        UpdatePageLabel();
    }
}

void CWaterMarkDlgEventImp::RemoveDeletedPaths(const std::vector<std::wstring>& paths)
{
    // The fill has to drop these paths as well, or a later slice could add them again.
    m_fill.Forget(paths);
    // Ticks are stored by position, and erasing files moves the later ones down, so the old keys
    // would point at other recordings.
    m_checked.clear();
    m_currentPage = 0;
    // GoToPage takes the page from this field, so the text has to agree with m_currentPage.
    if (m_pageEdit)
        m_pageEdit->SetWindowTextW(L"1");
    m_files.erase(std::remove_if(m_files.begin(), m_files.end(),
                                 [&](const CToolListPath& f) {
                                     return std::find(paths.begin(), paths.end(), f.Path()) != paths.end();
                                 }),
                  m_files.end());
    RecomputeLastPage();
}

void CWaterMarkDlgEventImp::ClearFileList()
{
    if (m_tree)
        m_tree->DeleteAllItems();
    if (m_list)
        m_list->DeleteAllItems();
    m_pageItems.clear();
    // The fill ends together with the list it feeds, since a late slice of the old fill would
    // append to the new m_files.
    m_fill.Stop();
    m_files.clear();
    m_results.Clear();
    m_checked.clear();
    m_checking = 0;
    m_currentPage = 0;
    m_lastPage = 0;
}

void CWaterMarkDlgEventImp::RecomputeLastPage()
{
    m_lastPage = toolpages::LastPage(static_cast<int>(m_files.size()), kPageSize);
}

// Rebuilds the tree for m_currentPage. Results are kept while the user turns pages and go just
// when no files are left at all.
void CWaterMarkDlgEventImp::ShowPage()
{
    RecomputeLastPage();
    if (!m_tree)
        return;
    m_tree->DeleteAllItems();
    // The stored handles belong to the items deleted above, so the map is emptied with them.
    m_pageItems.clear();
    const int n = static_cast<int>(m_files.size());
    if (n == 0) {
        m_list->DeleteAllItems();
        m_results.Clear();
    }
    for (int i = m_currentPage * kPageSize; i < std::min(n, (m_currentPage + 1) * kPageSize); ++i)
        AddTreeItem(i);
    UpdatePageLabel();
}

void CWaterMarkDlgEventImp::AddTreeItem(int position)
{
    const std::wstring& path = m_files[static_cast<size_t>(position)].Path();
    HTREEITEM item = m_tree->InsertItem(toolpages::RecordingName(path).c_str(), TVI_ROOT, TVI_LAST);
    m_tree->SetItemIcon(item, L"dav.png");
    m_tree->SetToolTipText(item, path.c_str());  // the tree shows tooltips as plain text itself
    // The key is the position in the whole of m_files, not the place on the page, so it matches
    // the keys of m_checked directly.
    m_pageItems[position] = item;
}

// Restores the ticks of freshly built tree items from m_checked, then brings the FileList box, the
// page count and the page field up to date.
void CWaterMarkDlgEventImp::UpdatePageLabel()
{
    if (!m_tree)
        return;
    const int first = m_currentPage * kPageSize;
    for (int place = 0; place < kPageSize; ++place) {
        auto it = m_checked.find(first + place);
        if (it == m_checked.end())
            continue;
        // A ticked position may have no item in the tree at this moment, so the handle is looked
        // up and not assumed.
        auto item = m_pageItems.find(first + place);
        if (item != m_pageItems.end())
            m_tree->SetCheck(item->second, 1);
    }
    if (!m_checked.empty())
        OnItemCheckStateChanged(nullptr, 0);
    RecomputeLastPage();
    // Pages count from 0 inside and from 1 on screen: m_lastPage 2 shows as "/3".
    m_pageCount->SetStaticText(L"/" + std::to_wstring(m_lastPage + 1), false);
    m_pageEdit->SetWindowTextW(std::to_wstring(m_currentPage + 1).c_str());
}

std::wstring CWaterMarkDlgEventImp::GetPageText() const
{
    wchar_t buf[20] = {};
    if (m_pageEdit)
        m_pageEdit->GetWindowTextW(buf, 20);
    // The last element is set to zero whatever the control wrote, so the conversion to a string
    // always finds an end.
    buf[19] = 0;
    return buf;
}

std::wstring CWaterMarkDlgEventImp::GetPageCountText() const
{
    wchar_t buf[32] = {};
    if (m_pageCount)
        m_pageCount->GetStaticText(buf, 32);
    buf[31] = 0;
    return buf;
}

void CWaterMarkDlgEventImp::GoToPage()
{
    if (!m_tree)
        return;
    RecomputeLastPage();
    const std::wstring text = GetPageText();
    long page = 0;
    // At most nine digits are accepted, which fits a 32-bit long, so the conversion cannot
    // overflow. An empty, longer or non-digit text leaves page at 0, the first page.
    bool digits = !text.empty() && text.size() < 10;
    for (wchar_t c : text)
        digits = digits && c >= L'0' && c <= L'9';
    if (digits)
        page = std::wcstol(text.c_str(), nullptr, 10) - 1;
    // Clamping handles both ends. With m_lastPage 2 a typed "7" gives 6 and becomes 2, while "0"
    // gives -1 and becomes 0. The field is rewritten afterwards to show the page really reached.
    m_currentPage = static_cast<int>(std::clamp<long>(page, 0, m_lastPage));
    ShowPage();
    m_pageEdit->SetWindowTextW(std::to_wstring(m_currentPage + 1).c_str());
}

void CWaterMarkDlgEventImp::edit_FocusOutEvent(UINT id, wchar_t*)
{
    if (id == kPageEditId)
        GoToPage();
}

void CWaterMarkDlgEventImp::OnBtnPrevPage()
{
    if (m_currentPage <= 0) {
        ShowMsgBox(TranslateString(L"Already The First Page...").c_str(), TranslateString(L"Prompt").c_str(), 0);
    } else {
        --m_currentPage;
        ShowPage();
    }
    // Written in both branches, so the field shows the current page even when the user could go no
    // further.
    m_pageEdit->SetWindowTextW(std::to_wstring(m_currentPage + 1).c_str());
}

void CWaterMarkDlgEventImp::OnBtnNextPage()
{
    // m_lastPage follows a running fill, because UpdatePageLabel recomputes it with the slices;
    // pages become reachable as files arrive.
    if (m_currentPage < m_lastPage) {
        ++m_currentPage;
        ShowPage();
    } else {
        ShowMsgBox(TranslateString(L"Already The Last Page...").c_str(), TranslateString(L"Prompt").c_str(), 0);
    }
    m_pageEdit->SetWindowTextW(std::to_wstring(m_currentPage + 1).c_str());
}

std::vector<std::wstring> CWaterMarkDlgEventImp::PageNames() const
{
    std::vector<std::wstring> names;
    const int n = static_cast<int>(m_files.size());
    // Reads m_files and not the tree, with the same bounds as ShowPage, so the names match the
    // page even before it is drawn.
    for (int i = m_currentPage * kPageSize; i < std::min(n, (m_currentPage + 1) * kPageSize); ++i)
        names.push_back(toolpages::RecordingName(m_files[static_cast<size_t>(i)].Path()));
    return names;
}

std::vector<std::wstring> CWaterMarkDlgEventImp::GetCheckedPaths() const
{
    std::vector<std::wstring> out;
    for (const auto& c : m_checked)
        out.push_back(c.second);
    return out;
}

// ---- selection ----

int CWaterMarkDlgEventImp::PositionOf(HTREEITEM item) const
{
    // Searches the handles of the shown page. The second test matters after RemoveDeletedPaths,
    // which shortens m_files without touching m_pageItems; callers use the result as an index into
    // m_files.
    for (const auto& p : m_pageItems) {
        if (p.second == item && p.first < static_cast<int>(m_files.size()))
            return p.first;
    }
    return -1;
}

void CWaterMarkDlgEventImp::OnItemCheckBoxClick(HTREEITEM item, UINT)
{
    // Reported before the box changes.
    const int position = PositionOf(item);
    if (position < 0)
        return;
    // The box still has its old state here, so a ticked box means the user is clearing it, and an
    // empty one means the file is being chosen.
    if (m_tree->GetCheck(item))
        m_checked.erase(position);
    else
        m_checked[position] = m_files[static_cast<size_t>(position)].Path();
}

void CWaterMarkDlgEventImp::OnItemCheckStateChanged(HTREEITEM, int)
{
    // The FileList box stands for the shown page: one unticked item clears it. An empty tree
    // leaves all at true. Neither parameter is used, which lets UpdatePageLabel call this with a
    // null item.
    bool all = true;
    for (HTREEITEM it = m_tree->GetChildItem(TVI_ROOT); it; it = m_tree->GetNextSiblingItem(it))
        all = all && m_tree->GetCheck(it);
    m_fileListBox->SetCheck(all ? 1 : 0);
}

void CWaterMarkDlgEventImp::RADIO_OnClicked(int checked, int id, POINT)
{
    if (static_cast<UINT>(id) != kFileListId || !m_tree)
        return;
    // Ticks or clears the items of the shown page and updates m_checked in the same pass. Choices
    // made on other pages stay as they are.
    for (HTREEITEM it = m_tree->GetChildItem(TVI_ROOT); it; it = m_tree->GetNextSiblingItem(it)) {
        const int position = PositionOf(it);
        if (position < 0)
            continue;
        m_tree->SetCheck(it, checked ? 1 : 0);
        if (checked)
            m_checked[position] = m_files[static_cast<size_t>(position)].Path();
        else
            m_checked.erase(position);
    }
}

// ---- check ----

void CWaterMarkDlgEventImp::OnBtnStartCheck()
{
    // Both tests are needed: m_checking is the state of the window, while the file count tells
    // whether the logic still holds files of an earlier run.
    if (m_checking || !m_uiLogic || m_uiLogic->GetFileCount() > 0)
        return;  // the previous run has not ended yet
    // Model and list are emptied together because SendCheckedFiles numbers its rows from 0 again.
    m_results.Clear();
    m_list->DeleteAllItems();
    SendCheckedFiles();
}

void CWaterMarkDlgEventImp::SendCheckedFiles()
{
    std::shared_ptr<IWatermarkHost> host = m_host.lock();
    // Nothing is queued and the buttons stay as they are when no file is ticked or the main window
    // is gone.
    if (m_checked.empty() || !host || !host->IsMainFrameAlive())
        return;
    int k = 0;
    for (const auto& c : m_checked) {
        ++k;
        // The results take a number from 1, while the list and the logic take an index from 0. For
        // three files the numbers are 1, 2, 3 and the rows 0, 1, 2. Reading row k - 1 back right
        // away relies on the results having been emptied before.
        m_results.Add(c.second, k);
        m_list->InsertItem(k - 1, m_results.At(k - 1)->name.c_str());
        m_list->SetToolTipText(k - 1, 0, PlainToolTip(c.second).c_str());
        if (m_checked.size() != 1)
            m_list->SetItemIcon(k - 1, 0, L"dav.png");
        m_uiLogic->AddFile(c.second, k - 1);
    }
    // Started after the loop, so the logic has the complete set of files and each one already has
    // its row.
    m_uiLogic->StartFromFirst();
    SetCheckState(1);
}

// Copies one result row from the model into the list. Column 0, the name, was set when the row was
// made and does not change.
void CWaterMarkDlgEventImp::WriteRow(int index)
{
    const CWaterMarkResults::Row* row = m_results.At(index);
    // A report can arrive after the results were cleared, for example on closing; it then finds no
    // row and is dropped.
    if (!row || !m_list)
        return;
    m_list->SetItemText(index, 1, row->percent.c_str());
    m_list->SetItemText(index, 2, row->result.c_str());
    m_list->SetToolTipText(index, 2, PlainToolTip(row->result).c_str());
    // The colour is split from its top byte down: 0xFF8000 becomes 255, 128, 0.
    m_list->SetTextColor(index, 2, (row->colour >> 16) & 0xFF, (row->colour >> 8) & 0xFF, row->colour & 0xFF);
    m_list->SetItemText(index, 3, row->signCell.c_str());
    m_list->SetToolTipText(index, 3, PlainToolTip(row->signToolTip).c_str());
}

void CWaterMarkDlgEventImp::ShowPercent(int index, int percent)
{
    // m_results decides whether a report changes the row, and the list is written just when it
    // does.
    if (m_results.ShowPercent(index, percent))
        WriteRow(index);
}

void CWaterMarkDlgEventImp::SetResult(int index, int code)
{
    bool erase = false;
    if (!m_results.SetResult(index, code, &erase))
        return;
    WriteRow(index);
    if (erase) {
        // The password was wrong: the next play asks again.
        std::shared_ptr<IWatermarkHost> host = m_host.lock();
        // The store is reached through the host, and either may be gone by now; without them there
        // is no password to erase.
        std::shared_ptr<CPlayCredentialStore> store = host ? host->GetCredentialStore() : nullptr;
        if (store)
            store->EraseFilePassword(m_results.At(index)->path);
    }
    // The run is over when no file is waiting and none is being read. Until then a finished file
    // leaves Stop enabled.
    if (m_uiLogic && m_uiLogic->GetFileCount() == 0 && m_uiLogic->GetRunningCount() == 0)
        SetCheckState(0);
}

void CWaterMarkDlgEventImp::OnWaterMarkText(const std::wstring& text, long, int index)
{
    if (m_results.OnWaterMarkText(index, text))
        WriteRow(index);
}

void CWaterMarkDlgEventImp::FormatErrorTime(long time, long, long kind, int index)
{
    // No cell is written, because error records are shown in the detail window when the user opens
    // it.
    m_results.FormatErrorTime(index, time, kind);
}

void CWaterMarkDlgEventImp::ClearErrorRecords(int index) { m_results.ClearErrorRecords(index); }

void CWaterMarkDlgEventImp::ClearResultColumns(int index)
{
    if (m_results.ClearResultColumns(index))
        WriteRow(index);
}

// 0 enables Start and 1 enables Stop; another value disables both. A nonzero value also blocks a
// new start and makes closing ask first.
void CWaterMarkDlgEventImp::SetCheckState(int checking)
{
    if (m_start)
        m_start->EnableWindow(checking == 0 ? 1 : 0);
    if (m_stop)
        m_stop->EnableWindow(checking == 1 ? 1 : 0);
    m_checking = checking;
}

// Called by the logic when checking has stopped and by Shutdown itself. The flag m_closeAnswered
// makes the main window hear the close answer once, even if both calls come during one close.
void CWaterMarkDlgEventImp::StopCheck()
{
    if (m_uiLogic && m_uiLogic->GetRunningCount() == 0)
        SetCheckState(0);
    if (m_closing && !m_closeAnswered) {
        m_closeAnswered = true;
        if (std::shared_ptr<IWatermarkHost> host = m_host.lock())
            host->OnCloseSuccess(4);
    }
}

void CWaterMarkDlgEventImp::OnBtnStopCheck()
{
    if (!m_uiLogic)
        return;
    // Both kinds of check are asked to stop. The buttons do not change here but when StopCheck or
    // SetResult finds nothing running.
    m_uiLogic->StopWatermark();
    m_uiLogic->StopSecurityWatermark();
}

void CWaterMarkDlgEventImp::OnBtnClose()
{
    // A running check asks first, and an answer other than 1 leaves both the window and the check
    // untouched.
    if (m_checking) {
        const int answer = ShowMsgBox(
            TranslateString(L"Closing the interface will stop the watermark detection, are you sure to close?").c_str(),
            TranslateString(L"Prompt").c_str(), 1);
        if (answer != 1)
            return;
        OnBtnStopCheck();
    }
    // The results do not survive a close with the button, so the next display starts with an empty
    // list.
    m_results.Clear();
    m_list->DeleteAllItems();
    m_dlg->MFCCancel();
}

int CWaterMarkDlgEventImp::Dlg_Close()
{
    // A return of 0 lets the close go on and 1 holds it back. Without a running check there is no
    // question and the results stay.
    if (!m_checking)
        return 0;
    const int answer = ShowMsgBox(
        TranslateString(L"Closing the interface will stop the watermark detection, are you sure to close?").c_str(),
        TranslateString(L"Prompt").c_str(), 1);
    if (answer != 1)
        return 1;
    OnBtnStopCheck();
    m_results.Clear();
    m_list->DeleteAllItems();
    return 0;
}

void CWaterMarkDlgEventImp::Dlg_OnOK() {}

void CWaterMarkDlgEventImp::Shutdown(int closing)
{
    // Set before anything else, because StopCheck gives the close answer just when m_closing is
    // nonzero.
    m_closing = closing;
    m_results.Clear();
    if (m_list)
        m_list->DeleteAllItems();
    // Both channels are stopped and the worker is joined (bounded) before
    // the main window hears that this tool has closed.
    if (m_uiLogic)
        m_uiLogic->Shutdown(5000);
    // Called directly so that the answer does not depend on a report from the logic, which may not
    // exist or may have had nothing to stop.
    StopCheck();
}

// ---- details ----

void CWaterMarkDlgEventImp::OnResultDbClick(NMHDR* header, LRESULT*)
{
    // NMHDR is the first member of NMLISTVIEW, which permits the cast. A double click outside the
    // rows has a negative iItem.
    const NMLISTVIEW* rec = reinterpret_cast<const NMLISTVIEW*>(header);
    if (rec && rec->iItem >= 0)
        ShowDetail(rec->iItem);
}

void CWaterMarkDlgEventImp::ShowDetail(int row)
{
    const CWaterMarkResults::Row* r = m_results.At(row);
    // A row without errors has nothing to list, and the detail window may have failed to be
    // created.
    if (!r || r->errors.empty() || !m_detail)
        return;
    // A copy is needed because the modal window keeps handling messages: a report arriving
    // meanwhile may clear or extend the errors of this row while the list is being filled.
    const std::vector<WaterMarkErrorRecord> records = r->errors;
    m_detail->SetErrorRecords(&records);
    RECT mine{}, theirs{};
    m_dlg->GetDlgWindowRect(&mine);
    m_detail->GetDialog()->GetDlgWindowRect(&theirs);
    // Centres the detail window over this one. If this window spans 100 to 910 and the other is
    // 500 wide, its left edge is 100 + (810 - 500) / 2 = 255.
    const int w = theirs.right - theirs.left;
    const int h = theirs.bottom - theirs.top;
    m_detail->GetDialog()->MoveWindow(mine.left + ((mine.right - mine.left) - w) / 2,
                                      mine.top + ((mine.bottom - mine.top) - h) / 2, w, h);
    if (m_detail->GetDialog()->DoModalDlg() == -1)
        NotifyMsg(TranslateString(L"There is not enough system resource!").c_str(), true);
    // The copy ends with this method, so the detail window must not keep its address.
    m_detail->SetErrorRecords(nullptr);
}

void CWaterMarkDlgEventImp::ResetUIText()
{
    if (!m_dlg || !m_tree)
        return;
    m_dlg->SetWindowTextW(TranslateString(L"WaterMark").c_str());
    m_fileListBox->SetWindowTextW(TranslateString(L"FileList").c_str());
    m_close->SetToolTipText(TranslateString(L"Close").c_str());
    m_start->SetWindowTextW(TranslateString(L"Start Check").c_str());
    m_stop->SetWindowTextW(TranslateString(L"Stop Check").c_str());
    // Titles are fixed when a column is inserted, so the columns are made anew. The rows go with
    // them, and the results are cleared to match the empty list.
    m_list->DeleteAllColumns();
    m_list->DeleteAllItems();
    m_results.Clear();
    InsertResultColumns();
    m_list->SetExtendedStyle(32);
    // New columns come without a width of their own, so the shares are applied again from the
    // stored list width.
    SetColumnWidths();
    // Redraws the page named in the field, which also renews the page count and the ticks.
    GoToPage();
    if (m_detail)
        m_detail->ResetUIText();
}

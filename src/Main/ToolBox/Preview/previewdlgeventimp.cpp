/*
 * Builds the preview window, keeps its paged list of recordings and passes the user's picks to the
 * player window. A list comes in through InsertFileList, is taken up slice by slice into m_files,
 * and ShowPage turns one page of it into tree items. A pick goes from the tree events through
 * SelectItem to the player's UI logic, which refuses new picks while a preview is running.
 * m_itemPaths and m_highlighted describe only the page on screen, while m_highlightedPath outlives
 * page changes. The controls exist only after Dlg_OnInitDialog has run.
 */
#include "Preview/previewdlgeventimp.h"

#include "Preview/previewsimpleplayereventimp.h"
#include "Preview/previewsimpleplayeruilogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/dialogskin.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstatic.h"
#include "ui/sfstyles.h"
#include "ui/sfview.h"

#include <QWidget>

using namespace TessaroBase;

namespace {

// The control ids tie the controls made in Dlg_OnInitDialog to their handlers in the message map,
// so both sides must use the same constant.
constexpr UINT kIdClose = 109;
constexpr UINT kIdTree = 331;
constexpr UINT kIdSplitButton = 340;
constexpr UINT kIdSplitList = 341;
constexpr UINT kIdPrevPage = 384;
constexpr UINT kIdNextPage = 385;
constexpr UINT kIdPageEdit = 390;
constexpr UINT kNotifyClick = 2;
constexpr DWORD kChildStyle = 0x10010000;
// The counts become the row texts of the split list, and OnSplitSelected reads the number back
// from the row's text, so their order can change without touching the handler.
const int kSplitCounts[] = {1, 4, 6, 8, 9, 13, 16};

}  // namespace

SF_BEGIN_MSGMAP(CPreviewDlgEventImp)
SF_ON_COMMAND(kIdClose, OnBtnClose)
SF_ON_COMMAND(kIdSplitButton, OnBtnSplit)
SF_ON_NOTIFY(kNotifyClick, kIdSplitList, OnSplitSelected)
SF_ON_COMMAND(kIdPrevPage, OnPrevPage)
SF_ON_COMMAND(kIdNextPage, OnNextPage)
SF_END_MSGMAP()

std::shared_ptr<CPreviewDlgEventImp> CPreviewDlgEventImp::Create(const std::weak_ptr<IPreviewHost>& host,
                                                                 void* parentWnd)
{
    // The shared pointer has to own the object before InitWindow runs, because Dlg_OnInitDialog
    // calls shared_from_this() to create the player.
    std::shared_ptr<CPreviewDlgEventImp> self(new CPreviewDlgEventImp());
    self->m_host = host;
    if (!self->InitWindow(parentWnd))
        return nullptr;
    return self;
}

CPreviewDlgEventImp::~CPreviewDlgEventImp()
{
    // The UI logic is told of the closing while the dialog still exists; only then is the window
    // destroyed.
    if (m_player) {
        if (std::shared_ptr<CPreviewSimplePlayerUILogic> ui = m_player->GetUILogic())
            ui->SetClosing();
    }
    if (GetUIWnd() != nullptr)
        SFDestroyDialog(m_dlg);
}

bool CPreviewDlgEventImp::InitWindow(void* parentWnd)
{
    const int s = GetUiSizeScale();
    DialogStyle style;
    FillCommonDialogStyle(style, s);
    m_dlg = SFCreateDialog(this, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (!m_dlg)
        return false;
    m_dlg->SetSkin(&style);
    m_dlg->SetTitleToTopDistance(8 * s);
    m_dlg->Create(L"Preview", parentWnd);
    m_dlg->SetWindowTextW(TranslateString(L"PreviewDlg").c_str());
    m_dlg->MoveWindow(0, 0, 810 * s, 620 * s);
    m_dlg->SetDrawBackGround(1);
    m_dlg->ShowWindow(0);
    // The tree is made only in Dlg_OnInitDialog, so a null tree here means the init step did not
    // run and Create gives up on the window.
    return m_tree != nullptr;
}

int CPreviewDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // A second init call must not build the controls again over the existing pointers.
    if (!create || m_tree)
        return 1;
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    m_close = CPreviewSimplePlayerEventImp::CreateSkinButton(L"btn_close", kIdClose, wnd);
    // This position and the rectangles below are provisional; OnDlgSize sets the real ones at the
    // end of the init.
    m_close->MoveWindow(792, 6, 13, 13);
    m_close->SetToolTipText(TranslateString(L"Close").c_str());

    m_leftPanel = SFCreateView(nullptr);
    m_leftPanel->Create(nullptr, L"", 0x50000000, RECT{0, 0, 135, 700}, wnd, 0);
    m_leftPanel->SetBGClr(0x3C3C3Cu);
    m_leftPanel->SetFrameClr(0x3C3C3Cu, 255, 1);
    m_lowerPanel = SFCreateView(nullptr);
    m_lowerPanel->Create(nullptr, L"", 0x50000000, RECT{0, 0, 135, 700}, wnd, 0);
    m_lowerPanel->SetBGClr(0x242424u);
    m_lowerPanel->SetFrameClr(0x313131u, 255, 1);

    m_listTitle = SFCreateStatic(nullptr);
    m_listTitle->Create(TranslateString(L"PreviewList"), kChildStyle, RECT{10, 40, 150, 54}, wnd,
                        static_cast<UINT>(-1));
    m_listTitle->SetTextColor(0xffffff);
    m_listTitle->SetTextAlignFlag(4);
    m_listTitle->SetTextSize(12 * s);

    m_tree = SFCreateTreeCtrl(this);
    UITreeCtrlStyle tree;
    FillFileTreeStyle(tree, s);
    m_tree->SetSkin(&tree);
    m_tree->SetItemIconSize(50 * s, 50 * s);
    m_tree->Create(0x10000004, RECT{1, 55, 200, 625}, wnd, kIdTree, 0);
    DarkenFileTree(m_tree);
    m_tree->ShowWindow(1);

    m_splitButton = CPreviewSimplePlayerEventImp::CreateSkinButton(L"bg_preview", kIdSplitButton, wnd);
    m_splitButton->SetTextColor(0xffffff);
    SetSplitButtonText();

    m_splitList = SFCreateListCtrl(this);
    ListCtrlStyle list;
    FillDropListStyle(list, s);
    m_splitList->SetSkin(&list);
    m_splitList->Create(0x10010001, RECT{1, 55, 200, 625}, wnd, kIdSplitList, true);
    m_splitList->SetObjectName(L"PreviewDlg");
    m_splitList->SetShowGrid(0);
    m_splitList->SetExtendedStyle(0x20);
    m_splitList->SetHorizontalHeaderVisible(0);
    m_splitList->InsertColumn(0, L"", 0, 190 * s, 0);
    m_splitList->SetColumnTextAlign(0, 5);
    // The bound must equal the number of entries in kSplitCounts.
    for (int i = 0; i < 7; ++i)
        m_splitList->InsertItem(i, std::to_wstring(kSplitCounts[i]).c_str());
    m_splitList->ShowWindow(0);

    m_prevPage = CPreviewSimplePlayerEventImp::CreateSkinButton(L"first page", kIdPrevPage, wnd);
    m_prevPage->SetTextColor(0xd1d1d1);
    m_nextPage = CPreviewSimplePlayerEventImp::CreateSkinButton(L"last page", kIdNextPage, wnd);
    m_nextPage->SetTextColor(0xd1d1d1);
    m_pageEdit = SFCreateEditCtrl(this);
    m_pageEdit->Create(0x10810000, RECT{0, 0, 0, 0}, wnd, kIdPageEdit);
    m_pageEdit->InputNumberOnly();
    m_pageEdit->SetWindowTextW(L"1");
    m_pageEdit->SetTextAlignFlag(2);
    DarkenToolEdit(m_pageEdit);
    m_pageCount = SFCreateStatic(nullptr);
    m_pageCount->Create(TranslateString(L" / "), kChildStyle, RECT{0, 0, 40, 25}, wnd, static_cast<UINT>(-1));
    m_pageCount->SetTextColor(0x5A5A5A);
    m_pageCount->SetTextSize(12 * s);
    m_pageCount->SetTextAlignFlag(4);

    // The player comes last, and OnDlgSize returns early without it, so the layout is called by
    // hand right after.
    m_player = CPreviewSimplePlayerEventImp::Create(shared_from_this(), wnd);
    int width = 810 * s, height = 620 * s;
    OnDlgSize(0, width, height);
    UpdatePageCount();
    return 1;
}

void CPreviewDlgEventImp::OnDlgSize(UINT type, int& width, int& height)
{
    (void)type;
    if (!m_tree || !m_player)
        return;
    // The layout runs from top to bottom, each part placed from the one before. At scale 1 with an
    // 810 by 620 window the title is at y 45, the tree runs from 75 to 528, and the lower panel
    // starts at 74 + 528 - 75 + 2 = 529 with a height of 619 - 529 = 90.
    const double s = GetUiSizeScale();
    const double t = 35 * s, w = 200 * s;
    const int closeSide = static_cast<int>(16 * s - 1);
    m_close->MoveWindow(static_cast<int>(width - 27 * s), static_cast<int>((t - closeSide) / 2), closeSide, closeSide);
    const int titleY = static_cast<int>(t + 10 * s);
    m_listTitle->MoveWindow(static_cast<int>(20 * s), titleY, static_cast<int>(120 * s), static_cast<int>(20 * s));
    const int treeTop = static_cast<int>(titleY + 20 * s + 10 * s);
    const int treeBottom = static_cast<int>(height - 92 * s);
    m_tree->MoveWindow(1, treeTop, static_cast<int>(w - 2), treeBottom - treeTop);
    m_leftPanel->MoveWindow(0, static_cast<int>(treeTop - s), static_cast<int>(w), treeBottom - treeTop + 2);
    const int panelTop = static_cast<int>(treeTop - s) + treeBottom - treeTop + 2;
    const int panelHeight = static_cast<int>(height - s) - panelTop;
    m_lowerPanel->MoveWindow(0, panelTop, static_cast<int>(w), panelHeight);
    // The page row, scaled: its text takes the scaled font.
    const int y = panelTop;
    const auto px = [s](int v) { return static_cast<int>(v * s); };
    m_pageEdit->MoveWindow(px(20), y + px(2), px(40), px(25));
    m_pageCount->MoveWindow(px(62), y + px(2), px(40), px(25));
    m_prevPage->MoveWindow(px(107), y + px(2), px(40), px(25));
    m_nextPage->MoveWindow(px(149), y + px(2), px(40), px(25));
    const int buttonW = static_cast<int>(190 * s - 1), buttonH = static_cast<int>(36 * s - 1);
    const int rowBottom = y + px(27);
    const int buttonX = static_cast<int>((w - buttonW) / 2);
    // Centres the button in what the panel has left below the page row: (90 - 35 - 27) / 2 + 556 =
    // 570 at scale 1.
    const int buttonY = (panelHeight - buttonH - px(27)) / 2 + rowBottom;
    m_splitButton->MoveWindow(buttonX, buttonY, buttonW, buttonH);
    const int listH = static_cast<int>(154 * s);
    // The list opens upwards and ends 5 units above the button. At scale 1 it covers y 411 to 565
    // and so lies over the page row at 531 to 556, which is why OnBtnSplit hides that row.
    m_splitList->MoveWindow(buttonX, static_cast<int>(buttonY - 5 * s) - listH, static_cast<int>(190 * s), listH);
    if (CSFView* view = m_player->GetView())
        view->MoveWindow(static_cast<int>(w - 2 + s), static_cast<int>(t + s), static_cast<int>(width - w - 3 * s),
                         static_cast<int>(height - t - 3 * s));
}

void CPreviewDlgEventImp::Message(const wchar_t* text)
{
    // The text is a translation key. Without a host the message is dropped.
    if (std::shared_ptr<IPreviewHost> host = m_host.lock())
        host->ShowMessage(TranslateString(text), TranslateString(L"Prompt"));
}

// ---- the list ----

void CPreviewDlgEventImp::InsertFileList(CToolListPaths paths)
{
    // Off the main loop the call posts itself with a weak pointer, so a dialog destroyed in the
    // meantime is not called. Without a loop manager the list is filled on the calling thread.
    auto manager = CSFMessageLoopManager::GetInstance();
    if (manager && !manager->IsInLoopThread(ML_MAIN)) {
        SF_POST_TASK(ML_MAIN,
                     MakeWeakTask(std::weak_ptr<CPreviewDlgEventImp>(shared_from_this()),
                                  &CPreviewDlgEventImp::InsertFileList, paths),
                     "&CPreviewDlgEventImp::InsertFileList", "CPreviewDlgEventImp::InsertFileList");
        return;
    }
    // The old fill is stopped before a new one starts, otherwise its later slices would mix into
    // the new list. A null list simply leaves the dialog empty.
    ClearFileList();
    if (!paths) {
        UpdatePageCount();
        GoToPage();
        return;
    }
    // The callbacks hold a bare this, so they must not run after the dialog that owns m_fill is
    // gone.
    m_fill.Start(paths, [this](const CToolListPath& path) { m_files.Append(path); },
                 [this](bool first) { OnFillSlice(first); });
}

void CPreviewDlgEventImp::OnFillSlice(bool first)
{
    // The first slice applies the typed page number. Later slices redraw only a page that is not
    // full: with 20 items shown the next slice redraws it, and once 32 are shown only the page
    // count changes, which keeps the tree from being rebuilt for nothing.
    UpdatePageCount();
    if (first)
        GoToPage();
    else if (m_itemPaths.size() < static_cast<size_t>(CPreviewFileList::kPageSize))
        ShowPage();
}

void CPreviewDlgEventImp::ClearFileList()
{
    if (m_tree)
        m_tree->DeleteAllItems();
    m_itemPaths.clear();
    m_fill.Stop();
    m_files.Clear();
    // m_highlightedPath is kept on purpose here, so that ShowPage can highlight the same recording
    // again when the new list contains it.
    m_highlighted = nullptr;
}

void CPreviewDlgEventImp::RemoveDeletedFiles(const std::vector<std::wstring>& paths)
{
    // The running fill is told as well as the list, since a deleted path may not have reached
    // m_files yet.
    m_fill.Forget(paths);
    m_files.Remove(paths);
    ShowPage();
}

void CPreviewDlgEventImp::UpdatePageCount()
{
    m_pageCountText = L"/" + std::to_wstring(m_files.LastPage() + 1);
    if (m_pageCount)
        m_pageCount->SetStaticText(m_pageCountText, false);
}

void CPreviewDlgEventImp::ShowPage()
{
    // The list may have shrunk since the page was chosen. With 40 entries and page 1 shown,
    // removing 10 leaves 30, and the clamp goes back to page 0.
    m_currentPage = m_files.ClampPage(m_currentPage);
    if (m_tree)
        m_tree->DeleteAllItems();
    // The old item handles are meaningless once the tree is emptied, so the map and m_highlighted
    // are cleared with it and filled again from the new items.
    m_itemPaths.clear();
    m_highlighted = nullptr;
    for (const CPreviewFileList::Entry& entry : m_files.Page(m_currentPage)) {
        HTREEITEM item = m_tree ? m_tree->InsertItem(entry.Name().c_str(), TVI_ROOT, TVI_LAST) : nullptr;
        if (!item)
            continue;
        m_tree->SetItemIcon(item, L"dav.png");
        m_tree->SetToolTipText(item, entry.Name().c_str());
        m_itemPaths[item] = entry.path.Path();
        // The selection is matched by path because the handles are new; this is how it survives
        // paging away and back.
        if (entry.path == m_highlightedPath) {
            m_highlighted = item;
            m_tree->SetItemHilight(item, 1);
        }
    }
    UpdatePageCount();
}

std::vector<std::wstring> CPreviewDlgEventImp::GetShownNames() const
{
    std::vector<std::wstring> names;
    for (const CPreviewFileList::Entry& entry : m_files.Page(m_currentPage))
        names.push_back(entry.Name());
    return names;
}

// Empty while the selected recording is not on the page shown, even though its path is still
// remembered.
std::wstring CPreviewDlgEventImp::GetHighlightedPath() const { return m_highlighted ? m_highlightedPath : L""; }

void CPreviewDlgEventImp::SetPageText(const std::wstring& text)
{
    m_pageText = text;
    if (m_pageEdit)
        m_pageEdit->SetWindowTextW(text.c_str());
}

void CPreviewDlgEventImp::GoToPage()
{
    // Without an edit control the text last given to SetPageText is used.
    if (m_pageEdit) {
        wchar_t text[20] = {0};
        m_pageEdit->GetWindowTextW(text, 20);
        m_pageText = text;
    }
    m_currentPage = m_files.PageFromText(m_pageText);
    ShowPage();
    // Writes back the page really reached: with 40 entries a typed 9 ends on page 1 and the edit
    // then reads 2.
    SetPageText(std::to_wstring(m_currentPage + 1));
}

void CPreviewDlgEventImp::OnPrevPage()
{
    if (m_currentPage < 1) {
        Message(L"Already The First Page...");
    } else {
        --m_currentPage;
        ShowPage();
    }
    // Written even when the page did not change, so that a number typed but not applied is
    // replaced by the real one.
    SetPageText(std::to_wstring(m_currentPage + 1));
}

void CPreviewDlgEventImp::OnNextPage()
{
    if (m_currentPage < m_files.LastPage()) {
        ++m_currentPage;
        ShowPage();
    } else {
        Message(L"Already The Last Page...");
    }
    SetPageText(std::to_wstring(m_currentPage + 1));
}

void CPreviewDlgEventImp::edit_FocusOutEvent(UINT id, wchar_t* text)
{
    (void)text;
    // Leaving the page edit is what applies a typed number.
    if (id == kIdPageEdit)
        GoToPage();
}

// ---- picking ----

void CPreviewDlgEventImp::OnTreeItemDbClick(HTREEITEM item, POINT& pos, int code)
{
    (void)pos, (void)code;
    OnItemCheckStateChanged(item, 1);
}

void CPreviewDlgEventImp::OnItemCheckStateChanged(HTREEITEM item, int checked)
{
    // Picking the selected recording again only restores its highlight and does not restart the
    // preview. ClearSelection must run before the same item can be picked anew.
    if (item && item == m_highlighted) {
        m_tree->SetItemHilight(item, 1);
        return;
    }
    if (checked == 0 || !m_player)
        return;
    std::shared_ptr<CPreviewSimplePlayerUILogic> ui = m_player->GetUILogic();
    // While a preview is being prepared or closed the pick is refused before anything changes, so
    // highlight and player stay in step.
    if (ui->IsPreviewing()) {
        Message(ui->IsClosingFiles() ? L"Closing the video, please wait!" : L"Clipping the video, please wait!");
        return;
    }
    SelectItem(item);
}

void CPreviewDlgEventImp::SelectItem(HTREEITEM item)
{
    // An item that is not on the page shown, null included, is ignored.
    const auto it = m_itemPaths.find(item);
    if (it == m_itemPaths.end())
        return;
    if (m_highlighted)
        m_tree->SetItemHilight(m_highlighted, 0);
    m_highlighted = item;
    m_highlightedPath = it->second;
    m_tree->SetItemHilight(item, 1);
    // The play state is reset before StartPreview begins the new load.
    m_player->SetPlayState(0);
    m_player->GetUILogic()->StartPreview(it->second);
}

void CPreviewDlgEventImp::ClearSelection()
{
    if (m_highlighted && m_tree)
        m_tree->SetItemHilight(m_highlighted, 0);
    m_highlighted = nullptr;
    // The path goes too, unlike in ClearFileList, so a later ShowPage does not bring the highlight
    // back.
    m_highlightedPath.clear();
}

void CPreviewDlgEventImp::EnableSplitList(int enable)
{
    if (m_splitList)
        m_splitList->EnableWindow(enable != 0);
}

void CPreviewDlgEventImp::SetSplitButtonText()
{
    if (!m_splitButton)
        return;
    const std::wstring text =
        TranslateString(L"Split:  ") + std::to_wstring(m_splitCount) + TranslateString(L"Numbers");
    m_splitButton->SetWindowTextW(text.c_str());
}

void CPreviewDlgEventImp::OnBtnSplit()
{
    m_splitList->ShowWindow(1);
    m_prevPage->ShowWindow(0);
    m_nextPage->ShowWindow(0);
    m_pageEdit->ShowWindow(0);
    m_pageCount->ShowWindow(0);
}

void CPreviewDlgEventImp::OnSplitSelected(NMHDR* record, LRESULT* result)
{
    (void)result;
    const NMLISTVIEW* view = reinterpret_cast<const NMLISTVIEW*>(record);
    if (!view)
        return;
    // The buffer is zeroed and one longer than the length passed, so the text stays terminated. A
    // row without text parses as 0, which PickSplit turns down.
    wchar_t text[11] = {0};
    m_splitList->GetItemText(view->iItem, 0, text, 10);
    PickSplit(static_cast<int>(std::wcstol(text, nullptr, 10)));
}

void CPreviewDlgEventImp::PickSplit(int n)
{
    // Accepts 1 to 16, not just the counts in the split list.
    if (n <= 0 || n > 16)
        return;
    m_splitCount = n;
    SetSplitButtonText();
    if (m_splitList) {
        // Closing the list brings back the page row that OnBtnSplit hid.
        m_splitList->ShowWindow(0);
        m_prevPage->ShowWindow(1);
        m_nextPage->ShowWindow(1);
        m_pageEdit->ShowWindow(1);
        m_pageCount->ShowWindow(1);
    }
    if (m_player)
        m_player->SetSplitNum(n);
}

// ---- window ----

void CPreviewDlgEventImp::OnBtnClose()
{
    // The preview is stopped before the dialog is dismissed; Dlg_Close does the same for the other
    // way out.
    StopPlayer();
    if (m_dlg)
        m_dlg->MFCCancel();
}

void CPreviewDlgEventImp::Dlg_OnOK()
{
    if (m_dlg)
        m_dlg->MFCOK();
}

int CPreviewDlgEventImp::Dlg_Close()
{
    StopPlayer();
    return 0;
}

void CPreviewDlgEventImp::OnDlgKeyDown(UINT modifiers, UINT key) { (void)modifiers, (void)key; }

void CPreviewDlgEventImp::StopPlayer()
{
    if (m_player)
        m_player->StopPreview();
}

bool CPreviewDlgEventImp::IsVisible() const { return m_dlg && m_dlg->IsDlgVisible(); }

void CPreviewDlgEventImp::Shutdown()
{
    // With no player there is nothing to close, so the host is told at once. Otherwise the UI
    // logic is marked as closing before its teardown starts, and the report follows when the play
    // objects are closed.
    if (!m_player) {
        if (std::shared_ptr<IPreviewHost> host = m_host.lock())
            host->OnCloseSuccess(2);
        return;
    }
    std::shared_ptr<CPreviewSimplePlayerUILogic> ui = m_player->GetUILogic();
    ui->SetClosing();
    ui->ProcDestroy();
}

void CPreviewDlgEventImp::ResetUIText()
{
    if (!m_dlg || !m_tree)
        return;
    m_dlg->SetWindowTextW(TranslateString(L"Preview").c_str());
    m_listTitle->SetStaticText(TranslateString(L"PreviewList"), false);
    m_close->SetToolTipText(TranslateString(L"Close").c_str());
    SetSplitButtonText();
    m_player->ResetUIText();
    GoToPage();
}

/*
 * Runs a panel with two faces: a list of local files, shown as a tree or as thumbnails, and a
 * paged table of records from an external disk. CreateFileList makes the panel and its view;
 * OnCreate builds the controls of both faces, OnSize places them and ShowLocalControls chooses the
 * face to show. The source combo box changes face through OnSelectChangedEx, which closes files
 * and clears lists on the way. Searches, file opening and playback go to the host, held weakly and
 * locked for each use, while disk requests go to the download manager.
 */
#include "filelist.h"

#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cwchar>

#include "channelselecteventimp.h"
#include "files/diskrecordstore.h"
#include "screenshotdownloaddlg.h"
#include "services/dialogskin.h"
#include "services/folderhelpers.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sffiledialog.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"
#include "ui/sfvaluestyles.h"

// Nonzero while the external disk is the source. OnSelectChangedEx sets it on both switches, and
// reads the old value to decide whether disk data has to be cleared.
int g_bExternDiskMode = 0;

namespace {

// WS_CHILD (0x40000000) together with WS_VISIBLE (0x10000000).
constexpr DWORD kVisibleChild = 0x50000000;
constexpr const wchar_t* kBusyOpening =
    L"This operation can't accomplish as the videos are opening now, please retry later!";

ImageButtonStyle ButtonSkin(const wchar_t* n, const wchar_t* h, const wchar_t* p, const wchar_t* d)
{
    ImageButtonStyle s;
    s.strNormal = n;
    s.strHover = h;
    s.strPressed = p;
    s.strDisabled = d;
    return s;
}

// The names go by position: checked normal, hover and pressed, then the same three unchecked, then
// checked disabled and unchecked disabled. Names after the eighth are ignored, and a shorter list
// leaves the remaining fields at their defaults.
ImageRadioBox RadioSkin(std::initializer_list<const wchar_t*> names)
{
    ImageRadioBox s;
    std::wstring* fields[8] = {&s.strCheckedNormal,   &s.strCheckedHover,    &s.strCheckedPressed,
                              &s.strUncheckedNormal, &s.strUncheckedHover,  &s.strUncheckedPressed,
                              &s.strCheckedDisabled, &s.strUncheckedDisabled};
    int i = 0;
    for (const wchar_t* n : names) {
        if (i < 8) *fields[i++] = n;
    }
    return s;
}

// Rectangles go by position: normal, hover, down, up, disabled, then the last two. The callers
// here pass an empty text in fourth place so that the disabled rectangle still lands in the fifth
// field.
ImageComboBoxStyle ComboSkin(const wchar_t* image, std::initializer_list<const wchar_t*> rects)
{
    ImageComboBoxStyle s;
    s.strImage = image;
    std::wstring* fields[7] = {&s.strNormalRect, &s.strHoverRect, &s.strDownRect, &s.strUpRect,
                              &s.strDisableRect, &s.strRect7, &s.strRect8};
    int i = 0;
    for (const wchar_t* r : rects) {
        if (i < 7) *fields[i++] = r;
    }
    for (std::wstring* m : {&s.strMode2, &s.strMode3, &s.strMode4, &s.strMode5, &s.strMode6, &s.strMode7,
                            &s.strMode8}) {
        *m = L"tile";
    }
    return s;
}

// One picture holds four rows, each 24 high: normal at 0, hover of the down part at 24, hover of
// the up part at 48 and disabled at 72.
ImageDateTimeStyle TimeSkin()
{
    ImageDateTimeStyle s;
    s.strReserved0 = L"bg_time_noal.png";
    s.strBackground = L"bg_time_noal.png";
    s.strDownNormal = L"0,0,100,24";
    s.strReserved3 = L"0,0,100,24";
    s.strDownHover = L"0,24,100,24";
    s.strDownDisabled = L"0,72,100,24";
    s.strUpNormal = L"0,0,100,24";
    s.strReserved7 = L"0,0,100,24";
    s.strUpHover = L"0,48,100,24";
    s.strUpDisabled = L"0,72,100,24";
    return s;
}

int Trunc(double v) { return static_cast<int>(v); }

// A RECT holds edges while MoveWindow takes a size: 10, 20, 110, 50 becomes position 10, 20 and
// size 100 by 30. A null control is skipped, here and in the overloads below.
void Move(CSFButton* c, const RECT& r) { if (c) c->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top); }
void Move(CSFRadioBox* c, const RECT& r) { if (c) c->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top); }
void Move(CSFComboBox* c, const RECT& r) { if (c) c->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top); }
void Move(CSFEditCtrl* c, const RECT& r) { if (c) c->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top); }
void Move(CSFView* c, const RECT& r) { if (c) c->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top); }
void Move(CSFStatic* c, const RECT& r) { if (c) c->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top); }
void Move(CSFDateTimeCtrl* c, const RECT& r) { if (c) c->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top); }
void Move(CSFListCtrl* c, const RECT& r) { if (c) c->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top); }
void Move(CSFTreeCtrl* c, const RECT& r) { if (c) c->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top); }
void Move(CSFGraphicList* c, const RECT& r) { if (c) c->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top); }

template <class T>
void Show(T* c, int show)
{
    if (c) c->ShowWindow(show);
}

}  // namespace

// The numbers have to equal the ids the controls are created with. The three notifications from
// 380 pack their values into NMLISTVIEW fields, which the handlers further down take out.
SF_BEGIN_MSGMAP(CFileListEventImp)
    SF_ON_COMMAND(151, OnBtnClearSearch)
    SF_ON_COMMAND(142, OnBtnDelFile)
    SF_ON_COMMAND(381, OnBtnReSearch)
    SF_ON_COMMAND(384, OnBtnPrevPage)
    SF_ON_COMMAND(385, OnBtnNextPage)
    SF_ON_COMMAND(386, OnBtnDownload)
    SF_ON_COMMAND(383, OnBtnFilterSearch)
    SF_ON_COMMAND(309, OnBtnResetFilter)
    SF_ON_COMMAND(401, OnBtnChannel)
    SF_ON_NOTIFY(10, 380, OnRecordListCheck)
    SF_ON_NOTIFY(11, 380, OnRecordListCheckAll)
    SF_ON_NOTIFY(3, 380, OnRecordListDoubleClick)
SF_END_MSGMAP()

// ---------------------------------------------------------------- helpers

bool ParseDateEditText(const std::wstring& text, int* day, int* month, int* year)
{
    // The outputs are written only after every check has passed, so a false answer leaves the
    // caller's values untouched.
    int d = 0;
    int m = 0;
    int y = 0;
    wchar_t tail = 0;
    // The closing %lc catches anything after the year: 05-03-2024 converts three items and passes,
    // while 05-03-2024x converts four and fails.
    if (std::swscanf(text.c_str(), L"%2d-%2d-%4d%lc", &d, &m, &y, &tail) != 3) return false;
    // Has to come before the table lookup below, where the month minus one is used as an index.
    if (!IsValidDate(y, m, d)) return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 and 2000 are leap years and 1900 is not, so 29-02-2024 is accepted and 29-02-2023
    // refused.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int last = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
    if (d > last) return false;
    *day = d;
    *month = m;
    *year = y;
    return true;
}

// Keeps the translated label up to its bracket and writes new patterns behind it. With the label
// untranslated, .dav and .mp4 give "DAV Video File(*.dav *.DAV *.mp4 *.MP4)".
std::wstring FileDialogFilter(const std::vector<std::wstring>& extensions)
{
    std::wstring label = TranslateString(L"DAV Video File(*.dav)");
    const size_t open = label.find(L'(');
    if (open != std::wstring::npos) label.resize(open);
    std::wstring patterns;
    auto add = [&](const std::wstring& ext) {
        // An entry has to be a dot followed by at least one character; others are left out.
        if (ext.size() < 2 || ext[0] != L'.') return;
        const std::wstring lower = QString::fromStdWString(ext).toLower().toStdWString();
        const std::wstring upper = QString::fromStdWString(ext).toUpper().toStdWString();
        // Both spellings are listed because file name patterns can be case-sensitive, depending on
        // the platform and the dialog.
        for (const std::wstring& e : {lower, upper}) {
            if (!patterns.empty()) patterns += L' ';
            patterns += L'*' + e;
        }
    };
    if (extensions.empty()) add(L".dav");
    for (const std::wstring& e : extensions) add(e);
    return label + L"(" + patterns + L")";
}

// ---------------------------------------------------------------- life

CFileListEventImp::CFileListEventImp(const std::shared_ptr<IFileListHost>& host,
                                     std::shared_ptr<IRecordDownloadManager> downloadManager)
    : m_wpMainFrame(host),
      m_pDownloadManager(std::move(downloadManager)),
      m_spGraphicItems(std::make_shared<GListItemList>()),
      m_tree(std::make_unique<FileListTreeIndex>()),
      m_taskContext(std::make_unique<QObject>())
{
    // Both timers are children of m_taskContext, which is also the context object of their
    // connections. Deleting that one object ends every callback that captured this.
    m_searchTimer = new QTimer(m_taskContext.get());
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    QObject::connect(m_searchTimer, &QTimer::timeout, m_taskContext.get(), [this] { RunPendingSearch(); });
    // The next fill slice runs from a timer, not a posted task: timers take
    // their turns in the order they fall due, so a slice that queues the
    // next one never keeps the program's other timers (a playing window's
    // among them) waiting behind a row of slices.
    m_fillTimer = new QTimer(m_taskContext.get());
    m_fillTimer->setSingleShot(true);
    m_fillTimer->setInterval(0);
    // The flag is cleared before the slice runs. Cleared afterwards, it would wipe out the mark of
    // a follow-up slice queued during the run.
    QObject::connect(m_fillTimer, &QTimer::timeout, m_taskContext.get(), [this] {
        m_fillPosted = false;
        RunFillSlice();
    });
}

CFileListEventImp::~CFileListEventImp()
{
    // Pending slices and the search timer go first, so none runs on a panel
    // being destroyed; then the view with every control on it, while the
    // panel, their sink, still stands.
    m_taskContext.reset();
    // The timers were deleted with their parent above. Null pointers keep IsSearchPending from
    // touching them if it is called during the rest of the teardown.
    m_searchTimer = nullptr;
    m_fillTimer = nullptr;
    m_spChannelSelect.reset();
    m_spScreenShotDlg.reset();
    // The view is deleted through its QObject pointer, and only while that is still set; m_pView
    // is merely cleared.
    if (m_viewObject) delete m_viewObject.data();
    m_pView = nullptr;
}

std::shared_ptr<CFileListEventImp> CreateFileList(const std::shared_ptr<IFileListHost>& host,
                                                  std::shared_ptr<IRecordDownloadManager> downloadManager)
{
    // A panel is not made without a manager, since OnSelectChangedEx calls it without a null test.
    if (!downloadManager) return nullptr;
    std::shared_ptr<CFileListEventImp> panel(new CFileListEventImp(host, downloadManager));
    // The view is created here and not in the constructor because OnCreate uses shared_from_this,
    // which needs a shared_ptr that already owns the panel.
    panel->CreateView();
    return panel;
}

// If the host is already gone the view is created without a parent. The rectangle is a starting
// size that MoveView replaces.
int CFileListEventImp::CreateView()
{
    auto host = m_wpMainFrame.lock();
    m_pView = SFCreateView(this);
    m_viewObject = dynamic_cast<QObject*>(m_pView);
    m_pView->SetFrameClr(0x313131, 0xff, 1);
    m_pView->SetBGClr(0x1d1d1d);
    m_pView->Create(nullptr, L"FileList", kVisibleChild, RECT{0, 0, 100, 500}, host ? host->GetMainWidget() : nullptr,
                    ID_VIEW);
    return 0;
}

void CFileListEventImp::MoveView(const RECT& rect) { Move(m_pView, rect); }

void CFileListEventImp::ShowView(int show) { Show(m_pView, show); }

// Both sets of controls are created before ShowLocalControls chooses between them, so later
// switches only show and hide. The panel starts on the local files.
int CFileListEventImp::OnCreate()
{
    m_pRecordStore = std::make_unique<CDiskRecordStore>();
    CreateLocalControls();
    CreateDiskControls();
    // The popup stores this pointer weakly, so panel and popup do not keep each other alive.
    m_spChannelSelect = CreateChannelSelect(shared_from_this());
    // The screenshot download dialog: built hidden beside the main window; a
    // disk search hands it the disk's pictures.
    auto host = m_wpMainFrame.lock();
    m_spScreenShotDlg = CScreenShotDownloadDlg::Create(host ? host->GetMainWidget() : nullptr);
    ShowLocalControls(true);
    return 1;
}

// The controls start with an empty rectangle and get their places from OnSize. Fonts and icons are
// sized here from the scale, so this method does not follow a later change of scale.
void CFileListEventImp::CreateLocalControls()
{
    void* wnd = GetUIWnd();
    const double s = GetUiSizeScale();
    const RECT zero{0, 0, 0, 0};

    m_pListBackView = SFCreateView(nullptr);
    m_pListBackView->SetFrameClr(0x313131, 0xff, 1);
    m_pListBackView->SetBGClr(0x242424);
    m_pListBackView->Create(nullptr, L"", kVisibleChild, RECT{0, 0, 100, 500}, wnd, 0);

    auto makeRadio = [&](UINT id, const wchar_t* text, const wchar_t* tip,
                         std::initializer_list<const wchar_t*> images) {
        CSFRadioBox* radio = SFCreateRadioBox(this);
        radio->Create(text, 0x10010000, zero, wnd, id);
        ImageRadioBox skin = RadioSkin(images);
        radio->SetSkin(&skin);
        // A null tip leaves the radio without a tooltip; the Add radio, which has a text of its
        // own, uses this.
        if (tip) radio->SetToolTipText(Translate(tip));
        return radio;
    };
    // The checked and unchecked pictures are the same, so the check state does not show and the
    // radio looks like a plain button; RADIO_OnClicked opens the file dialog for it.
    m_pAddRadio = makeRadio(ID_ADD, Translate(L"Add"), nullptr,
                            {L"btn_add_n.png", L"btn_add_h.png", L"btn_add_p.png", L"btn_add_n.png", L"btn_add_h.png",
                             L"btn_add_p.png", L"btn_add_n.png", L"btn_add_n.png"});
    m_pAddRadio->SetTextSize(Trunc(14 * s));
    m_pAddRadio->SetTextColor(0x969696, 0x969696);
    m_pAddRadio->SetTextOffset(0);

    m_pSourceCombo = SFCreateComboBox(this);
    // From scale 2 on, the rectangles are doubled while the picture name stays the same:
    // 0,20,248,19 becomes 0,40,496,38.
    ImageComboBoxStyle sourceSkin =
        s >= 2 ? ComboSkin(L"dropbox_248.png", {L"0,0,496,38", L"0,40,496,38", L"0,80,496,38", L"", L"0,120,496,38",
                                                L"0,192,496,38", L"0,240,496,38"})
               : ComboSkin(L"dropbox_248.png", {L"0,0,248,19", L"0,20,248,19", L"0,40,248,19", L"", L"0,60,248,19",
                                                L"0,96,248,19", L"0,120,248,19"});
    m_pSourceCombo->SetSkin(&sourceSkin);
    m_pSourceCombo->Create(0x50010000, zero, wnd, ID_SOURCE);
    // The order matters: OnSelectChangedEx takes index 1 as the external disk and treats other
    // indexes as the local one.
    m_pSourceCombo->AddString(Translate(L"Local Disk"));
    m_pSourceCombo->AddString(Translate(L"Extern Disk"));
    m_pSourceCombo->SetCurSel(0);

    auto makeButton = [&](CSFButton** out, UINT id, const wchar_t* tip, ImageButtonStyle skin) {
        *out = SFCreateButton(this);
        (*out)->Create(L"", 0x10010000, zero, wnd, id);
        (*out)->SetSkin(&skin);
        (*out)->SetToolTipText(Translate(tip));
    };
    makeButton(&m_pPlayModeBtn, ID_PLAYMODE, L"Play Mode",
               ButtonSkin(L"btn_repeat_n.png", L"btn_repeat_h.png", L"btn_repeat_p.png", L"btn_repeat_d.png"));
    // ShowLocalControls leaves this button out, so it stays hidden when the source changes, though
    // OnSize still places it.
    m_pPlayModeBtn->ShowWindow(0);
    makeButton(&m_pDeleteBtn, ID_DELETE, L"Delete File",
               ButtonSkin(L"btn_delete_n.png", L"btn_delete_h.png", L"btn_delete_p.png", L"btn_delete_d.png"));

    m_pSearchRadio = makeRadio(ID_SEARCH, L"", L"Search Video",
                               {L"btn_serch_h.png", L"btn_serch_h.png", L"btn_serch_h.png", L"btn_serch_n.png",
                                L"btn_serch_h.png", L"btn_serch_h.png", L"btn_serch_n.png", L"btn_serch_n.png"});

    m_pSearchEdit = SFCreateEditCtrl(this);
    m_pSearchEdit->Create(0x10810000, zero, wnd, ID_SEARCHEDIT);
    m_pSearchEdit->SetObjectName(L"SearchEdit");
    m_pSearchEdit->SetPlaceholderText(Translate(L"Please Input Search Key"));
    m_pSearchEdit->SetMaxLenth(100);
    m_pSearchEdit->ShowWindow(0);

    makeButton(&m_pClearBtn, ID_CLEAR, L"Clear",
               ButtonSkin(L"search_clear_n.png", L"search_clear_h.png", L"search_clear_p.png", L"search_clear_d.png"));
    m_pClearBtn->ShowWindow(0);

    m_pTreeCtrl = SFCreateTreeCtrl(this);
    m_pTreeCtrl->Create(0x10000004, zero, wnd, ID_TREE, 1);
    m_pTreeCtrl->SetObjectName(L"MainTreeCtrl");
    UITreeCtrlStyle treeSkin;
    treeSkin.nValue2 = Trunc(14 * s);  // the check boxes
    treeSkin.strColor4 = L"ff3030";
    treeSkin.strTextColor = L"D0D0D0";
    treeSkin.strHilightColor = L"FF7930";
    m_pTreeCtrl->SetSkin(&treeSkin);
    m_pTreeCtrl->SetItemIconSize(Trunc(50 * s), Trunc(50 * s));

    m_pGraphicList = SFCreateGraphicList(this);
    m_pGraphicList->Set4KSize(static_cast<int>(s));
    m_pGraphicList->Create(0, zero, wnd, 0);
    m_pGraphicList->SetItemSize(250, 65);
    ImageButtonStyle delSkin =
        ButtonSkin(L"btn_list_delete_n.png", L"btn_list_delete_h.png", L"btn_list_delete_p.png", L"");
    m_pGraphicList->SetItemBtnSkin(&delSkin);

    m_pTreeModeRadio = makeRadio(ID_TREEMODE, L"", L"Tree List",
                                 {L"btn_tree_p.png", L"btn_tree_h.png", L"btn_tree_p.png", L"btn_tree_n.png",
                                  L"btn_tree_h.png", L"btn_tree_p.png", L"btn_tree_d.png", L"btn_tree_d.png"});
    // The two radios and the visibility of tree and thumbnails set below must agree at the start,
    // because ShowLocalControls later reads the tree radio to decide which of the two to show.
    m_pTreeModeRadio->SetCheck(0);
    m_pListModeRadio = makeRadio(ID_LISTMODE, L"", L"Single File List",
                                 {L"btn_list_p.png", L"btn_list_h.png", L"btn_list_p.png", L"btn_list_n.png",
                                  L"btn_list_h.png", L"btn_list_p.png", L"btn_list_n.png", L"btn_list_n.png"});
    m_pListModeRadio->SetCheck(1);

    m_pTreeCtrl->ShowWindow(0);
    m_pGraphicList->ShowWindow(1);

    m_pPlayModeMenu = SFCreateMenu(this);
    m_pPlayModeMenu->Create(0, zero, wnd, 0);
    m_pPlayModeMenu->AddAction(Translate(L"Order"), ID_ORDER);
    m_pPlayModeMenu->AddSeparator();
    m_pPlayModeMenu->AddAction(Translate(L"Repeat One"), ID_REPEATONE);
    m_pPlayModeMenu->SetActionCheckable(ID_ORDER, true);
    m_pPlayModeMenu->SetActionCheckable(ID_REPEATONE, true);
    // Order starts checked; Menu_OnAction passes it to the host as repeat 0, and Repeat One as
    // repeat 1.
    m_pPlayModeMenu->SetActionChecked(ID_ORDER, true);
    m_pPlayModeMenu->SetActionChecked(ID_REPEATONE, false);
}

// Builds the disk face with its controls hidden; ShowLocalControls brings them up when the source
// changes. Like the local controls, they wait for OnSize to get a place.
void CFileListEventImp::CreateDiskControls()
{
    void* wnd = GetUIWnd();
    const double s = GetUiSizeScale();
    const RECT zero{0, 0, 0, 0};
    ImageComboBoxStyle dropSkin =
        s >= 2 ? ComboSkin(L"DropBox_180.png", {L"0,0,360,48", L"0,48,360,48", L"0,96,360,48", L"", L"0,144,360,48",
                                                L"0,255,360,48", L"0,360,360,48"})
               : ComboSkin(L"DropBox_180.png", {L"0,0,180,24", L"0,24,180,24", L"0,48,180,24", L"", L"0,72,180,24",
                                                L"0,144,180,24", L"0,180,180,24"});
    ImageButtonStyle littleSkin =
        ButtonSkin(L"btn_little_n.png", L"btn_little_h.png", L"btn_little_p.png", L"btn_little_d.png");

    auto makeStatic = [&](const std::wstring& text, DWORD style) {
        CSFStatic* st = SFCreateStatic(nullptr);
        st->Create(text, style, zero, wnd, static_cast<UINT>(-1));
        st->ShowWindow(0);
        return st;
    };
    // Buttons given the panel as sink report their clicks to BTN_OnClicked; those given a null
    // sink do not come that way. Each button is left hidden.
    auto makeButton = [&](ISFButtonEvent* sink, UINT id, const wchar_t* text, ImageButtonStyle skin,
                          COLORREF colour, DWORD style = 0x10010000) {
        CSFButton* b = SFCreateButton(sink);
        b->Create(text, style, zero, wnd, id);
        b->SetSkin(&skin);
        b->SetTextColor(colour);
        b->ShowWindow(0);
        return b;
    };

    m_pDiskCombo = SFCreateComboBox(this);
    m_pDiskCombo->SetSkin(&dropSkin);
    m_pDiskCombo->Create(0x50010000, zero, wnd, ID_DISKCOMBO);
    m_pDiskCombo->ShowWindow(0);
    m_pDiskSearchBtn = makeButton(nullptr, ID_DISKSEARCH, Translate(L"Search"), littleSkin, 0xffffff);
    // Starts disabled, and ShowLocalControls disables it again at each change of source.
    m_pDiskSearchBtn->EnableWindow(0);
    m_pDiskPaneBack = makeStatic(L"", 0x10010000);
    m_pDiskPaneBack->SetBgColor(0x242424, 1);

    m_pRecordList = SFCreateListCtrl(this);
    // The skin method works on m_pRecordList, so it can only run once the pointer is set.
    InitRecordListSkin();
    m_pRecordList->SetIconSize(Trunc(20 * s), Trunc(20 * s), static_cast<float>(s));
    m_pRecordList->Create(0x10010001, zero, wnd, ID_RECORDLIST, true);
    m_pRecordList->SetObjectName(L"Download");
    m_pRecordList->SetShowGrid(0);
    m_pRecordList->SetColumnTextAlign(0, 4);
    for (int c = 1; c <= 6; ++c) m_pRecordList->SetColumnTextAlign(c, 5);
    ImageRadioBox checkSkin;
    m_pRecordList->InsertColumnCheck(0, checkSkin);
    const wchar_t* columns[6] = {L"Channel Name", L"Begin Time", L"End Time", L"Size", L"File Path", L"Type"};
    // The texts start at column 1 because column 0 holds the check box. File Path, at index 4 in
    // the array, is therefore column 5, the one that gets a different alignment below.
    for (int c = 0; c < 6; ++c) m_pRecordList->InsertColumn(c + 1, Translate(columns[c]), 0, -1, -1);
    m_pRecordList->SetColumnTextAlign(5, 0x24);
    m_pRecordList->ShowWindow(0);

    m_pPageBarBack = makeStatic(L"", 0x10010000);
    m_pPageBarBack->SetTextBold(1);
    m_pPageBarBack->SetTextAlignFlag(0x24);
    m_pPageBarBack->SetTextColor(0);
    m_pPageBarBack->SetBgColor(0x242424, 1);
    m_pPrevPageBtn = makeButton(nullptr, ID_PREVPAGE, L"",
                                ButtonSkin(L"first page_n.png", L"first page_h.png", L"first page_p.png",
                                           L"first page_d.png"),
                                0xd1d1d1);
    m_pNextPageBtn = makeButton(nullptr, ID_NEXTPAGE, L"",
                                ButtonSkin(L"last page_n.png", L"last page_h.png", L"last page_p.png",
                                           L"last page_d.png"),
                                0xd1d1d1);
    m_pPageEdit = SFCreateEditCtrl(this);
    m_pPageEdit->Create(0x10810000, zero, wnd, ID_PAGEEDIT);
    m_pPageEdit->InputNumberOnly();
    m_pPageEdit->SetTextAlignFlag(2);
    DarkenToolEdit(m_pPageEdit);
    m_pPageEdit->SetWindowTextW(L"1");
    m_pPageEdit->ShowWindow(0);
    m_pPageCountStatic = makeStatic(L" / ", 0x10010000);
    m_pPageCountStatic->SetTextColor(0x5a5a5a);
    m_pPageCountStatic->SetTextSize(Trunc(12 * s));
    m_pPageCountStatic->SetTextAlignFlag(4);
    m_pDownloadBtn = makeButton(nullptr, ID_DOWNLOAD, Translate(L"Download"),
                                ButtonSkin(L"btn_common 03_n.png", L"btn_common 03_h.png", L"btn_common 03_p.png",
                                           L"btn_common 03_d.png"),
                                0xffffff);
    m_pDownloadBtn->SetTextAlign(5);
    m_pDiskTabBack = makeStatic(L"", 0x10810000);
    m_pDiskTabBack->SetBgColor(0x242424, 1);
    ImageButtonStyle tabSkin = ButtonSkin(L"btn_tabSelect_n.png", L"btn_tabSelect_h.png", L"btn_tabSelect_p.png",
                                          L"btn_tabSelect_d.png");
    m_pFilterTabBtn = makeButton(this, ID_FILTERTAB, Translate(L"Filter Search"), tabSkin, 0xffffff);
    m_pPositionTabBtn = makeButton(this, ID_POSITIONTAB, Translate(L"Position Search"), tabSkin, 0xffffff);
    m_pChannelBtn = makeButton(this, ID_CHANNELBTN, Translate(L"ALL"),
                               ButtonSkin(L"btn_pass_n.png", L"btn_pass_p.png", L"btn_pass_h.png", L"btn_pass_d.png"),
                               0xffffff, 0x50010000);
    m_pChannelBtn->SetTextOffset(-30, 0);
    m_pTypeCombo = SFCreateComboBox(this);
    m_pTypeCombo->SetSkin(&dropSkin);
    m_pTypeCombo->Create(0x50010000, zero, wnd, ID_TYPECOMBO);
    m_pTypeCombo->ShowWindow(0);
    m_pChannelLabel = makeStatic(TranslateString(L"Channel"), 0x10010000);
    m_pTypeLabel = makeStatic(TranslateString(L"Type"), 0x10010000);
    for (CSFStatic* l : {m_pChannelLabel, m_pTypeLabel}) {
        l->SetTextAlignFlag(0x24);
        l->SetTextColor(0xffffff);
        l->SetTextSize(Trunc(12 * s));  // the size of the texts beside them at every scale
    }
    m_pBeginTimeLabel = makeStatic(TranslateString(L"Begin Time"), 0x10010000);
    m_pEndTimeLabel = makeStatic(TranslateString(L"End Time"), 0x10010000);
    m_pSearchTimeLabel = makeStatic(TranslateString(L"Search Time"), 0x10010000);
    for (CSFStatic* l : {m_pBeginTimeLabel, m_pEndTimeLabel, m_pSearchTimeLabel}) {
        l->SetTextColor(0xffffff);
        l->SetTextSize(Trunc(12 * s));
    }

    ImageDateTimeStyle timeSkin = TimeSkin();
    auto makeTime = [&](UINT id) {
        CSFDateTimeCtrl* t = SFCreateDateTimeCtrl(this, 0);
        t->SetSkin(&timeSkin, static_cast<float>(s));
        t->Create(0x50010000, zero, wnd, id);
        t->ShowWindow(0);
        return t;
    };
    m_pBeginTimeCtrl = makeTime(ID_BEGINTIME);
    m_pEndTimeCtrl = makeTime(ID_ENDTIME);
    m_pSearchTimeCtrl = makeTime(ID_SEARCHTIME);
    auto makeDate = [&](UINT id) {
        CSFEditCtrl* e = SFCreateEditCtrl(this);
        e->Create(0x10810000, zero, wnd, id);
        e->SetSkin(L"bg_edit.png");
        e->SetTextAlignFlag(1);
        e->ShowWindow(0);
        return e;
    };
    m_pBeginDateEdit = makeDate(ID_BEGINDATE);
    m_pEndDateEdit = makeDate(ID_ENDDATE);
    m_pSearchDateEdit = makeDate(ID_SEARCHDATE);
    // One calendar serves both the begin and the end date; m_nCalendarTarget remembers which edit
    // opened it.
    m_pCalendar = SFCreateCalendarCtrl(this);
    m_pCalendar->Create(0x10810000, zero, wnd, ID_CALENDAR);
    // The language is read once, when the control is created.
    m_pCalendar->SetLanguage(g_LanguageId.load());
    m_pCalendar->ShowWindow(0);
    m_pFilterSearchBtn = makeButton(nullptr, ID_FILTERSEARCH, Translate(L"Begin Search"), littleSkin, 0xffffff);
    m_pResetBtn = makeButton(nullptr, ID_RESET, Translate(L"Reset"), ButtonSkin(L"", L"", L"", L"btn_little_d.png"),
                             0x23a300);
    m_pPositionSearchBtn =
        makeButton(nullptr, ID_POSITIONSEARCH, Translate(L"Begin Search"), littleSkin, 0xffffff);
}

// Must follow the creation of the list control; without it nothing happens. Text and row sizes
// grow with the scale, so at scale 2 the header is 72 high and a row 54.
void CFileListEventImp::InitRecordListSkin()
{
    if (!m_pRecordList) return;
    const int s = GetUiSizeScale();
    ListCtrlStyle st;
    st.strImage = L"ListCtrlnew.png";
    const wchar_t* rects[] = {L"0,0,1,27",   L"2,0,2,27",   L"0,34,14,13",  L"14,34,1,13", L"15,34,1,13",
                              L"16,34,1,13", L"17,34,1,13", L"18,34,1,13",  L"19,34,1,13", L"20,34,14,13",
                              L"34,34,13,13", L"5,0,13,27", L"34,0,13,14",  L"34,14,13,1", L"34,15,13,1",
                              L"34,16,13,1", L"34,17,13,1", L"34,18,13,1",  L"34,19,13,1", L"34,20,13,14"};
    // The bound is written out and has to match the 20 rectangles above; a larger number would
    // read past the array.
    for (int i = 0; i < 20; ++i) st.strRect[i] = rects[i];
    st.strMode[0] = L"stretch";
    st.strMode[1] = L"tile";
    st.strEvenColor = L"444444";
    st.strOddColor = L"494949";
    st.strColor44 = L"727272";
    st.strColor45 = L"ffffff";
    st.strColor46 = L"ffffff";
    st.nValue47 = 13 * s;
    st.nValue48 = 13 * s;
    st.nHeaderHeight = 36 * s;
    st.nRowHeight = 27 * s;
    m_pRecordList->SetSkin(&st);
}

// Puts the stored checks back on the rows of the current page. The map's keys number the records
// across all pages, and m_nCurPage counts from 0.
void CFileListEventImp::RestorePageChecks()
{
    if (!m_pRecordList) return;
    int checked = 0;
    for (const auto& entry : m_mapCheckedRecords) {
        // With a page of 100 rows, for example, record 205 is row 5 on page 2 and falls outside
        // the range on pages 0 and 1.
        const int row = entry.first - kRowsPerPage * m_nCurPage;
        if (row >= 0 && row < kRowsPerPage) {
            m_pRecordList->SetCheck(row, 1);
            ++checked;
        }
    }
    // The header is checked only when a full page of kRowsPerPage rows is checked.
    if (checked == kRowsPerPage) m_pRecordList->SetAllCheck();
}

// ---------------------------------------------------------------- layout

void CFileListEventImp::OnSize(UINT /*type*/, int width, int height)
{
    // A size that arrives before the controls exist is dropped without being stored.
    if (!m_pTreeCtrl) return;
    // Kept for ToggleSearchMode, which computes a new layout without a size event.
    m_nWidth = width;
    m_nHeight = height;
    const FileListLayout l = ComputeFileListLayout(width, height, GetUiSizeScale(), m_bSearchMode != 0);
    Move(m_pSourceCombo, l.sourceCombo);
    Move(m_pAddRadio, l.addRadio);
    Move(m_pPlayModeBtn, l.playModeBtn);
    Move(m_pDeleteBtn, l.deleteBtn);
    Move(m_pSearchRadio, l.searchRadio);
    ApplyLayout(l, false);

    Move(m_pDiskCombo, l.diskCombo);
    Move(m_pDiskSearchBtn, l.diskSearchBtn);
    Move(m_pDiskPaneBack, l.diskPaneBack);
    Move(m_pRecordList, l.recordList);
    m_nListWidth = (l.recordList.right - l.recordList.left) - 30;
    // Seven widths: the check column and the six text columns made in CreateDiskControls.
    for (int c = 0; c < 7; ++c) m_pRecordList->SetColumnWidth(c, l.columnWidths[c]);
    Move(m_pPageBarBack, l.pageBarBack);
    Move(m_pDownloadBtn, l.downloadBtn);
    Move(m_pPageEdit, l.pageEdit);
    Move(m_pPageCountStatic, l.pageCountStatic);
    Move(m_pPrevPageBtn, l.prevPageBtn);
    Move(m_pNextPageBtn, l.nextPageBtn);
    Move(m_pDiskTabBack, l.diskTabBack);
    Move(m_pFilterTabBtn, l.filterTabBtn);
    Move(m_pPositionTabBtn, l.positionTabBtn);
    Move(m_pChannelLabel, l.channelLabel);
    Move(m_pTypeLabel, l.typeLabel);
    Move(m_pChannelBtn, l.channelBtn);
    Move(m_pTypeCombo, l.typeCombo);
    Move(m_pBeginTimeLabel, l.beginTimeLabel);
    Move(m_pSearchTimeLabel, l.searchTimeLabel);
    Move(m_pBeginDateEdit, l.beginDateEdit);
    Move(m_pBeginTimeCtrl, l.beginTimeCtrl);
    Move(m_pSearchDateEdit, l.searchDateEdit);
    Move(m_pSearchTimeCtrl, l.searchTimeCtrl);
    Move(m_pEndTimeLabel, l.endTimeLabel);
    Move(m_pEndDateEdit, l.endDateEdit);
    Move(m_pEndTimeCtrl, l.endTimeCtrl);
    Move(m_pPositionSearchBtn, l.positionSearchBtn);
    Move(m_pFilterSearchBtn, l.filterSearchBtn);
    Move(m_pResetBtn, l.resetBtn);
}

void CFileListEventImp::ApplyLayout(const FileListLayout& l, bool /*searchRowOnly*/)
{
    // Places the parts that move when the search row opens or closes, so ToggleSearchMode can run
    // this step without placing the whole panel again.
    Move(m_pListBackView, l.listBackView);
    // While the search row is closed its two controls keep their old place; they are hidden then,
    // and ToggleSearchMode places them before showing them.
    if (m_bSearchMode) {
        Move(m_pSearchEdit, l.searchEdit);
        Move(m_pClearBtn, l.clearBtn);
    }
    PlaceListArea(l);
}

void CFileListEventImp::PlaceListArea(const FileListLayout& l)
{
    Move(m_pListModeRadio, l.listModeRadio);
    Move(m_pTreeModeRadio, l.treeModeRadio);
    Move(m_pTreeCtrl, l.treeCtrl);
    // Tree and thumbnails share one rectangle, as only one of them is shown at a time.
    Move(m_pGraphicList, l.treeCtrl);
    if (m_pGraphicList) m_pGraphicList->SetItemSize(l.thumbItemWidth, l.thumbItemHeight);
}

void CFileListEventImp::ToggleSearchMode()
{
    if (!m_pTreeCtrl) return;
    const double s = GetUiSizeScale();
    // Flipped first, because both the layout computation and ApplyLayout depend on the new mode.
    m_bSearchMode = m_bSearchMode ? 0 : 1;
    const FileListLayout l = ComputeFileListLayout(m_nWidth, m_nHeight, s, m_bSearchMode != 0, Trunc(50 * s));
    ApplyLayout(l, true);
    if (m_bSearchMode) {
        m_pSearchEdit->ShowWindow(1);
        m_pClearBtn->ShowWindow(1);
        return;
    }
    m_pSearchEdit->ShowWindow(0);
    m_pClearBtn->ShowWindow(0);
    // A delayed search for the old text must not run after the row has closed.
    m_searchTimer->stop();
    if (auto host = m_wpMainFrame.lock()) {
        m_pSearchEdit->SetWindowTextW(L"");
        // Emptying the edit can come back through EDIT_OnTextChange and start the timer again. The
        // empty search is made directly below, so this second stop prevents a late repeat.
        m_searchTimer->stop();
        host->GenerateSearchFileList(L"");
    }
}

// ---------------------------------------------------------------- source

void CFileListEventImp::ShowLocalControls(bool local)
{
    // Switches every listed control one way or the other, so a call gives the same result
    // whichever face was showing before.
    const int on = local ? 1 : 0;
    Show(m_pAddRadio, on);
    Show(m_pDeleteBtn, on);
    Show(m_pSearchRadio, on);
    Show(m_pTreeModeRadio, on);
    Show(m_pListModeRadio, on);
    // The tree radio keeps the user's choice while the disk face is up, so coming back shows the
    // same view as before.
    const bool tree = m_pTreeModeRadio && m_pTreeModeRadio->GetCheck() != 0;
    Show(m_pTreeCtrl, local && tree ? 1 : 0);
    Show(m_pGraphicList, local && !tree ? 1 : 0);
    // The search row takes part only while it is open; otherwise its controls are already hidden
    // and must stay so.
    if (m_bSearchMode) {
        Show(m_pSearchEdit, on);
        Show(m_pClearBtn, on);
    }

    const int disk = local ? 0 : 1;
    Show(m_pDiskCombo, disk);
    Show(m_pDiskSearchBtn, disk);
    Show(m_pRecordList, disk);
    Show(m_pDownloadBtn, disk);
    Show(m_pPageCountStatic, disk);
    Show(m_pPrevPageBtn, disk);
    Show(m_pNextPageBtn, disk);
    Show(m_pPageEdit, disk);
    Show(m_pDiskTabBack, disk);
    Show(m_pFilterTabBtn, disk);
    Show(m_pPageBarBack, disk);
    Show(m_pTypeCombo, disk);
    Show(m_pChannelLabel, disk);
    Show(m_pTypeLabel, disk);
    Show(m_pBeginTimeLabel, disk);
    Show(m_pEndTimeLabel, disk);
    Show(m_pBeginDateEdit, disk);
    Show(m_pEndDateEdit, disk);
    Show(m_pBeginTimeCtrl, disk);
    Show(m_pEndTimeCtrl, disk);
    Show(m_pFilterSearchBtn, disk);
    Show(m_pResetBtn, disk);
    Show(m_pChannelBtn, disk);
    Show(m_pDiskPaneBack, disk);

    // The calendar and the position controls are hidden on either face, so the disk face opens
    // with the filter controls and its filter tab marked.
    Show(m_pCalendar, 0);
    ShowPositionControls(0);
    if (m_pDiskSearchBtn) m_pDiskSearchBtn->EnableWindow(0);
    if (!local) {
        SetTabSkin(m_pFilterTabBtn, true);
        SetTabSkin(m_pPositionTabBtn, false);
    }
}

void CFileListEventImp::SetTabSkin(CSFButton* button, bool selected)
{
    // A selected tab uses the hover picture for its normal and disabled states too, which keeps it
    // highlighted without the mouse.
    if (!button) return;
    ImageButtonStyle skin =
        selected ? ButtonSkin(L"btn_little_h.png", L"btn_little_h.png", L"btn_little_p.png", L"btn_little_h.png")
                 : ButtonSkin(L"btn_little_n.png", L"btn_little_h.png", L"btn_little_p.png", L"btn_little_d.png");
    button->SetSkin(&skin);
}

void CFileListEventImp::ShowFilterControls(int show)
{
    // These controls are also listed one by one in ShowLocalControls; a new filter control has to
    // be added in both places.
    Show(m_pTypeCombo, show);
    Show(m_pChannelLabel, show);
    Show(m_pTypeLabel, show);
    Show(m_pBeginTimeLabel, show);
    Show(m_pEndTimeLabel, show);
    Show(m_pBeginTimeCtrl, show);
    Show(m_pEndTimeCtrl, show);
    Show(m_pFilterSearchBtn, show);
    Show(m_pResetBtn, show);
    Show(m_pBeginDateEdit, show);
    Show(m_pEndDateEdit, show);
    Show(m_pChannelBtn, show);
}

void CFileListEventImp::ShowPositionControls(int show)
{
    Show(m_pSearchDateEdit, show);
    Show(m_pSearchTimeLabel, show);
    Show(m_pSearchTimeCtrl, show);
    Show(m_pPositionSearchBtn, show);
}

void CFileListEventImp::SelectTab(UINT id)
{
    // BTN_OnClicked hands on the id of any button that has the panel as its sink, so ids other
    // than the filter tab's are dropped here.
    if (id != ID_FILTERTAB) return;
    SetTabSkin(m_pFilterTabBtn, true);
    SetTabSkin(m_pPositionTabBtn, false);
    ShowFilterControls(1);
    ShowPositionControls(0);
}

void CFileListEventImp::BTN_OnClicked(UINT id) { SelectTab(id); }

void CFileListEventImp::OnSelectChangedEx(int id, int index)
{
    // Set for a change in any of the panel's combo boxes, before the id is looked at.
    m_bDiskFailureCheck = true;
    if (id != static_cast<int>(ID_SOURCE)) return;
    auto host = m_wpMainFrame.lock();
    if (!host) return;
    if (index == 1) {
        host->ReportUsageOnce("ExternDisk");
        // The combo box already shows the new choice at this point, so each refusal has to set it
        // back to Local Disk.
        if (host->GetOpeningCount() > 0) {
            NotifyMsg(Translate(kBusyOpening), true);
            m_pSourceCombo->SetCurSel(0);
            return;
        }
        // The question comes only when there are thumbnails to lose; an answer other than 1 keeps
        // the list and the source.
        if (m_pGraphicList->GetItemNumber() > 0 &&
            ShowMsgBox(Translate(L"Are you sure to empty the current file list?"), Translate(L"Prompt"), 1) != 1) {
            m_pSourceCombo->SetCurSel(0);
            return;
        }
        // The mode is set before the host is called, since SetGroupPlayState is given its value.
        // The files are closed before ClearAllLists, whose false argument relies on that.
        g_bExternDiskMode = 1;
        host->CloseFiles(0, -1);
        host->SetGroupPlayState(g_bExternDiskMode != 0);
        ClearAllLists(false);  // the windows are closed here
        host->SwitchToDetailTimeLine();
        host->HideChangeButton(true);
        m_pPageCountStatic->SetStaticText(L"/1", false);
        m_pPageEdit->SetWindowTextW(L"1");
        // The count comes back through SetExternDiskNumEx. CDownloadManagerStandIn posts it, so
        // with that manager the disk face is already showing when it arrives.
        m_pDownloadManager->GetExternDiskNum();
        host->ShowVideoArea();
        ShowLocalControls(false);
        return;
    }
    host->ReportUsageOnce("LocalDisk");
    // The flag still holds the old mode here, so the disk data is dropped only when the panel
    // really comes from the disk. The steps after this block also run when Local Disk was already
    // the source.
    if (g_bExternDiskMode) {
        m_vecRecordList.clear();
        m_vecAllRecords.clear();
        m_mapRecordGroups.clear();
        m_mapPlayingRecords.clear();
        m_mapCheckedRecords.clear();
        m_vecChannels.clear();
        if (m_pRecordList) m_pRecordList->DeleteAllItems();
        if (m_pDiskCombo) m_pDiskCombo->ResetContent();
        ClearAllLists(false);  // the windows are closed here
    }
    m_bDiskListReady = 0;
    // A search still running is ended: its answer no longer has a list.
    m_bDiskSearching = 0;
    EnableSearchButton(0);
    g_bExternDiskMode = 0;
    host->HideChangeButton(false);
    host->CloseFiles(0, -1);
    host->SetGroupPlayState(g_bExternDiskMode != 0);
    // The channel popup serves the disk filter, so it must not stay open over the local list.
    CloseChannelSelectPopup();
    ShowLocalControls(true);
}

void CFileListEventImp::SwitchToLocalDisk()
{
    // Read before the switch, which sets the mode to 0; read afterwards it would always be false.
    const bool fromDisk = g_bExternDiskMode != 0;
    if (m_pSourceCombo) m_pSourceCombo->SetCurSel(0);
    // The handler is called directly, so the switch does not depend on SetCurSel reporting a
    // change.
    OnSelectChangedEx(ID_SOURCE, 0);
    if (fromDisk) ClearDiskLists();
}

// ---------------------------------------------------------------- radios

void CFileListEventImp::RADIO_OnClicked(int /*checked*/, int id, POINT /*pos*/)
{
    switch (id) {
    case ID_ADD:
        OpenFileDialog();
        break;
    case ID_TREEMODE:
        // Both radios are set by hand, which keeps exactly one of them checked; a second click on
        // the current one cannot leave both unchecked.
        m_pTreeModeRadio->SetCheck(1);
        m_pListModeRadio->SetCheck(0);
        m_pTreeCtrl->ShowWindow(1);
        m_pGraphicList->ShowWindow(0);
        break;
    case ID_LISTMODE:
        m_pTreeModeRadio->SetCheck(0);
        m_pListModeRadio->SetCheck(1);
        m_pTreeCtrl->ShowWindow(0);
        m_pGraphicList->ShowWindow(1);
        break;
    case ID_SEARCH:
        if (auto host = m_wpMainFrame.lock()) host->ReportUsageOnce("LocalSearch");
        ToggleSearchMode();
        break;
    default:
        break;
    }
}

void CFileListEventImp::RADIO_OnEnterEvent(UINT id, POINT /*pt*/)
{
    // Green under the mouse; RADIO_OnLeaveEvent puts back the grey that CreateLocalControls set.
    if (id == ID_ADD) m_pAddRadio->SetTextColor(0x00A335, 0x00A335);
}

void CFileListEventImp::RADIO_OnLeaveEvent(UINT id, POINT /*pt*/)
{
    if (id == ID_ADD) m_pAddRadio->SetTextColor(0x969696, 0x969696);
}

void CFileListEventImp::Menu_OnAction(int id)
{
    // The menu pops up only from the hidden Play Mode button.
    if (id != ID_ORDER && id != ID_REPEATONE) return;
    SetPlayModeMenuCheck(id, 1);
    if (auto host = m_wpMainFrame.lock()) host->SetRepeatPlay(id == ID_REPEATONE ? 1 : 0);
}

// ---------------------------------------------------------------- search

void CFileListEventImp::EDIT_OnTextChange(UINT id, wchar_t* text)
{
    if (id != ID_SEARCHEDIT) return;
    if (m_wpMainFrame.expired()) return;
    // A burst of typing gives one search, kSearchDelayMs after the last key.
    m_pendingKeyword = text ? std::wstring(text) : std::wstring();
    // Starting a running QTimer begins its interval anew, and the keyword was overwritten just
    // before, so only the newest text is searched. A null text counts as an empty keyword.
    m_searchTimer->start();
}

bool CFileListEventImp::IsSearchPending() const { return m_searchTimer && m_searchTimer->isActive(); }

void CFileListEventImp::RunPendingSearch()
{
    // Matters when this is called directly while the timer still runs; after a timeout the
    // single-shot timer has already stopped.
    m_searchTimer->stop();
    SearchNow(m_pendingKeyword);
}

void CFileListEventImp::SearchNow(const std::wstring& keyword)
{
    if (auto host = m_wpMainFrame.lock()) host->GenerateSearchFileList(keyword);
}

void CFileListEventImp::OnDlgKeyDown(UINT modifiers, UINT key)
{
    auto host = m_wpMainFrame.lock();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_bSearchMode) {
        // Room for the 100 characters the search edit accepts, plus the closing zero.
        wchar_t buf[101] = {};
        m_pSearchEdit->GetWindowTextW(buf, 101);
        // The search for the typed text runs at once, so the delayed one would only repeat it. The
        // key is still passed to the host below.
        m_searchTimer->stop();
        if (host) host->GenerateSearchFileList(buf);
    }
    // The tree keeps its navigation keys and the edits their text keys
    // (neither hands them here); every other key is the main window's, its
    // shortcuts included (Space plays or pauses).
    if (host) host->OnDlgKeyDown(modifiers, key);
}

void CFileListEventImp::edit_FocusOutEvent(UINT id, wchar_t* /*text*/)
{
    // Leaving the page edit can reach OnGoToPage here and through EDIT_OnEditingFinished, so that
    // method has to cope with a second call for the same text.
    if (id == ID_PAGEEDIT) OnGoToPage();
}

void CFileListEventImp::EDIT_OnEditingFinished(UINT id, wchar_t* /*text*/)
{
    // Return in the page edit (and its focus-out) go to the typed page.
    if (id == ID_PAGEEDIT) OnGoToPage();
}

void CFileListEventImp::OnRecordListCheck(NMHDR* record, LRESULT* /*result*/)
{
    if (!record) return;
    const auto* rec = reinterpret_cast<const NMLISTVIEW*>(record);
    // As in the channel popup, iSubItem carries the row and iItem the new check state.
    OnRecordCheckChanged(rec->iSubItem, rec->iItem);
}

void CFileListEventImp::OnRecordListCheckAll(NMHDR* record, LRESULT* /*result*/)
{
    if (!record) return;
    OnRecordCheckAll(reinterpret_cast<const NMLISTVIEW*>(record)->iItem);
}

void CFileListEventImp::OnRecordListDoubleClick(NMHDR* record, LRESULT* /*result*/)
{
    if (!record) return;
    // Here the value handed on is iItem, while the check notification above has its row in
    // iSubItem.
    OnListDoubleClick(reinterpret_cast<const NMLISTVIEW*>(record)->iItem);
}

// ---------------------------------------------------------------- dates

void CFileListEventImp::EDIT_OnEditclicked(UINT id)
{
    // Stored for every clicked edit, also for those without a calendar; SelectionChanged then
    // finds no edit for the id and writes nothing.
    m_nCalendarTarget = static_cast<int>(id);
    CSFEditCtrl* edit = id == ID_BEGINDATE ? m_pBeginDateEdit : id == ID_ENDDATE ? m_pEndDateEdit : nullptr;
    if (!edit) return;
    int x = 0;
    int y = 0;
    edit->GetmapToGlobal(x, y);
    wchar_t buf[31] = {};
    edit->GetWindowTextW(buf, 31);
    int day = 0;
    int month = 0;
    int year = 0;
    // An empty or invalid date leaves the calendar on the date it last had.
    if (buf[0] != 0 && ParseDateEditText(buf, &day, &month, &year)) {
        m_pCalendar->SetDate(static_cast<UINT>(year), static_cast<UINT>(month), static_cast<UINT>(day), 1);
    }
    // The calendar is 220 high, so its lower edge meets the top of the edit: with y at 700 it
    // starts at 480.
    m_pCalendar->MoveWindow(0, y - 220, 250, 220);
    m_pCalendar->ShowWindow(1);
}

void CFileListEventImp::SelectionChanged(UINT id, int year, int month, int day)
{
    if (id != ID_CALENDAR) return;
    CSFEditCtrl* edit = m_nCalendarTarget == static_cast<int>(ID_BEGINDATE) ? m_pBeginDateEdit
                        : m_nCalendarTarget == static_cast<int>(ID_ENDDATE) ? m_pEndDateEdit
                                                                           : nullptr;
    if (edit) {
        // Writes the form that ParseDateEditText reads back: 5 March 2024 becomes 05-03-2024.
        const QString text = QString::asprintf("%02d-%02d-%04d", day, month, year);
        edit->SetWindowTextW(text.toStdWString().c_str());
    }
    // The calendar closes after any choice, even when no edit takes the date.
    m_pCalendar->ShowWindow(0);
}

// ---------------------------------------------------------------- clicks

void CFileListEventImp::OnLBtnDown(UINT /*flags*/, POINT /*pt*/)
{
    if (auto host = m_wpMainFrame.lock()) host->HidePopups();
}

// A click on the thumbnails closes the host's popups but, unlike OnLButtonDown, leaves the channel
// popup alone.
void CFileListEventImp::OnGraphicLBtnDown(UINT flags, POINT pt) { OnLBtnDown(flags, pt); }

void CFileListEventImp::OnLButtonDown(UINT flags, POINT pt)
{
    OnLBtnDown(flags, pt);
    CloseChannelSelectPopup();
}

// ---------------------------------------------------------------- files

void CFileListEventImp::OpenFileDialog()
{
    auto host = m_wpMainFrame.lock();
    if (!host) return;
    const std::wstring filter = FileDialogFilter(host->GetAcceptedExtensions());
    wchar_t path[520] = {};
    // The length passed has to match the buffer above. A result of 1 means that a file was chosen
    // and -1 brings the resource message; other results, a cancelled dialog for one, end without a
    // word.
    const int r = SFDoFileDialog(nullptr, path, 520, 1, 0, L"dav", 0, 0x800006, filter.c_str(), nullptr, nullptr,
                                 static_cast<QWidget*>(host->GetMainWidget()));
    if (r == 1) {
        host->OnDlgFileDrop(path);
    } else if (r == -1) {
        NotifyMsg(Translate(L"There is not enough system resource!"), true);
    }
}

void CFileListEventImp::OnListDragEnterEvent(std::wstring path)
{
    // The thumbnail list calls this on a drop (never on a drag-enter).
    OnListDrop(path);
}

// Dropped files take the same way into the host as those picked in OpenFileDialog. An empty path
// is ignored.
void CFileListEventImp::OnListDrop(const std::wstring& path)
{
    if (path.empty()) return;
    if (auto host = m_wpMainFrame.lock()) host->OnDlgFileDrop(path.c_str());
}

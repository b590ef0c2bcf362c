/*
 * Runs the main window from creation to its two-step close. Create builds the object and then the
 * dialog, whose creation calls Dlg_OnInitDialog; that makes the children and feeds in the first
 * paths. Paths from the command line, the saved folders, a drop or another program meet in
 * OnDlgFileDrop, which checks them and passes them to the UI logic for scanning. Size events and
 * key presses are turned into calls on the children. For closing, m_closing marks that Shutdown
 * has begun and m_closed that FinishClose has run, and Dlg_Close answers by these two flags.
 */
#include "mainframe.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <cstring>

#include "Config/config.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "imainframefilelist.h"
#include "imainframeplayarea.h"
#include "mainframe_uilogic.h"
#include "screenscale.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/messagenotifier.h"
#include "services/msgdlgeventimp.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "toolbareventimp.h"
#include "ui/sfapp.h"
#include "ui/sffactory.h"
#include "ui/sfstyles.h"
#include "workfolders.h"

using namespace TessaroBase;

namespace {

void FillMainSkin(DialogStyle& st)
{
    st.strBgImage = L"DlgBackgorund.png";
    st.strFillImage = L"bg_monitor.png";
    st.strFillMode = L"tile";
    st.strFillColor = L"000000";
    st.strTopLeft = L"0,0,10,8";
    st.strTopLeftMode = L"tile";
    st.strTop = L"30,0,1,8";
    st.strTopMode = L"stretch";
    st.strTopRight = L"138,0,10,8";
    st.strLeftUpper = L"0,37,1,30";
    st.strLeft = L"0,37,1,30";
    st.strLeftLower = L"0,37,1,30";
    st.strBottomLeft = L"0,132,10,8";
    st.strBottom = L"10,132,30,8";
    st.strBottomRight = L"138,132,10,8";
    st.strRightLower = L"147,37,1,30";
    st.strRight = L"147,37,1,30";
    st.strRightUpper = L"147,37,1,30";
    st.strFontFamily = L"Tahoma";
    st.strFontSize = L"11";
    st.strColor1 = L"333333";
    st.strColor2 = L"999999";
    st.strTitleAlign = L"left";
    st.strTitleRect = L"0,0,1000,62";
    st.nFlag = 0;
    st.strWindowSize = L"1280,800";
}

// The scaled height is cut to whole pixels: a scale of 1.25 gives 45. OnDlgSize and
// LayoutFileListPane both take it from here, so that the panes start right below the bar in either
// layout.
int BarHeight() { return static_cast<int>(36 * g_fSizeScale); }

}  // namespace

std::shared_ptr<CMainFrameEventImp> CreateMainFrame(const std::wstring& file, CMainFrameEventImp::ChildMakers makers)
{
    return CMainFrameEventImp::Create(file, std::move(makers), true);
}

// Two steps, because InitMainWindow and the events it sets off call shared_from_this, which needs
// a shared pointer to own the object already. Called from the constructor it would throw.
std::shared_ptr<CMainFrameEventImp> CMainFrameEventImp::Create(const std::wstring& file, ChildMakers makers,
                                                              bool startSampler)
{
    std::shared_ptr<CMainFrameEventImp> frame(new CMainFrameEventImp(file, std::move(makers)));
    frame->InitMainWindow(startSampler);
    return frame;
}

CMainFrameEventImp::CMainFrameEventImp(const std::wstring& file, ChildMakers makers)
    : m_file(file), m_makers(std::move(makers)), m_skin(std::make_unique<DialogStyle>())
{
}

// By now no weak pointer to this object can be locked, so a sampler or timer callback that still
// fires finds nothing to call.
CMainFrameEventImp::~CMainFrameEventImp()
{
    m_sysInfo.Stop();
    if (m_closeTimer) {
        m_closeTimer->stop();
        delete m_closeTimer;
        m_closeTimer = nullptr;
    }
    // The window goes first (with the message dialog it parents); the
    // children after it, in reverse order.
    if (g_MsgDlg && g_MsgDlg == m_msgDlg.lock())
        g_MsgDlg.reset();
    if (m_dialog) {
        SFDestroyMainWindow(m_dialog);
        m_dialog = nullptr;
    }
    m_config.reset();
    m_uiLogic.reset();
    m_fileList.reset();
    m_playArea.reset();
    m_toolBar.reset();
}

// The order matters: Create runs Dlg_OnInitDialog, so the children exist before the window is
// sized, centred and shown. The sampler starts last, when there is a tool bar to receive its
// figures.
void CMainFrameEventImp::InitMainWindow(bool startSampler)
{
    // The notice popup first: the window's creation already opens the file
    // from the command line, whose refusal is told there.
    CMessageNotifier::GetInstance()->CreateDlg();
    // The skin is a member, so the pointer given to SetSkin stays valid until after the destructor
    // has destroyed the window.
    FillMainSkin(*m_skin);
    m_dialog = SFCreateMainWindow(this, nullptr);
    m_dialog->SetSkin(m_skin.get());
    m_dialog->Create(L"", nullptr);
    m_dialog->ModifyDlgStyleEx(0, 0x10, 0x10);
    m_dialog->SetWindowTextW(Translate(L"ProductName"));
    // The program icon lies with the runtime files, beside the skin folders.
    m_dialog->SetDlgIcon((GetResourceDir() + QStringLiteral("/Tessaro.png")).toStdWString().c_str());
    m_dialog->VariableSize(true);
    // These sizes follow g_fLayoutScale, while the bar height follows g_fSizeScale. At a layout
    // scale of 1.5 the minimum is 1845 by 786 and the starting size 1920 by 1200.
    m_dialog->SetMinimumSize(static_cast<int>(1230 * g_fLayoutScale), static_cast<int>(524 * g_fLayoutScale));
    m_dialog->MoveWindow(0, 0, static_cast<int>(1280 * g_fLayoutScale), static_cast<int>(800 * g_fLayoutScale));
    m_dialog->CenterWindow(nullptr);
    // The notices have no Qt parent; under a window manager they stand over
    // the main window all the same.
    if (CSFDialog* notices = CMessageNotifier::GetInstance()->GetDialog())
        notices->SetOwnerWindow(GetUIWnd());
    m_dialog->ShowWindow(1);
    if (auto* wnd = static_cast<QWidget*>(GetUIWnd()))
        qInfo().noquote() << QStringLiteral("Main window %1x%2").arg(wnd->width()).arg(wnd->height());
    if (startSampler) {
        // The sampler is a member of this window, so a strong pointer in its callback would form a
        // cycle and the window would never be freed.
        std::weak_ptr<CMainFrameEventImp> weak = shared_from_this();
        m_sysInfo.Start([weak](double cpu, double net, double memory) {
            if (auto self = weak.lock())
                self->NotifySysInfo(cpu, net, memory);
        });
    }
}

// Builds the children in order of need: the settings dialog takes the play area's video window, so
// the play area comes before it. The first paths are opened last, since OnDlgFileDrop hands them
// to m_uiLogic and would lose them without it.
int CMainFrameEventImp::Dlg_OnInitDialog(bool create)
{
    if (!create)
        return 1;
    auto self = shared_from_this();
    m_toolBar = CreateToolBar(self);
    if (m_makers.playArea)
        m_playArea = m_makers.playArea(self);
    if (m_makers.fileList)
        m_fileList = m_makers.fileList(self);
    m_uiLogic = CreateMainFrameUILogic(self);
    g_MsgDlg = CMsgDlgEventImp::Create(GetUIWnd());
    m_msgDlg = g_MsgDlg;
    InstallMessageHooks();
    m_config = CreateConfigDlg(GetUIWnd(), m_playArea ? m_playArea->GetVideoWindow() : nullptr);

    // A file given at the start takes the place of the saved folders; they are reopened only when
    // there is none.
    if (!m_file.empty()) {
        // The entry hands an absolute path; "\" is a file-name character here.
        OnDlgFileDrop(m_file.c_str());
    } else {
        for (const std::wstring& folder : g_config.OldPathList) {
            if (folder.empty()) {
                continue;
            }
            const QString q = QString::fromStdWString(folder);
            // The test is needed here, because IsAcceptedRecording returns true for a path that
            // does not exist and the missing folder would go on to the scan.
            if (!QFileInfo::exists(q)) {
                qInfo().noquote() << "Saved folder no longer exists, skipped:" << q;
                continue;
            }
            OnDlgFileDrop(folder.c_str());
        }
    }
    return 1;
}

// The common way in for paths. A null path, or one that comes after closing has begun, is dropped
// without a message; a path that is too long or of a refused type is told to the user. What passes
// is copied and handed to the UI logic.
void CMainFrameEventImp::OnDlgFileDrop(const wchar_t* path)
{
    if (!path || m_closing)
        return;
    if (g_bExternDiskMode) {
        if (m_fileList)
            m_fileList->SwitchToLocalDisk();
        if (m_playArea) {
            m_playArea->SetGroupPlayState(0);
            m_playArea->CloseFiles(0, -1);
        }
    }
    const size_t length = std::wcslen(path);
    // The limit includes the terminating zero: 255 characters pass, 256 are refused.
    if (length >= static_cast<size_t>(kMaxPathChars)) {
        NotifyMsg(Translate(L"The path is too long!"), true);
        return;
    }
    if (!IsAcceptedRecording(QString::fromWCharArray(path, static_cast<int>(length))))
        return;
    // The scan uses the path after this call has returned, so it gets its own shared copy. The
    // array is zero-filled and one longer than the text, which leaves the terminator in place
    // after the copy.
    std::shared_ptr<wchar_t[]> copy(new wchar_t[length + 1]());
    std::wmemcpy(copy.get(), path, length);
    if (m_dropObserver)
        m_dropObserver(std::wstring(path, length));
    if (m_uiLogic) {
        m_uiLogic->SetDropPath(copy);
        m_uiLogic->GenerateFileList(copy);
    }
}

// Three outcomes: something that is neither file nor folder is refused, a file is compared with
// the accepted types, and the rest passes, including a path that does not exist. Callers that need
// an existing path test that themselves.
bool CMainFrameEventImp::IsAcceptedRecording(const QString& path)
{
    // A folder is scanned for what it holds; a file is played only when its
    // type is accepted, and a refused one says why.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        // A FIFO, socket or device holds no recording: nothing reads it (a
        // FIFO's reader would wait for a writer).
        qWarning().noquote() << "Refused to open" << path << "- it is not a regular file";
        // The reason first: a long file name does not push it out of the
        // notice's row.
        const QString text = QStringLiteral("%1\n%2").arg(
            TranslateQ(L"This file cannot be played: it is damaged or not a recording."), info.fileName());
        NotifyMsg(text.toStdWString().c_str(), true);
        return false;
    }
    if (!info.isFile() || g_config.RecordFormatList.empty())
        return true;  // no list read (settings not loaded): the file model decides
    // The type is the text from the last dot on, at most seven characters with the dot, in lower
    // case: "a.b.DAV" gives ".dav" and "x.longsuffix" gives ".longsu". The accepted entries are
    // compared as they stand, so one without the dot or with capitals matches nothing. A name
    // without a dot is refused.
    const QString ext = info.fileName().contains(QLatin1Char('.'))
                            ? info.fileName().mid(info.fileName().lastIndexOf(QLatin1Char('.'))).left(7).toLower()
                            : QString();
    for (const std::wstring& accepted : g_config.RecordFormatList) {
        if (!ext.isEmpty() && ext == QString::fromStdWString(accepted))
            return true;
    }
    QStringList types;
    for (const std::wstring& accepted : g_config.RecordFormatList)
        types << QString::fromStdWString(accepted);
    // All four texts go into one arg call, which fills the places in a single pass. With chained
    // calls a file name containing "%2" would be taken for a place to fill.
    const QString text =
        QStringLiteral("%1\n%2\n%3 %4")
            .arg(TranslateQ(L"This type of file is not played:"), info.fileName(),
                 TranslateQ(L"Accepted types (setting strRecordFormat):"), types.join(QLatin1Char(' ')));
    qWarning().noquote() << "Refused to open" << path << "- its type is not among the accepted recording types"
                         << types.join(QLatin1Char(' '));
    // A notice, not a modal box: a drop or a file handed over never waits on
    // the user.
    NotifyMsg(text.toStdWString().c_str(), true);
    return false;
}

void CMainFrameEventImp::BringToFront()
{
    auto* window = static_cast<QWidget*>(GetUIWnd());
    if (!window)
        return;
    // showNormal is kept for the minimized case, as it would also shrink a maximized window.
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

// data is the address of a COPYDATASTRUCT. A null record, a null or empty buffer and one above
// 65536 bytes give an empty path. The bytes are copied by their count, so the sender need not end
// the text with a zero.
QString CMainFrameEventImp::PathFromCopyData(intptr_t data)
{
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(data);
    if (!cds || !cds->lpData || cds->cbData == 0 || cds->cbData > 65536)
        return QString();
    QByteArray bytes(static_cast<const char*>(cds->lpData), static_cast<int>(cds->cbData));
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return HandedPathToOpen(QString::fromLocal8Bit(bytes));
}

QString CMainFrameEventImp::HandedPathToOpen(const QString& path)
{
    // Tested before cleaning: a relative path would be looked up from this program's working
    // folder, which need not be the sender's.
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return QString();
    // As a second start makes its own path absolute: "/rec/old/../a.dav" is
    // "/rec/a.dav", the name the file list knows it by.
    const QString clean = QDir::cleanPath(path);
    return QFileInfo::exists(clean) ? clean : QString();
}

// Judges the same cleaned path that OnDlgCopyData later passes to OnDlgFileDrop, so both type
// checks see the same text.
bool CMainFrameEventImp::TakesHandedPath(const QString& path)
{
    const QString clean = HandedPathToOpen(path);
    return !clean.isEmpty() && IsAcceptedRecording(clean);
}

void CMainFrameEventImp::OnDlgCopyData(intptr_t data)
{
    // A second start of the program hands over its file, or nothing: either
    // way this window comes to the front.
    BringToFront();
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(data);
    // A first byte of zero is how a start without a file reports itself: the window has come
    // forward and nothing is left to do. An absent or empty buffer goes on and is logged as
    // refused.
    if (cds && cds->lpData && cds->cbData >= 1 && static_cast<const char*>(cds->lpData)[0] == 0)
        return;
    const QString path = PathFromCopyData(data);
    if (path.isEmpty()) {
        qInfo() << "A path handed over by another program was refused (not an absolute path to an existing file or "
                   "folder)";
        return;
    }
    OnDlgFileDrop(path.toStdWString().c_str());
}

// Sizes that arrive before the tool bar exists are ignored. Later ones are stored even in full
// screen, so that LayoutFileListPane can lay out again without a new size event. In full screen
// the list is left a strip one pixel wide and the play area takes the rest.
void CMainFrameEventImp::OnDlgSize(UINT, int& width, int& height)
{
    if (!m_toolBar)
        return;
    m_clientWidth = width;
    m_clientHeight = height;
    const int W = width, H = height;
    if (m_fullScreen) {
        if (m_fileList)
            m_fileList->MoveView(RECT{0, 0, 1, H - 2});
        if (m_playArea) {
            m_playArea->MoveView(RECT{2, 0, W - 2, H - 2});
            m_playArea->SetTimelineBackground(0x1d1d1d);
        }
        return;
    }
    const int B = BarHeight();
    const int L = W / 5;
    RECT bar{0, 2, W, B};
    if (m_toolBar->GetView())
        m_toolBar->GetView()->MoveWindow(&bar);
    if (m_fileList)
        m_fileList->MoveView(RECT{0, B + 1, L, H - 2});
    if (m_playArea)
        m_playArea->MoveView(RECT{L + 1, B + 1, W - 2, H - 2});
    // This call sets the final places of the two panes; the rectangles above are a first pass. At
    // 1280 by 800 and scale 1, B is 36 and L is 256: the list ends up from x 2 to 256 and the play
    // area from 259 to 1278, both from y 37 to 798. Without a play area the list counts as shown.
    LayoutFileListPane(m_playArea ? (m_playArea->IsFileListExpanded() ? 1 : 0) : 1);
}

void CMainFrameEventImp::LayoutFileListPane(int shown)
{
    const int W = m_clientWidth, H = m_clientHeight;
    const int B = BarHeight();
    const int L = W / 5;
    if (shown) {
        if (m_fileList)
            m_fileList->MoveView(RECT{2, B + 1, L, H - 2});
        if (m_playArea)
            m_playArea->MoveView(RECT{L + 3, B + 1, W - 2, H - 2});
    } else if (m_playArea) {
        // With the list folded away, the play area starts at x 1 and covers the list's column. The
        // list itself is not moved.
        m_playArea->MoveView(RECT{1, B + 1, W - 2, H - 2});
    }
}

// Returns 1 when the mode changed and 0 when it was already so; RunShortcutAction works out its
// argument for UpdateFullScreenUI from that.
int CMainFrameEventImp::SetFullScreen(int on)
{
    on = on ? 1 : 0;
    if (on == m_fullScreen)
        return 0;
    // Set before the window changes size, so that a size event during the switch gets the layout
    // of the new mode.
    m_fullScreen = on;
    CSFView* bar = m_toolBar ? m_toolBar->GetView() : nullptr;
    if (on) {
        if (bar)
            bar->ShowWindow(0);
        if (m_fileList)
            m_fileList->ShowView(0);
        m_dialog->MacShowFullScreen(true);
    } else {
        m_dialog->MacShowFullScreen(false);
        if (bar)
            bar->ShowWindow(1);
        // The list comes back only if it was unfolded; otherwise it would lie over the widened
        // play area.
        if (m_fileList && m_playArea && m_playArea->IsFileListExpanded())
            m_fileList->ShowView(1);
    }
    return 1;
}

uint64_t CMainFrameEventImp::KeyCombination(UINT modifiers, UINT key)
{
    // Widened before the shift, since moving a 32-bit value by 32 bits is undefined. Modifiers
    // 0x04000000 with key 0x4F give 0x040000000000004F.
    return (static_cast<uint64_t>(modifiers) << 32) | static_cast<uint64_t>(key);
}

void CMainFrameEventImp::OnDlgKeyDown(UINT modifiers, UINT key)
{
    if (!m_config)
        return;
    // Action numbers come either as 0 to 14 or raised by 455, so 458 and 3 both mean the next
    // frame. A negative number, or one outside the range after this step, does nothing.
    int id = m_config->GetShortcutAction(KeyCombination(modifiers, key));
    if (id >= 455)
        id -= 455;
    if (id < 0 || id > 14)
        return;
    RunShortcutAction(id);
}

// Carries out one action by its number, 0 to 14. Without a play area nothing runs, not even the
// file dialog of action 0.
void CMainFrameEventImp::RunShortcutAction(int action)
{
    IMainFramePlayArea* area = m_playArea.get();
    if (!area)
        return;
    // Sets the button and then runs its click handler with the same state, so that the picture on
    // the bar and the playback agree.
    auto setPlay = [area](int state) {
        area->SetButtonState(180, state);
        area->PlayBarRadioClicked(state, 180);
    };
    switch (action) {
    case 0:
        if (m_fileList)
            m_fileList->OpenFileDialog();
        break;
    case 1:
        setPlay(area->IsPlayChecked() ? 0 : 1);
        break;
    case 2:
        area->SnapPicture();
        break;
    // Stepping by a frame, forward here and back in the next case, first stops running playback,
    // which would otherwise move on from the frame shown.
    case 3:
        if (area->IsPlayChecked())
            setPlay(0);
        area->NextFrame();
        break;
    case 4:
        if (area->IsPlayChecked())
            setPlay(0);
        area->PrevFrame();
        break;
    case 5:
        area->SpeedUp();
        break;
    case 6:
        area->SpeedDown();
        break;
    // Changing direction needs running playback, so it is started first; then the direction is
    // flipped from its present state.
    case 7:
        if (!area->IsPlayChecked())
            setPlay(1);
        area->PlayBarRadioClicked(area->IsReverseChecked() ? 0 : 1, 186);
        break;
    case 8:
        area->StopPlay();
        break;
    case 9:
        area->VolumeUp();
        break;
    case 10:
        area->VolumeDown();
        break;
    case 11:
        if (!m_fullScreen)
            area->UpdateFullScreenUI(SetFullScreen(1));
        break;
    case 12:
        // The guard makes SetFullScreen return 1 here, which becomes 0: the play area is told the
        // new mode, as with the 1 passed in the case above.
        if (m_fullScreen)
            area->UpdateFullScreenUI(SetFullScreen(0) == 1 ? 0 : 1);
        break;
    case 13:
        area->ShowCustomLayoutDlg();
        break;
    case 14:
        area->SwitchToNextLayout();
        break;
    default:
        break;
    }
}

// Returning 1 keeps the window, 0 lets it go. The first request starts Shutdown and gives 1,
// further ones while the pages are still closing give 1 too, and the request FinishClose sends
// gives 0.
int CMainFrameEventImp::Dlg_Close()
{
    if (m_playArea)
        m_playArea->SetClosing();
    if (m_closing)
        return m_closed ? 0 : 1;
    Shutdown();
    return 1;
}

void CMainFrameEventImp::CloseOnSignal()
{
    qInfo() << "Close requested by a signal";
    if (const int cancelled = SFCancelModalDialogs())
        qInfo() << "Cancelled" << cancelled << "open prompt(s) to close";
    // A close already under way ends by itself and needs no second request. The prompts are
    // cancelled even then, since one of them may be what holds it up.
    if (!m_closing)
        m_dialog->SendDlgMessage(WM_CLOSE, 0, 0);
}

// Starts the close and returns; FinishClose ends it later. The page states and the timer are set
// up before the play area is asked to close, as Task_OnCloseSuccess ignores a page that is not in
// the map and an early answer would be lost.
void CMainFrameEventImp::Shutdown()
{
    m_sysInfo.Stop();
    m_dialog->ShowWindow(0);
    SetClosing();
    m_pageStates[PAGE_PLAYWINDOWS] = 0;
    m_pageStates[PAGE_PREVIEW] = 0;
    m_pageStates[PAGE_WATERMARK] = 0;
    // Brought up to date before Save, with the folders whose scan is still pending, so that they
    // are in the settings when these are written.
    if (m_config)
        m_config->UpdateOldPath(m_uiLogic ? m_uiLogic->GetPendingScanFolders() : std::vector<std::wstring>());
    g_config.Save();

    // Without every confirmation the window still closes, after a while.
    m_closeTimer = new QTimer();
    m_closeTimer->setSingleShot(true);
    std::weak_ptr<CMainFrameEventImp> weak = shared_from_this();
    QObject::connect(m_closeTimer, &QTimer::timeout, [weak]() {
        if (auto self = weak.lock())
            self->FinishClose(true);
    });
    m_closeTimer->start(m_closeTimeoutMs);

    if (m_playArea) {
        m_playArea->CloseFileToGetThumb();
        m_playArea->CertainCloseFiles(0, -1);
        m_playArea->ShutdownToolDialogs();
    }
}

// Before Shutdown the map is empty, so a confirmation then has no effect. With pages 0 and 4
// confirmed and 2 still at 0 the loop returns; the answer of page 2 then finishes the close. One
// that comes after the time-out is ignored.
void CMainFrameEventImp::Task_OnCloseSuccess(PAGE_INDEX page)
{
    auto it = m_pageStates.find(page);
    if (it == m_pageStates.end() || m_closed)
        return;
    it->second = 1;
    for (const auto& entry : m_pageStates) {
        if (entry.second != 1)
            return;
    }
    FinishClose(false);
}

void CMainFrameEventImp::FinishClose(bool timedOut)
{
    if (m_closed)
        return;
    if (timedOut) {
        QString missing;
        for (const auto& entry : m_pageStates) {
            if (entry.second != 1)
                missing += QString::number(entry.first) + QLatin1Char(' ');
        }
        qInfo().noquote() << "Close: no confirmation from page(s)" << missing.trimmed() << "within"
                          << m_closeTimeoutMs << "ms; closing anyway";
    }
    // Set before WM_CLOSE is sent: Dlg_Close answers by this flag and would otherwise keep the
    // window open. It also stops a second run through here.
    m_closed = true;
    // The timer is stopped but not deleted, because a timed-out close runs inside the timer's own
    // signal. The destructor deletes it.
    if (m_closeTimer)
        m_closeTimer->stop();
    // After the play windows have closed, so that an index a closing window
    // saved is not left behind.
    if (g_config.ClearIndexData)
        DeleteWorkFolder(GetDataDir(), QStringLiteral("Index"));
    m_dialog->SendDlgMessage(WM_CLOSE, 0, 0);
    if (auto notifier = g_MessageNotifier)
        notifier->CloseDlg();
    if (m_onClosed) {
        // Runs from a copy, so the function stays alive even if the callback replaces the stored
        // one or releases this window.
        auto onClosed = m_onClosed;
        onClosed();
    }
}

// Touches no widget: the three figures are copied into a task for ML_MAIN. The task holds the tool
// bar weakly, so that one waiting in the queue does not keep it alive.
void CMainFrameEventImp::NotifySysInfo(double cpu, double net, double memory)
{
    std::shared_ptr<CToolBarEventImp> bar = m_toolBar;
    if (!bar)
        return;
    _tagSysData data{cpu, net, memory};
    auto task = MakeWeakTask(std::weak_ptr<CToolBarEventImp>(bar), &CToolBarEventImp::ShowSysInfo, data);
    SF_POST_TASK(ML_MAIN, task, "&CToolBarEventImp::ShowSysInfo", "CMainFrameEventImp::NotifySysInfo");
}

/*
 * Runs the map window from hidden creation to modal close. The dialog's init callback makes the
 * controls, while the map view comes only with the first ShowModal, so later code fetches it
 * through GetMapView and copes with null. GPS records are converted, filtered against the last
 * kept point and appended to m_points; while the window is active the newest point goes on to the
 * page, provided the track state is 1. Opening the window empties the page and the list, so the
 * route starts again each time.
 */
#include "Map/mapdlgeventimp.h"

#include <QDebug>
#include <QLabel>
#include <cassert>
#include <unistd.h>
#include <utility>

#include "Map/qmaphtmlview.h"
#include "Watermark/watermarkskin.h"
#include "services/configmanager.h"
#include "services/dialogskin.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 640;
// The view gets the window height less 75, so at 80 it still has 5 pixels; under 75 its height
// would turn negative.
constexpr int kMinLayoutHeight = 80;
constexpr DWORD kCloseStyle = 0x10000000;
constexpr DWORD kControlStyle = 0x10010000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr DWORD kRadioTextAlign = 0x24;

// The helpers below pin each control to window edges. At 800 x 640 the close button is a 15-pixel
// square from (780, 2) to (795, 17) and Clear spans (720, 608) to (780, 630).
RECT CloseRect(int w) { return RECT{w - 20, 2, w - 5, 17}; }
RECT ClearRect(int w, int h) { return RECT{w - 80, h - 32, w - 20, h - 10}; }
RECT CarRect(int h) { return RECT{15, h - 30, 115, h - 14}; }
RECT MapRect(int h) { return RECT{125, h - 30, 225, h - 14}; }

void SkinRadio(CSFRadioBox* box) {
    ImageRadioBox style;
    style.strCheckedNormal = L"btn_selallcheck_down.png";
    style.strCheckedHover = L"btn_selallcheck_down.png";
    style.strCheckedPressed = L"btn_selallcheck_down.png";
    style.strUncheckedNormal = L"btn_selalluncheck_n.png";
    style.strUncheckedHover = L"btn_selalluncheck_h.png";
    style.strUncheckedPressed = L"btn_selallcheck_down.png";
    style.strCheckedDisabled = L"btn_selalluncheck_n.png";
    style.strUncheckedDisabled = L"btn_selalluncheck_n.png";
    box->SetSkin(&style);
    box->SetTextAlign(kRadioTextAlign);
    box->SetTextColor(kWhite, kWhite);
    box->SetTextSize(12 * GetUiSizeScale());
}

}  // namespace

SF_BEGIN_MSGMAP(CMapDlgEventImp)
SF_ON_COMMAND(CMapDlgEventImp::kIdClear, OnBtnClear)
SF_END_MSGMAP()

std::shared_ptr<CMapDlgEventImp> CMapDlgEventImp::Create(std::weak_ptr<CToolBoxDlgEventImp> owner, void* parentWnd,
                                                         ViewFactory viewFactory) {
    assert(OnGuiThread());
    std::shared_ptr<CMapDlgEventImp> self(new CMapDlgEventImp());
    self->m_owner = std::move(owner);
    self->m_viewFactory = std::move(viewFactory);
    // Returning null drops self, so the destructor runs and takes down a window that was made
    // without its controls.
    if (!self->CreateDlg(parentWnd)) {
        return nullptr;
    }
    return self;
}

CMapDlgEventImp::~CMapDlgEventImp() {
    // A window still alive here has no parent that would delete it.
    if (GetUIWnd() != nullptr) {
        SFDestroyDialog(m_dlg);
    }
}

bool CMapDlgEventImp::CreateDlg(void* parentWnd) {
    DialogStyle style;
    InitWaterMarkDialogStyle(style, GetUiSizeScale());
    style.strFillImage = L"bg_simpleplayer.png";
    m_dlg = SFCreateDialog(this, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (m_dlg == nullptr) {
        return false;
    }
    m_dlg->SetSkin(&style);
    m_dlg->Create(L"", nullptr);
    m_dlg->SetWindowTextW(TranslateString(L"Map").c_str());
    m_dlg->VariableSize(true);
    m_dlg->MoveWindow(0, 0, kWidth, kHeight);
    m_dlg->CenterWindow();
    m_dlg->SetDrawBackGround(1);
    m_dlg->ShowWindow(0);
    m_dlg->SetMinimumSize(300, 300);
    // Only Dlg_OnInitDialog sets m_close, so a null here means the init callback did not build the
    // controls during the calls above.
    return m_close != nullptr;
}

int CMapDlgEventImp::Dlg_OnInitDialog(bool create) {
    // A repeated init call must not make a second set of controls over the first.
    if (!create || m_close != nullptr) {
        return 1;
    }
    void* wnd = GetUIWnd();
    const int w = kWidth;
    const int h = kHeight;

    m_close = SFCreateButton(this);
    m_close->Create(L"", kCloseStyle, CloseRect(w), wnd, kIdClose);
    ImageButtonStyle closeStyle;
    closeStyle.strNormal = L"btn_close_n.png";
    closeStyle.strHover = L"btn_close_h.png";
    closeStyle.strPressed = L"btn_close_p.png";
    m_close->SetSkin(&closeStyle);

    m_clear = SFCreateButton(this);
    m_clear->Create(L"", kControlStyle, ClearRect(w, h), wnd, kIdClear);
    ImageButtonStyle clearStyle;
    clearStyle.strNormal = L"btn_common 01_n.png";
    clearStyle.strHover = L"btn_common 01_h.png";
    clearStyle.strPressed = L"btn_common 01_p.png";
    clearStyle.strDisabled = L"btn_common 01_d.png";
    m_clear->SetSkin(&clearStyle);
    m_clear->SetTextColor(kWhite);

    m_carActive = SFCreateRadioBox(this);
    m_carActive->Create(L"", kControlStyle, CarRect(h), wnd, kIdCarActive);
    SkinRadio(m_carActive);
    // Car starts checked to agree with the mode field, which CMapPageProtocol starts at 0.
    m_carActive->SetCheck(1);
    m_mapActive = SFCreateRadioBox(this);
    m_mapActive->Create(L"", kControlStyle, MapRect(h), wnd, kIdMapActive);
    SkinRadio(m_mapActive);
    m_mapActive->SetCheck(0);

    ResetUIText();
    Layout(w, h);
    return 1;
}

// Serves both the first labelling during init and a later language change. Each pointer is tested
// on its own, so whatever does not exist yet is skipped.
void CMapDlgEventImp::ResetUIText() {
    assert(OnGuiThread());
    if (m_dlg != nullptr) {
        m_dlg->SetWindowTextW(TranslateString(L"Map").c_str());
    }
    if (m_carActive != nullptr) {
        m_carActive->SetWindowTextW(TranslateString(L"CarActive").c_str());
    }
    if (m_mapActive != nullptr) {
        m_mapActive->SetWindowTextW(TranslateString(L"MapActive").c_str());
    }
    if (m_clear != nullptr) {
        m_clear->SetWindowTextW(TranslateString(L"Clear").c_str());
    }
    if (m_close != nullptr) {
        m_close->SetToolTipText(TranslateString(L"Close").c_str());
    }
}

void CMapDlgEventImp::Layout(int width, int height) {
    if (m_close == nullptr) {
        return;  // before the controls exist
    }
    RECT r = CloseRect(width);
    m_close->MoveWindow(&r);
    r = ClearRect(width, height);
    m_clear->MoveWindow(&r);
    r = CarRect(height);
    m_carActive->MoveWindow(&r, 1);
    r = MapRect(height);
    m_mapActive->MoveWindow(&r, 1);
    // The QPointer turns null when Qt deletes the view, so a resize after that skips it. At 800 x
    // 640 the view covers y 40 to 605, which ends 3 pixels above the Clear button.
    if (QWidget* view = m_viewWidget) {
        view->setGeometry(1, 40, width - 2, height - 75);
        view->update();
    }
    if (m_notice != nullptr) {
        m_notice->setGeometry(1, 40, width - 2, height - 75);
    }
}

void CMapDlgEventImp::OnDlgSize(UINT, int& width, int& height) {
    // Height is a reference, so the raised value also goes back to the caller; the width is passed
    // on as it came.
    if (height < kMinLayoutHeight) {
        height = kMinLayoutHeight;
    }
    Layout(width, height);
}

void CMapDlgEventImp::OnDlgKeyDown(UINT, UINT) {}

// Looks only at the effective user and two environment variables, so it can be asked before a web
// engine object exists. Users other than root pass whatever the variables say. The reason is
// written only on failure, and why may be null.
bool CMapDlgEventImp::WebEngineCanStart(QString* why) {
    // Chromium ends the whole process when it is to sandbox its helpers as
    // root; the sandbox is only ever switched off by the user, never here.
    const bool sandboxOff =
        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox")) ||
        !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX");
    if (::geteuid() == 0 && !sandboxOff) {
        if (why != nullptr) {
            *why = QStringLiteral("the program runs as root and the web engine's sandbox is on "
                                  "(QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox turns it off)");
        }
        return false;
    }
    return true;
}

IMapPageView* CMapDlgEventImp::OpenMapView() {
    assert(OnGuiThread());
    // One attempt is made per window: an existing view or notice ends the call here, so a failed
    // start is not tried again while its notice stands.
    if (m_view != nullptr || m_notice != nullptr || GetUIWnd() == nullptr) {
        return GetMapView();
    }
    QWidget* parent = static_cast<QWidget*>(GetUIWnd());
    QString why;
    // A supplied factory bypasses the web engine check. If it returns null, why is still empty and
    // the general text below fills it in.
    if (m_viewFactory) {
        m_view = m_viewFactory(parent, g_config.MapType);
    } else if (WebEngineCanStart(&why)) {
        m_view = new QMapHtmlView(parent, g_config.MapType);
    }
    if (m_view != nullptr) {
        m_viewWidget = m_view->GetWidget();
    } else {
        if (why.isEmpty()) {
            why = QStringLiteral("the map page could not be made");
        }
        qWarning().noquote() << "The map cannot start:" << why;
        m_notice = new QLabel(TranslateQ(L"The map cannot start:") + QLatin1Char('\n') + why, parent);
        m_notice->setObjectName(QStringLiteral("mapNotice"));
        m_notice->setAlignment(Qt::AlignCenter);
        m_notice->setWordWrap(true);
        m_notice->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
        m_notice->show();
    }
    // The new view or notice has not been placed yet, and no resize event need follow, so it is
    // fitted to the current window size here.
    const QSize size = parent->size();
    Layout(size.width(), size.height());
    return GetMapView();
}

// The view is opened before SetActive(1) so that the clearing reaches it, and both come before
// DoModalDlg, which returns only when the modal run ends. A view that cannot start does not stop
// the window from opening; it then shows the notice.
int CMapDlgEventImp::ShowModal() {
    assert(OnGuiThread());
    if (m_dlg == nullptr || GetUIWnd() == nullptr) {
        return -1;
    }
    // The web engine starts when the map first opens, not with the program.
    OpenMapView();
    m_dlg->ShowWindow(1);
    SetActive(1);
    return m_dlg->DoModalDlg();
}

// From here on AddGPSPoint still collects points but no longer sends them. The next SetActive(1)
// discards what was collected meanwhile.
void CMapDlgEventImp::Dlg_OnCancel() { SetActive(0); }

void CMapDlgEventImp::SetActive(int flag) {
    m_active = flag;
    // Only the value 1 clears; setting 0 leaves the page and the points as they are.
    if (flag == 1) {
        OnBtnClear();
    }
}

// The points are dropped even when there is no view. With the list empty, the next valid record is
// kept without a distance test. The track state is not touched.
void CMapDlgEventImp::OnBtnClear() {
    if (IMapPageView* view = GetMapView()) {
        view->Clear();
    }
    ClearPoints();
}

void CMapDlgEventImp::ClearPoints() {
    std::lock_guard<std::mutex> lock(m_pointsLock);
    m_points.clear();
}

void CMapDlgEventImp::ResetTrack() {
    assert(OnGuiThread());
    OnBtnClear();
    // The state starts at 0, and Task_OnTimer draws only in state 1; until this or
    // SetTrackState(1) runs, points are collected without reaching the page.
    m_trackState = 1;
}

std::vector<GPSPoint> CMapDlgEventImp::GetPoints() const {
    std::lock_guard<std::mutex> lock(m_pointsLock);
    return m_points;
}

void CMapDlgEventImp::AddGPSPoint(VideoGPS record) {
    assert(OnGuiThread());
    GPSPoint point;
    // Words 1 and 2 are longitude and latitude in 1/3,600,000 degree. A longitude of 864,000,000
    // is 240 degrees and becomes -120. A latitude out of bounds drops the whole record.
    if (!GpsRecordToPoint(static_cast<int32_t>(record.Word(1)), static_cast<int32_t>(record.Word(2)), &point)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_pointsLock);
        // The comparison is with the last kept point, not the last record received, so slow
        // movement adds up until it reaches 0.00004 degree, or 144 units.
        if (!m_points.empty() && !GpsIsNewPoint(m_points.back(), point)) {
            return;
        }
        m_points.push_back(point);
    }
    // The lock's block has to end before this call: Task_OnTimer locks the same mutex, which is
    // not recursive.
    if (m_active != 0) {
        Task_OnTimer();
    }
}

// Copies the newest point under the lock and releases it before calling the page. Nothing marks a
// point as sent, so a second call without a new point sends the same one again. The log line is
// written in every track state.
void CMapDlgEventImp::Task_OnTimer() {
    GPSPoint last;
    {
        std::lock_guard<std::mutex> lock(m_pointsLock);
        if (m_points.empty()) {
            return;
        }
        last = m_points.back();
    }
    if (m_trackState == 1) {
        if (IMapPageView* view = GetMapView()) {
            view->AddPoint(last.longitude, last.latitude);
        }
    }
    qDebug().noquote() << "AddGPS location : x = " << QString::number(last.longitude, 'f', 6) << " y = "
                       << QString::number(last.latitude, 'f', 6);
}

void CMapDlgEventImp::ReloadMap(int mapType) {
    // Before the view exists nothing is loaded; OpenMapView reads g_config.MapType itself when it
    // makes one.
    if (IMapPageView* view = GetMapView()) {
        view->LoadMapPage(mapType);
    }
}

void CMapDlgEventImp::RADIO_OnClicked(int checked, int id, POINT) {
    if (m_carActive == nullptr || m_mapActive == nullptr) {
        return;
    }
    CSFRadioBox* clicked = nullptr;
    CSFRadioBox* other = nullptr;
    int mode = 0;
    if (id == static_cast<int>(kIdCarActive)) {
        clicked = m_carActive;
        other = m_mapActive;
        mode = 0;
    } else if (id == static_cast<int>(kIdMapActive)) {
        clicked = m_mapActive;
        other = m_carActive;
        mode = 1;
    } else {
        return;
    }
    if (checked == 0) {
        clicked->SetCheck(1);  // the two boxes are one choice: one stays checked
        return;
    }
    other->SetCheck(0);
    if (IMapPageView* view = GetMapView()) {
        // SetMode changes the page shown now, while the field is what OnFinishedLoad sends again
        // after the next load. Both are needed to keep the choice across a reload.
        view->SetMode(mode);
        view->SetModeField(mode);
    }
}

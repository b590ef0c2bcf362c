// CMapDlgEventImp: the "Map" window. It converts the GPS records of the
// recording in the map's play window to degrees, filters them into its point
// list and, while open, sends the newest point to the map page. Only the two
// position numbers of a record are read: no text of a recording reaches the
// page.
//
// Who calls what:
//   - the tool box: Create when it builds itself (hidden window), ShowModal
//     when the user picks Map (after centring GetDialog over the main
//     window; -1 means the modal run was refused), AddGPSPoint from its
//     AddGpsPoint for every record it passes on;
//   - the file list when it starts a recording: ResetTrack (or the three
//     steps GetMapView()->Clear(), ClearPoints(), SetTrackState(1));
//   - the play-window manager on a focus change: GetMapView()->Clear();
//   - the settings screen: ReloadMap(2) and GetMapView()->SetMapPath(utf8);
//   - the main window's logic after a language change: ResetUIText.
//
// Threading: GUI thread only (asserted in debug builds). The point list is
// guarded by m_pointsLock, a private mutex that no page call is made under.
// Ownership: held by shared pointers, made only by Create; the window belongs
// to its Qt parent and the map view to the window.
#pragma once

#include <QByteArray>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Map/gpspoint.h"
#include "Map/imappageview.h"
#include "PlayManager/iplayobjectlistener.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sfradiobox.h"

class CToolBoxDlgEventImp;

class CMapDlgEventImp : public ISFDialogEvent,
                        public ISFButtonEvent,
                        public ISFRadioBoxEvent,
                        public std::enable_shared_from_this<CMapDlgEventImp> {
    SF_DECLARE_MSGMAP()

public:
    // Control ids.
    static constexpr UINT kIdClose = 2;
    static constexpr UINT kIdClear = 599;
    static constexpr UINT kIdCarActive = 600;
    static constexpr UINT kIdMapActive = 601;

    // Makes the map view under the window's widget for the map type; null
    // uses QMapHtmlView.
    using ViewFactory = std::function<IMapPageView*(QWidget* parent, int mapType)>;

    // Makes the object and its hidden window under parentWnd (the owner's
    // QWidget*, may be null). Returns null when the window cannot be made.
    static std::shared_ptr<CMapDlgEventImp> Create(std::weak_ptr<CToolBoxDlgEventImp> owner, void* parentWnd,
                                                   ViewFactory viewFactory = nullptr);
    ~CMapDlgEventImp() override;

    CSFDialog* GetDialog() const { return m_dlg; }
    std::shared_ptr<CToolBoxDlgEventImp> GetOwner() const { return m_owner.lock(); }
    // Null until the map first opens, and once the window (and the view
    // with it) is gone.
    IMapPageView* GetMapView() const { return m_viewWidget ? m_view : nullptr; }
    // Makes the map view when it is not made yet (the web engine starts
    // here, not with the program) and returns it; when the engine cannot
    // start the window says why in the view's place and the result is null.
    IMapPageView* OpenMapView();
    // False (and why) when the web engine would end the program on start.
    static bool WebEngineCanStart(QString* why);
    QLabel* GetNotice() const { return m_notice; }

    // Shows the window, makes the view (OpenMapView), opens it (SetActive(1))
    // and runs it modally; returns the modal result (-1 when refused).
    int ShowModal();

    // 1 while the window is open; SetActive(1) also empties the page and the
    // points.
    void SetActive(int flag);
    int IsActive() const { return m_active; }
    // Accepts one GPS record (see gpspoint.h) and, while open, sends it.
    void AddGPSPoint(VideoGPS record);
    // Sends the newest point to the page in track state 1.
    void Task_OnTimer();
    // Loads the page of the map type.
    void ReloadMap(int mapType);
    void ResetUIText();

    // The file list's start of a recording: clears the page and the points and
    // sets the track state to 1.
    void ResetTrack();
    void ClearPoints();
    void SetTrackState(int state) { m_trackState = state; }
    int GetTrackState() const { return m_trackState; }
    // A copy of the accepted points, oldest first.
    std::vector<GPSPoint> GetPoints() const;

    int Dlg_OnInitDialog(bool create) override;
    void Dlg_OnCancel() override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    void RADIO_OnClicked(int checked, int id, POINT pos) override;

    CSFButton* GetCloseButton() const { return m_close; }
    CSFButton* GetClearButton() const { return m_clear; }
    CSFRadioBox* GetCarActive() const { return m_carActive; }
    CSFRadioBox* GetMapActive() const { return m_mapActive; }

private:
    CMapDlgEventImp() = default;
    bool CreateDlg(void* parentWnd);
    void Layout(int width, int height);
    void OnBtnClear();

    std::weak_ptr<CToolBoxDlgEventImp> m_owner;
    ViewFactory m_viewFactory;
    CSFDialog* m_dlg = nullptr;
    CSFButton* m_close = nullptr;
    CSFButton* m_clear = nullptr;
    CSFRadioBox* m_carActive = nullptr;
    CSFRadioBox* m_mapActive = nullptr;
    IMapPageView* m_view = nullptr;  // a child of the window
    QPointer<QWidget> m_viewWidget;  // m_view's widget, to see it go
    QPointer<QLabel> m_notice;       // in the view's place when it cannot start

    mutable std::mutex m_pointsLock;
    std::vector<GPSPoint> m_points;  // guarded by m_pointsLock

    int m_active = 0;
    int m_trackState = 0;
};

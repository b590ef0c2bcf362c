// CPreviewSimplePlayerEventImp: the right-hand side of the preview list
// dialog: the grid of preview windows, a position slider with two time labels
// for the focused window, and the play controls (play/pause, stop, previous
// and next frame, speed down, speed label, speed up). It makes the preview's
// UI logic and play logic, turns clicks into UI-logic calls, and shows what the
// UI logic reports (IPreviewPlayerView); list-dialog and program requests go
// on to the list dialog and the host.
//
// Threading: GUI thread only (GetCredentials may be read from any thread).
// Ownership: held by the list dialog; its widgets belong to the dialog's
// window. Stopping and shutting down go through the UI logic.
#pragma once

#include "Preview/ipreviewplayerview.h"
#include "ui/sfradiobox.h"
#include "ui/sfsliderctrl.h"
#include "ui/sfview.h"
#include "video/sfvideowindow.h"

#include <map>
#include <memory>
#include <string>

class CPreviewDlgEventImp;
class CPreviewPagePlayLogic;
class CPreviewSimplePlayerUILogic;
class CSFButton;
class CSFStatic;

class CPreviewSimplePlayerEventImp : public ISFViewEvent,
                                     public ISFVideoWindowEvent,
                                     public ISFRadioBoxEvent,
                                     public ISFSliderCtrlEvent,
                                     public IPreviewPlayerView,
                                     public std::enable_shared_from_this<CPreviewSimplePlayerEventImp> {
    SF_DECLARE_MSGMAP()

public:
    static constexpr int kSpeedNormal = 6;

    // Makes the window under parentWnd (the list dialog's window) with its
    // UI logic and play logic.
    static std::shared_ptr<CPreviewSimplePlayerEventImp> Create(const std::shared_ptr<CPreviewDlgEventImp>& owner,
                                                                void* parentWnd);
    ~CPreviewSimplePlayerEventImp() override;

    std::shared_ptr<CPreviewDlgEventImp> GetOwner() const { return m_owner.lock(); }
    CSFView* GetView() const { return m_view; }
    std::shared_ptr<CPreviewSimplePlayerUILogic> GetUILogic() const { return m_uiLogic; }
    std::shared_ptr<CPreviewPagePlayLogic> GetPlayLogic() const { return m_playLogic; }

    void StopPreview();
    void SetSplitNum(int n);
    void SetPlayState(int playing);
    void ResetUIText();
    std::wstring GetSpeedLabel() const;
    std::wstring GetTimeText(int label) const;  // 0 left, 1 right
    int GetSliderPos() const { return m_sliderPos; }

    // Speed table: label and factor of an index (any other index: "1X", 1).
    static const wchar_t* SpeedLabel(int index);
    static float SpeedFactor(int index);
    // "%02d:%02d:%02d" of seconds; empty for a negative value.
    static std::wstring FormatTime(long long seconds);
    // Layout type of a split count (1, 4, 6, 8, 9, 13, 16; any other: 4 windows).
    static int LayoutTypeOf(int n);
    // A button with the four skin images stem + "_n", "_h", "_p", "_d" (.png).
    static CSFButton* CreateSkinButton(const wchar_t* stem, UINT id, void* parent);

    // The buttons' handlers (message map, also called by tests).
    void OnPrevFrame();
    void OnNextFrame();
    void OnStop();
    void OnSpeedDown();
    void OnSpeedUp();

    // IPreviewPlayerView.
    CSFVideoWindow* GetVideoWindow() override { return m_video; }
    float SetSpeedText(int index) override;
    void SetSegment(int window, unsigned start, unsigned end) override;
    void ClearSegment(int windowId) override;
    void UpdatePosition(int windowId, unsigned position) override;
    void EnableSplitList(int enable) override;
    int GetSplitNum() override;
    void ClearSelection() override;
    bool IsPreviewVisible() override;
    void ShowMessage(const std::wstring& text, const std::wstring& title) override;
    std::shared_ptr<CPlayCredentialStore> GetCredentials() override { return m_credentials; }
    void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool firstAsk, bool force,
                     int encryptType) override;
    void OnCloseSuccess(int page) override;
    bool IsRecorderDiskMode() override;

    // ISFViewEvent.
    int OnCreate() override;
    void OnSize(UINT type, int width, int height) override;
    // ISFVideoWindowEvent.
    void OnFocusWndChanged(int newId, int oldId) override;
    // ISFRadioBoxEvent.
    void RADIO_OnClicked(int checked, int id, POINT pos) override;
    // ISFSliderCtrlEvent.
    void OnPositionChanged(UINT id, int reserved, float pos) override;

private:
    struct Segment {
        int window = 0;
        unsigned start = 0;
        unsigned end = 0;
    };

    explicit CPreviewSimplePlayerEventImp(const std::shared_ptr<CPreviewDlgEventImp>& owner);
    void Init(void* parentWnd);
    void SetVideoSkin();
    void ShowTime(int label, long long seconds);
    void ShowFocused(unsigned position);

    CSFVideoWindow* m_video = nullptr;
    CSFView* m_view = nullptr;
    CSFView* m_background = nullptr;
    CSFSliderCtrl* m_slider = nullptr;
    CSFStatic* m_timeLabels[2] = {nullptr, nullptr};
    CSFStatic* m_speedLabel = nullptr;
    CSFRadioBox* m_play = nullptr;
    CSFButton* m_stop = nullptr;
    CSFButton* m_prev = nullptr;
    CSFButton* m_next = nullptr;
    CSFButton* m_speedDown = nullptr;
    CSFButton* m_speedUp = nullptr;
    std::weak_ptr<CPreviewDlgEventImp> m_owner;
    std::shared_ptr<CPreviewSimplePlayerUILogic> m_uiLogic;
    std::shared_ptr<CPreviewPagePlayLogic> m_playLogic;
    std::shared_ptr<CPlayCredentialStore> m_credentials;
    int m_speedIndex = kSpeedNormal;
    std::map<int, Segment> m_segments;
    std::map<int, unsigned> m_positions;
    int m_focused = 0;
    unsigned m_segmentStart = 0;
    unsigned m_segmentEnd = 0;
    int m_sliderPos = 0;
    std::wstring m_timeTexts[2] = {L"00:00:00", L"00:00:00"};
};

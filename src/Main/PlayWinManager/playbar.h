// CPlayBarEventImp: the row of playback controls under the play windows:
// synchronised play, reverse, play/pause, stop, single-frame steps, speed down
// and up with the speed label, mute and volume, and the repeat-one and group
// play toggles. Every control acts on the current window of the video grid
// (or on the synchronised group) through the play UI logic's commands, and the
// bar shows the current window's state when others call SetButtonState and
// SetSpeedLabel.
//
// Made once by the play-window screen with Create, which keeps it by shared
// pointer; the bar holds the screen weakly and does nothing once it is gone.
// The controls belong to the bar's view (a Qt child of the screen).
//
// Threading: ML_MAIN only. While files are being opened, Stop waits on a
// GUI-thread timer (holding the bar weakly) and then stops the window that
// was current when it was clicked.
#pragma once

#include "ui/sffactory.h"

#include <memory>
#include <set>
#include <string>

class CPlayWinManagerEventImp;

class CPlayBarEventImp : public ISFViewEvent,
                         public ISFRadioBoxEvent,
                         public ISFSliderCtrlEvent,
                         public std::enable_shared_from_this<CPlayBarEventImp> {
    SF_DECLARE_MSGMAP()
public:
    enum : int {
        kPlay = 180,
        kStop = 181,
        kPrevFrame = 182,
        kNextFrame = 183,
        kSynchro = 185,
        kReverse = 186,
        kMute = 187,
        kVolume = 189,
        kSpeedDown = 190,
        kSpeedUp = 191,
        kPlayFromStart = 196,
        kRepeat = 141,
        kGroupPlay = 332,
    };
    static constexpr int kNormalSpeed = 6;
    static constexpr int kMaxSpeed = 12;
    // Stop re-checks the opening count this often while files are opened.
    static constexpr int kStopRetryMs = 50;

    static std::shared_ptr<CPlayBarEventImp> Create(std::weak_ptr<CPlayWinManagerEventImp> owner);
    explicit CPlayBarEventImp(std::weak_ptr<CPlayWinManagerEventImp> owner);
    ~CPlayBarEventImp() override;
    CPlayBarEventImp(const CPlayBarEventImp&) = delete;
    CPlayBarEventImp& operator=(const CPlayBarEventImp&) = delete;

    int OnCreate() override;
    void OnDestroy() override {}
    void OnSize(UINT type, int width, int height) override;
    void RADIO_OnClicked(int checked, int id, POINT point) override;
    void SF_OnSliderPos(UINT id, int value) override;

    CSFView* GetView() const { return m_view; }
    // The label ("1X", "-1/4X"...) and factor 2^(index - 6) of a speed index;
    // an index outside 0..12 gives "1X" and 1.
    static std::wstring SpeedText(int index);
    static float SpeedFactor(int index);

    void SetButtonState(int id, int state);
    float SetSpeedLabel(unsigned index);
    void ApplySpeed(int index, int window);
    // One speed step down (-1) or up (1) in the current window; at either end a notice.
    void StepSpeed(int step);
    void EnableControls(bool enable);
    int IsPlayChecked();
    int IsReverseChecked();
    int IsSynchroChecked();
    void SetGroupPlayState(bool show);
    void VolumeUp();
    void VolumeDown();
    void RetranslateUI();

    void OnSFBtnPlayFromStart();
    void OnSFBtnStop();
    void OnSFBtnPrevFrame();
    void OnSFBtnNextFrame();
    void OnSFBtnSpeedDown();
    void OnSFBtnSpeedUp();

    // Tests: the controls by id (null for other ids) and the label's text.
    CSFRadioBox* GetRadio(int id) const;
    CSFButton* GetButton(int id) const;
    CSFSliderCtrl* GetVolumeSlider() const { return m_volumeSlider; }
    std::wstring GetSpeedLabelText() const;

private:
    int CreateView();
    void LogOperation();
    // Refuses while files are being opened; a toggle gets its state back.
    bool RefuseWhileOpening(const std::shared_ptr<CPlayWinManagerEventImp>& owner, CSFRadioBox* toggle,
                            int checked);
    int CurrentWindow(const std::shared_ptr<CPlayWinManagerEventImp>& owner) const;
    void StepOrMove(int next);
    void SetPlayTooltipAndSteps(int playing, bool hasRecord);
    void StopWindow(int window);
    void RetryPendingStops();

    CSFView* m_view = nullptr;
    CSFButton* m_playFromStartButton = nullptr;
    CSFRadioBox* m_synchroRadio = nullptr;
    CSFRadioBox* m_reverseRadio = nullptr;
    CSFRadioBox* m_playRadio = nullptr;
    CSFButton* m_stopButton = nullptr;
    CSFButton* m_prevFrameButton = nullptr;
    CSFButton* m_nextFrameButton = nullptr;
    CSFRadioBox* m_repeatRadio = nullptr;
    CSFRadioBox* m_groupPlayRadio = nullptr;
    CSFButton* m_speedDownButton = nullptr;
    CSFStatic* m_speedLabel = nullptr;
    CSFButton* m_speedUpButton = nullptr;
    CSFRadioBox* m_muteRadio = nullptr;
    CSFSliderCtrl* m_volumeSlider = nullptr;
    std::weak_ptr<CPlayWinManagerEventImp> m_owner;
    std::wstring m_speedText = L"1X";
    std::set<int> m_pendingStops;  // windows whose Stop waits for openings
    bool m_stopRetryArmed = false;
};

// CCutVideoDlgStandIn: the cut-video dialog until the timelines' dialog
// lands: a small hidden dialog that records the cut range, state, pause and
// channel choice it is given, so that the tool-box bar's cut mode can be
// entered and left. It cuts nothing.
//
// Threading: ML_MAIN only. Ownership: held by the tool-box bar; the window
// belongs to its Qt parent.
#pragma once

#include <functional>
#include <memory>

#include "icutvideodlg.h"
#include "ui/sfdialog.h"

class CCutVideoDlgStandIn : public ISFDialogEvent, public ICutVideoDlg {
public:
    // onClose runs when cut mode ends (the bar's UncheckVideoCut).
    static std::shared_ptr<CCutVideoDlgStandIn> Create(void* parentWnd, std::function<void()> onClose);
    ~CCutVideoDlgStandIn() override;
    CCutVideoDlgStandIn(const CCutVideoDlgStandIn&) = delete;
    CCutVideoDlgStandIn& operator=(const CCutVideoDlgStandIn&) = delete;

    CSFDialog* GetDlg() override { return m_dlg; }
    void SetCutRange(int reserved, int window, int start, int end, double from, double to) override;
    void SetCutState(int state) override { m_state = state; }
    void PausePlayback(bool pause) override { m_paused = pause; }
    void EnableChannelSelect(bool enable) override { m_channelSelect = enable; }
    void CloseCutMode() override;
    int Dlg_OnInitDialog(bool) override { return 1; }

    int GetWindow() const { return m_window; }
    int GetStart() const { return m_start; }
    int GetEnd() const { return m_end; }
    int GetState() const { return m_state; }
    bool IsPaused() const { return m_paused; }
    bool IsChannelSelectEnabled() const { return m_channelSelect; }

private:
    CCutVideoDlgStandIn() = default;

    CSFDialog* m_dlg = nullptr;
    std::function<void()> m_onClose;
    int m_window = -1;
    int m_start = 0;
    int m_end = 0;
    int m_state = 0;
    bool m_paused = false;
    bool m_channelSelect = false;
};

// CPlayAreaBarStandIn: a plain bar of the play area standing in for a screen
// that does not exist yet (the top tool bar, the tool-box bar): a coloured
// view with a name, and, as the top tool bar, the focused window's file name
// and its toggles' states. It keeps what it is told and takes no action.
//
// Threading: ML_MAIN only. The view belongs to its Qt parent.
#pragma once

#include "PlayWinManager/iplayareatoolbar.h"
#include "ui/sffactory.h"

#include <map>
#include <memory>
#include <string>

class CPlayAreaBarStandIn : public ISFViewEvent, public IPlayAreaTopToolBar {
    SF_DECLARE_MSGMAP()
public:
    CPlayAreaBarStandIn(void* parent, const wchar_t* name, unsigned color, unsigned id);
    ~CPlayAreaBarStandIn() override;
    CPlayAreaBarStandIn(const CPlayAreaBarStandIn&) = delete;
    CPlayAreaBarStandIn& operator=(const CPlayAreaBarStandIn&) = delete;

    int OnCreate() override;
    void OnSize(UINT type, int width, int height) override;

    CSFView* GetView() override { return m_view; }
    void SetPlayState(const std::wstring& path, int shooting, int zoom, int drag) override;
    void SnapPicture() override { ++m_snaps; }
    int IsButtonChecked(int id) override;
    void RADIO_OnClicked(int checked, int id, POINT point) override;

    const std::wstring& GetPath() const { return m_path; }
    int GetSnapCount() const { return m_snaps; }

private:
    CSFView* m_view = nullptr;
    CSFStatic* m_text = nullptr;
    std::wstring m_path;
    std::map<int, int> m_checks;
    int m_snaps = 0;
};

// CTopToolBarEventImp: the strip above the play windows. On the left the play
// state ("Ready" or "Play") and the file name of the current window; on the
// right the tools of the current window: Snap (192), Continuous Shooting
// (193), Amplification (194) and Drag (195).
//
// Who calls what: the play-window screen creates it (CreateTopToolBar),
// places it through GetView and keeps it in step with SetPlayState; the main
// window's UI logic calls EnableButtons; the snapshot shortcut and the
// screen's menu call SnapPicture.
//
// Snapshots go to the folder of the setting SnapPath (empty: Pictures/ in the
// data folder). The folder is created when missing and probed with a
// temporary file made exclusively and removed at once; a snapshot never
// replaces a file: a taken name gets "(1)", "(2)", ... before its extension.
//
// Threading: ML_MAIN only. Ownership: made only by CreateTopToolBar, held by
// the play-window screen; holds its owner weakly. The view and controls
// belong to the owner's widget.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "PlayWinManager/iplayareatoolbar.h"
#include "itoolbarowner.h"
#include "ui/sfbutton.h"
#include "ui/sfradiobox.h"
#include "ui/sfview.h"

class CSFStatic;

class CTopToolBarEventImp : public ISFViewEvent, public ISFRadioBoxEvent, public IPlayAreaTopToolBar {
    SF_DECLARE_MSGMAP()

public:
    static constexpr UINT kIdSnap = 192;
    static constexpr UINT kIdShooting = 193;
    static constexpr UINT kIdZoom = 194;
    static constexpr UINT kIdDrag = 195;
    // Below this many free bytes the snapshot warns (and goes on).
    static constexpr uint64_t kLowSpaceBytes = 0xA00000;

    // Free bytes for the user on the filesystem holding the folder; returns
    // 0 when it cannot be read.
    using FreeSpaceFn = std::function<int(const char* folder, uint64_t* freeBytes)>;

    ~CTopToolBarEventImp() override;
    CTopToolBarEventImp(const CTopToolBarEventImp&) = delete;
    CTopToolBarEventImp& operator=(const CTopToolBarEventImp&) = delete;

    // ---- IPlayAreaTopToolBar: how the play-window screen drives the bar ----
    CSFView* GetView() override { return m_view; }
    void SetPlayState(const std::wstring& fileName, int shooting, int zoom, int drag) override
    {
        SetPlayState(fileName.c_str(), shooting, zoom, drag);
    }
    int IsButtonChecked(int id) override;
    void SnapPicture() override;

    void SetPlayState(const wchar_t* fileName, int shooting, int zoom, int drag);
    void EnableButtons(bool on);

    int OnCreate() override;
    void OnDestroy() override {}
    void OnSize(UINT type, int cx, int cy) override;
    void RADIO_OnClicked(int checked, int id, POINT point) override;

    // ---- for the screen's tests and pictures ----
    const std::wstring& GetStateKey() const { return m_stateKey; }
    CSFStatic* GetStateText() const { return m_stateText; }
    CSFButton* GetFileName() const { return m_fileName; }
    CSFButton* GetSnapButton() const { return m_snap; }
    CSFRadioBox* GetToggle(int id) const;
    // Replaces the free-space query (tests).
    void SetFreeSpaceFunction(FreeSpaceFn fn) { m_freeSpace = std::move(fn); }

    // The snapshot folder of a SnapPath setting: ends with "/"; empty means
    // Pictures/ in the data folder.
    static std::wstring SnapshotFolder(const std::wstring& setting);
    // folder + name, or the first free "stem(n).ext" when that file exists or
    // the name is in `issued`.
    static std::wstring FreeSnapshotPath(const std::wstring& folder, const std::wstring& name,
                                         const std::deque<std::wstring>& issued);

private:
    friend std::shared_ptr<CTopToolBarEventImp> CreateTopToolBar(const std::shared_ptr<IToolBarOwner>& owner);
    explicit CTopToolBarEventImp(std::weak_ptr<IToolBarOwner> owner);
    void InitView(void* parentWnd);
    CSFRadioBox* MakeToggle(UINT id, const wchar_t* stem, const wchar_t* tip);

    std::weak_ptr<IToolBarOwner> m_owner;
    CSFView* m_view = nullptr;
    CSFStatic* m_stateText = nullptr;
    CSFButton* m_fileName = nullptr;
    CSFButton* m_snap = nullptr;
    CSFRadioBox* m_shooting = nullptr;
    CSFRadioBox* m_zoom = nullptr;
    CSFRadioBox* m_drag = nullptr;
    std::wstring m_stateKey;
    FreeSpaceFn m_freeSpace;
    // Paths handed to the play loop lately: its picture may not be written yet.
    std::deque<std::wstring> m_issued;
};

// Makes the bar under the owner's widget; null when the owner is null.
std::shared_ptr<CTopToolBarEventImp> CreateTopToolBar(const std::shared_ptr<IToolBarOwner>& owner);

// CConfigEventImp: the settings screen object. The main window builds it
// once, hidden, and keeps it for the run; nothing shows the dialog. While it
// is built it applies the stored video proportion to the play windows,
// bounds the stored continuous-capture values to their ranges (1..100 and
// 1..200), builds the keyboard shortcut map and takes the rotation setting
// into its rotated flag. It holds the settings logic, which rebuilds the
// saved folder list at close.
//
// Threading: GUI thread only. Ownership: held by the main window; the dialog
// window belongs to the main window's window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Config/shortcutmap.h"
#include "ui/sfbutton.h"
#include "ui/sfcombobox.h"
#include "ui/sfdialog.h"
#include "ui/sfeditctrl.h"
#include "ui/sfgroupbox.h"
#include "ui/sfnumspiner.h"
#include "ui/sfradiobox.h"

class CConfigUILogic;
class CFileManager;
class CSFVideoWindow;

class CConfigEventImp : public ISFDialogEvent,
                        public ISFEditCtrlEvent,
                        public ISFNumSpinerEvent,
                        public ISFComboBoxEvent,
                        public ISFButtonEvent,
                        public ISFGroupBoxEvent,
                        public ISFRadioBoxEvent,
                        public std::enable_shared_from_this<CConfigEventImp> {
public:
    enum : UINT { kIdShootingInterval = 485, kIdShootingNumber = 486 };

    CConfigEventImp() = default;
    ~CConfigEventImp() override;
    CConfigEventImp(const CConfigEventImp&) = delete;
    CConfigEventImp& operator=(const CConfigEventImp&) = delete;

    // Makes the hidden window under parentWnd (a QWidget*, may be null);
    // videoWindow: the play windows that take the stored proportion (may be
    // null).
    int InitWindow(void* parentWnd, CSFVideoWindow* videoWindow);

    bool IsRotated() const { return m_rotated; }
    int GetShortcutAction(uint64_t combination) const { return LookUpShortcut(m_shortcuts, combination); }
    void InitShortcutMap();

    void UpdateOldPath(const std::vector<std::wstring>& pendingScans = {});
    void SetFileManager(const std::shared_ptr<CFileManager>& model);
    std::shared_ptr<CConfigUILogic> GetLogic() const { return m_logic; }
    CSFDialog* GetDialog() const { return m_dialog; }

    int Dlg_OnInitDialog(bool create) override;
    void OnCurrentNumChanged(UINT id, int value) override;

    // The stored proportion applied to a video window: 0 4:3, 1 16:9,
    // 2 100%, 3 the original scale.
    static void ApplyProportion(CSFVideoWindow* window, int proportion);

private:
    std::shared_ptr<CConfigUILogic> m_logic;
    CSFDialog* m_dialog = nullptr;
    CSFNumSpiner* m_interval = nullptr;
    CSFNumSpiner* m_number = nullptr;
    CSFVideoWindow* m_videoWindow = nullptr;
    ShortcutMap m_shortcuts;
    bool m_rotated = false;
    bool m_building = false;
};

// The settings object of the main window: its window under parentWnd, the
// proportion applied to videoWindow.
std::shared_ptr<CConfigEventImp> CreateConfigDlg(void* parentWnd, CSFVideoWindow* videoWindow);

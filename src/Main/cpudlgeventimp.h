// CCpuDlgEventImp: the system-load popup of the title bar. Only the title
// bar's CPU button would show it, and that button stays hidden, so the popup
// is built hidden and never seen; it still takes the readings.
//
// Threading: GUI thread only. Ownership: held by the title bar; the dialog
// window belongs to the title bar's window.
#pragma once

#include <memory>

#include "ui/sfdialog.h"

class CToolBarEventImp;
class CSFStatic;
class CSFProgressCtrl;

// A reading of the system-load sampler, in percent.
struct _tagSysData {
    double dCpu = 0;
    double dNet = 0;
    double dMemory = 0;
};

class CCpuDlgEventImp : public ISFDialogEvent {
public:
    explicit CCpuDlgEventImp(const std::shared_ptr<CToolBarEventImp>& owner);
    ~CCpuDlgEventImp() override;
    CCpuDlgEventImp(const CCpuDlgEventImp&) = delete;
    CCpuDlgEventImp& operator=(const CCpuDlgEventImp&) = delete;

    int Dlg_OnInitDialog(bool create) override;
    CSFDialog* GetDialog() const { return m_dialog; }
    // Hides the popup when visible; nothing when the title bar has gone.
    void Hide();
    void SetSysInfo(const _tagSysData& data);

private:
    friend std::shared_ptr<CCpuDlgEventImp> CreateCpuDlg(const std::shared_ptr<CToolBarEventImp>& owner);
    void CreateWindow(void* parent);

    CSFDialog* m_dialog = nullptr;
    CSFStatic* m_cpuLabel = nullptr;
    CSFStatic* m_cpuValue = nullptr;
    CSFStatic* m_ramLabel = nullptr;
    CSFStatic* m_ramValue = nullptr;
    CSFProgressCtrl* m_cpuBar = nullptr;
    CSFProgressCtrl* m_ramBar = nullptr;
    std::weak_ptr<CToolBarEventImp> m_owner;
    int m_cpu = 0;
    int m_memory = 0;
};

std::shared_ptr<CCpuDlgEventImp> CreateCpuDlg(const std::shared_ptr<CToolBarEventImp>& owner);

/*
 * Builds a small popup with a CPU row and a RAM row, each a label, a percent text and a bar, and
 * writes load readings into them. CreateCpuDlg makes the object first and its window second,
 * because the window needs the object as its event receiver. The controls come from
 * Dlg_OnInitDialog; without them SetSysInfo just stores the rounded figures.
 */
#include "cpudlgeventimp.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

#include "screenscale.h"
#include "services/translate.h"
#include "toolbareventimp.h"
#include "ui/sffactory.h"

namespace {
// Rounds to a whole percent from 0 to 100: 42.5 gives 43, 130 gives 100, -3 gives 0.
int Percent(double value)
{
    // Written as a negated test so that NaN, for which every comparison is false, also ends as 0
    // and never reaches lround.
    if (!(value > 0))
        return 0;
    return std::min(100, static_cast<int>(std::lround(value)));
}
}  // namespace

CCpuDlgEventImp::CCpuDlgEventImp(const std::shared_ptr<CToolBarEventImp>& owner) : m_owner(owner) {}

CCpuDlgEventImp::~CCpuDlgEventImp()
{
    // A window still alive here has no parent that deleted it first.
    if (m_dialog && GetUIWnd())
        SFDestroyDialog(m_dialog);
}

std::shared_ptr<CCpuDlgEventImp> CreateCpuDlg(const std::shared_ptr<CToolBarEventImp>& owner)
{
    auto dlg = std::make_shared<CCpuDlgEventImp>(owner);
    // Without an owner or its view the popup is made with no parent, and the destructor then has
    // to destroy it.
    dlg->CreateWindow(owner && owner->GetView() ? owner->GetView()->GetUIWnd() : nullptr);
    return dlg;
}

void CCpuDlgEventImp::CreateWindow(void* parent)
{
    m_dialog = SFCreateDialog(this, static_cast<QWidget*>(parent), Qt::WindowFlags());
    m_dialog->Create(L"", parent);
    m_dialog->ShowWindow(0);
}

int CCpuDlgEventImp::Dlg_OnInitDialog(bool create)
{
    if (!create)
        return 1;
    // One whole-number factor for all positions: at 2 the 200 by 80 popup becomes 400 by 160.
    const int s = static_cast<int>(g_fSizeScale);
    void* wnd = GetUIWnd();
    // RECT takes edges, not sizes, hence x + w and y + h. At scale 1 the value text runs from 150
    // to 190 and so ends flush with the bar, 10 + 180.
    auto makeStatic = [wnd](const std::wstring& text, int x, int y, int w, int h) {
        CSFStatic* st = SFCreateStatic(nullptr);
        st->Create(text, 0x10000000, RECT{x, y, x + w, y + h}, wnd, static_cast<UINT>(-1));
        return st;
    };
    auto makeBar = [wnd](int x, int y, int w, int h) {
        CSFProgressCtrl* bar = SFCreateProgressCtrl(nullptr);
        bar->Create(0x10000000, RECT{x, y, x + w, y + h}, wnd, static_cast<UINT>(-1));
        bar->SetRange(0, 100);
        return bar;
    };
    m_cpuLabel = makeStatic(TranslateString(L"CPU"), 10 * s, 10 * s, 40 * s, 16 * s);
    m_cpuValue = makeStatic(L"0%", 150 * s, 10 * s, 40 * s, 16 * s);
    m_cpuBar = makeBar(10 * s, 30 * s, 180 * s, 6 * s);
    m_ramLabel = makeStatic(TranslateString(L"RAM"), 10 * s, 44 * s, 40 * s, 16 * s);
    m_ramValue = makeStatic(L"0%", 150 * s, 44 * s, 40 * s, 16 * s);
    m_ramBar = makeBar(10 * s, 64 * s, 180 * s, 6 * s);
    m_dialog->MoveWindow(0, 0, 200 * s, 80 * s);
    return 1;
}

void CCpuDlgEventImp::Hide()
{
    if (!m_owner.lock() || !m_dialog)
        return;
    if (m_dialog->IsDlgVisible())
        m_dialog->ShowWindow(0);
}

void CCpuDlgEventImp::SetSysInfo(const _tagSysData& data)
{
    // The figures are stored before the controls are looked at, so a reading is kept even when
    // there is nothing to show it on.
    m_cpu = Percent(data.dCpu);
    m_memory = Percent(data.dMemory);
    if (m_cpuValue)
        m_cpuValue->SetStaticText(std::to_wstring(m_cpu) + L"%", false);
    if (m_ramValue)
        m_ramValue->SetStaticText(std::to_wstring(m_memory) + L"%", false);
    if (m_cpuBar)
        m_cpuBar->SetPos(m_cpu);
    if (m_ramBar)
        m_ramBar->SetPos(m_memory);
}

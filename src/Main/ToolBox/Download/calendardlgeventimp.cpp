/*
 * Lets the user pick a begin and an end date-time and hands the pair back as one line of text.
 * Create makes the window hidden, and its init callback builds the controls that OnDlgSize later
 * places. SetRangeText parses a range into the pickers, and GetRangeText formats it back through
 * the download dialog's RangeText, so both dialogs share one text form. OK only hides the popup,
 * so the same object can be shown again.
 */
#include "ToolBox/Download/calendardlgeventimp.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QWidget>
#include <cassert>
#include <cstdio>

#include "FileList/channelselecteventimp.h"
#include "ToolBox/Download/downloaddlgeventimp.h"
#include "ToolBox/Download/tooldialogskin.h"
#include "base/sfdatetime.h"
#include "services/dialogskin.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sfdatetimectrl.h"
#include "ui/sffactory.h"
#include "ui/sfstatic.h"
#include "ui/sfstyles.h"
#include "ui/sfvaluestyles.h"

using SF_SOFT_BASE::CSFDateTime;

namespace {

constexpr int kWidth = 270;
constexpr int kHeight = 118;

// Both getters fill the same zeroed struct, so date and time end up in one value and a field
// neither writes stays 0.
_SF_SYSTEMTIME Picked(CSFDateTimeCtrl* picker)
{
    _SF_SYSTEMTIME t{};
    picker->GetDate(&t);
    picker->GetTime(&t);
    return t;
}

CSFDateTime ToDateTime(const _SF_SYSTEMTIME& t)
{
    return CSFDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

}  // namespace

SF_BEGIN_MSGMAP(CCalendarDlgEventImp)
SF_ON_COMMAND(CCalendarDlgEventImp::kOkId, OnBtnOk)
SF_END_MSGMAP()

std::shared_ptr<CCalendarDlgEventImp> CCalendarDlgEventImp::Create(const std::shared_ptr<CDownloadDlgEventImp>& owner)
{
    assert(OnGuiThread());
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<CCalendarDlgEventImp> popup(new CCalendarDlgEventImp());
    popup->m_owner = owner;
    QWidget* parent = owner && owner->GetDialog() ? static_cast<QWidget*>(owner->GetUIWnd()) : nullptr;
    // On failure the local pointer is the only holder, so returning runs the destructor, which
    // cleans up a window already made.
    if (!popup->InitWindow(parent))
        return nullptr;
    return popup;
}

CCalendarDlgEventImp::~CCalendarDlgEventImp()
{
    // The raw m_dlg does not notice when the parent deletes the window, so the guarded pointer
    // decides whether there is still something to destroy.
    if (m_dialogObject)
        SFDestroyDialog(m_dlg);
    m_dlg = nullptr;
}

bool CCalendarDlgEventImp::InitWindow(QWidget* parent)
{
    DialogStyle style;
    FillFilterPopupStyle(style);
    m_dlg = SFCreateDialog(this, parent, Qt::WindowFlags(3));
    if (m_dlg == nullptr)
        return false;
    m_dialogObject = dynamic_cast<QObject*>(m_dlg);
    m_dlg->SetSkin(&style);
    m_dlg->SetDrawBackGround(1);
    m_dlg->Create(L"", parent);
    m_dlg->ModifyDlgStyleEx(0, 8, 0);
    const int s = GetUiSizeScale();
    m_dlg->MoveWindow(0, 0, kWidth * s, kHeight * s);
    m_dlg->ShowWindow(0);
    // The OK button is the last control the init callback makes, so a non-null m_ok shows that the
    // callback ran through.
    return m_ok != nullptr;
}

int CCalendarDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // A repeated init call finds the button set and builds nothing twice.
    if (!create || m_ok != nullptr)
        return 1;
    void* wnd = GetUIWnd();
    const int s = GetUiSizeScale();
    // Placeholder place and size; OnDlgSize moves the controls to their real ones.
    const RECT zero{0, 0, 10, 10};
    auto label = [&](const wchar_t* key) {
        CSFStatic* l = SFCreateStatic(nullptr);
        l->Create(TranslateString(key), 0x50010000, zero, wnd, static_cast<UINT>(-1));
        l->SetTextColor(0xFFFFFF);
        l->SetTextSize(12 * s);
        return l;
    };
    // The pickers take the spin arrows of the skin on its dark field.
    ImageDateTimeStyle skin = SpinArrowDateTimeStyle();
    auto picker = [&](UINT id) {
        CSFDateTimeCtrl* p = SFCreateDateTimeCtrl(nullptr, 1);
        p->SetSkin(&skin, static_cast<float>(s));
        p->Create(0x50010000, zero, wnd, id);
        p->SetObjectName(L"DownloadRange");
        return p;
    };
    m_beginLabel = label(L"Begin Time");
    m_begin = picker(kBeginId);
    m_endLabel = label(L"End Time");
    m_end = picker(kEndId);
    m_ok = SFCreateButton(this);
    m_ok->Create(TranslateString(L"OK").c_str(), 0x50010000, zero, wnd, kOkId);
    SkinToolButton(m_ok, L"btn_little");
    const CSFDateTime now = CSFDateTime::Now();
    // Goes through the text parser, so both pickers start at the present time by the same path as
    // a later range.
    SetRangeText(CDownloadDlgEventImp::RangeText(now, now));
    return 1;
}

void CCalendarDlgEventImp::OnDlgSize(UINT type, int& width, int& height)
{
    (void)type;
    (void)height;
    // A size call that comes before the controls exist has nothing to move.
    if (m_ok == nullptr)
        return;
    const int s = GetUiSizeScale();
    const int labelW = 80 * s;
    // At scale 1 and width 270 a picker gets 270 - 80 - 20 = 170, which leaves a margin of 10 on
    // both sides.
    const int pickerW = width - labelW - 20 * s;
    m_beginLabel->MoveWindow(10 * s, 10 * s, labelW, 24 * s);
    m_begin->MoveWindow(10 * s + labelW, 10 * s, pickerW, 24 * s);
    m_endLabel->MoveWindow(10 * s, 44 * s, labelW, 24 * s);
    m_end->MoveWindow(10 * s + labelW, 44 * s, pickerW, 24 * s);
    m_ok->MoveWindow(width - 78 * s, 80 * s, 68 * s, 26 * s);
}

bool CCalendarDlgEventImp::SetRangeText(const std::wstring& text)
{
    const QByteArray utf8 = QString::fromStdWString(text.substr(0, 255)).toUtf8();
    int v[12] = {};
    // All twelve numbers must be read; text after the twelfth is ignored.
    if (std::sscanf(utf8.constData(), "%d/%d/%d %d:%d:%d-%d/%d/%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]) != 12)
        return false;
    _SF_SYSTEMTIME ends[2] = {};
    // Both ends are checked before a picker is touched, so a bad second half cannot leave the
    // first half applied. A begin later than the end passes here; FilterSearch in the download
    // dialog tests the order.
    for (int i = 0; i < 2; ++i) {
        const int* f = v + 6 * i;
        if (!QDate(f[0], f[1], f[2]).isValid() || !QTime(f[3], f[4], f[5]).isValid())
            return false;
        ends[i].wYear = static_cast<uint16_t>(f[0]);
        ends[i].wMonth = static_cast<uint16_t>(f[1]);
        ends[i].wDay = static_cast<uint16_t>(f[2]);
        ends[i].wHour = static_cast<uint16_t>(f[3]);
        ends[i].wMinute = static_cast<uint16_t>(f[4]);
        ends[i].wSecond = static_cast<uint16_t>(f[5]);
    }
    for (int i = 0; i < 2; ++i) {
        CSFDateTimeCtrl* p = i == 0 ? m_begin : m_end;
        p->SetDate(&ends[i]);
        p->SetTime(&ends[i]);
    }
    return true;
}

std::wstring CCalendarDlgEventImp::GetRangeText() const
{
    return CDownloadDlgEventImp::RangeText(ToDateTime(Picked(m_begin)), ToDateTime(Picked(m_end)));
}

void CCalendarDlgEventImp::OnBtnOk()
{
    // The dialog may be gone by now; the popup then just hides.
    std::shared_ptr<CDownloadDlgEventImp> owner = m_owner.lock();
    if (owner)
        owner->SetFilterTimeText(GetRangeText());
    m_dlg->ShowWindow(0);
}

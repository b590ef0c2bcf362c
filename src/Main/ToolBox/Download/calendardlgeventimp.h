// CCalendarDlgEventImp: the record download dialog's time-range popup: a
// begin and an end date-time picker and an OK button. The dialog opens it
// from its time-range field, handing it the field's text (SetRangeText); OK
// writes the picked range back to the dialog (SetFilterTimeText) as
// "yyyy/MM/dd hh:mm:ss-yyyy/MM/dd hh:mm:ss" and hides the popup.
//
// Threading: GUI thread only. Ownership: made by Create and held by the
// download dialog, which it holds weakly; its window is a child window of
// the dialog's and is destroyed with the popup unless the dialog's window
// went first.
#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sfsystemtime.h"

class CDownloadDlgEventImp;
class CSFDateTimeCtrl;
class CSFStatic;

class CCalendarDlgEventImp : public ISFDialogEvent, public ISFButtonEvent {
    SF_DECLARE_MSGMAP()

public:
    static constexpr UINT kBeginId = 392;
    static constexpr UINT kEndId = 393;
    static constexpr UINT kOkId = 394;

    static std::shared_ptr<CCalendarDlgEventImp> Create(const std::shared_ptr<CDownloadDlgEventImp>& owner);
    ~CCalendarDlgEventImp() override;
    CCalendarDlgEventImp(const CCalendarDlgEventImp&) = delete;
    CCalendarDlgEventImp& operator=(const CCalendarDlgEventImp&) = delete;

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;

    CSFDialog* GetDialog() const { return m_dlg; }
    CSFDateTimeCtrl* GetBeginPicker() const { return m_begin; }
    CSFDateTimeCtrl* GetEndPicker() const { return m_end; }
    CSFButton* GetOkButton() const { return m_ok; }

    // Sets both pickers from "%d/%d/%d %d:%d:%d-%d/%d/%d %d:%d:%d"; false,
    // and the pickers as they were, when the text is not two valid
    // date-times.
    bool SetRangeText(const std::wstring& text);
    // The pickers' range in the download dialog's form.
    std::wstring GetRangeText() const;
    void OnBtnOk();

private:
    CCalendarDlgEventImp() = default;
    bool InitWindow(QWidget* parent);

    std::weak_ptr<CDownloadDlgEventImp> m_owner;
    CSFDialog* m_dlg = nullptr;
    QPointer<QObject> m_dialogObject;  // goes null when the parent took the window first
    CSFStatic* m_beginLabel = nullptr;
    CSFStatic* m_endLabel = nullptr;
    CSFDateTimeCtrl* m_begin = nullptr;
    CSFDateTimeCtrl* m_end = nullptr;
    CSFButton* m_ok = nullptr;
};

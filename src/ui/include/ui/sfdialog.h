#pragma once
// Facade and sink of dialogs and the main window. Screens derive from
// ISFDialogEvent, create the window with SFCreateDialog or SFCreateMainWindow
// and end it with SFDestroyDialog or SFDestroyMainWindow.
//
// Threading: GUI thread only; other threads reach a window only through
// SFPostMessage. The facade never owns its sink. The sink's UI widget
// (GetUIWnd) is valid from the window's construction to its destruction.

#include "ui/sfeventbase.h"
#include "ui/sfwintypes.h"

struct DialogStyle;

class ISFDialogEvent : public CSFEventBase {
 public:
  ISFDialogEvent() = default;
  ISFDialogEvent(const ISFDialogEvent&) = default;
  ISFDialogEvent& operator=(const ISFDialogEvent&) = default;
  ~ISFDialogEvent() override = default;

  const SF_MSGMAP* GetSFMessageMap() const override { return nullptr; }
  virtual int Dlg_OnInitDialog(bool create) = 0;
  virtual void Dlg_OnOK() {}
  virtual void Dlg_OnCancel() {}
  virtual void OnDlgSize(UINT /*type*/, int& /*width*/, int& /*height*/) {}
  // Non-zero keeps the window open.
  virtual int Dlg_Close() { return 0; }
  virtual void Dlg_Destroy() {}
  virtual void OnDlgNcActivate(int /*active*/) {}
  virtual void OnDlgFileDrop(const wchar_t* /*path*/) {}
  // The address of a COPYDATASTRUCT, valid during the call.
  virtual void OnDlgCopyData(intptr_t /*data*/) {}
  virtual void OnDlgMouseLeave() {}
  virtual void OnDlgMouseHover() {}
  virtual void OnDlgMouseMove() {}
  virtual void OnDlgShowWindow(int /*show*/, UINT /*status*/) {}
  virtual void OnDlgTimer(UINT /*id*/) {}
  virtual void OnDlgKeyDown(UINT /*modifiers*/, UINT /*key*/) {}
  virtual void OnMsgScreenLock(int /*locked*/) {}

  // The Qt widget of the window that uses this sink; the parent of every
  // child control the screen creates.
  void* GetUIWnd() const { return ui_wnd; }
  void SetUIWnd(void* wnd) { ui_wnd = wnd; }

 private:
  void* ui_wnd = nullptr;
};

class CSFDialog {
 public:
  explicit CSFDialog(ISFDialogEvent* pSink = nullptr) : sink(pSink) {
    if (sink) sink->ResetMessageIDCache();
  }
  CSFDialog(const CSFDialog&) = default;
  CSFDialog& operator=(const CSFDialog&) = default;
  virtual ~CSFDialog();

  void* GetUIWnd() const { return sink ? sink->GetUIWnd() : nullptr; }

  virtual const uint32_t* GetThisMessageIDs() { return sink ? sink->GetThisMessageIDs() : nullptr; }
  virtual BOOL CreateDlg(void* /*parent*/) { return 0; }
  virtual int DoModalDlg() { return -1; }
  virtual BOOL Create(const wchar_t* /*title*/, void* /*parent*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void MFCOK() {}
  virtual void MFCCancel() {}
  virtual void CenterWindow(void* /*ignored*/ = nullptr) {}
  virtual BOOL SetSkin(DialogStyle* /*style*/) { return 0; }
  virtual void Screen2Client(POINT* /*pt*/) {}
  virtual void Screen2Client(RECT* /*rect*/) {}
  virtual void GetDlgClientRect(RECT* /*rect*/) {}
  virtual void GetDlgWindowRect(RECT* /*rect*/) {}
  virtual LRESULT SendDlgMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }
  virtual BOOL IsDlgZoomed() { return 0; }
  virtual void SetDrawBackGround(int /*draw*/) {}
  virtual BOOL DlgIsWindow() { return 0; }
  virtual BOOL SetDlgWindowPos(void* /*insertAfter*/, int /*x*/, int /*y*/, int /*cx*/, int /*cy*/,
                               UINT /*flags*/) { return 0; }
  virtual BOOL ModifyDlgStyleEx(DWORD /*remove*/, DWORD /*add*/, UINT /*flags*/) { return 0; }
  virtual void SetWindowTextW(const wchar_t* /*text*/) {}
  virtual void SetDlgIcon(UINT /*resourceId*/) {}
  virtual void SetDlgIcon(const wchar_t* /*path*/) {}
  virtual BOOL IsDlgVisible() { return 0; }
  virtual void EnableNcLBtnDown(BOOL /*enable*/) {}
  virtual int SetDlgTimer(UINT /*id*/, UINT /*ms*/) { return 0; }
  virtual BOOL KillDlgTimer(UINT /*id*/) { return 0; }
  virtual void SetSizeRoundCorner(const wchar_t* /*size*/) {}
  virtual void MacShowFullScreen(bool /*on*/) {}
  virtual void MacShowMinimize(bool /*on*/) {}
  virtual void MacShowMaximize(bool /*on*/) {}
  virtual BOOL HasFocus() { return 0; }
  virtual void SetFocus() {}
  virtual BOOL IsActiveWindow() { return 0; }
  virtual void ActiveWindow() {}
  virtual void VariableSize(bool /*on*/) {}
  virtual void SetMinimumSize(int /*w*/, int /*h*/) {}
  virtual void SetTitleToTopDistance(int /*y*/) {}
  virtual void SetParentWindow(void* /*parent*/) {}
  // Under a window manager the window stands over owner's window (a
  // QWidget*; its transient parent), whatever its Qt parent; null: over its
  // Qt parent's window again.
  virtual void SetOwnerWindow(void* /*owner*/) {}

 protected:
  ISFDialogEvent* sink;
};

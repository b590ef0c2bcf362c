#pragma once
// Facade and sink of the view: a plain child panel inside a dialog, the main
// window or another view. Created with SFCreateView; owned by its Qt parent.
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfeventbase.h"
#include "ui/sfwintypes.h"

enum WINDOW_TYPE : int32_t { WT_DEFAULT = 0, WT_DIALOG = 1, WT_VIEW = 2 };

class ISFViewEvent : public CSFEventBase {
 public:
  ISFViewEvent() = default;
  ISFViewEvent(const ISFViewEvent&) = default;
  ISFViewEvent& operator=(const ISFViewEvent&) = default;
  ~ISFViewEvent() override = default;

  const SF_MSGMAP* GetSFMessageMap() const override { return nullptr; }
  virtual int OnCreate() { return 0; }
  virtual void OnDestroy() {}
  virtual void OnSize(UINT /*type*/, int /*width*/, int /*height*/) {}
  virtual void OnLButtonDown(UINT /*flags*/, POINT /*pt*/) {}
  virtual void OnLButtonDblClk(UINT /*flags*/, POINT /*pt*/) {}
  virtual void OnEnter() {}
  virtual void OnLeave() {}
  virtual void OnShowWindow(int /*show*/) {}

  void* GetUIWnd() const { return ui_wnd; }
  void SetUIWnd(void* wnd) { ui_wnd = wnd; }

 private:
  void* ui_wnd = nullptr;
};

class CSFView {
 public:
  explicit CSFView(ISFViewEvent* pSink) : sink(pSink) {
    if (sink) sink->ResetMessageIDCache();
  }
  CSFView(const CSFView&) = default;
  CSFView& operator=(const CSFView&) = default;
  virtual ~CSFView();

  void* GetUIWnd() const { return sink ? sink->GetUIWnd() : nullptr; }

  virtual BOOL Create(const wchar_t* /*className*/, const wchar_t* /*windowName*/, DWORD /*style*/,
                      const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void SetBackground(const wchar_t* /*name*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void GetViewClientRect(RECT* /*rect*/) {}
  virtual void GetViewWindowRect(RECT* /*rect*/) {}
  virtual void GetViewGeometryRect(RECT* /*rect*/) {}
  virtual void Screen2Client(POINT* /*pt*/) {}
  virtual void Screen2Client(RECT* /*rect*/) {}
  virtual BOOL isShow() { return 0; }
  virtual BOOL isWindow() { return 0; }
  virtual BOOL SubclassWindow(void* /*wnd*/) { return 0; }
  virtual void* UnsubclassWindow() { return nullptr; }
  virtual void SetRoundCornerRadius(UINT /*radius*/) {}
  virtual void SetBGClr(int /*r*/, int /*g*/, int /*b*/, int /*a*/) {}
  virtual void SetBGClr(UINT /*packed*/) {}
  virtual void SetParentWindow(void* /*parent*/, WINDOW_TYPE /*type*/) {}
  virtual void SetFrameClr(UINT /*packed*/, int /*alpha*/, int /*frame*/) {}
  virtual void SetFocusEnable() {}
  virtual void SetBgtransparent(int /*transparent*/) {}
  virtual void SetBar(int /*bar*/) {}

 protected:
  ISFViewEvent* sink;
};

#pragma once
// Play control panel: a facade without an implementation. Every operation
// keeps its harmless default; SFCreatePlayControlPanel returns null.
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

struct ImageRadioBox;

enum ControlIdentifier : int32_t { CI_NONE = 0 };
enum ControlStatus : int32_t { CS_NORMAL = 0 };

class IPlayControlEvent {
 public:
  virtual ~IPlayControlEvent() = default;
  virtual void OnControlCommand(ControlIdentifier /*id*/, ControlStatus /*status*/) {}
  virtual void OnCBVolumeSlip(int /*value*/) {}
  virtual void OnCBPlayModeSlip(int /*value*/) {}
};

class CSFPlayControlPanel {
 public:
  explicit CSFPlayControlPanel(IPlayControlEvent* pSink) : sink(pSink) {}
  CSFPlayControlPanel(const CSFPlayControlPanel&) = default;
  CSFPlayControlPanel& operator=(const CSFPlayControlPanel&) = default;
  virtual ~CSFPlayControlPanel() = default;

  virtual void SetBackground(const char* /*image*/) {}
  virtual void SetAnchor(ControlIdentifier /*id*/, RECT& /*rect*/) {}
  virtual void SetBtnAnchorSkin(ControlIdentifier /*id*/, ControlStatus /*status*/, ImageRadioBox* /*style*/) {}
  virtual void SetControlStatus(ControlIdentifier /*id*/, ControlStatus /*status*/) {}
  virtual BOOL Create(void* /*parent*/) { return 0; }
  virtual void DoPaint() {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void ShowWindow(int /*show*/) {}
  virtual void SetThumbPosition(int /*pos*/, ControlIdentifier /*id*/) {}

  ControlStatus GetControlStatus(ControlIdentifier /*id*/) { return ControlStatus(0); }
  void SetSlipPosition(ControlIdentifier /*id*/, float /*pos*/) {}

 protected:
  IPlayControlEvent* sink;
};

#pragma once
// Facade and sink of the number spinner (created with SFCreateNumSpiner).
// Threading: GUI thread only. The facade never owns its sink.

#include <string>

#include "ui/sfwintypes.h"

struct ImageNumSpinerStyle;

class ISFNumSpinerEvent {
 public:
  virtual ~ISFNumSpinerEvent() = default;
  virtual void OnCurrentNumChanged(UINT /*id*/, int /*value*/) {}
};

class CSFNumSpiner {
 public:
  explicit CSFNumSpiner(ISFNumSpinerEvent* pSink = nullptr) : sink(pSink) {}
  CSFNumSpiner(const CSFNumSpiner&) = default;
  CSFNumSpiner& operator=(const CSFNumSpiner&) = default;
  virtual ~CSFNumSpiner() = default;

  virtual int Create(const std::wstring& /*title*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) {
    return 0;
  }
  virtual void SetRange(int /*min*/, int /*max*/) {}
  virtual void GetRange(int& /*min*/, int& /*max*/) {}
  virtual void SetStep(int /*step*/) {}
  virtual int GetStep() { return 0; }
  virtual void SetCurrentNum(int /*value*/) {}
  virtual int GetCurrentNum() { return 0; }
  virtual void StepUp() {}
  virtual void StepDown() {}
  virtual int SetSkin(ImageNumSpinerStyle* /*style*/, float /*scale*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void EnableWindow(int /*enable*/) {}
  virtual void SetCircleStep(int /*wrap*/) {}

 protected:
  ISFNumSpinerEvent* sink;
};

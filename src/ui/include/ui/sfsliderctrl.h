#pragma once
// Facade and sink of the slider (created with SFCreateSliderCtrl). The
// facade itself keeps the time range that SetTimeRange stores; the Qt
// slider reads it.
// Threading: GUI thread only. The facade never owns its sink.

#include <QString>

#include "ui/sfsystemtime.h"
#include "ui/sfwintypes.h"

struct ImageSliderStyle;

enum SLIDER_RESPONSE_MODE : int32_t { SLIDER_RESPONSE_NORMAL = 0, SLIDER_RESPONSE_NO_WHEEL = 1 };

class ISFSliderCtrlEvent {
 public:
  virtual ~ISFSliderCtrlEvent() = default;
  virtual void BTN_OnLButtonDown(UINT /*id*/, float /*pos*/) {}
  virtual void BTN_OnLButtonUp(UINT /*id*/, float /*pos*/) {}
  virtual void BTN_OnMouseMove(UINT /*id*/, float /*pos*/) {}
  virtual void BTN_OnLButtonDownCutMode(int /*mark*/, float /*cutStart*/, float /*cutEnd*/) {}
  virtual void SF_OnSliderPos(UINT /*id*/, int /*value*/) {}
  virtual void SF_OnSliderPosF(UINT /*id*/, float /*pos*/) {}
  virtual void SF_OnSliderPosCutMode(int /*mark*/, float /*a*/, float /*b*/) {}
  virtual void SF_OnSliderCutBtnPos(int /*a*/, int /*b*/, int /*c*/) {}
  virtual void OnPositionChanged(UINT /*id*/, int /*reserved*/, float /*pos*/) {}
};

class CSFSliderCtrl {
 public:
  explicit CSFSliderCtrl(ISFSliderCtrlEvent* pSink) : sink(pSink) {}
  CSFSliderCtrl(const CSFSliderCtrl&) = default;
  CSFSliderCtrl& operator=(const CSFSliderCtrl&) = default;
  virtual ~CSFSliderCtrl() = default;

  virtual BOOL Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/,
                      SLIDER_RESPONSE_MODE /*mode*/) { return 0; }
  virtual void SetCursor() {}
  virtual int SetSkin(ImageSliderStyle* /*style*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual int GetPos() { return 0; }
  virtual void GetRange(int& /*min*/, int& /*max*/) {}
  virtual void SetPos(int /*pos*/) {}
  virtual void SetRange(int /*min*/, int /*max*/, int /*redraw*/) {}
  virtual void SetTooltipEnable(int /*enable*/, int /*mode*/, int /*reverse*/) {}
  virtual void EnableWindow(int /*enable*/) {}
  virtual void ResizeImg(int /*w*/, int /*h*/) {}
  virtual void SetTimeRange(int begin, int end) {
    m_nBeginTime = begin;
    m_nEndTime = end;
  }
  virtual void SetTimeRange(_SF_SYSTEMTIME begin, _SF_SYSTEMTIME end) {
    m_stBegin = begin;
    m_stEnd = end;
  }
  virtual void SetSliderMode(int /*mode*/) {}
  virtual int GetSliderMode() { return 0; }
  virtual void SetCutPosByTime(int /*keep*/, float /*a*/, float /*b*/, float /*c*/, float /*d*/) {}
  virtual void SetCutPosByBTN(float /*a*/, float /*b*/) {}
  virtual int GetCutPos(int /*which*/) { return 0; }
  virtual void SetOrientation(int /*horizontal*/) {}
  virtual void SetTimeToolTipText(QString /*text*/) {}

  _SF_SYSTEMTIME BeginSystemTime() const { return m_stBegin; }
  _SF_SYSTEMTIME EndSystemTime() const { return m_stEnd; }
  int BeginTime() const { return m_nBeginTime; }
  int EndTime() const { return m_nEndTime; }

 protected:
  ISFSliderCtrlEvent* sink;
  _SF_SYSTEMTIME m_stBegin{};
  _SF_SYSTEMTIME m_stEnd{};
  int32_t m_nBeginTime = 0;
  int32_t m_nEndTime = 0;
};

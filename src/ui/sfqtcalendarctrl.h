#pragma once
// The drop-down month calendar: the user picks a day and the sink learns the
// date; SetDate selects a date and marks today white on red once today has
// a text format of its own. Dates that do not exist are ignored.
//
// Threading: GUI thread only.

#include <QCalendarWidget>

#include "ui/sfcalendarctrl.h"

class CSFQtCalendarCtrl : public QCalendarWidget, public CSFCalendarCtrl {
  Q_OBJECT

 public:
  explicit CSFQtCalendarCtrl(ISFCalendarCtrlEvent* sink, QWidget* parent = nullptr);
  ~CSFQtCalendarCtrl() override;

  void SetDate(UINT year, UINT month, UINT day, int flag) override;
  int Create(DWORD style, const RECT& rect, void* parent, UINT id) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void ClearSelData(UINT year, UINT month, UINT day) override;
  void GetDate(UINT& year, UINT& month, UINT& day) override;
  void SetEditDate(UINT year, UINT month, UINT day) override;
  void ShowWindow(int show) override;
  void SetLanguage(int language) override;
  void SetRectTimes(float factor) override;

 public slots:
  void Show();
  void ok();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int m_id = -1;
  float m_factor = 1.0f;
};

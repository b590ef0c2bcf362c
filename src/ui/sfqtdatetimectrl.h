#pragma once
// The date-time edit: a frameless QDateTimeEdit showing a date and time
// ("dd-MM-yyyy hh:mm:ss") or a time of day ("h:mm:ss"), skinned by a style
// sheet of skin images. Every change reaches the sink as a full date-time.
//
// Threading: GUI thread only.

#include <QDateTimeEdit>

#include "ui/sfdatetimectrl.h"

class CSFQTDateTimeCtrl : public QDateTimeEdit, public CSFDateTimeCtrl {
  Q_OBJECT

 public:
  CSFQTDateTimeCtrl(ISFDateTimeCtrlEvent* sink, int showDate, QWidget* parent = nullptr);
  ~CSFQTDateTimeCtrl() override;

  int Create(DWORD style, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  // 0 and no change when the native look is kept or the record is null.
  int SetSkin(ImageDateTimeStyle* style, float scale) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void EnableWindow(int enable) override;
  void GetWindowRect(RECT* rect) override;
  // The getters and setters ignore a null record and then return 0.
  int GetTime(_SF_SYSTEMTIME* time) override;
  int GetDate(_SF_SYSTEMTIME* date) override;
  int SetTime(_SF_SYSTEMTIME* time) override;
  int SetDate(_SF_SYSTEMTIME* date) override;
  void SetOriginStyle(int origin) override;
  int Clear() override;
  void SetObjectName(const std::wstring& name) override;

 private slots:
  void OnDateTimeChanged(const QDateTime& dt);

 private:
  int m_showDate;
  int m_id = -1;
  int m_keepNative = 0;
};

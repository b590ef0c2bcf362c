#pragma once
// The number spinner: a frameless integer spin box skinned by a style sheet
// of skin images. Every change of the value reaches the sink.
//
// Threading: GUI thread only.

#include <QSpinBox>

#include "ui/sfnumspiner.h"

class CSFQTNumSpiner : public QSpinBox, public CSFNumSpiner {
  Q_OBJECT

 public:
  explicit CSFQTNumSpiner(ISFNumSpinerEvent* sink, QWidget* parent = nullptr);
  ~CSFQTNumSpiner() override;

  int Create(const std::wstring& title, const RECT& rect, void* parent, UINT id) override;
  void SetRange(int min, int max) override;
  void GetRange(int& min, int& max) override;
  void SetStep(int step) override;
  int GetStep() override;
  void SetCurrentNum(int value) override;
  int GetCurrentNum() override;
  void StepUp() override;
  void StepDown() override;
  // Null gives 0 and changes nothing.
  int SetSkin(ImageNumSpinerStyle* style, float scale) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void EnableWindow(int enable) override;
  void SetCircleStep(int wrap) override;

 private slots:
  void OnValueChanged(int value);

 private:
  int m_id = -1;
};

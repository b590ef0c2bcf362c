#pragma once
// The label: paints its text itself with its own colour, weight, pixel size,
// alignment and left offset, can fill its background and sizes itself to its
// text (never smaller than asked). Raises nothing.
//
// Threading: GUI thread only.

#include <QColor>
#include <QLabel>

#include "ui/sfstatic.h"

class CSFQTStatic : public QLabel, public CSFStatic {
  Q_OBJECT

 public:
  explicit CSFQTStatic(ISFStaticEvent* sink, QWidget* parent = nullptr);
  ~CSFQTStatic() override;

  int Create(const std::wstring& text, DWORD style, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  int SetSkin() override { return 1; }
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  // Copies at most size - 1 characters and a terminating zero; returns the
  // number of characters copied.
  int GetStaticText(wchar_t* buf, int size) override;
  void SetStaticText(const std::wstring& text, bool fit) override;
  void SetTextAlignFlag(UINT flags) override;
  UINT GetTextAlignFlag() override;
  void SetTextColor(COLORREF color) override;
  void SetTextBold(int bold) override;
  void GetTextSize(int& width, int& height) override;
  void SetBgColor(COLORREF color, int fill) override;
  void SetObjectName(const std::wstring& name) override;
  void SetTextSize(int pixels) override;
  void GetStaticCtrolPos(RECT& rect) override;
  void SetTextOffset(int x) override;
  void SetWordWrap(int wrap) override;
  int GetWordWrap() override;
  void SetWrapAnywhere(int wrap) override;
  int GetWrapAnywher() override;
  void SetToolTipText(const std::wstring& text) override;
  void SetTooltipEnable(int enable) override;
  RECT GetGeometry() override;
  void EnableWindow(int enable) override;

  QColor textColor() const { return m_textColor; }
  int pixelSize() const { return m_pixelSize; }

  // The drawing flags for Windows text-format bits.
  static int DrawingFlags(UINT dtFormat);

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  // The font the text is painted in: the widget's with the label's pixel
  // size and weight.
  QFont DrawingFont() const;
  void FitTo(const QRect& requested, const QFont& font);

  int m_id = -1;
  int m_bold = 0;
  QColor m_textColor;
  QColor m_bgColor = Qt::white;
  int m_flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  int m_pixelSize = 12;
  int m_fillBg = 0;
  int m_textOffset = 0;
  int m_wordWrap = 0;
  int m_wrapAnywhere = 0;
  int m_tooltipEnable = 1;
};

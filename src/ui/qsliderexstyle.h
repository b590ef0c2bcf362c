#pragma once
// The slider's own style: draws the groove and the handle of a
// CSFQTSliderCtrl from its skin images; any other widget or control gets
// nothing drawn. Sizes (slider length, thickness) come from the images.
//
// Threading: GUI thread only. Holds no state.

#include <QCommonStyle>

class QSliderExStyle : public QCommonStyle {
  Q_OBJECT

 public:
  QSliderExStyle() = default;
  ~QSliderExStyle() override = default;

  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;

  // The handle's anchor for a value: horizontally the centre x (and the top
  // y), vertically the centre y (and the left x). An empty range puts the
  // handle at the far end.
  static QPoint HandleAnchor(bool horizontal, int value, int min, int max, const QSize& widget,
                             const QSize& handle);

  using QCommonStyle::polish;
  using QCommonStyle::unpolish;
};

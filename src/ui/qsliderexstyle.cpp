/*
 * Paints a skinned slider from six images that the widget supplies: 0 and 1 for the two groove
 * parts, 2 to 5 for the handle's states. HandleAnchor turns the value into a position, which
 * drawComplexControl uses both to split the groove and to place the handle. Metrics come from the
 * same images, with QCommonStyle answering whatever they cannot.
 */
#include "qsliderexstyle.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <QWidget>

#include "sfqtsliderctrl.h"

void QSliderExStyle::polish(QWidget* widget) {
  // With this attribute Qt repaints the widget when the pointer enters or leaves, which the hover
  // image depends on.
  if (widget) widget->setAttribute(Qt::WA_Hover, true);
}

void QSliderExStyle::unpolish(QWidget* widget) {
  if (widget) widget->setAttribute(Qt::WA_Hover, false);
}

QPoint QSliderExStyle::HandleAnchor(bool horizontal, int v, int min, int max, const QSize& w,
                                    const QSize& h) {
  if (horizontal) {
    const int y = (w.height() - h.height()) / 2;
    // The handle's centre travels the widget's length less one handle, starting half a handle in.
    // With width 200, handle 20 and range 0 to 100, value 50 gives 50 * 180 / 100 + 10 = 100. The
    // double keeps the product from overflowing an int, and the min < max test keeps the division
    // from meeting zero.
    const int x = min < max ? static_cast<int>(static_cast<double>(v - min) * (w.width() - h.width()) /
                                               (max - min)) + h.width() / 2
                            : w.width() - h.width();
    return QPoint(x, y);
  }
  const int x = (w.width() - h.width()) / 2;
  const int y = min < max ? static_cast<int>(static_cast<double>(v - min) * (w.height() - h.height()) /
                                             (max - min)) + h.height() / 2
                          : w.height() - h.height();
  return QPoint(x, y);
}

void QSliderExStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
  if (control != CC_Slider || !painter) return;
  const auto* slider = qobject_cast<const CSFQTSliderCtrl*>(widget);
  const auto* opt = qstyleoption_cast<const QStyleOptionSlider*>(option);
  // The early returns all come before save(), so each save() is matched by the restore() at the
  // end.
  if (!slider || !opt) return;
  painter->save();
  const QPixmap& g1 = slider->Image(0);
  const QPixmap& g2 = slider->Image(1);
  const QPixmap& h3 = slider->Image(2);
  const bool horizontal = slider->orientation() == Qt::Horizontal;
  const QPoint anchor = HandleAnchor(horizontal, opt->sliderValue, opt->minimum, opt->maximum,
                                     slider->size(), h3.size());
  const int x = anchor.x();
  const int y = anchor.y();
  if ((opt->subControls & SC_SliderGroove) && !g1.isNull() && !g2.isNull()) {
    if (horizontal) {
      painter->drawPixmap(QPoint(0, 0), g1, QRect(0, 0, x, g1.height()));
      // Image 1 is read from the same x at which it is drawn, so the two groove parts meet under
      // the handle's centre without a shift.
      painter->drawPixmap(QPoint(x, 0), g2, QRect(x, 0, g2.width() - x, g2.height()));
    } else {
      painter->drawPixmap(QPoint(0, 0), g2, QRect(0, 0, g2.width(), y));
      painter->drawPixmap(QPoint(0, y), g1, QRect(0, y, g1.width(), g1.height() - y));
    }
  }
  bool allHandles = true;
  // One missing handle image hides the handle in every state, not just in its own.
  for (int i = 2; i < 6; ++i) allHandles = allHandles && !slider->Image(i).isNull();
  if ((opt->subControls & SC_SliderHandle) && allHandles) {
    const bool enabled = (opt->state & State_Enabled) != 0;
    const bool over = (opt->state & State_MouseOver) != 0;
    const bool sunken = (opt->state & State_Sunken) != 0;
    int idx = enabled ? 2 : 5;
    // The pressed image needs the pointer over the slider as well; an enabled handle held with the
    // pointer elsewhere keeps image 2.
    if (over && sunken)
      idx = 4;
    else if (over)
      idx = enabled ? 3 : 5;
    const QPixmap& img = slider->Image(idx);
    // The anchor is a centre along the slider's axis but an edge across it, so only one coordinate
    // is moved back by half the image.
    const QPoint tl = horizontal ? QPoint(x - img.width() / 2, y) : QPoint(x, y - img.height() / 2);
    painter->drawPixmap(tl, img);
  }
  painter->restore();
}

int QSliderExStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  const auto* slider = qobject_cast<const CSFQTSliderCtrl*>(widget);
  if (slider) {
    const bool horizontal = slider->orientation() == Qt::Horizontal;
    const QPixmap& g2 = slider->Image(1);
    const QPixmap& h3 = slider->Image(2);
    switch (metric) {
      case PM_ScrollBarSliderMin:
      case PM_SliderLength:
        // A null image leaves the switch and falls back to the common style's value.
        if (!g2.isNull()) return horizontal ? g2.width() : g2.height();
        break;
      case PM_SliderThickness:
        if (!g2.isNull()) return horizontal ? g2.height() : g2.width();
        break;
      case PM_SliderControlThickness:
        if (!h3.isNull()) return horizontal ? h3.width() : h3.height();
        break;
      default:
        break;
    }
  }
  return QCommonStyle::pixelMetric(metric, option, widget);
}

int QSliderExStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
  // A left click on the groove then jumps straight to that position instead of moving by a page
  // step.
  if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
  return QCommonStyle::styleHint(hint, option, widget, returnData);
}

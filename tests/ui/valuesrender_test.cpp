// Renders one of each value, picture, text and date control on a real
// display with a skin made here, and saves the picture for a person to look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QAbstractSpinBox>
#include <QStyleOptionSpinBox>
#include <QTest>

#include "qtappenv.h"
#include "ui/sfapp.h"
#include "ui/sffactory.h"
#include "ui/sfvaluestyles.h"

namespace {

// Writes a grab of the widget as a file into the directory named by the environment variable, or
// into a temporary one when that is empty. The ASSERT macros need a void function, and a failure
// here leaves only Save: the calling test is marked failed but runs on.
void Save(QWidget* w, const QString& name) {
  QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS");
  if (dir.isEmpty()) dir = uitest::TempDir(QStringLiteral("artifacts"));
  QDir().mkpath(dir);
  const QImage img = w->grab().toImage();
  ASSERT_FALSE(img.isNull());
  ASSERT_TRUE(img.save(dir + QLatin1Char('/') + name));
}

// The slider strip: groove before (blue), groove after (grey), four round
// handles (normal, hover, pressed, disabled), each 16 x 16.
void WriteSliderStrip(const QString& dir) {
  const QColor handles[4] = {QColor(0xee, 0xee, 0xee), QColor(0xff, 0xff, 0xff), QColor(0xbb, 0xcc, 0xff),
                             QColor(0x80, 0x80, 0x80)};
  // Two grooves of 320 pixels, then four handle cells of 16, make the strip 704 wide. The grooves
  // fill only rows 6 to 9, which centres them in the 16 rows; the slider check in OneOfEachControl
  // reads a pixel from that band.
  QImage full(640 + 64, 16, QImage::Format_ARGB32);
  full.fill(Qt::transparent);
  QPainter q(&full);
  q.setRenderHint(QPainter::Antialiasing);
  q.fillRect(0, 6, 320, 4, QColor(0x3d, 0x8b, 0xe0));
  q.fillRect(320, 6, 320, 4, QColor(0x55, 0x5d, 0x68));
  for (int i = 0; i < 4; ++i) {
    q.setBrush(handles[i]);
    q.setPen(QColor(0x20, 0x20, 0x20));
    // A 14 pixel circle set in by one pixel leaves room for the outline inside its own cell. The
    // pressed handle (i = 2) starts at x = 673 in the cell that begins at 672.
    q.drawEllipse(QRectF(640 + 16 * i + 1, 1, 14, 14));
  }
  // Ends the drawing before the image is written out.
  q.end();
  full.save(dir + QStringLiteral("/slider.png"));
}

void WriteButton(const QString& dir, const QString& name, const QColor& c, bool up) {
  QImage img(18, 12, QImage::Format_ARGB32);
  img.fill(c);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  // Up has its base at y = 8 and its tip at 3; down has its base at 4 and its tip at 9. The x
  // values are the same for both, so the tip stays in the middle at 9.
  const QPointF tri[3] = {QPointF(5, up ? 8 : 4), QPointF(13, up ? 8 : 4), QPointF(9, up ? 3 : 9)};
  p.drawPolygon(tri, 3);
  p.end();
  img.save(dir + QLatin1Char('/') + name);
}

void WriteField(const QString& dir, const QString& name) {
  QImage img(40, 20, QImage::Format_ARGB32);
  img.fill(QColor(0x2a, 0x2f, 0x37));
  QPainter p(&img);
  p.setPen(QColor(0x55, 0x5d, 0x68));
  // A one pixel pen draws on the right and bottom edge too, so a rectangle of 39 x 19 outlines the
  // full 40 x 20 image.
  p.drawRect(0, 0, 39, 19);
  p.end();
  img.save(dir + QLatin1Char('/') + name);
}

void WriteArrowIcon(const QString& dir, const QString& name, bool left) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x30, 0x30, 0x30));
  p.setPen(Qt::NoPen);
  // The two arrows mirror each other about x = 8: the tip is at 4 or 12 and the base at 11 or 5.
  const QPointF tri[3] = {QPointF(left ? 4 : 12, 8), QPointF(left ? 11 : 5, 3), QPointF(left ? 11 : 5, 13)};
  p.drawPolygon(tri, 3);
  p.end();
  // The format is passed explicitly; writing it depends on Qt's ICO image plugin.
  img.save(dir + QLatin1Char('/') + name, "ICO");
}

void WritePicture(const QString& path, int w, int h, const QColor& a, const QColor& b) {
  // A new QImage has undefined pixels. The gradient covers the whole image, and with the opaque
  // colours used here nothing of the old memory shows through; a translucent colour would blend
  // with it.
  QImage img(w, h, QImage::Format_ARGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  p.fillRect(0, 0, w, h, g);
  p.end();
  img.save(path);
}

TEST(ValuesRender, OneOfEachControl) {
  const QString skin = uitest::TempDir(QStringLiteral("values_render_skin"));
  WriteSliderStrip(skin);
  WriteField(skin, QStringLiteral("field.png"));
  WriteButton(skin, QStringLiteral("up_n.png"), QColor(0x3d, 0x6b, 0x9e), true);
  WriteButton(skin, QStringLiteral("up_h.png"), QColor(0x4f, 0x86, 0xc4), true);
  WriteButton(skin, QStringLiteral("down_n.png"), QColor(0x3d, 0x6b, 0x9e), false);
  WriteButton(skin, QStringLiteral("down_h.png"), QColor(0x4f, 0x86, 0xc4), false);
  // No style below names these two icons, while the other images are named in a style or passed to
  // SetImage or AddItem.
  WriteArrowIcon(skin, QStringLiteral("prevMonth.ico"), true);
  WriteArrowIcon(skin, QStringLiteral("nextMonth.ico"), false);
  WritePicture(skin + QStringLiteral("/logo.png"), 64, 32, QColor(0x24, 0x45, 0x6b), QColor(0x3d, 0x8b, 0xe0));
  WritePicture(skin + QStringLiteral("/tiles.png"), 32, 32, QColor(0x30, 0x34, 0x3b), QColor(0x40, 0x46, 0x50));
  for (int i = 0; i < 6; ++i)
    WritePicture(skin + QStringLiteral("/rec%1.png").arg(i), 80, 50, QColor::fromHsv(40 * i, 160, 200),
                 QColor::fromHsv(40 * i + 20, 200, 90));
  // No trailing separator: every control joins with "/".
  SFSetSkinDir(skin.toStdWString().c_str());

  QWidget panel;
  panel.setAutoFillBackground(true);
  QPalette pal = panel.palette();
  pal.setColor(QPalette::Window, QColor(0x1e, 0x22, 0x28));
  panel.setPalette(pal);
  panel.resize(760, 560);

  CSFStatic* title = SFCreateStatic(nullptr);
  title->Create(L"Value, picture, text and date controls", WS_VISIBLE, RECT{20, 10, 420, 34}, &panel, 1);
  title->SetTextColor(RGB(255, 255, 255));
  title->SetTextBold(1);
  title->SetTextSize(16);

  CSFSliderCtrl* slider = SFCreateSliderCtrl(nullptr);
  slider->Create(WS_VISIBLE, RECT{20, 44, 340, 60}, &panel, 2, SLIDER_RESPONSE_NORMAL);
  ImageSliderStyle ss;
  ss.strImage = L"slider.png";
  // The four numbers are left, top, and then one less than the width and the height. The groove
  // after the handle begins at 320 and is 320 wide, hence 319; the 16 pixel handles at 640, 656,
  // 672 and 688 use 15.
  ss.strGrooveBefore = L"0,0,319,15";
  ss.strGrooveAfter = L"320,0,319,15";
  ss.strHandleNormal = L"640,0,15,15";
  ss.strHandleHover = L"656,0,15,15";
  ss.strHandlePressed = L"672,0,15,15";
  ss.strHandleDisabled = L"688,0,15,15";
  slider->SetSkin(&ss);
  slider->SetPos(40);

  CSFProgressCtrl* progress = SFCreateProgressCtrl(nullptr);
  progress->Create(WS_VISIBLE, RECT{20, 72, 340, 90}, &panel, 3);
  progress->SetProgressColor(true);
  progress->SetPos(65);

  CSFNumSpiner* spin = SFCreateNumSpiner(nullptr);
  spin->Create(L"", RECT{20, 102, 120, 126}, &panel, 4);
  ImageNumSpinerStyle ns;
  ns.strBackground = L"field.png";
  ns.strUpNormal = L"up_n.png";
  ns.strUpHover = L"up_h.png";
  ns.strUpPressed = L"up_h.png";
  ns.strDownNormal = L"down_n.png";
  ns.strDownHover = L"down_h.png";
  ns.strDownPressed = L"down_h.png";
  spin->SetSkin(&ns, 1.0f);
  // The range comes before the value, so that 42 is inside the limits when it is set.
  spin->SetRange(0, 99);
  spin->SetCurrentNum(42);
  // Controls created without WS_VISIBLE, or whose Create takes no style at all, are shown by an
  // explicit ShowWindow; the others appear together with the panel.
  spin->ShowWindow(1);

  CSFDateTimeCtrl* when = SFCreateDateTimeCtrl(nullptr, 1);
  when->Create(0, RECT{140, 102, 340, 126}, &panel, 5);
  ImageDateTimeStyle ds;
  ds.strBackground = L"field.png";
  ds.strUpNormal = L"up_n.png";
  ds.strUpHover = L"up_h.png";
  ds.strDownNormal = L"down_n.png";
  ds.strDownHover = L"down_h.png";
  when->SetSkin(&ds, 1.0f);
  // The day is the fourth field, after year, month and a field left at 0; then come hour, minute
  // and second. This gives 15-03-2024 09:30:05, the text measured in the scale test below. SetDate
  // and SetTime each receive the same structure.
  _SF_SYSTEMTIME st{2024, 3, 0, 15, 9, 30, 5, 0};
  when->SetDate(&st);
  when->SetTime(&st);
  when->ShowWindow(1);

  CSFPictureCtrl* logo = SFCreatePictureCtrl(nullptr);
  logo->Create(L"Logo", 0, RECT{20, 140, 180, 200}, &panel, 6);
  logo->SetImage(L"logo.png");
  logo->ShowWindow(1);
  // GetHWnd hands out a void pointer made from a QWidget pointer, so it must be cast back to
  // exactly QWidget. A cast straight to another base or to the control class could give a wrong
  // address.
  static_cast<QWidget*>(logo->GetHWnd())->setStyleSheet(QStringLiteral("color: white;"));

  CSFStatic* label = SFCreateStatic(nullptr);
  label->Create(L"A filled label, centred", WS_VISIBLE, RECT{190, 140, 340, 200}, &panel, 7);
  label->SetBgColor(RGB(0x3d, 0x6b, 0x9e), 1);
  label->SetTextColor(RGB(255, 255, 255));
  label->SetTextAlignFlag(DT_CENTER | DT_VCENTER);

  CSFStatic* browser = SFCreateTextBrowser(nullptr);
  browser->Create(L"A text browser holds longer text that wraps over several lines and scrolls when it "
                  L"does not fit into its rectangle.",
                  WS_VISIBLE, RECT{20, 212, 340, 290}, &panel, 8);

  CSFScrollArea* area = SFCreateScrollArea(nullptr);
  // The content is 300 x 400 in a window only 100 high, so there is something to scroll
  // vertically.
  area->Create(WS_VISIBLE, RECT{20, 300, 340, 400}, 300, 400, &panel, 9);
  ScrollAreaStyle as;
  as.strBackground = L"tiles.png";
  area->SetSkin(&as);
  CSFStatic* inside = SFCreateStatic(nullptr);
  // The parent is the content widget, not the area itself, so the rectangle is relative to the
  // content and the label scrolls with it.
  inside->Create(L"Inside the scroll area", WS_VISIBLE, RECT{10, 10, 250, 30}, area->GetUIWnd(), 10);
  inside->SetTextColor(RGB(255, 255, 255));

  CSFCalendarCtrl* cal = SFCreateCalendarCtrl(nullptr);
  cal->Create(0, RECT{370, 44, 740, 290}, &panel, 11);
  cal->SetDate(2024, 3, 15, 0);

  CSFImagePanel* records = SFCreateImagePanel(nullptr);
  records->Create(L"", RECT{20, 420, 740, 540}, &panel, 12);
  UIImagePanelStyle is;
  is.strBgColor = L"262b33";
  // Six pictures of 80, five gaps of 6 and two margins of 8 add up to 526, less than the 720 the
  // panel is wide.
  is.nPicWidth = 80;
  is.nPicHeight = 50;
  is.nMarginWidth = 8;
  is.nMarginHeight = 10;
  is.nSpacing = 6;
  records->SetSkin(&is);
  for (int i = 0; i < 6; ++i)
    records->AddItem((skin + QStringLiteral("/rec%1.png").arg(i)).toStdWString(), L"rec" + std::to_wstring(i),
                     L"Normal", L"09:00:00", L"09:05:00");
  records->ShowWindow(1);

  panel.show();
  cal->ShowWindow(1);
  // The grabs below come after the window is really on the display; if it is not exposed in time,
  // the test stops here.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  Save(&panel, QStringLiteral("value_controls.png"));

  // The image is in device pixels, so the coordinates below equal widget coordinates only at a
  // device pixel ratio of 1.
  const QImage img = panel.grab().toImage();
  // The groove before the handle is blue, the progress chunk green, the
  // filled label blue.
  EXPECT_GT(QColor(img.pixel(30, 44 + 7)).blue(), 0xc0);
  EXPECT_GT(QColor(img.pixel(40, 81)).green(), 0x80);
  // Five pixels in from the label's corner at (190, 140), well away from the centred text, so the
  // colour must match exactly.
  EXPECT_EQ(QColor(img.pixel(195, 145)), QColor(0x3d, 0x6b, 0x9e));
  // The calendar is a child of the panel, drawn in place.
  EXPECT_EQ(QColor(img.pixel(372, 46)), QColor(161, 161, 161));
}

// The controls whose text must fit, on a dense screen (size scale 2: twice the
// designed sizes and a font twice as large), beside the same at scale 1.
TEST(ValuesRender, TextFitsAtBothScales) {
  const QString skin = uitest::TempDir(QStringLiteral("values_scale_skin"));
  WriteField(skin, QStringLiteral("field.png"));
  WriteButton(skin, QStringLiteral("up_n.png"), QColor(0x3d, 0x6b, 0x9e), true);
  WriteButton(skin, QStringLiteral("down_n.png"), QColor(0x3d, 0x6b, 0x9e), false);
  for (int i = 0; i < 3; ++i)
    WritePicture(skin + QStringLiteral("/rec%1.png").arg(i), 80, 50, QColor::fromHsv(60 * i, 160, 200),
                 QColor::fromHsv(60 * i + 20, 200, 90));
  SFSetSkinDir(skin.toStdWString().c_str());

  // The panel lives inside the loop, so each scale starts with a new window and new controls.
  for (int s : {1, 2}) {
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, QColor(0x1e, 0x22, 0x28));
    panel.setPalette(pal);
    QFont font = panel.font();
    font.setPixelSize(12 * s);
    panel.setFont(font);
    panel.resize(560 * s, 170 * s);
    // Scales a designed rectangle: at s = 2, (20, 10, 220, 34) becomes (40, 20, 440, 68). Font,
    // panel and picture sizes are multiplied by the same s, and the date control gets it as its
    // skin scale.
    auto rect = [s](int l, int t, int r, int b) { return RECT{l * s, t * s, r * s, b * s}; };

    CSFDateTimeCtrl* when = SFCreateDateTimeCtrl(nullptr, 1);
    when->Create(0, rect(20, 10, 220, 34), &panel, 1);
    ImageDateTimeStyle ds;
    ds.strBackground = L"field.png";
    ds.strUpNormal = ds.strUpHover = L"up_n.png";
    ds.strDownNormal = ds.strDownHover = L"down_n.png";
    when->SetSkin(&ds, static_cast<float>(s));
    _SF_SYSTEMTIME st{2024, 3, 0, 15, 9, 30, 5, 0};
    when->SetDate(&st);
    when->SetTime(&st);
    when->ShowWindow(1);

    CSFImagePanel* records = SFCreateImagePanel(nullptr);
    records->Create(L"", rect(20, 44, 540, 160), &panel, 2);
    UIImagePanelStyle is;
    is.strBgColor = L"262b33";
    is.nPicWidth = 80 * s;
    is.nPicHeight = 50 * s;
    is.nMarginWidth = 8 * s;
    is.nMarginHeight = 10 * s;
    is.nSpacing = 6 * s;
    records->SetSkin(&is);
    for (int i = 0; i < 3; ++i)
      records->AddItem((skin + QStringLiteral("/rec%1.png").arg(i)).toStdWString(), L"rec" + std::to_wstring(i),
                       L"Normal", L"09:00:00", L"09:05:00");
    records->ShowWindow(1);

    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    Save(&panel, QStringLiteral("value_text_s%1.png").arg(s));

    // The date-time edit has room for its whole text, seconds included.
    auto* edit = dynamic_cast<QAbstractSpinBox*>(when);
    ASSERT_NE(edit, nullptr);
    QStyleOptionSpinBox option;
    option.initFrom(edit);
    option.subControls = QStyle::SC_SpinBoxEditField;
    // Asks the widget's own style for the part left to the text once the buttons and frame are
    // taken off; the full widget width would hide a text that is cut short.
    const QRect field = edit->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, edit);
    EXPECT_GE(field.width(), edit->fontMetrics().horizontalAdvance(QStringLiteral("15-03-2024 09:30:05"))) << s;
  }
  // Replaces the skin directory, so later tests do not look for images in this test's folder.
  SFSetSkinDir(L"");
}

}  // namespace

/*
 * Checks dialogs and the main window: modal results, timers, closing, file drops, title buttons
 * and the skinned frame. Most dialog tests share a fixture whose sink records callbacks as text
 * and can veto a close or end an event loop. The frame tests write a small picture of coloured
 * squares, build the expected window image independently in ReferenceFrame, and compare it with a
 * grab of the real window pixel for pixel. The skin folder set through SFSetSkinDir outlives a
 * test, so tests that set it set it again at the end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QBitmap>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstring>

#include "qtappenv.h"
#include "sfqtdialog.h"
#include "sfwindowutil.h"
#include "ui/sfapp.h"
#include "ui/sfskin.h"
#include "ui/sffactory.h"
#include "ui/sfstyles.h"

namespace {

class Sink : public ISFDialogEvent {
 public:
  std::vector<std::string> log;
  std::vector<UINT> timers;
  std::vector<std::wstring> drops;
  std::vector<UINT> keys;
  // Returned from Dlg_Close: 0 lets the window close, 1 keeps it open.
  int veto = 0;
  // Set only while a test waits in a loop; the timer callback then ends that wait.
  QEventLoop* loop = nullptr;

  int Dlg_OnInitDialog(bool create) override {
    log.push_back(create ? "init1" : "init0");
    return 1;
  }
  void Dlg_OnOK() override { log.push_back("ok"); }
  void Dlg_OnCancel() override { log.push_back("cancel"); }
  int Dlg_Close() override {
    log.push_back("close");
    return veto;
  }
  void OnDlgTimer(UINT id) override {
    timers.push_back(id);
    if (loop) loop->quit();
  }
  void OnDlgFileDrop(const wchar_t* path) override { drops.push_back(path); }
  void OnDlgKeyDown(UINT, UINT key) override { keys.push_back(key); }
};

QWidget* W(CSFDialog* d) { return static_cast<QWidget*>(d->GetUIWnd()); }

struct DialogFixture : ::testing::Test {
  Sink sink;
  CSFDialog* dlg = nullptr;
  void SetUp() override { dlg = SFCreateDialog(&sink, nullptr, Qt::WindowFlags()); }
  // Runs before the fixture's members are destroyed, so the sink is still alive while the dialog
  // goes away.
  void TearDown() override { SFDestroyDialog(dlg); }
};

using DialogTest = DialogFixture;

// Runs one dialog through four ways of ending. Only acceptance gives 1; the other three give 2,
// and a plain close is told apart from a cancel by the log.
TEST_F(DialogTest, ModalResults) {
  struct {
    const char* name;
    std::function<void(CSFDialog*)> end;
    int result;
    std::vector<std::string> log;
  } cases[] = {
      {"accept", [](CSFDialog* d) { d->MFCOK(); }, 1, {"init0", "ok"}},
      {"reject", [](CSFDialog* d) { d->MFCCancel(); }, 2, {"init0", "cancel"}},
      {"message 16", [](CSFDialog* d) { d->SendDlgMessage(16, 0, 0); }, 2, {"init0", "cancel"}},
      {"close", [](CSFDialog* d) { W(d)->close(); }, 2, {"init0", "close"}},
  };
  for (auto& c : cases) {
    sink.log.clear();
    // Queued before the modal call because that call blocks; the step runs inside the dialog's own
    // loop. Capturing c by reference is fine since the call returns within the same round.
    QTimer::singleShot(0, [&] { c.end(dlg); });
    EXPECT_EQ(dlg->DoModalDlg(), c.result) << c.name;
    EXPECT_EQ(sink.log, c.log) << c.name;
    EXPECT_FALSE(W(dlg)->isVisible());
  }
  // ShowWindow afterwards makes it modeless again.
  dlg->ShowWindow(1);
  EXPECT_EQ(W(dlg)->windowModality(), Qt::NonModal);
}

TEST_F(DialogTest, TimersReportTheCallersId) {
  const int q = dlg->SetDlgTimer(7, 1);
  EXPECT_NE(q, 0);
  // The second call replaces the 1 ms interval with 500 ms, and the timer count of 1 confirms that
  // nothing was added.
  EXPECT_EQ(dlg->SetDlgTimer(7, 500), q);  // same id: same Qt timer
  EXPECT_EQ(static_cast<CSFQTDialog*>(dlg)->dialogTimerCount(), 1);
  QEventLoop loop;
  sink.loop = &loop;
  // The loop is the receiver, so this timer cannot fire after the loop has been destroyed.
  QTimer::singleShot(180000, &loop, &QEventLoop::quit);  // guard only
  loop.exec();
  // loop is a local, so the sink must drop the pointer before a later timer event could use it.
  sink.loop = nullptr;
  ASSERT_FALSE(sink.timers.empty());
  EXPECT_EQ(sink.timers.front(), 7u);

  EXPECT_EQ(dlg->KillDlgTimer(8), 0);
  EXPECT_EQ(dlg->KillDlgTimer(7), 1);
  // The first call already removed the id, hence 0.
  EXPECT_EQ(dlg->KillDlgTimer(7), 0);
  // A killed id can be started again.
  EXPECT_NE(dlg->SetDlgTimer(7, 1000), 0);
  EXPECT_EQ(static_cast<CSFQTDialog*>(dlg)->dialogTimerCount(), 1);
}

TEST_F(DialogTest, CloseVetoAndTheCloseTitleButton) {
  dlg->MoveWindow(0, 0, 300, 200);
  dlg->ShowWindow(1);
  sink.veto = 1;
  EXPECT_FALSE(W(dlg)->close());
  EXPECT_TRUE(W(dlg)->isVisible());
  sink.veto = 0;
  EXPECT_TRUE(W(dlg)->close());
  EXPECT_FALSE(W(dlg)->isVisible());
  EXPECT_EQ(sink.log, (std::vector<std::string>{"close", "close"}));  // no cancel

  // Keys go to the sink only: Escape does not reject.
  dlg->ShowWindow(1);
  // A plain QDialog would reject on Escape, so the window staying visible shows that the key goes
  // no further than the sink.
  QTest::keyClick(W(dlg), Qt::Key_Escape);
  EXPECT_EQ(sink.keys, (std::vector<UINT>{static_cast<UINT>(Qt::Key_Escape)}));
  EXPECT_TRUE(W(dlg)->isVisible());
}

TEST_F(DialogTest, DropReportsTheFirstLocalFileOnly) {
  auto drop = [&](const QList<QUrl>& urls) {
    // Declared before the events because they keep a pointer to it.
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W(dlg), &enter);
    QDropEvent ev(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W(dlg), &ev);
    return enter.isAccepted();
  };
  // Two local files in one drop: only the first is reported, with the space in its name intact.
  // The web address and the empty list below add nothing, so one entry remains in total.
  EXPECT_TRUE(drop({QUrl::fromLocalFile(QStringLiteral("/rec/a b.dav")), QUrl::fromLocalFile(QStringLiteral("/rec/b.dav"))}));
  drop({QUrl(QStringLiteral("https://example.invalid/x.dav"))});
  drop({});
  ASSERT_EQ(sink.drops.size(), 1u);
  EXPECT_EQ(sink.drops[0], L"/rec/a b.dav");
}

TEST_F(DialogTest, SkinAnchorsTitleButtonsAndCentresTheTitle) {
  const QString dir = uitest::TempDir(QStringLiteral("dialog_skin"));
  uitest::WritePng(dir, QStringLiteral("bg.png"), 60, 60, qRgb(40, 60, 90));
  SFSetSkinDir((dir + QLatin1Char('/')).toStdWString().c_str());
  DialogStyle style;
  style.strBgImage = L"bg.png";
  style.strTopLeft = L"0,0,10,30";
  style.strTop = L"10,0,10,30";
  style.strTopRight = L"50,0,10,30";
  // A negative x counts from the right edge: -30 gives 400 - 30 = 370, and 470 once the window is
  // 500 wide.
  style.strCloseRect = L"-30,5,20,20";
  style.strCloseNormal = L"20,0,20,20";
  // Deliberately wider than the window: the title area is cut to the window width, which is 500
  // after the move.
  style.strTitleRect = L"10,0,1000,27";
  style.strTitleAlign = L"center";
  style.strWindowSize = L"400,300";
  style.strRoundCorner = L"6,6";
  ASSERT_EQ(dlg->SetSkin(&style), 1);
  auto* impl = static_cast<CSFQTDialog*>(dlg);
  EXPECT_EQ(impl->designSize(), QSize(400, 300));
  dlg->Create(L"Title", nullptr);
  dlg->ShowWindow(1);
  // Lets pending show and resize events run before the button positions are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(impl->skinFrame().ButtonRect(1), QRect(370, 5, 20, 20));
  dlg->MoveWindow(0, 0, 500, 300);
  EXPECT_EQ(impl->skinFrame().ButtonRect(1), QRect(470, 5, 20, 20));
  EXPECT_EQ(impl->skinFrame().TitleRect().width(), 500);
  const int tw = W(dlg)->fontMetrics().horizontalAdvance(QStringLiteral("Title"));
  ASSERT_NE(impl->titleLabel(), nullptr);
  // The text is centred over the whole window and not from the title's x of 10. A text 29 pixels
  // wide would start at (500 - 29 - 1) / 2 = 235.
  EXPECT_EQ(impl->titleLabel()->x(), (500 - tw - 1) / 2);

  // A press and release on the close button closes through close(): the
  // sink may veto, and no cancel is reported.
  sink.veto = 1;
  // (475, 10) is inside the button at its moved place, x 470 to 489 and y 5 to 24.
  QTest::mouseClick(W(dlg), Qt::LeftButton, Qt::NoModifier, QPoint(475, 10));
  // Delivers anything the click has posted before the log is compared.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(sink.log, (std::vector<std::string>{"init1", "close"}));
  EXPECT_TRUE(W(dlg)->isVisible());
  SFSetSkinDir(L"");
}

TEST(DialogGeometry, CenterAndDragLimits) {
  // Centred in the area when it fits, else at the area's top-left.
  EXPECT_EQ(sf_window::CenterIn(QRect(0, 0, 1000, 800), QRect(0, 0, 1000, 800), QSize(400, 300), QSize()),
            QPoint(300, 250));
  EXPECT_EQ(sf_window::CenterIn(QRect(100, 50, 300, 200), QRect(0, 0, 1000, 800), QSize(400, 300), QSize()),
            QPoint(100, 50));
  const QRect avail(0, 0, 1000, 760);
  // Only y is limited here: not above the area, and not below 760 - 20 = 740, which keeps a
  // 20-pixel strip within reach.
  EXPECT_EQ(sf_drag::ClampMove(QPoint(5, -40), avail), QPoint(5, 0));
  EXPECT_EQ(sf_drag::ClampMove(QPoint(5, 900), avail), QPoint(5, 740));
}

TEST(SkinFiles, FoundWithOrWithoutTheFolderSeparator) {
  const QString dir = uitest::TempDir(QStringLiteral("skin_join"));
  ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("sub")));
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(dir + QStringLiteral("/sub/pic.png")));
  for (const QString& folder : {dir, dir + QLatin1Char('/')}) {
    SFSetSkinDir(folder.toStdWString().c_str());
    // The backslash in the name must come out as a slash, and the folder must be joined with
    // exactly one separator in both rounds.
    EXPECT_EQ(SFSkinFilePath(QStringLiteral("sub\\pic.png")), dir + QStringLiteral("/sub/pic.png"));
    QPixmap pixmap;
    EXPECT_TRUE(SFLoadSkinImage(L"sub\\pic.png", &pixmap)) << folder.toStdString();
    EXPECT_EQ(pixmap.size(), QSize(4, 3));
  }
  SFSetSkinDir(L"");
  EXPECT_EQ(SFSkinFilePath(QString()), QString());
}

TEST(DialogGeometry, RoundedMaskAndTitleClicks) {
  const QImage mask = sf_window::RoundedMask(QSize(40, 30), 8, 6).toImage();
  // In a bitmap, index 1 marks pixels that belong to the shape. The probes take three corners,
  // which must be cut, then the centre and two points next to the middle of an edge, which must
  // not.
  const auto inside = [&mask](int x, int y) { return mask.pixelIndex(x, y) == 1; };
  EXPECT_FALSE(inside(0, 0));
  EXPECT_FALSE(inside(39, 29));
  EXPECT_FALSE(inside(39, 0));
  EXPECT_TRUE(inside(20, 15));
  EXPECT_TRUE(inside(1, 15));
  EXPECT_TRUE(inside(20, 1));

  using sf_window::TitleClick;
  // The same button acts differently by window state: button 2 maximizes a normal window and
  // restores a maximized one, but does nothing in full screen.
  const struct {
    int button;
    Qt::WindowStates state;
    TitleClick click;
  } cases[] = {
      {1, Qt::WindowMaximized, TitleClick::Close},     {2, Qt::WindowNoState, TitleClick::Maximize},
      {2, Qt::WindowMaximized, TitleClick::Normal},    {2, Qt::WindowFullScreen, TitleClick::None},
      {3, Qt::WindowNoState, TitleClick::Minimize},    {3, Qt::WindowMaximized, TitleClick::Normal},
      {3, Qt::WindowMinimized, TitleClick::None},      {4, Qt::WindowNoState, TitleClick::None},
      {0, Qt::WindowNoState, TitleClick::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sf_window::TitleClickFor(c.button, c.state), c.click) << c.button << " " << int(c.state);
}

}  // namespace

#include "ui/progressdlgeventimp.h"
#include "ui/sfcustomevent.h"

namespace {

TEST(BusyIndicator, PlaysWhileModalAndClosesOnMessageTwo) {
  CProgressDlgEventImp sink(L"busy.gif", 40, 30);
  CSFDialog* dlg = SFCreateDialog(&sink, nullptr, Qt::WindowFlags());
  dlg->Create(L"", nullptr);
  EXPECT_EQ(sink.label(), nullptr);  // nothing on the building pass
  // Posted before the modal call, so the message waits in the queue and is handled once the
  // dialog's loop runs. Without it DoModalDlg would not return here.
  SFPostMessage(dlg->GetUIWnd(), 2, 0);
  EXPECT_EQ(dlg->DoModalDlg(), 2);
  ASSERT_NE(sink.label(), nullptr);
  // The 40 x 30 label is centred in the 100 x 100 window: (100 - 40) / 2 = 30 and (100 - 30) / 2 =
  // 35.
  EXPECT_EQ(sink.label()->geometry(), QRect(30, 35, 40, 30));
  EXPECT_EQ(W(dlg)->size(), QSize(100, 100));
  SFDestroyDialog(dlg);
}

}  // namespace

#include <QPainter>

#include "sfskinframe.h"

namespace {

// A 30 x 30 frame picture made of nine 10 x 10 squares of distinct colours.
QRgb Cell(int cx, int cy) { return qRgb(40 + cx * 80, 40 + cy * 80, 200); }

// Writes the nine-square frame picture (the top-left square half
// transparent, so that blending shows) and returns a style cutting it into
// the twelve frame pieces.
DialogStyle NineSquareStyle(const QString& dir) {
  // The new image has undefined contents, but the nine squares cover all of it.
  QImage img(30, 30, QImage::Format_ARGB32);
  {
    // The inner scope ends the painter before the image is saved.
    QPainter p(&img);
    // Source mode replaces pixels together with their alpha. Normal blending would mix the last
    // fill into the opaque square below it and leave nothing transparent.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (int cy = 0; cy < 3; ++cy)
      for (int cx = 0; cx < 3; ++cx) p.fillRect(cx * 10, cy * 10, 10, 10, QColor(Cell(cx, cy)));
    p.fillRect(0, 0, 10, 10, QColor(200, 40, 90, 128));
  }
  img.save(dir + QStringLiteral("/f.png"));
  // Changes the global skin folder, so callers set it again when they are done.
  SFSetSkinDir((dir + QLatin1Char('/')).toStdWString().c_str());
  DialogStyle s;
  s.strBgImage = L"f.png";
  s.strFillColor = L"010203";
  s.strTopLeft = L"0,0,10,10";
  s.strTop = L"10,0,10,10";
  s.strTopRight = L"20,0,10,10";
  // Each side square serves three pieces: its upper half, its lower half, and the whole square as
  // the repeated middle. That makes twelve pieces from eight squares; the centre square is in none
  // of them.
  s.strLeftUpper = L"0,10,10,5";
  s.strLeft = L"0,10,10,10";
  s.strLeftLower = L"0,15,10,5";
  s.strRightUpper = L"20,10,10,5";
  s.strRight = L"20,10,10,10";
  s.strRightLower = L"20,15,10,5";
  s.strBottomLeft = L"0,20,10,10";
  s.strBottom = L"10,20,10,10";
  s.strBottomRight = L"20,20,10,10";
  return s;
}

TEST(SkinFrame, ComposesCornersAndRepeatsEdges) {
  const DialogStyle s = NineSquareStyle(uitest::TempDir(QStringLiteral("frame_compose")));
  CSFSkinFrame frame;
  EXPECT_FALSE(frame.Apply(s, true, nullptr));  // no window size given
  EXPECT_EQ(frame.SkinSize(), QSize(30, 30));
  const QImage out = frame.Compose(QSize(100, 60)).toImage();
  struct {
    int x, y;
    QRgb expect;
  } probes[] = {
      {95, 5, Cell(2, 0)},  {50, 5, Cell(1, 0)},   {85, 5, Cell(1, 0)},
      {5, 30, Cell(0, 1)},   {95, 30, Cell(2, 1)}, {5, 55, Cell(0, 2)},   {50, 55, Cell(1, 2)},
      {95, 55, Cell(2, 2)},  {50, 30, qRgb(1, 2, 3)},
  };
  for (const auto& pr : probes) EXPECT_EQ(out.pixel(pr.x, pr.y), pr.expect) << pr.x << "," << pr.y;
  // The main window crops a large enough background instead of composing.
  EXPECT_EQ(frame.ComposeOrCrop(QSize(20, 20)).toImage().pixel(15, 15), Cell(1, 1));
  SFSetSkinDir(L"");
}

// The frame as the windows have always drawn it: a transparent picture of the
// window size, the fill stretched over it, the pieces at their own size with
// the middle ones repeated, the title buttons in their normal state, all
// painted over the window's background colour. With crop, the frame
// picture's top-left part of the size instead (the main window's rule when
// the picture is large enough).
QImage ReferenceFrame(const DialogStyle& s, const QString& dir, const QSize& size, bool crop, QImage::Format format,
                      const QColor& background) {
  const QPixmap bg(dir + QStringLiteral("/f.png"));
  // Both sides must fit: for the 30 x 30 picture, 20 x 20 is cropped while 31 x 33 is composed.
  crop = crop && size.width() <= bg.width() && size.height() <= bg.height();
  const QPixmap fill = s.strFillImage.empty() ? QPixmap() : QPixmap(dir + QLatin1Char('/') +
                                                                      QString::fromStdWString(s.strFillImage));
  const int W = size.width(), H = size.height();
  QPixmap picture(size);
  picture.fill(Qt::transparent);
  if (crop) {
    picture = bg.copy(QRect(QPoint(0, 0), size));
  } else {
    QPainter p(&picture);
    if (!fill.isNull())
      p.drawPixmap(QRect(0, 0, W, H), fill);
    else
      p.fillRect(QRect(0, 0, W, H), SFParseColor(s.strFillColor));
    auto piece = [&](int x, int y, const std::wstring& r) { p.drawPixmap(QPoint(x, y), bg, SFParseRect(r)); };
    // The last repeat may run past the corner's edge: at width 137 a piece starts at 120 and ends
    // at 130, while the corner starts at 127. The corners are drawn after it to cover the excess,
    // so the order matters.
    for (int x = 10; x < W - 10; x += 10) piece(x, 0, s.strTop);
    piece(0, 0, s.strTopLeft);
    piece(W - 10, 0, s.strTopRight);
    piece(0, 10, s.strLeftUpper);
    // The same overlap happens on the sides: at height 91 the last piece covers y 75 to 84, and
    // the lower piece and bottom corner drawn later cover it from 76 on.
    for (int y = 15; y < H - 15; y += 10) piece(0, y, s.strLeft);
    piece(0, H - 15, s.strLeftLower);
    piece(W - 10, 10, s.strRightUpper);
    for (int y = 15; y < H - 15; y += 10) piece(W - 10, y, s.strRight);
    piece(W - 10, H - 15, s.strRightLower);
    piece(0, H - 10, s.strBottomLeft);
    for (int x = 10; x < W - 10; x += 10) piece(x, H - 10, s.strBottom);
    piece(W - 10, H - 10, s.strBottomRight);
    const QRect close = SFParseRect(s.strCloseRect);
    // A negative x is shifted by the window width: -25 at width 100 puts the button at 75.
    if (!close.isEmpty()) p.drawPixmap(close.translated(close.x() < 0 ? W : 0, 0), bg, SFParseRect(s.strCloseNormal));
  }
  // Takes the format of the grabbed image, because images of different formats do not compare
  // equal.
  QImage out(size, format);
  // The background goes in first since it shows through the half-transparent corner and any
  // see-through fill.
  out.fill(background);
  QPainter p(&out);
  p.drawPixmap(0, 0, picture);
  return out;
}

// Dialogs and the main window draw the same pixels at every size whichever
// way the frame is made (straight onto the window, or composed first), and
// keep their rounded shape: the corners outside the mask stay out.
TEST(SkinFrame, WindowsDrawTheSameFrameAndShapeAtEverySize) {
  const QString dir = uitest::TempDir(QStringLiteral("frame_windows"));
  const DialogStyle nine = NineSquareStyle(dir);
  auto fillImage = [&dir](const char* name, const QColor& a, const QColor& b) {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(a);
    // Puts b on every second pixel of row 3. Passing the same colour twice therefore gives a
    // picture of one colour, and different colours give one that has to be stretched as a real
    // image.
    for (int x = 0; x < 8; x += 2) img.setPixelColor(x, 3, b);
    img.save(dir + QLatin1Char('/') + QLatin1String(name));
    return std::wstring(name, name + std::strlen(name));
  };
  const std::wstring solid = fillImage("solid.png", QColor(32, 35, 40), QColor(32, 35, 40));
  const std::wstring striped = fillImage("striped.png", QColor(32, 35, 40), QColor(90, 10, 10));
  const std::wstring seeThrough = fillImage("seethrough.png", QColor(32, 35, 40, 100), QColor(90, 10, 10, 200));
  const struct {
    const char* what;
    bool mainWindow;
    std::wstring fillImage;
    bool closeButton;
    const wchar_t* corner;
  } cases[] = {
      {"dialog, fill colour", false, L"", false, L"4,4"},
      {"dialog, one-colour fill image", false, solid, false, L"0,0"},
      {"dialog, patterned fill image", false, striped, false, L"6,3"},
      {"dialog, see-through fill image", false, seeThrough, false, L"4,4"},
      {"dialog, close button", false, L"", true, L"4,4"},
      {"main window, fill colour", true, L"", false, L"0,0"},
      {"main window, one-colour fill image", true, solid, false, L"4,4"},
  };
  // 100 x 60 divides evenly into the 10-pixel pieces, 137 x 91 does not, 31 x 33 is barely larger
  // than the picture, and 20 x 20 is smaller, which makes the main window crop.
  const QSize sizes[] = {QSize(100, 60), QSize(137, 91), QSize(31, 33), QSize(20, 20)};
  for (const auto& c : cases) {
    // A fresh copy for each case, so a close button or fill does not leak into the next one.
    DialogStyle s = nine;
    s.strFillImage = c.fillImage;
    s.strRoundCorner = c.corner;
    if (c.closeButton) {
      s.strCloseRect = L"-25,2,8,6";
      s.strCloseNormal = L"12,12,8,6";
    }
    Sink sink;
    CSFDialog* wnd =
        c.mainWindow ? SFCreateMainWindow(&sink, nullptr) : SFCreateDialog(&sink, nullptr, Qt::WindowFlags());
    wnd->SetSkin(&s);
    QWidget* w = W(wnd);
    w->show();
    for (const QSize& size : sizes) {
      w->resize(size);
      QCoreApplication::processEvents();
      // Stops here if the window did not get the requested size, as every comparison below depends
      // on it.
      ASSERT_EQ(w->size(), size) << c.what;
      const QImage drawn = w->grab().toImage();
      const QImage expected = ReferenceFrame(s, dir, size, c.mainWindow, drawn.format(), w->palette().window().color());
      EXPECT_TRUE(drawn == expected) << c.what << " at " << size.width() << "x" << size.height();
      // A repaint of a part (a child's area, a title button) draws that part
      // the same.
      const QRect part(7, 3, size.width() / 2, size.height() - 9);
      EXPECT_TRUE(w->grab(part).toImage() == expected.copy(part))
          << c.what << " part at " << size.width() << "x" << size.height();
      const QSize r = SFParseSize(QString::fromStdWString(c.corner));
      EXPECT_EQ(w->mask(), QRegion(sf_window::RoundedMask(size, r.width(), r.height())))
          << c.what << " at " << size.width() << "x" << size.height();
      // Without radii the corner must be inside, so even a square window needs a full mask: a
      // widget with none set returns an empty region.
      EXPECT_EQ(w->mask().contains(QPoint(0, 0)), r.isEmpty()) << c.what;
      EXPECT_TRUE(w->mask().contains(QPoint(size.width() / 2, size.height() / 2))) << c.what;
    }
    // Each window goes back through the destroy function that matches its creator.
    c.mainWindow ? SFDestroyMainWindow(wnd) : SFDestroyDialog(wnd);
  }
  SFSetSkinDir(L"");
}

// A new skin shows from the next resize on, as a composed picture would:
// repaints before it keep the frame of the last resize.
TEST(SkinFrame, NewSkinShowsFromTheNextResize) {
  const QString dir = uitest::TempDir(QStringLiteral("frame_reskin"));
  DialogStyle first = NineSquareStyle(dir);
  DialogStyle second = first;
  // Only the fill differs, so any change between the two grabs comes from the skin.
  second.strFillColor = L"405060";
  Sink sink;
  CSFDialog* wnd = SFCreateMainWindow(&sink, nullptr);
  wnd->SetSkin(&first);
  QWidget* w = W(wnd);
  w->show();
  w->resize(90, 70);
  QCoreApplication::processEvents();
  const QColor bg = w->palette().window().color();
  const QImage before = w->grab().toImage();
  // Cropping is allowed here, but 90 x 70 is larger than the picture, so the frame is composed and
  // the fill is visible.
  EXPECT_TRUE(before == ReferenceFrame(first, dir, QSize(90, 70), true, before.format(), bg));
  wnd->SetSkin(&second);
  EXPECT_TRUE(w->grab().toImage() == before);
  // One pixel wider is enough; setting the same size again would cause no resize.
  w->resize(91, 70);
  QCoreApplication::processEvents();
  const QImage after = w->grab().toImage();
  EXPECT_TRUE(after == ReferenceFrame(second, dir, QSize(91, 70), true, after.format(), bg));
  SFDestroyMainWindow(wnd);
  SFSetSkinDir(L"");
}

// The mask region is the rounded bitmap's, pixel for pixel, for every size
// and pair of radii (corners larger than the window included).
TEST(SkinFrame, MaskRegionIsTheRoundedShape) {
  // The small sizes meet radii larger than themselves, such as 12 on a 3 x 3 window, and the radii
  // include pairs where only one side is 0.
  const QSize sizes[] = {QSize(1280, 800), QSize(40, 30), QSize(9, 9), QSize(10, 11), QSize(17, 8), QSize(3, 3)};
  const QSize radii[] = {QSize(0, 0), QSize(4, 4), QSize(8, 6), QSize(1, 1), QSize(0, 5), QSize(5, 0), QSize(12, 12)};
  for (const QSize& size : sizes)
    for (const QSize& r : radii)
      EXPECT_EQ(sf_window::RoundedRegion(size, r.width(), r.height()),
                QRegion(sf_window::RoundedMask(size, r.width(), r.height())))
          << size.width() << "x" << size.height() << " radii " << r.width() << "," << r.height();
}

}  // namespace

/*
 * Drives a main window made by the factory and checks it from two sides: the state of its widget
 * and the log its sink keeps. The fixture makes a new window for each test and destroys it
 * afterwards, while the sink is a fixture member and so outlives the window. A cancel only queues
 * the close, so tests must run the posted events before they look for its effect.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstring>

#include "sfqtmainwindow.h"
#include "ui/sfcustomevent.h"
#include "ui/sffactory.h"

namespace {

class MainSink : public ISFDialogEvent {
 public:
  std::vector<std::string> log;
  // Returned from Dlg_Close: nonzero keeps the window open, zero lets it close.
  int veto = 0;
  std::string copied;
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
  void OnDlgCopyData(intptr_t data) override {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(data);
    // Reads up to the terminating zero, so the check below holds only if cbData counts that byte
    // as well.
    copied.assign(static_cast<const char*>(cds->lpData));
    EXPECT_EQ(cds->cbData, copied.size() + 1);
  }
};

struct MainWindowTest : ::testing::Test {
  MainSink sink;
  CSFDialog* wnd = nullptr;
  QWidget* w = nullptr;
  void SetUp() override {
    wnd = SFCreateMainWindow(&sink, nullptr);
    w = static_cast<QWidget*>(wnd->GetUIWnd());
  }
  void TearDown() override { SFDestroyMainWindow(wnd); }
};

TEST_F(MainWindowTest, NoModalRunAndCreateReportsInit) {
  // A main window has no modal run: the call returns -1 at once and reports no init, as the log
  // below holds just the one from Create.
  EXPECT_EQ(wnd->DoModalDlg(), -1);
  EXPECT_FALSE(w->isVisible());
  wnd->Create(L"Player", nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Player"));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"init1"}));
}

TEST_F(MainWindowTest, OwnMaximiseTogglesAndRestores) {
  const QRect atConstruction = w->geometry();
  wnd->MacShowMaximize(false);  // before any maximise: the geometry at construction
  EXPECT_EQ(w->geometry(), atConstruction);
  // This is the geometry that the second maximise call must bring back.
  wnd->MoveWindow(10, 20, 600, 400);
  wnd->ShowWindow(1);
  wnd->MacShowMaximize(true);
  EXPECT_EQ(wnd->IsDlgZoomed(), 1);
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(w->geometry(), avail);
  wnd->MacShowMaximize(true);  // true while zoomed restores
  EXPECT_EQ(wnd->IsDlgZoomed(), 0);
  EXPECT_EQ(w->geometry(), QRect(10, 20, 600, 400));
  EXPECT_FALSE(w->isMaximized());
}

TEST_F(MainWindowTest, VetoedCancelKeepsTheWindowUsable) {
  wnd->ShowWindow(1);
  sink.veto = 1;
  wnd->MFCCancel();
  QCoreApplication::sendPostedEvents();  // the queued close
  EXPECT_EQ(sink.log, (std::vector<std::string>{"cancel", "close"}));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(sink.GetUIWnd(), w);  // still the window's widget

  // Command 2 is the same cancel path; message 16 too; command 1 is OK.
  sink.log.clear();
  CSFCustomEvent c2(WM_COMMAND, 0, 0, 2);
  QCoreApplication::sendEvent(w, &c2);
  wnd->SendDlgMessage(16, 0, 0);
  CSFCustomEvent c1(WM_COMMAND, 0, 0, 1);
  QCoreApplication::sendEvent(w, &c1);
  QCoreApplication::sendPostedEvents();
  // The three commands report at once and the closes follow when the posted events run. There are
  // two closes, one for each cancel; OK queues none.
  EXPECT_EQ(sink.log, (std::vector<std::string>{"cancel", "cancel", "ok", "close", "close"}));

  sink.veto = 0;
  wnd->MFCCancel();
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindowTest, TimerKillBehavesAsInDialogs) {
  const int q = wnd->SetDlgTimer(3, 1000);
  EXPECT_NE(q, 0);
  // Setting id 3 again while it runs returns the same value and adds no second timer, so one kill
  // ends it and the next kill returns 0.
  EXPECT_EQ(wnd->SetDlgTimer(3, 10), q);
  EXPECT_EQ(wnd->KillDlgTimer(3), 1);
  EXPECT_EQ(wnd->KillDlgTimer(3), 0);
  EXPECT_NE(wnd->SetDlgTimer(3, 1000), 0);
  EXPECT_EQ(static_cast<CSFQTMainWindow*>(wnd)->dialogTimerCount(), 1);
}

TEST_F(MainWindowTest, HitTestFollowsTheSwitchAndChildren) {
  auto* impl = static_cast<CSFQTMainWindow*>(wnd);
  wnd->MoveWindow(0, 0, 400, 300);
  auto* child = new QWidget(w);
  child->setGeometry(100, 100, 50, 50);
  child->show();
  wnd->ShowWindow(1);
  EXPECT_EQ(impl->HitTest(QPoint(1, 1)), HTNOWHERE);  // switched off
  wnd->VariableSize(true);
  // The child covers 100 to 149 both ways, so 120 hits it, while 50 is bare window and acts as the
  // caption. At 400 x 300 the last column is 399 and the last row 299, which gives the right edge
  // and the corner.
  EXPECT_EQ(impl->HitTest(QPoint(120, 120)), HTCLIENT);
  EXPECT_EQ(impl->HitTest(QPoint(50, 50)), HTCAPTION);
  EXPECT_EQ(impl->HitTest(QPoint(399, 150)), HTRIGHT);
  EXPECT_EQ(impl->HitTest(QPoint(399, 299)), HTBOTTOMRIGHT);
}

TEST_F(MainWindowTest, CopyDataReachesTheSink) {
  static_cast<CSFQTMainWindow*>(wnd)->DeliverCopyData(QByteArray("/rec/ch1 \xc3\xa9.dav"));
  EXPECT_EQ(sink.copied, "/rec/ch1 \xc3\xa9.dav");
}

}  // namespace

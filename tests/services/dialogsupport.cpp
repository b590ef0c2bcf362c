/*
 * Sets up what dialog tests need around a real Qt application: one QApplication for the whole run,
 * a folder of painted skin pictures, and ways to act on a dialog while it is open. A gtest
 * environment registered before main creates the application and hands the skin folder to the
 * framework. A test arms WhenShown first and then opens its dialog, because a modal call does not
 * return until the dialog closes. PumpUntil then waits for results that arrive through the event
 * loop.
 */
#include <QDeadlineTimer>
#include "dialogsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include "services/msgdlgeventimp.h"
#include "services/messagenotifier.h"
#include "ui/sfapp.h"
#include "ui/sfbutton.h"
#include "ui/sfeditctrl.h"

namespace {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps a reference to argc and the argv pointers for as long as it lives, so
        // these are static and not locals of SetUp.
        static int argc = 1;
        static char name[] = "orvane_services_dialogs_test";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
        SFSetApplication(m_app);
        const QString skin = dlgtest::SkinDir() + QLatin1Char('/');
        SFSetSkinDir(skin.toStdWString().c_str());
    }
    // A failed ASSERT leaves a test early, before its own reset calls, so a dialog can still be
    // held by these globals here. Qt widgets must not outlive the QApplication.
    void TearDown() override {
        // The process-wide screens go before the application object.
        g_MsgDlg.reset();
        g_MessageNotifier.reset();
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

// The variable exists for its initialiser, which registers the environment before main runs. gtest
// takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

void Fill(const QString& dir, const QString& name, int w, int h, QColor color,
          const std::function<void(QPainter&)>& extra = {}) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    QPainter p(&img);
    p.setPen(color.lighter(140));
    // An outline drawn with a one-pixel pen covers one pixel more than the given size, so w - 1
    // and h - 1 keep it inside: a 16 x 16 picture is outlined on pixels 0 to 15.
    p.drawRect(0, 0, w - 1, h - 1);
    if (extra) {
        extra(p);
    }
    p.end();
    img.save(dir + QLatin1Char('/') + name, "PNG");
}

// The frame sprite: a 36-pixel title band over a 86 x 85 picture, side and
// bottom pieces where the skin's source rectangles read them.
void WriteFrame(const QString& dir) {
    QImage img(86, 85, QImage::Format_ARGB32);
    img.fill(QColor(0x2b, 0x30, 0x38));
    QPainter p(&img);
    p.fillRect(0, 0, 86, 36, QColor(0x1f, 0x4e, 0x7a));
    // The side strips cover rows 37 to 84 (37 + 48 = 85), at columns 0 and 85. Row 36 keeps the
    // base fill, between title band and sides.
    p.fillRect(0, 37, 1, 48, QColor(0x55, 0x5d, 0x68));
    p.fillRect(85, 37, 1, 48, QColor(0x55, 0x5d, 0x68));
    p.fillRect(0, 84, 86, 1, QColor(0x55, 0x5d, 0x68));
    p.end();
    img.save(dir + QStringLiteral("/DlgBackgorund.png"), "PNG");
}

}  // namespace

namespace dlgtest {

QString SkinDir() {
    // Runs on the first call; later calls return the same path even if the environment variable
    // has changed since. The old folder is removed before painting, so pictures of an earlier run
    // cannot linger.
    static const QString dir = [] {
        QString root = qEnvironmentVariable("ORVANE_TEST_TMP");
        if (root.isEmpty()) {
            root = QDir::tempPath() + QStringLiteral("/orvane-services-test");
        }
        const QString d = root + QStringLiteral("/dialog-skin");
        QDir(d).removeRecursively();
        QDir().mkpath(d);
        WriteFrame(d);
        Fill(d, QStringLiteral("bg_simpleplayer.png"), 16, 16, QColor(0x22, 0x26, 0x2c));
        Fill(d, QStringLiteral("btn_common 01_n.png"), 68, 22, QColor(0x2d, 0x6c, 0xb5));
        Fill(d, QStringLiteral("btn_common 01_h.png"), 68, 22, QColor(0x3d, 0x82, 0xd0));
        Fill(d, QStringLiteral("btn_common 01_p.png"), 68, 22, QColor(0x22, 0x55, 0x90));
        Fill(d, QStringLiteral("btn_common 02_n.png"), 68, 22, QColor(0x4a, 0x50, 0x58));
        Fill(d, QStringLiteral("btn_common 02_h.png"), 68, 22, QColor(0x5c, 0x63, 0x6c));
        Fill(d, QStringLiteral("btn_common 02_p.png"), 68, 22, QColor(0x3a, 0x3f, 0x46));
        const auto cross = [](QPainter& p) {
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(4, 4, 11, 11);
            p.drawLine(11, 4, 4, 11);
        };
        // These four names get the same picture, so a screenshot does not tell the button's states
        // apart, unlike the btn_common ones.
        for (const char* n : {"btn_close_n.png", "btn_close_h.png", "btn_close_p.png",
                              "btn_close_d.png"}) {
            Fill(d, QString::fromLatin1(n), 15, 15, QColor(0x8a, 0x2d, 0x2d), cross);
        }
        for (const char* n : {"btn_settop_normal.png", "btn_settop_over.png",
                              "btn_setHide_normal.png", "btn_setHide_down.png",
                              "btn_clear_normal.png", "btn_clear_over.png"}) {
            Fill(d, QString::fromLatin1(n), 15, 15, QColor(0x3d, 0x6b, 0x9e));
        }
        return d;
    }();
    return dir;
}

void WhenShown(QWidget* widget, std::function<void()> action) {
    QPointer<QWidget> target(widget);
    auto* timer = new QTimer();
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, target, action] {
        if (target.isNull()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (target->isVisible()) {
            // The timer is stopped before the action runs, because the action may process events
            // itself and a live timer would then start it a second time. deleteLater is used
            // because this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            action();
        }
    });
    timer->start();
}

bool PumpUntil(const std::function<bool()>& done) {
    // Bounded only against a hang: a loaded machine may take long.
    QDeadlineTimer hang(3 * 60 * 1000);
    while (!hang.hasExpired()) {
        if (done()) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Asks once more after the deadline, so a condition met during the last pass still counts.
    return done();
}

// A cast across to the Qt side of the same object. It gives null for a null facade or one that is
// not a Qt button, and callers here use the result unchecked.
QAbstractButton* ButtonOf(CSFButton* facade) {
    return dynamic_cast<QAbstractButton*>(facade);
}

QLineEdit* EditOf(CSFEditCtrl* facade) {
    return dynamic_cast<QLineEdit*>(facade);
}

void SaveShot(QWidget* widget, const QString& name) {
    QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS");
    if (dir.isEmpty()) {
        // Resolves to a folder beside dialog-skin, not inside it, so the clearing at the next
        // start leaves saved pictures alone.
        dir = SkinDir() + QStringLiteral("/../artifacts");
    }
    QDir().mkpath(dir);
    const QImage img = widget->grab().toImage();
    // A failed ASSERT ends this helper, not the test that called it.
    ASSERT_FALSE(img.isNull());
    ASSERT_TRUE(img.save(dir + QLatin1Char('/') + name, "PNG"));
}

}  // namespace dlgtest

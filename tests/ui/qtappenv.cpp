/*
 * Keeps one QApplication alive around the whole test run, through a global gtest environment, and
 * gives the widget tests an empty folder and small PNG pictures to work with.
 */
#include "qtappenv.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps referring to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "orvane_ui_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

// gtest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace

namespace uitest {

QString TempDir(const QString& name) {
  QString root = qEnvironmentVariable("ORVANE_TEST_TMP");
  if (root.isEmpty()) root = QDir::tempPath() + QStringLiteral("/orvane-ui-test");
  const QString dir = root + QLatin1Char('/') + name;
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  return dir;
}

QString WritePng(const QString& dir, const QString& name, int w, int h, QRgb color) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(color);
  QPainter p(&img);
  p.setPen(QColor(color).darker(200));
  // The outline reaches one pixel beyond the given size, so w - 1 and h - 1 keep it inside the
  // picture.
  p.drawRect(0, 0, w - 1, h - 1);
  p.end();
  img.save(dir + QLatin1Char('/') + name, "PNG");
  return name;
}

}  // namespace uitest

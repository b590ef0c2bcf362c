#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "qtappenv.h"
#include "sfqtfiledialog.h"
#include "ui/sffiledialog.h"

namespace {

// Runs `act` on the file dialog once it is up, and records where it started.
struct DialogDriver {
  QString startedIn;
  QStringList filters;
  void Arm(std::function<void(QFileDialog*)> act) {
    QTimer::singleShot(0, [this, act] {
      auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      startedIn = dlg->directory().absolutePath();
      filters = dlg->nameFilters();
      act(dlg);
    });
  }
};

TEST(FileDialog, ChoicesAreBoundedAndRemembered) {
  const QString dir = uitest::TempDir(QStringLiteral("filedialog"));
  QDir().mkpath(dir + QStringLiteral("/exports"));
  const QString file = dir + QStringLiteral("/recording.dav");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  DialogDriver driver;

  // The first dialog starts in the program folder; a cancel changes nothing.
  wchar_t untouched[8] = {L'k', L'e', L'e', L'p', 0, 0, 0, 0};
  driver.Arm([](QFileDialog* d) { d->reject(); });
  EXPECT_EQ(SFDoFileDialog(nullptr, untouched, 8, 1, 0, L"dav", 0, 0x800006, L"", L"", L"", nullptr), 0);
  EXPECT_EQ(driver.startedIn, QDir(QCoreApplication::applicationDirPath()).absolutePath());
  EXPECT_EQ(std::wstring(untouched), L"keep");
  EXPECT_EQ(SFFileDialogFolder(), QCoreApplication::applicationDirPath());

  // A file chosen into a small buffer: cut to fit and terminated.
  std::unique_ptr<wchar_t[]> small(new wchar_t[6]);
  driver.Arm([&](QFileDialog* d) {
    d->selectFile(file);
    QMetaObject::invokeMethod(d, "accept");
  });
  EXPECT_EQ(SFDoFileDialog(nullptr, small.get(), 6, 1, 0, L"dav", 0, 0x800006, L"DAV Video File(*.dav)", L"",
                           L"", nullptr),
            1);
  EXPECT_EQ(driver.filters, QStringList{QStringLiteral("DAV Video File(*.dav)")});
  EXPECT_EQ(std::wstring(small.get()), file.left(5).toStdWString());

  // The next dialog starts where that choice was made.
  std::vector<wchar_t> whole(520, L'\0');
  driver.Arm([&](QFileDialog* d) {
    d->selectFile(file);
    QMetaObject::invokeMethod(d, "accept");
  });
  EXPECT_EQ(SFDoFileDialog(nullptr, whole.data(), 520, 1, 0, L"dav", 0, 0, nullptr, L"", L"", nullptr), 1);
  EXPECT_EQ(driver.startedIn, QDir(dir).absolutePath());
  EXPECT_EQ(QString::fromWCharArray(whole.data()), file);
  // What is kept is the file's folder: a folder chooser after it offers that
  // folder with nothing in its name field, and its Choose takes it.
  EXPECT_EQ(SFFileDialogFolder().toStdString(), dir.toStdString());
  {
    std::vector<wchar_t> offered(1040 + 256, L'\0');
    QString nameField = QStringLiteral("(not looked at)");
    driver.Arm([&](QFileDialog* d) {
      if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) nameField = name->text();
      if (auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        box->button(QDialogButtonBox::Open)->click();
      if (d->isVisible()) d->reject();  // Choose did nothing
    });
    EXPECT_EQ(SFDoFileDialog(offered.data(), nullptr, 256, 0, 0, L"", 0, 0x800206, L"", L"", L"", nullptr), 1);
    EXPECT_EQ(nameField.toStdString(), "");
    EXPECT_EQ(QString::fromWCharArray(offered.data() + 1040).toStdString(), dir.toStdString());
  }

  // Folder mode writes into the caller's record at index 1040, bounded.
  std::vector<wchar_t> record(1040 + 256, L'#');
  driver.Arm([&](QFileDialog* d) {
    d->selectFile(dir + QStringLiteral("/exports"));
    QMetaObject::invokeMethod(d, "accept");
  });
  EXPECT_EQ(SFDoFileDialog(record.data(), nullptr, 256, 0, 0, L"", 0, 0x800206, L"", L"", L"", nullptr), 1);
  EXPECT_EQ(record[1039], L'#');
  EXPECT_EQ(QString::fromWCharArray(record.data() + 1040), dir + QStringLiteral("/exports"));
  EXPECT_EQ(SFFileDialogFolder(), dir + QStringLiteral("/exports"));

  // No record to write into: nothing is written, the result says so.
  driver.Arm([&](QFileDialog* d) {
    d->selectFile(dir);
    QMetaObject::invokeMethod(d, "accept");
  });
  EXPECT_EQ(SFDoFileDialog(nullptr, nullptr, 256, 0, 0, L"", 0, 0, L"", L"", L"", nullptr), 0);

  // The program's entry sets where the dialogs start; an empty text changes nothing.
  SFSetFileDialogFolder(dir + QStringLiteral("/exports"));
  SFSetFileDialogFolder(QString());
  driver.Arm([](QFileDialog* d) { d->reject(); });
  EXPECT_EQ(SFDoFileDialog(nullptr, untouched, 8, 1, 0, L"dav", 0, 0, L"", L"", L"", nullptr), 0);
  EXPECT_EQ(driver.startedIn.toStdString(), QDir(dir + QStringLiteral("/exports")).absolutePath().toStdString());
}

}  // namespace

/*
 * Exercises application-wide helpers: the program folder, the style sheet loader and the bounded
 * conversion from UTF-8. The first two work on the one qApp and on process-wide state, so what one
 * test sets can still be there for the next.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <cstring>
#include <string>
#include <thread>

#include "qtappenv.h"
#include "ui/sfapp.h"

namespace {

TEST(AppFunctions, AppDirIsSetOnceAndSameOnEveryThread) {
  // Holds only while nothing in the process has called SFSetApplication, so this test has to run
  // before the others that do.
  EXPECT_TRUE(SFGetAppDir().empty());
  SFSetApplication(qApp);
  const std::wstring dir = SFGetAppDir();
  EXPECT_EQ(QString::fromStdWString(dir), QCoreApplication::applicationDirPath());
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), L'/');
  std::wstring fromWorker;
  std::thread([&] { fromWorker = SFGetAppDir(); }).join();
  EXPECT_EQ(fromWorker, dir);
}

TEST(AppFunctions, StyleSheetIsReplacedOnlyByAReadableFile) {
  SFSetApplication(qApp);
  const QString dir = uitest::TempDir(QStringLiteral("style"));
  qApp->setStyleSheet(QStringLiteral("QWidget { color: red; }"));
  SFLoadStyleSheet((dir + QStringLiteral("/missing.css")).toStdWString());
  EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget { color: red; }"));
  QFile f(dir + QStringLiteral("/s.css"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("QLabel { color: #123456; } /* \xc3\xa9 */");
  f.close();
  SFLoadStyleSheet(f.fileName().toStdWString());
  EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8("QLabel { color: #123456; } /* \xc3\xa9 */"));
  // Clears the style so that later tests do not inherit it from the shared qApp.
  qApp->setStyleSheet(QString());
}

TEST(AppFunctions, Utf8ToLocal8BitIsBounded) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(SFUtf8ToLocal8Bit("", buf, sizeof buf), 0);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], 'x');
  EXPECT_EQ(SFUtf8ToLocal8Bit("abc", buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "abc");
  // "\xc3\xa9" is two bytes in UTF-8: the cut does not split it.
  std::memset(buf, 'x', sizeof buf);
  // A size of 7 leaves room for six bytes and the terminator; abcde takes five and the next
  // character needs two, so it is dropped whole.
  EXPECT_EQ(SFUtf8ToLocal8Bit("abcde\xc3\xa9z", buf, 7), 5);
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(buf[7], 'x');
  EXPECT_EQ(SFUtf8ToLocal8Bit("abc", buf, 0), -1);
  EXPECT_EQ(SFUtf8ToLocal8Bit(nullptr, buf, 4), -1);
}

}  // namespace

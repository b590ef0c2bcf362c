/*
 * Holds process-wide application state, namely the application pointer, the program folder and the
 * skin folder, along with helpers for dialogs, style sheets and text conversion. SFSetApplication
 * must run first: until then the program folder reads as empty and style sheets are ignored.
 */
#include "ui/sfapp.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QString>
#include <QTextCodec>
#include <atomic>
#include <cstring>
#include <mutex>

#include "sftext.h"
#include "ui/sfskin.h"

namespace {
std::atomic<QApplication*> g_app{nullptr};

// The program folder: written once under g_appDirOnce, read-only afterwards.
std::once_flag g_appDirOnce;
std::wstring g_appDir;
std::atomic<bool> g_appDirSet{false};

std::mutex g_skinLock;  // guards g_skinDir
QString g_skinDir;
}  // namespace

void SFSetApplication(QApplication* app) {
  g_app.store(app);
  if (!app) return;
  // Later calls may replace the application pointer, but the folder stays as first read.
  std::call_once(g_appDirOnce, [] {
    g_appDir = sf_text::ToWide(QCoreApplication::applicationDirPath());
    g_appDirSet.store(true, std::memory_order_release);
  });
}

std::wstring SFGetAppDir() {
  // The acquire pairs with the release store, so a reader that sees the flag also sees the
  // finished string.
  if (!g_appDirSet.load(std::memory_order_acquire)) return std::wstring();
  return g_appDir;
}

int SFCancelModalDialogs() {
  int closed = 0;
  QWidget* last = nullptr;
  while (QWidget* modal = QApplication::activeModalWidget()) {
    auto* dialog = qobject_cast<QDialog*>(modal);
    // One that stays open after its Cancel is not asked again.
    if (!dialog || dialog == last) break;
    last = dialog;
    dialog->reject();
    // Counts requests, so a dialog that stays open is included once.
    ++closed;
  }
  return closed;
}

void SFAddAppDirToLibraryPaths() {
  if (!QCoreApplication::instance()) return;
  QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
}

void SFLoadStyleSheet(std::wstring path) {
  QApplication* app = g_app.load();
  if (!app) return;
  QFile file(sf_text::FromWide(path));
  // A file that cannot be opened leaves the current style sheet in place.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  const QByteArray bytes = file.readAll();
  file.close();
  app->setStyleSheet(QString::fromUtf8(bytes));
}

void SFSetSkinDir(const wchar_t* folder) {
  std::lock_guard<std::mutex> g(g_skinLock);
  g_skinDir = sf_text::FromWide(folder);
}

QString SFSkinDirQString() {
  std::lock_guard<std::mutex> g(g_skinLock);
  return g_skinDir;
}

int SFUtf8ToLocal8Bit(const char* utf8, char* buffer, size_t size) {
  if (!utf8 || !buffer || size == 0) return -1;
  const QString text = QString::fromUtf8(utf8);
  QByteArray local = text.toLocal8Bit();
  // The >= keeps one byte for the terminator: a size of 5 holds at most 4 text bytes.
  if (static_cast<size_t>(local.size()) >= size) {
    // Cut at a character boundary: drop whole characters until it fits.
    int chars = text.size();
    while (chars > 0 && static_cast<size_t>(local.size()) >= size) {
      --chars;
      // The character just dropped was the second half of a surrogate pair, so its first half must
      // go too.
      if (chars > 0 && text.at(chars).isLowSurrogate()) --chars;
      local = text.left(chars).toLocal8Bit();
    }
  }
  std::memcpy(buffer, local.constData(), static_cast<size_t>(local.size()));
  buffer[local.size()] = '\0';
  return local.size();
}

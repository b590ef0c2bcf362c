/*
 * Converts text between QString and wide strings, and copies it into caller-owned buffers of
 * limited size.
 */
#include "sftext.h"

#include <algorithm>

namespace sf_text {

QString FromWide(const wchar_t* text) {
  if (!text) return QString();
  // Through UTF-8, as texts reach Qt everywhere else.
  return QString::fromUtf8(QString::fromWCharArray(text).toUtf8());
}

QString FromWide(const std::wstring& text) {
  return QString::fromWCharArray(text.data(), static_cast<int>(text.size()));
}

std::wstring ToWide(const QString& text) { return text.toStdWString(); }

int CopyToBuffer(const QString& text, wchar_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const std::wstring wide = text.toStdWString();
  // One place is kept for the terminator: with size 4 the text "abcdef" is cut to "abc" and 3 is
  // returned.
  const int n = static_cast<int>(std::min<size_t>(wide.size(), static_cast<size_t>(size - 1)));
  std::copy_n(wide.data(), n, buffer);
  buffer[n] = L'\0';
  return n;
}

}  // namespace sf_text

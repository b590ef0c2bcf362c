#pragma once
// Conversions of the text that crosses the facades (wide, 4-byte wchar_t)
// into Qt and back, kept in one place so the conversion can change.
//
// Threading: pure functions.

#include <QString>
#include <string>

namespace sf_text {

// The QString of a zero-terminated wide text; null gives an empty string.
QString FromWide(const wchar_t* text);
QString FromWide(const std::wstring& text);
std::wstring ToWide(const QString& text);

// Copies at most size - 1 characters of the text and a terminating zero into
// the buffer. Returns the number of characters copied (0 when the buffer is
// null or size is not positive, in which case nothing is written).
int CopyToBuffer(const QString& text, wchar_t* buffer, int size);

}  // namespace sf_text

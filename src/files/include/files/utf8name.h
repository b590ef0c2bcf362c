// Strict UTF-8 for names read from disk and from recorder-disk records. A name
// that is not valid UTF-8 (overlong forms, surrogates, code points above
// U+10FFFF, cut sequences) is refused rather than replaced, so that every name
// kept can be turned back into the very bytes that open the file.
//
// Threading: pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <string>

namespace orvane_files {

// Decodes bytes[0, length) into out; false (out undefined) when they are not
// valid UTF-8 or hold a zero byte.
bool DecodeUtf8Strict(const char* bytes, size_t length, std::wstring* out);

// Whether bytes[0, length) are valid UTF-8 without a zero byte (no copy).
bool IsValidUtf8(const char* bytes, size_t length);

// Encodes text into out; false when a character is no Unicode scalar value or
// is U+0000.
bool EncodeUtf8Strict(const wchar_t* text, size_t length, std::string* out);
inline bool EncodeUtf8Strict(const std::wstring& text, std::string* out)
{
    return EncodeUtf8Strict(text.data(), text.size(), out);
}

}  // namespace orvane_files

/*
 * Converts text between UTF-8 bytes and wide strings that hold one code point per wchar_t. The
 * pointer-returning calls free the old buffers, convert, then store, so the object owns
 * NUL-terminated copies of both input and result, and a returned pointer lasts until the next such
 * call or Free. ToWide and ToNarrow return strings and touch no members. Both accepted code pages
 * are handled as UTF-8; another value gives an empty result, and input past kMaxInput units is
 * dropped.
 */
#include "base/sfstreamconvert.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace SF_SOFT_BASE {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool KnownCodePage(unsigned codePage)
{
    return codePage == CSFStreamConvert::kCodePageAnsi || codePage == CSFStreamConvert::kCodePageUtf8;
}

// UTF-8 to UTF-32; each maximal invalid sequence becomes one U+FFFD.
std::wstring DecodeUtf8(const unsigned char* s, size_t n)
{
    std::wstring out;
    // One input byte yields at most one wide character, so n is an upper bound and the loop does
    // not reallocate.
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        size_t need;
        char32_t cp;
        // The bounds lo and hi apply to the first continuation byte only; later ones may be
        // anything from 80 to BF.
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 are left out because they could only begin overlong forms of values below
        // 0x80.
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            cp = c & 0x0F;
            // After E0, a second byte below A0 would encode a value under 0x800, which belongs in
            // two bytes; the F0 case below likewise keeps out values under 0x10000.
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            cp = c & 0x07;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;  // nothing above U+10FFFF
        } else {
            out.push_back(static_cast<wchar_t>(kReplacement));
            ++i;
            continue;
        }
        // On failure j is the number of bytes to skip, and the offending byte is read again as a
        // lead. For E2 82 41, 82 is accepted, 41 fails at j = 2, and the output is U+FFFD followed
        // by 'A'.
        size_t j = 1;
        bool ok = true;
        for (; j <= need; ++j) {
            // Input that ends inside a sequence stops here with i + j equal to n, so the cut tail
            // gives one U+FFFD and the outer loop ends.
            if (i + j >= n) {
                ok = false;
                break;
            }
            const unsigned char cc = s[i + j];
            const unsigned char min = j == 1 ? lo : 0x80;
            const unsigned char max = j == 1 ? hi : 0xBF;
            if (cc < min || cc > max) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(static_cast<wchar_t>(kReplacement));
            i += j;  // skip the lead byte and the valid continuation bytes seen
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += need + 1;
    }
    return out;
}

// Does no checking of its own: cp must already be at most U+10FFFF and no surrogate, which
// EncodeUtf8 ensures. U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string EncodeUtf8(const wchar_t* s, size_t n)
{
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = static_cast<char32_t>(s[i]);
        // The unsigned cast turns a negative wchar_t into a huge value, so the first test catches
        // it too.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = kReplacement;
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace

void CSFStreamConvert::Free()
{
    m_narrow.reset();
    m_wide.reset();
    m_narrowLen = 0;
    m_wideLen = 0;
}

// Both pointers must be non-null, even for length zero. The extra element holds the terminator,
// while the stored lengths exclude it and so still count embedded NULs.
void CSFStreamConvert::Store(const char* narrow, size_t narrowLen, const wchar_t* wide, size_t wideLen)
{
    m_narrow.reset(new char[narrowLen + 1]);
    std::memcpy(m_narrow.get(), narrow, narrowLen);
    m_narrow[narrowLen] = '\0';
    m_narrowLen = narrowLen;
    m_wide.reset(new wchar_t[wideLen + 1]);
    std::wmemcpy(m_wide.get(), wide, wideLen);
    m_wide[wideLen] = L'\0';
    m_wideLen = wideLen;
}

const wchar_t* CSFStreamConvert::FromMultiByte(const char* text, unsigned codePage)
{
    return FromMultiByte(text, text ? std::strlen(text) : 0, codePage);
}

// The text must not point into this object's own buffers, because Free releases them before it is
// read.
const wchar_t* CSFStreamConvert::FromMultiByte(const char* text, size_t length, unsigned codePage)
{
    Free();
    if (!text)
        length = 0;
    // The cut is made by bytes and may split a character, in which case the wide text ends in
    // U+FFFD.
    if (length > kMaxInput)
        length = kMaxInput;
    const std::wstring wide = KnownCodePage(codePage)
                                  ? DecodeUtf8(reinterpret_cast<const unsigned char*>(text), length)
                                  : std::wstring();
    // With an unknown code page the wide side is empty, yet the narrow copy is still kept.
    Store(text ? text : "", length, wide.data(), wide.size());
    return m_wide.get();
}

const char* CSFStreamConvert::FromWideChar(const wchar_t* text, unsigned codePage)
{
    return FromWideChar(text, text ? std::wcslen(text) : 0, codePage);
}

const char* CSFStreamConvert::FromWideChar(const wchar_t* text, size_t length, unsigned codePage)
{
    Free();
    if (!text)
        length = 0;
    // The limit counts wide characters, so the narrow result can be up to four times as long in
    // bytes.
    if (length > kMaxInput)
        length = kMaxInput;
    const std::string narrow = KnownCodePage(codePage) ? EncodeUtf8(text, length) : std::string();
    Store(narrow.data(), narrow.size(), text ? text : L"", length);
    return m_narrow.get();
}

std::wstring CSFStreamConvert::ToWide(const std::string& text, unsigned codePage)
{
    if (!KnownCodePage(codePage))
        return std::wstring();
    return DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), std::min(text.size(), kMaxInput));
}

std::string CSFStreamConvert::ToNarrow(const std::wstring& text, unsigned codePage)
{
    if (!KnownCodePage(codePage))
        return std::string();
    return EncodeUtf8(text.data(), std::min(text.size(), kMaxInput));
}

}  // namespace SF_SOFT_BASE

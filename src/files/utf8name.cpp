/*
 * Converts between UTF-8 bytes and wide strings and refuses anything that would not convert back
 * to the same bytes. DecodeUtf8Strict and IsValidUtf8 handle ASCII themselves and pass every other
 * byte to DecodeSequence, so both accept exactly the same input. EncodeUtf8Strict applies the same
 * limits in the other direction.
 */
#include "files/utf8name.h"

#include <cstdint>
#include <cstring>

namespace orvane_files {

namespace {

// Reads the multi-byte sequence led by p[i] (not a zero or ASCII byte):
// shortest form only, no surrogates, nothing past U+10FFFF. Its code point
// and byte count; 0 when the bytes are not such a sequence.
size_t DecodeSequence(const unsigned char* p, size_t length, size_t i, uint32_t* codePoint)
{
    size_t extra;
    uint32_t cp;
    // The smallest code point that needs this many bytes; anything below it is an overlong form.
    uint32_t minimum;
    const unsigned char c = p[i];
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
        minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
        minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
        minimum = 0x10000;
    } else {
        return 0;  // a zero byte, a continuation byte or 0xF8 and up
    }
    // length - i counts the lead byte too, so a three-byte sequence with two bytes left is refused
    // (2 <= 2). The caller must keep i below length, or the subtraction wraps.
    if (length - i <= extra)
        return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char cc = p[i + k];
        if ((cc & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The minimum also stops a zero hidden in two bytes: C0 80 decodes to 0, which is below 0x80.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return extra + 1;
}

}  // namespace

bool DecodeUtf8Strict(const char* bytes, size_t length, std::wstring* out)
{
    out->clear();
    // Enough for any input, since each character uses at least one byte.
    out->reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        const unsigned char c = p[i];
        if (c == 0)
            return false;
        if (c < 0x80) {
            out->push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t n = DecodeSequence(p, length, i, &cp);
        if (n == 0)
            return false;
        // One wchar_t takes the whole code point, which relies on a 32-bit wchar_t as on Linux.
        out->push_back(static_cast<wchar_t>(cp));
        i += n;
    }
    return true;
}

bool IsValidUtf8(const char* bytes, size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        // Plain ASCII runs are the common case: eight bytes at a time while
        // none has its top bit set and none is zero.
        if (i + 8 <= length) {
            constexpr uint64_t kOnes = 0x0101010101010101u;
            constexpr uint64_t kTops = 0x8080808080808080u;
            uint64_t word;
            // Copied because p + i need not be aligned for a 64-bit read.
            std::memcpy(&word, p + i, sizeof(word));
            // Taking 1 from a zero byte borrows and sets its top bit (00 becomes FF), while 41
            // becomes 40 and leaves it clear. When the test fails, the bytes are checked singly
            // below.
            if ((word & kTops) == 0 && ((word - kOnes) & ~word & kTops) == 0) {
                i += 8;
                continue;
            }
        }
        if (p[i] != 0 && p[i] < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp = 0;
        // A zero byte also arrives here and is refused, as it matches no lead pattern.
        const size_t n = DecodeSequence(p, length, i, &cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

bool EncodeUtf8Strict(const wchar_t* text, size_t length, std::string* out)
{
    out->clear();
    out->reserve(length);
    for (size_t i = 0; i < length; ++i) {
        // The unsigned cast turns a negative wchar_t into a value above 0x10FFFF, so the next test
        // refuses it. On refusal out keeps the part already encoded.
        const uint32_t cp = static_cast<uint32_t>(text[i]);
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        // These bounds equal the decoder's minimums, so the shortest form is written and decodes
        // again. U+00E9 becomes C3 A9.
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

}  // namespace orvane_files

#pragma once
// CSFStreamConvert: one text held at once as a narrow and a wide string,
// converted in a code page: 0 (the locale's narrow encoding, UTF-8 on this
// system) or 65001 (UTF-8). wchar_t holds UTF-32 here.
//
// Conversions are bounded by their input: invalid UTF-8 becomes U+FFFD, a
// wide character that is no Unicode scalar value (a surrogate, or above
// U+10FFFF) becomes U+FFFD, and an unknown code page gives empty texts.
// Inputs longer than kMaxInput units are cut there. A null text reads as
// empty.
//
// Threading: an object belongs to one thread; the static helpers may be
// called from any thread. Pointers handed out stay valid until the next
// conversion or destruction. Not copyable.

#include <cstddef>
#include <memory>
#include <string>

namespace SF_SOFT_BASE {

class CSFStreamConvert {
public:
    static constexpr unsigned kCodePageAnsi = 0;
    static constexpr unsigned kCodePageUtf8 = 65001;
    static constexpr size_t kMaxInput = size_t(1) << 30;

    CSFStreamConvert() = default;
    CSFStreamConvert(const char* text, unsigned codePage) { FromMultiByte(text, codePage); }
    CSFStreamConvert(const wchar_t* text, unsigned codePage) { FromWideChar(text, codePage); }
    virtual ~CSFStreamConvert() = default;
    CSFStreamConvert(const CSFStreamConvert&) = delete;
    CSFStreamConvert& operator=(const CSFStreamConvert&) = delete;

    // Replaces both texts from a narrow text; returns the wide text.
    const wchar_t* FromMultiByte(const char* text, unsigned codePage);
    const wchar_t* FromMultiByte(const char* text, size_t length, unsigned codePage);
    // Replaces both texts from a wide text; returns the narrow text.
    const char* FromWideChar(const wchar_t* text, unsigned codePage);
    const char* FromWideChar(const wchar_t* text, size_t length, unsigned codePage);

    // The texts (null before the first conversion).
    const char* GetMultiByte() const { return m_narrow ? m_narrow.get() : nullptr; }
    const wchar_t* GetWideChar() const { return m_wide ? m_wide.get() : nullptr; }
    std::string GetStdString() const { return m_narrow ? std::string(m_narrow.get(), m_narrowLen) : std::string(); }
    std::wstring GetStdWString() const { return m_wide ? std::wstring(m_wide.get(), m_wideLen) : std::wstring(); }
    // Frees both texts.
    void Free();

    // One-shot conversions.
    static std::wstring ToWide(const std::string& text, unsigned codePage = kCodePageUtf8);
    static std::string ToNarrow(const std::wstring& text, unsigned codePage = kCodePageUtf8);

private:
    void Store(const char* narrow, size_t narrowLen, const wchar_t* wide, size_t wideLen);

    std::unique_ptr<char[]> m_narrow;
    std::unique_ptr<wchar_t[]> m_wide;
    size_t m_narrowLen = 0;
    size_t m_wideLen = 0;
};

}  // namespace SF_SOFT_BASE

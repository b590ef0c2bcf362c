// Narrow/wide text conversion.
#include "base/sfstreamconvert.h"

#include <gtest/gtest.h>

#include <string>

using SF_SOFT_BASE::CSFStreamConvert;

TEST(CSFStreamConvertTest, RoundTripsUtf8InBothCodePages)
{
    // The text mixes UTF-8 sequences of one, two, three and four bytes, so each encoded length is
    // converted both ways.
    const std::string utf8 = "\xE8\xA7\x86\xE9\xA2\x91_ch1 \xF0\x9F\x9A\x97 caf\xC3\xA9";  // 视频_ch1 🚗 café
    const std::wstring wide = L"\u89C6\u9891_ch1 \U0001F697 caf\u00E9";
    // 65001 is the Windows number for UTF-8 and 0 its default code page; here both must give the
    // same UTF-8 result.
    for (unsigned cp : {0u, 65001u}) {
        SCOPED_TRACE(cp);
        CSFStreamConvert from(utf8.c_str(), cp);
        EXPECT_EQ(from.GetStdWString(), wide);
        EXPECT_EQ(std::wstring(from.GetWideChar()), wide);
        CSFStreamConvert back(wide.c_str(), cp);
        EXPECT_EQ(back.GetStdString(), utf8);
        EXPECT_STREQ(back.GetMultiByte(), utf8.c_str());
    }
}

TEST(CSFStreamConvertTest, InvalidInputBecomesReplacementCharacters)
{
    struct Case {
        const char* name;
        std::string in;
        std::wstring out;
    };
    // A sequence that was valid until it broke off gives one U+FFFD: E8 A7 before "x" becomes a
    // single one. Where the second byte already cannot follow the first, each byte gives its own:
    // A0 may not follow ED, so ED A0 80 becomes three.
    const Case cases[] = {
        {"stray continuation", "a\x80z", L"a\uFFFDz"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut at the end", "ok\xE8\xA7", L"ok\uFFFD"},
        {"cut before ascii", "\xE8\xA7x", L"\uFFFDx"},
        {"invalid lead", "\xFF", L"\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSFStreamConvert::ToWide(c.in), c.out);
    }
    // Wide values that are no Unicode scalar value.
    std::wstring bad = L"a";
    // A lone surrogate and the first value past U+10FFFF each become U+FFFD, which is EF BF BD in
    // UTF-8.
    bad.push_back(static_cast<wchar_t>(0xD800));
    bad.push_back(static_cast<wchar_t>(0x110000));
    EXPECT_EQ(CSFStreamConvert::ToNarrow(bad), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(CSFStreamConvertTest, EmptyNullUnknownCodePageAndReuse)
{
    CSFStreamConvert c;
    // Null means that nothing is held, before the first conversion and again after Free.
    // Converting empty or null text gives an empty string instead.
    EXPECT_EQ(c.GetMultiByte(), nullptr);
    EXPECT_STREQ(c.FromWideChar(L"", 65001), "");
    EXPECT_STREQ(c.GetWideChar(), L"");
    EXPECT_STREQ(c.FromMultiByte(static_cast<const char*>(nullptr), 65001), L"");
    EXPECT_STREQ(c.FromMultiByte("abc", 1252), L"");  // unknown code page converts nothing
    c.FromWideChar(L"first", 65001);
    const char* second = c.FromWideChar(L"second", 65001);
    EXPECT_STREQ(second, "second");
    // A new conversion replaces both forms, so the wide side follows the latest input as well.
    EXPECT_STREQ(c.GetWideChar(), L"second");
    // An explicit length stops at that length, also inside the text.
    EXPECT_STREQ(c.FromMultiByte("abcdef", 3, 65001), L"abc");
    c.Free();
    EXPECT_EQ(c.GetWideChar(), nullptr);
}

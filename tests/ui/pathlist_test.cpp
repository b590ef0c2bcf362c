#include "ui/pathlist.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Names as users and recorders make them: plain, with dots and blanks,
// accented, CJK, outside the basic plane, and wide values that are no
// Unicode at all (a lone surrogate, values past U+10FFFF) that a wide text
// may still carry.
const std::vector<std::wstring>& OddNames()
{
    static const std::vector<std::wstring> names = {
        L"/rec/Truck01_ch1_20230101000000_20230101000959.dav",
        L"/rec/v1.2 backup/.hidden. dot..dav",
        L"/rec/Caf\u00e9/\u00fcber \u00c5se.dav",
        L"/rec/\u8f66\u8f7d/\u5f55\u50cf 01.dav",
        L"/rec/\U0001F69A/\U0010FFFF.dav",
        L"",
        std::wstring(L"/rec/") + static_cast<wchar_t>(0xD800) + L"x.dav",
        std::wstring(L"/rec/") + static_cast<wchar_t>(0x110000) + static_cast<wchar_t>(0x7FFFFFFF) +
            static_cast<wchar_t>(-1) + L".dav",
        std::wstring(L"/rec/a\0b.dav", 12),
    };
    return names;
}

}  // namespace

// Every wide text comes back exactly as it went in, and is found and
// compared as itself, in a list that holds them all one after another.
TEST(PathList, WideNamesComeBackUnchanged)
{
    CPathList::Builder builder;
    for (const std::wstring& name : OddNames())
        builder.Append(name);
    const auto list = builder.Finish();
    EXPECT_EQ(builder.Size(), 0u) << "the builder is left empty";
    ASSERT_EQ(list->Size(), OddNames().size());
    for (size_t i = 0; i < OddNames().size(); ++i) {
        const std::wstring& name = OddNames()[i];
        EXPECT_EQ(list->At(i), name) << i;
        EXPECT_TRUE(list->Equals(i, name)) << i;
        EXPECT_FALSE(list->Equals(i, name + L"x")) << i;
        if (!name.empty()) {
            EXPECT_FALSE(list->Equals(i, name.substr(0, name.size() - 1))) << i;
        }
    }
    EXPECT_FALSE(list->Equals(0, L"/rec/none.dav"));
}

// The file model hands its UTF-8 bytes in as they are: they read back as the
// wide text the model would have decoded, and equal the same path given as
// wide text (what the tool windows and the cards compare against).
TEST(PathList, Utf8PathsReadAsTheirWideText)
{
    const std::string utf8 = "/rec/Caf\xc3\xa9/\xe8\xbd\xa6 \xf0\x9f\x9a\x9a.dav";
    const std::wstring wide = L"/rec/Caf\u00e9/\u8f66 \U0001F69A.dav";
    CPathList::Builder builder;
    builder.Reserve(2, 2 * utf8.size());
    builder.AppendUtf8(utf8);
    builder.Append(wide);
    const auto list = builder.Finish();
    EXPECT_EQ(list->At(0), wide);
    EXPECT_EQ(list->Utf8(1), utf8) << "a valid wide text is stored as plain UTF-8";
    EXPECT_EQ(CPathRef(list, 0), CPathRef(wide));
    EXPECT_TRUE(list->Equals(0, wide));

    // Bytes that are not UTF-8 never read past their entry.
    CPathList::Builder bad;
    bad.AppendUtf8("a\xe8\xbd");
    bad.AppendUtf8("\xff\x80z");
    const auto broken = bad.Finish();
    EXPECT_EQ(broken->At(0), std::wstring(L"a\uFFFD\uFFFD"));
    EXPECT_EQ(broken->At(1), std::wstring(L"\uFFFD\uFFFDz"));
}

TEST(PathList, EmptyListAndNullReference)
{
    CPathList::Builder builder;
    const auto list = builder.Finish();
    EXPECT_TRUE(list->Empty());
    const CPathRef none;
    EXPECT_EQ(none.Path(), L"");
    EXPECT_TRUE(none == std::wstring());
    EXPECT_TRUE(none != L"/rec/a.dav");
}

// A card or a tool window keeps its entry after the file list let go of the
// list (a new listing replaced it): the entry still reads its path.
TEST(PathList, ReferenceOutlivesTheListersPointer)
{
    CPathList::Builder builder;
    builder.Append(L"/rec/a.dav");
    builder.Append(L"/rec/\u00e9.dav");
    auto list = builder.Finish();
    const CPathRef kept(list, 1);
    std::weak_ptr<const CPathList> watch = list;
    list.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(kept.Path(), L"/rec/\u00e9.dav");
    EXPECT_TRUE(kept == std::wstring(L"/rec/\u00e9.dav"));
}

// Many readers of one list at once (windows of the GUI loop and the
// helper's lookups alike) read the same texts: a finished list never
// changes.
TEST(PathList, ManyReadersAtOnce)
{
    CPathList::Builder builder;
    for (int i = 0; i < 2000; ++i)
        builder.Append(L"/rec/\u00e9t\u00e9/" + std::to_wstring(i) + L".dav");
    const auto list = builder.Finish();
    std::vector<std::thread> readers;
    std::vector<int> wrong(4, 0);
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&list, &wrong, r] {
            for (size_t i = 0; i < list->Size(); ++i) {
                const std::wstring expected = L"/rec/\u00e9t\u00e9/" + std::to_wstring(i) + L".dav";
                if (list->At(i) != expected || !list->Equals(i, expected))
                    ++wrong[r];
            }
        });
    }
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

/*
 * Checks how recording names, date folder names and file extensions are accepted or refused,
 * mostly by tables of inputs with the expected answers. Table rows run through a parser of their
 * own, so the result of one row cannot pass for that of the next. The getters are read after a
 * successful parse, since they report what it found. Folder names and extensions are asked both as
 * bytes and as wide text, and the two must agree. The last test tries the UTF-8 check with good
 * and bad bytes at each offset of a name.
 */
#include "files/namingruleparser.h"
#include "files/utf8name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using SF_SOFT_BASE::CSFDateTime;

namespace {

// device, channel and extra are read only for rows that parse; refused rows hold nullptr and zeros
// as fillers.
struct NameCase {
    const char* name;  // UTF-8 bytes
    bool parses;
    const wchar_t* device;
    int channel;
    int extra;
};

std::string Times(const char* start, const char* end)
{
    return std::string(start) + "_" + end;
}

const std::string kT = Times("20230101000000", "20230101000100");

}  // namespace

TEST(NamingRuleParser, NameTable)
{
    const std::string n1 = "A_ch1_" + kT;
    // The channel number takes the low 24 bits and the extra stream the byte above: ch3 with
    // extra2 is 3 + 33554432 = 33554435. Hence the limits tried here, 16777215 for the channel and
    // 255 for the stream; extra255 fills the top bit, so with a 32-bit int the expected value is
    // negative, -16777215.
    const NameCase cases[] = {
        {"A_ch1_20230101000000_20230101000100", true, L"A", 1, 0},
        {"A_ch0_20230101000000_20230101000100", false, nullptr, 0, 0},
        {"A_CH1_20230101000000_20230101000100", false, nullptr, 0, 0},
        {"A_ch1_main_20230101000000_20230101000100", true, L"A", 1, 0},
        {"A_ch1_sub_20230101000000_20230101000100", false, nullptr, 0, 0},
        {"A_ch3_extra2_20230101000000_20230101000100", true, L"A", 3 | (2 << 24), 1},
        {"Car01_ch2_extra1_20230105083000_20230105084500.dav", true, L"Car01", 2 | (1 << 24), 1},
        {"A_ch1_extra0_20230101000000_20230101000100", false, nullptr, 0, 0},
        {"A_ch1_extra255_20230101000000_20230101000100", true, L"A", 1 | (255 << 24), 1},
        {"A_ch1_extra256_20230101000000_20230101000100", false, nullptr, 0, 0},
        {"A_ch16777215_20230101000000_20230101000100", true, L"A", 16777215, 0},
        {"A_ch16777216_20230101000000_20230101000100", false, nullptr, 0, 0},
        {"A_ch99999999999999999999_20230101000000_20230101000100", false, nullptr, 0, 0},
        // equal and reversed times
        {"A_ch1_20230101000000_20230101000000", false, nullptr, 0, 0},
        {"A_ch1_20230101000100_20230101000000", false, nullptr, 0, 0},
        // extension or suffix after the end time; a fifteenth digit fails
        {"A_ch1_20230101000000_20230101000100.dav", true, L"A", 1, 0},
        {"A_ch1_20230101000000_20230101000100 (copy).dav", true, L"A", 1, 0},
        {"A_ch1_20230101000000_202301010001000", false, nullptr, 0, 0},
        {"A_ch1_20230101000000_202301010001000.dav", false, nullptr, 0, 0},
        // the device name holds no "_"
        {"My_Car_ch1_20230101000000_20230101000100", false, nullptr, 0, 0},
        {"_ch1_20230101000000_20230101000100", false, nullptr, 0, 0},
        {"Bus-7.(x)[y]_ch4_20230101000000_20230101000100", true, L"Bus-7.(x)[y]", 4, 0},
        // 13-digit times are refused, not read as another month
        {"Car_ch1_2023105083000_2023105084500", false, nullptr, 0, 0},
        {"Car_ch1_2023010508300_20230105084500", false, nullptr, 0, 0},
        // real calendar dates only
        {"A_ch1_20230231000000_20230231000100", false, nullptr, 0, 0},
        {"A_ch1_20230229000000_20230229000100", false, nullptr, 0, 0},
        {"A_ch1_20240229000000_20240229000100", true, L"A", 1, 0},
        {"A_ch1_19000229000000_19000229000100", false, nullptr, 0, 0},
        {"A_ch1_20230431000000_20230501000100", false, nullptr, 0, 0},
        {"A_ch1_20230101240000_20230101240100", false, nullptr, 0, 0},
        {"A_ch1_20230101006000_20230101010000", false, nullptr, 0, 0},
        {"A_ch1_20230101000060_20230101000200", false, nullptr, 0, 0},
        {"A_ch1_20230101000000_20230101000060", false, nullptr, 0, 0},
        // month 13 and years from 3000 on are refused, also for names of
        // letters and digits alone
        {"A_ch1_20231301000000_20231301000100", false, nullptr, 0, 0},
        {"A_ch1_30230101000000_30230101000100", false, nullptr, 0, 0},
        {"A_ch1_30000101000000_30000101000100", false, nullptr, 0, 0},
        {"A_ch1_29991231000000_29991231000100", true, L"A", 1, 0},
        // channel and stream numbers start with 1 to 9
        {"A_ch01_20230101000000_20230101000100", false, nullptr, 0, 0},
        {"A_ch1_extra01_20230101000000_20230101000100", false, nullptr, 0, 0},
        {"A_ch1_main20230101000000_20230101000100", false, nullptr, 0, 0},
        // times before 1970 or on its first day are 0 or less: refused
        {"A_ch1_18990101000000_18990101000100", false, nullptr, 0, 0},
        {"A_ch1_19690101000000_19690101000100", false, nullptr, 0, 0},
        {"A_ch1_19700101000010_19700101000100", false, nullptr, 0, 0},
        {"A_ch1_19700102000000_19700102000100", true, L"A", 1, 0},
        // UTF-8 device names; an invalid byte is refused
        {"Caminh\xc3\xa3o_ch1_20230101000000_20230101000100", true, L"Caminh\u00e3o", 1, 0},
        {"\xe8\xbd\xa6\xe8\xbe\x86_ch2_20230101000000_20230101000100", true, L"\u8f66\u8f86", 2, 0},
        {"Car\xff_ch1_20230101000000_20230101000100", false, nullptr, 0, 0},
        {"Car\xc3_ch1_20230101000000_20230101000100", false, nullptr, 0, 0},
        {"", false, nullptr, 0, 0},
        {"A_ch1_20230101000000", false, nullptr, 0, 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        CNamingRuleParser parser;
        // The length goes in separately and leaves out the terminator; the answer is an int, 1 or
        // 0.
        EXPECT_EQ(parser.ParseUtf8(c.name, std::strlen(c.name)), c.parses ? 1 : 0);
        if (c.parses) {
            EXPECT_EQ(parser.GetName(), c.device);
            EXPECT_EQ(parser.GetChannel(), c.channel);
            EXPECT_EQ(parser.IsExtraStream(), c.extra);
        }
    }
}

TEST(NamingRuleParser, WideNamesGiveTheSameAnswers)
{
    // One parser serves these calls in turn, so the second accepted name must replace the first:
    // Car01 gives way to the accented one.
    CNamingRuleParser parser;
    ASSERT_EQ(parser.Parse(L"Car01_ch2_extra1_20230105083000_20230105084500.dav"), 1);
    EXPECT_EQ(parser.GetName(), L"Car01");
    EXPECT_EQ(parser.GetStartTime(), CSFDateTime(2023, 1, 5, 8, 30, 0));
    EXPECT_EQ(parser.GetEndTime(), CSFDateTime(2023, 1, 5, 8, 45, 0));
    EXPECT_EQ(parser.Parse(L"Caminh\u00e3o_ch1_20230101000000_20230101000100"), 1);
    EXPECT_EQ(parser.GetName(), L"Caminh\u00e3o");
    // A lone surrogate has no UTF-8 form: refused, never stored.
    const wchar_t surrogate[] = {L'C', 0xD800, L'_', L'c', L'h', L'1', L'_', 0};
    // The array stops after the channel part and the times are added here, so the rest of the name
    // is well formed and the surrogate is the one reason to refuse it.
    EXPECT_EQ(parser.Parse((std::wstring(surrogate) + L"20230101000000_20230101000100").c_str()), 0);
    EXPECT_EQ(parser.Parse(nullptr), 0);
}

TEST(NamingRuleParser, YearsFrom2038CountAs2037)
{
    CNamingRuleParser parser;
    ASSERT_EQ(parser.Parse(L"A_ch1_20400101000000_20400101000100"), 1);
    // GetYear keeps the 2040 of the name while GetTime counts it as 2037, so the two getters
    // answer differently for one value.
    EXPECT_EQ(parser.GetStartTime().GetYear(), 2040);
    EXPECT_EQ(parser.GetStartTime().GetTime(), CSFDateTime::MakeTime(2037, 1, 1, 0, 0, 0));
    // Both ends clamp to the same year, so a span across New Year 2038+ is
    // reversed and refused rather than filed under a wrong day.
    EXPECT_EQ(parser.Parse(L"A_ch1_20401231235900_20410101000100"), 0);
}

TEST(NamingRuleParser, DateFolders)
{
    const struct {
        const char* name;
        bool accepted;
        // The zeros in refused rows are not compared.
        int year, month, day;
    } cases[] = {
        {"2023-01-05", true, 2023, 1, 5}, {"2023-1-5", true, 2023, 1, 5},   {"2023-12-31", true, 2023, 12, 31},
        {"2023-13-01", false, 0, 0, 0},   {"1899-01-01", false, 0, 0, 0},   {"2023-01-05x", false, 0, 0, 0},
        {"2023-00-05", false, 0, 0, 0},   {"2023-01-32", false, 0, 0, 0},   {"2023_01_05", false, 0, 0, 0},
        {" 2023-01-05", false, 0, 0, 0},  {"20230105", false, 0, 0, 0},     {"", false, 0, 0, 0},
        {"3023-01-05", false, 0, 0, 0},   {"1970-01-01", true, 1970, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CNamingRuleParser parser;
        EXPECT_EQ(parser.IsDateFolderNameUtf8(c.name, std::strlen(c.name)), c.accepted ? 1 : 0);
        // Widening byte by byte is right only for ASCII, which the names in this table are.
        const std::wstring wide(c.name, c.name + std::strlen(c.name));
        EXPECT_EQ(parser.IsDateFolderName(wide.c_str()), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(parser.GetFolderDate().GetYear(), c.year);
            EXPECT_EQ(parser.GetFolderDate().GetMonth(), c.month);
            EXPECT_EQ(parser.GetFolderDate().GetDay(), c.day);
        }
    }
}

TEST(NamingRuleParser, Extensions)
{
    // Only the first 7 characters of an extension count, dot included, in lower case: .ABCDEFGXYZ
    // becomes .abcdef and matches, while .abcde is one short and does not.
    const std::set<std::wstring> mp4{L".dav", L".mp4", L".abcdef"};
    // The entry with the accented letter right after the dot has 7 characters but 8 UTF-8 bytes.
    // If the longer name in the table were cut at 7 bytes, it would lose its final e and miss this
    // entry.
    const std::set<std::wstring> accented{L".dav", L".vid\u00e9", L".\u00e9abcde"};
    // An empty set still lets .dav through, as no set at all does; .mp4 needs an entry.
    const std::set<std::wstring> none;
    const struct {
        const std::set<std::wstring>* set;
        const wchar_t* ext;
        int accepted;
    } cases[] = {
        {nullptr, L".dav", 1},      {nullptr, L".DAV", 1},        {nullptr, L".Dav", 1},
        {nullptr, L".avi", 0},      {nullptr, L".dav_", 0},       {nullptr, L"dav", 0},
        {nullptr, L"", 0},          {&none, L".dav", 1},          {&none, L".mp4", 0},
        {&mp4, L".MP4", 1},         {&mp4, L".abcdefgh", 1},      {&mp4, L".ABCDEFGXYZ", 1},
        {&mp4, L".abcde", 0},      {&mp4, L".\u00c4vi", 0},
        // Letters beyond ASCII keep their case; the first 7 characters
        // count, not the first 7 bytes.
        {&accented, L".VID\u00e9", 1}, {&accented, L".vid\u00c9", 0}, {&accented, L".\u00e9ABCDEXY", 1},
        {&accented, L".\u00e9abcd", 0}, {&accented, L".DAV", 1},
    };
    for (const auto& c : cases) {
        CNamingRuleParser parser(c.set);
        const std::wstring ext = c.ext;
        EXPECT_EQ(parser.IsAcceptedExtension(c.ext), c.accepted) << std::string(ext.begin(), ext.end());
        // A folder scan asks with the bytes of the name.
        std::string bytes;
        // Stops the test if the extension cannot be encoded, as the byte form would then be asked
        // about something else.
        ASSERT_TRUE(orvane_files::EncodeUtf8Strict(ext, &bytes));
        EXPECT_EQ(parser.IsAcceptedExtensionUtf8(bytes.data(), bytes.size()), c.accepted) << bytes;
    }
    // A null extension is answered with 0, like an unknown one.
    EXPECT_EQ(CNamingRuleParser().IsAcceptedExtension(nullptr), 0);
}

// Names are checked eight bytes at a time while they are plain ASCII: a zero
// byte, a stray or cut sequence byte is found at every place of the word, and
// a valid sequence anywhere passes.
TEST(Utf8Name, CheckFindsEveryByteOfAWord)
{
    // length is stored because a row may hold a zero byte, where strlen would stop at once.
    struct ByteCase {
        const char* bytes;
        size_t length;
        bool valid;
    };
    // A continuation byte alone, a byte UTF-8 never uses and a lead byte whose continuation is
    // missing are wrong; 7F is the highest ASCII byte and, like the two full sequences, passes.
    const ByteCase inserts[] = {
        {"\0", 1, false}, {"\x80", 1, false}, {"\xFF", 1, false}, {"\xC3", 1, false}, {"\xC3\xA9", 2, true},
        {"\xE2\x82\xAC", 3, true}, {"\x7F", 1, true},
    };
    for (const ByteCase& c : inserts) {
        // at runs to 20 inclusive, so the bytes also land after the last letter. A one-byte insert
        // makes 21 bytes: two words of eight and five left over, so both the word steps and the
        // remainder are reached.
        for (size_t at = 0; at <= 20; ++at) {
            std::string name(20, 'a');
            name.insert(at, c.bytes, c.length);
            EXPECT_EQ(orvane_files::IsValidUtf8(name.data(), name.size()), c.valid)
                << "byte " << static_cast<int>(static_cast<unsigned char>(c.bytes[0])) << " at " << at;
        }
    }
    // Lengths 0 to 17 cover the empty name, the lengths around one full word (7, 8, 9) and those
    // around two (15, 16, 17).
    for (size_t length = 0; length <= 17; ++length) {
        const std::string name(length, 'z');
        EXPECT_TRUE(orvane_files::IsValidUtf8(name.data(), name.size())) << length;
    }
}

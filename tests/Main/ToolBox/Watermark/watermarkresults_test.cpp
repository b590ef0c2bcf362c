// The result rows: verdict texts and colours, the sign column, error records
// and the detail rows.
#include <gtest/gtest.h>

#include <ctime>

#include <QString>

#include "Watermark/watermarkresults.h"
#include "services/configmanager.h"

// Each case feeds texts and error kinds into a fresh row and then asks for the verdict. Code 1
// means the file was read through, and only then do texts and kinds decide; a negative code sets
// the result by itself, even when a good text was seen. Kind 5 shows how they combine: alone it
// gives "Not signed", but with the text "A" beside it the file is signed only in part and counts
// as "Falsified".
TEST(WatermarkResults, VerdictNeedsAllFourConditions)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> texts;
        std::vector<long> kinds;
        int code;
        std::wstring result;
        uint32_t colour;
    };
    const uint32_t red = CWaterMarkResults::kFailedColour;
    const std::vector<Case> cases = {
        {"all four", {L"A"}, {}, 1, L"Original", CWaterMarkResults::kOriginalColour},
        {"same text twice", {L"A", L"A"}, {}, 1, L"Original", CWaterMarkResults::kOriginalColour},
        {"no text", {}, {}, 1, L"Falsified", red},
        {"text changed", {L"A", L"B"}, {}, 1, L"Falsified", red},
        {"changed and back", {L"A", L"B", L"A"}, {}, 1, L"Falsified", red},
        {"an error record", {L"A"}, {3}, 1, L"Falsified", red},
        {"wrong password", {}, {7}, 1, L"Wrong Password", red},
        {"not signed", {}, {5}, 1, L"Not signed", CWaterMarkResults::kNotSignedColour},
        {"signed in part", {L"A"}, {5}, 1, L"Falsified", red},
        {"no recording", {}, {6}, 1, L"Not a recording", red},
        {"no recording, and another error", {}, {6, 3}, 1, L"Falsified", red},
        {"not signed, and a seal failed", {L"A"}, {5, 2}, 1, L"Falsified", red},
        {"not read to its end", {L"A"}, {}, -2, L"Read the video file unsuccessfully", red},
        {"not opened", {L"A"}, {}, -1, L"Open the video file unsuccessfully", red},
        {"no key", {}, {}, -3, L"Failed to get password from server,Causes no play!", red},
        {"no public key of the seals", {}, {}, -4, L"No watermark key is installed (WatermarkKeyPath: /etc/k.pem)", red},
        {"other code", {L"A"}, {}, -9, L"", red},
    };
    // The verdict of code -4 quotes this path, so it must be set before the cases run.
    g_config.WatermarkKeyPath = L"/etc/k.pem";
    for (const Case& c : cases) {
        CWaterMarkResults r;
        // A new results object per case keeps texts and errors of one case out of the next.
        const int i = r.Add(L"/rec/x.dav", 1);
        for (const std::wstring& t : c.texts)
            r.OnWaterMarkText(i, t);
        // Errors and texts go in before SetResult, which judges what the row holds at that moment.
        for (long k : c.kinds)
            r.FormatErrorTime(i, 1714564800, k);
        bool erase = false;
        ASSERT_TRUE(r.SetResult(i, c.code, &erase));
        EXPECT_EQ(r.At(i)->result, c.result) << c.name;
        EXPECT_EQ(r.At(i)->colour, c.colour) << c.name;
        // Only a wrong password asks the caller to forget the stored one; View::SetResult in the
        // test environment acts on this flag.
        EXPECT_EQ(erase, c.result == L"Wrong Password") << c.name;
    }
}

TEST(WatermarkResults, SignColumnAndUnknownRows)
{
    CWaterMarkResults r;
    EXPECT_EQ(r.Add(L"/a/one.dav", 1), 0);
    EXPECT_EQ(r.At(0)->name, L"one.dav");
    const std::wstring markup = L"<b>Depot</b><img src=x>";
    r.OnWaterMarkText(0, markup);
    EXPECT_EQ(r.At(0)->signCell, markup);  // kept as it came: shown as plain text
    // A second, different text replaces the cell with the falsified notice and moves to the tool
    // tip.
    r.OnWaterMarkText(0, L"Other");
    EXPECT_EQ(r.At(0)->signCell, L"Watermark sign falsified");
    EXPECT_EQ(r.At(0)->signToolTip, L"Other");
    // The tool tip keeps the first differing text; later ones do not overwrite it.
    r.OnWaterMarkText(0, L"Third");
    EXPECT_EQ(r.At(0)->signCell, L"Watermark sign falsified");
    EXPECT_EQ(r.At(0)->signToolTip, L"Other");
    // Rows that do not exist are ignored.
    EXPECT_FALSE(r.ShowPercent(1, 5));
    // Negative indexes are refused just like those past the last row.
    EXPECT_FALSE(r.SetResult(-1, 1));
    EXPECT_FALSE(r.OnWaterMarkText(3, L"x"));
    EXPECT_FALSE(r.FormatErrorTime(3, 0, 2));
    EXPECT_FALSE(r.ClearErrorRecords(3));
    EXPECT_FALSE(r.ClearResultColumns(3));
    EXPECT_TRUE(r.ShowPercent(0, 45));
    EXPECT_EQ(r.At(0)->percent, L"45%");
    // Blanks both the percent and the sign cell, while the row itself stays in place.
    EXPECT_TRUE(r.ClearResultColumns(0));
    EXPECT_EQ(r.At(0)->percent, L"");
    EXPECT_EQ(r.At(0)->signCell, L"");
}

TEST(WatermarkResults, DetailRows)
{
    const long t = 1714564800;
    struct tm local {};
    const time_t tt = t;
    // The expected text is built from local time, so the test holds in whatever time zone it runs.
    ASSERT_NE(localtime_r(&tt, &local), nullptr);
    char expect[64];
    std::snprintf(expect, sizeof(expect), "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_EQ(CWaterMarkResults::TimeText(t), QString(expect).toStdWString());
    // A negative time gives the all-zero text instead of a date in 1969 or 1970.
    EXPECT_EQ(CWaterMarkResults::TimeText(-1), L"0000-00-00 00:00:00");

    CWaterMarkResults r;
    r.Add(L"/a.dav", 1);
    // Kinds to codes.
    const std::pair<long, int> kinds[] = {{1, 0}, {2, 8}, {3, 4}, {4, 7}, {5, 11}, {6, 12}, {7, 13}, {8, 6}, {99, 6}};
    // Kinds 8 and 99 share code 6, so a code cannot be turned back into its kind.
    for (const auto& k : kinds)
        EXPECT_EQ(CWaterMarkResults::DetailCode(k.first), k.second);
    // One code in two seconds gives two rows; the same second counts up.
    r.FormatErrorTime(0, t, 2);
    r.FormatErrorTime(0, t + 1, 2);
    r.FormatErrorTime(0, t, 2);
    // Rows are told apart by code and second and keep the order of first appearance: t, t + 1, t
    // leaves t first with count 2 and t + 1 second with count 1.
    ASSERT_EQ(r.At(0)->errors.size(), 2u);
    EXPECT_EQ(r.At(0)->errors[0].count, 2);
    EXPECT_EQ(r.At(0)->errors[1].count, 1);
    EXPECT_EQ(CWaterMarkResults::DetailRowText(r.At(0)->errors[0]), L"Watermark verification error.(2)");
    // A wrong password has no text: only its count.
    EXPECT_EQ(CWaterMarkResults::DetailRowText({13, L"x", 1}), L"(1)");
    // A five-digit count in full.
    WaterMarkErrorRecord many{4, L"x", 1};
    // Starts at count 1 and adds 12344, which makes 12345.
    for (int i = 1; i < 12345; ++i)
        ++many.count;
    EXPECT_EQ(CWaterMarkResults::DetailRowText(many), L"Data verification failed.(12345)");
    // Codes 9 and 13 have no text of their own, so their rows show only the count.
    EXPECT_EQ(CWaterMarkResults::DetailCodeText(9), L"");
    EXPECT_EQ(CWaterMarkResults::DetailCodeText(10), L"Unknown encode.");
    EXPECT_EQ(CWaterMarkResults::DetailCodeText(11), L"The recording is not signed.");
    EXPECT_EQ(CWaterMarkResults::DetailCodeText(12), L"The file holds no recording.");
    EXPECT_EQ(CWaterMarkResults::DetailCodeText(13), L"");
    r.ClearErrorRecords(0);
    EXPECT_TRUE(r.At(0)->errors.empty());
}

/*
 * Checks the folder and file name helpers against a scratch directory, including the message boxes
 * they raise. The fixture puts a hook in place of the real box, so a failure that would stop for
 * the user is recorded as a text and title pair and answered with 1. Tests then compare both the
 * return value and the recorded messages, as some failures are meant to be silent.
 */
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "services/folderhelpers.h"
#include "services/servicehooks.h"
#include "testsupport.h"

namespace {

class FolderTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        SetMsgBoxHook([this](const wchar_t* text, const wchar_t* title, int type) {
            m_messages.push_back({text, title});
            EXPECT_EQ(type, 0);
            return 1;
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed; a
        // later message box would otherwise call into a dead object.
        SetMsgBoxHook(nullptr);
        ScratchDirTest::TearDown();
    }
    // Holds copies of text and title, since the pointers given to the hook need not outlive the
    // call.
    std::vector<std::pair<std::wstring, std::wstring>> m_messages;
};

TEST_F(FolderTest, CreateMultiLevelDir) {
    const std::wstring base = Dir().toStdWString();
    EXPECT_EQ(CreateMultiLevelDir((base + L"/a/b/c/").c_str()), 0);
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("a/b/c"))).isDir());
    EXPECT_EQ(CreateMultiLevelDir((base + L"/a/b/c/").c_str()), 0);  // exists

    // Without a trailing "/" the last part is not made; only existing levels were tried.
    EXPECT_EQ(CreateMultiLevelDir((base + L"/a/x").c_str()), -1);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("a/x"))));
    EXPECT_EQ(CreateMultiLevelDir(nullptr), -1);
}

TEST_F(FolderTest, CheckOutputPath) {
    // An empty path is refused without a message, unlike the failures below.
    EXPECT_FALSE(CheckOutputPath(QString()));
    EXPECT_TRUE(m_messages.empty());

    EXPECT_TRUE(CheckOutputPath(Dir()));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files).size(), 0);  // the probe is gone

    EXPECT_FALSE(CheckOutputPath(Path(QStringLiteral("missing"))));
    ASSERT_EQ(m_messages.size(), 1u);
    // The system's text, then the folder and the reason.
    EXPECT_EQ(m_messages[0].first,
              (QStringLiteral("Failed to create path!\n") + Path(QStringLiteral("missing")) +
               QStringLiteral(": No such file or directory"))
                  .toStdWString());
    EXPECT_EQ(m_messages[0].second, L"Prompt");

    m_messages.clear();
    const QString longPath = QStringLiteral("/") + QString(209, QLatin1Char('p'));  // 210 bytes
    // The folder does not exist either, so getting the length message instead of the "Failed to
    // create path!" one shows that the length is checked first.
    EXPECT_FALSE(CheckOutputPath(longPath));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].first, L"Path Length too Long.");
    EXPECT_EQ(m_messages[0].second, L"Attention");
}

TEST_F(FolderTest, CheckOutputPathLeavesTheUsersFilesAlone) {
    // Files named like a probe of this second or the next few.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList names;
    // Seven files, from one second back to five ahead, so a probe named after the clock would
    // still hit one if the test runs slowly. With now = 1000 they are 999.txt to 1005.txt.
    for (qint64 s = now - 1; s <= now + 5; ++s) {
        names << QString::number(s) + QStringLiteral(".txt");
        ASSERT_TRUE(WriteBytes(Path(names.last()), "the user's notes"));
    }
    EXPECT_TRUE(CheckOutputPath(Dir()));
    EXPECT_TRUE(m_messages.empty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(ReadBytes(Path(name)), QByteArray("the user's notes"));
    }
    // Hidden files are listed too, so a leftover probe with a leading dot would show up. Both
    // lists are sorted the same way before they are compared.
    QStringList left = QDir(Dir()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    names.sort();
    EXPECT_EQ(left, names);  // and the probe is gone
}

// The extension is matched whole and without regard to case: X.RMVB is known, x.dav_ is not. A dot
// in a folder name does not count, and a missing, empty or unknown extension gives 0.
TEST(FolderHelpers, VideoFileType) {
    const std::vector<std::pair<std::wstring, int>> cases = {
        {L"X.RMVB", 10}, {L"x.dav_", 0}, {L"noext", 0},  {L"/a.b/c.dav", 1}, {L"c.Mp4", 3},
        {L"c.ts", 5},    {L"c.wmv", 9},  {L"c.mov", 8},  {L"c.", 0}};
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(GetVideoFileType(path), type) << std::string(path.begin(), path.end());
    }
}

TEST(FolderHelpers, MakeOutputFileName) {
    std::wstring out;
    // The first argument packs two numbers, the second in units of 0x1000000: 3 + 2 * 0x1000000
    // gives [3_2], 12 alone gives [12], and -1 drops the brackets. The third is written with two
    // digits, so 105 ends as 05. The first 14 characters are skipped, not compared.
    EXPECT_EQ(MakeOutputFileName(3 + 2 * 0x1000000, 0, 105, out, L".avi"), 1);
    ASSERT_EQ(out.size(), 14u + 8u + 4u);
    EXPECT_EQ(out.substr(14), L"[3_2]_05.avi");
    MakeOutputFileName(-1, 0, 7, out, L"");
    EXPECT_EQ(out.substr(14), L"_07");
    MakeOutputFileName(12, 0, 0, out, L"");
    EXPECT_EQ(out.substr(14), L"[12]_00");
    // A 400-character ending does not fail; the whole name is cut to 260 characters.
    MakeOutputFileName(1, 0, 1, out, std::wstring(400, L's'));
    EXPECT_EQ(out.size(), 260u);
}

TEST(FolderHelpers, SmallTextHelpers) {
    // 1970 is the first year accepted; the day before it is refused.
    EXPECT_TRUE(IsValidDate(1970, 1, 1));
    EXPECT_FALSE(IsValidDate(1969, 12, 31));
    EXPECT_FALSE(IsValidDate(2020, 13, 1));
    EXPECT_FALSE(IsValidDate(2020, 1, 0));
}

}  // namespace

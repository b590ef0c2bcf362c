/*
 * Tests the cache of recording indexes kept in the Index folder, and the file search class. A
 * cache file is a 24-byte header followed by the index bytes, and it counts as valid while the
 * header still fits the recording it was made from. The tests therefore save a cache, change the
 * recording, the cache bytes or the file times, and look at whether it is accepted, replaced or
 * cleaned away. All files live in the fixture's scratch directory.
 */
#include <QFile>
#include <QFileInfo>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>

#include "services/indexcache.h"
#include "services/sffilefind.h"
#include "testsupport.h"

namespace {

class IndexCacheTest : public ScratchDirTest {
protected:
    // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    std::wstring MakeRecording(const QString& name, const QByteArray& bytes) {
        const QString path = Path(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path.toStdWString();
    }
    // Takes the path from GetIndexFilePath itself, so the other tests follow its naming; FileNames
    // is the one that pins the names down.
    QString IndexPath(const std::wstring& recording) {
        return QString::fromStdWString(GetIndexFilePath(recording));
    }
    // utimes expects the access time first and the modification time second; both are set to whole
    // seconds here.
    static void SetTimes(const QString& path, time_t atime, time_t mtime) {
        struct timeval tv[2] = {{atime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), tv), 0);
    }
};

TEST_F(IndexCacheTest, FileNames) {
    const std::wstring index = (Dir() + QStringLiteral("/Index/")).toStdWString();
    EXPECT_EQ(GetIndexFilePath(L"D:\\rec\\a.dav"), index + L"a.zki");
    // The results fit a rule that swaps the last four characters for .zki: a.dav becomes a.zki,
    // while a.dav_ loses "dav_" and keeps its dot, giving a..zki. The recording's folder is
    // dropped, with either kind of slash.
    EXPECT_EQ(GetIndexFilePath(L"/rec/a.dav_"), index + L"a..zki");
    EXPECT_EQ(GetIndexFilePath(L"/rec/x/b.mp4"), index + L"b.zki");
}

TEST_F(IndexCacheTest, SaveReadAndGoStaleWhenTheRecordingChanges) {
    const std::wstring rec = MakeRecording(QStringLiteral("clip.dav"), QByteArray(1000, 'r'));
    EXPECT_FALSE(IsIndexFileValid(rec));
    const QByteArray index("index-data-0123456789");
    ASSERT_TRUE(SaveIndexFile(index.constData(), index.size(), rec));

    const QByteArray file = ReadBytes(IndexPath(rec));
    // 24 header bytes plus 21 index bytes make 45. The header starts with the recording's size in
    // eight bytes, lowest first: 1000 is 0x03e8, hence e8 03 and six zeros.
    ASSERT_EQ(file.size(), 24 + index.size());
    EXPECT_EQ(file.left(8), QByteArray::fromHex("e803000000000000"));  // 1000, little-endian
    EXPECT_EQ(file.mid(24), index);
    EXPECT_TRUE(IsIndexFileValid(rec));
    std::vector<char> data;
    ASSERT_TRUE(ReadIndexFile(rec, data));
    EXPECT_EQ(QByteArray(data.data(), int(data.size())), index);

    // Touching the recording (new modification time) makes the cache stale.
    SetTimes(QString::fromStdWString(rec), ::time(nullptr), ::time(nullptr) - 3600);
    // The recording still has 1000 bytes, so the time alone makes the cache stale. The new time is
    // an hour in the past, which shows that any such difference counts, not just a later time.
    EXPECT_FALSE(IsIndexFileValid(rec));
    // The vector still holds the 21 bytes of the earlier read; a failed read must empty it, so
    // stale data cannot be taken for a result.
    EXPECT_FALSE(ReadIndexFile(rec, data));
    EXPECT_TRUE(data.empty());

    // Saving again replaces it.
    ASSERT_TRUE(SaveIndexFile(index.constData(), index.size(), rec));
    EXPECT_TRUE(IsIndexFileValid(rec));
}

TEST_F(IndexCacheTest, NothingIsWrittenForBadArguments) {
    const std::wstring rec = MakeRecording(QStringLiteral("c.dav"), "abc");
    // Null data, zero length and a recording that does not exist are each refused, and no cache
    // file may be left behind.
    EXPECT_FALSE(SaveIndexFile(nullptr, 5, rec));
    EXPECT_FALSE(SaveIndexFile("x", 0, rec));
    EXPECT_FALSE(SaveIndexFile("x", 1, Path(QStringLiteral("missing.dav")).toStdWString()));
    EXPECT_FALSE(QFile::exists(IndexPath(rec)));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Index/missing.zki"))));
}

TEST_F(IndexCacheTest, DamagedCachesCountAsAbsentAndAreReplaced) {
    const std::wstring rec = MakeRecording(QStringLiteral("d.dav"), QByteArray(64, 'd'));
    QDir().mkpath(Path(QStringLiteral("Index")));
    // An empty file, one shorter than the header, and one of full header length whose bytes do not
    // fit the 64-byte recording. After saving, the size is 24 + 2 = 26, so nothing of the damaged
    // file remains.
    for (const QByteArray& damaged : {QByteArray(), QByteArray(10, '\0'), QByteArray(24, '\x7f')}) {
        ASSERT_TRUE(WriteBytes(IndexPath(rec), damaged));
        EXPECT_FALSE(IsIndexFileValid(rec));
        ASSERT_TRUE(SaveIndexFile("ok", 2, rec));
        EXPECT_TRUE(IsIndexFileValid(rec));
        EXPECT_EQ(ReadBytes(IndexPath(rec)).size(), 26);
    }
}

TEST_F(IndexCacheTest, CleanRemovesOnlyCachesUnusedForAWeek) {
    const std::wstring a = MakeRecording(QStringLiteral("old.dav"), "1");
    const std::wstring b = MakeRecording(QStringLiteral("new.dav"), "2");
    ASSERT_TRUE(SaveIndexFile("x", 1, a));
    ASSERT_TRUE(SaveIndexFile("y", 1, b));
    QDir().mkpath(Path(QStringLiteral("Index/sub")));
    const time_t now = ::time(nullptr);
    // The limit of seven days lies between the two caches, at eight and six days. Times are set
    // after saving, since writing a file renews them. The subfolder is 30 days old and must stay,
    // because cleaning removes files and not folders.
    SetTimes(IndexPath(a), now - 8 * 86400, now - 8 * 86400);
    SetTimes(IndexPath(b), now - 6 * 86400, now - 6 * 86400);
    SetTimes(Path(QStringLiteral("Index/sub")), now - 30 * 86400, now - 30 * 86400);

    CleanIndexFiles();
    EXPECT_FALSE(QFile::exists(IndexPath(a)));
    EXPECT_TRUE(QFile::exists(IndexPath(b)));
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("Index/sub"))).isDir());
}

TEST_F(IndexCacheTest, CleanEndsWhenTheFolderCannotBeListed) {
    // A plain file takes the folder's name, so listing it must fail, and the file itself has to
    // survive the cleaning.
    ASSERT_TRUE(WriteBytes(Path(QStringLiteral("Index")), "not a folder"));
    CleanIndexFiles();  // returns instead of retrying
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("Index"))));
}

TEST_F(IndexCacheTest, FileFind) {
    ASSERT_TRUE(WriteBytes(Path(QStringLiteral("b.zki")), "12345"));
    ASSERT_TRUE(WriteBytes(Path(QStringLiteral("a.txt")), ""));
    QDir().mkpath(Path(QStringLiteral("folder")));

    CSFFileFind find;
    const std::wstring all = (Dir() + QStringLiteral("/*.*")).toStdWString();
    // FindFile already stands on the first entry, so "." is checked before the loop and the
    // collected names begin with "..". The mask *.* also matches names without a dot, such as
    // folder.
    ASSERT_TRUE(find.FindFile(all.c_str()));
    EXPECT_TRUE(find.IsDots());  // "." comes first
    std::vector<std::wstring> names;
    while (find.FindNextFile()) {
        names.push_back(find.GetFileName());
        if (names.back() == L"b.zki") {
            EXPECT_EQ(find.GetLength(), 5u);
            // The title leaves out the dot and the extension includes it, so the two joined give
            // the file name again.
            EXPECT_STREQ(find.GetFileTitle(), L"b");
            EXPECT_STREQ(find.GetFileExt(), L".zki");
            EXPECT_EQ(std::wstring(find.GetFilePath()), (Dir() + QStringLiteral("/b.zki")).toStdWString());
            EXPECT_TRUE(find.MatchesMask(CSFFileFind::ATTR_NORMAL));
        }
        if (names.back() == L"folder") {
            EXPECT_TRUE(find.MatchesMask(CSFFileFind::ATTR_DIRECTORY));
            EXPECT_FALSE(find.IsDots());
        }
    }
    EXPECT_EQ(find.GetLastError(), CSFFileFind::ERROR_NO_MORE_FILES);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"..", L"a.txt", L"b.zki", L"folder"}));

    const std::wstring masked = (Dir() + QStringLiteral("/*.zki")).toStdWString();
    // The same object starts a second search. The mask now leaves out "." and "..", so the first
    // entry is already the file, and there is no next one.
    ASSERT_TRUE(find.FindFile(masked.c_str()));
    EXPECT_STREQ(find.GetFileName(), L"b.zki");
    EXPECT_FALSE(find.FindNextFile());

    // A 260-character path and a missing folder both fail at FindFile.
    EXPECT_FALSE(find.FindFile(std::wstring(260, L'a').c_str()));
    EXPECT_FALSE(find.FindFile((Dir() + QStringLiteral("/none/*.*")).toStdWString().c_str()));
    EXPECT_NE(find.GetLastError(), CSFFileFind::ERROR_NONE);
    EXPECT_FALSE(find.FindNextFile());
    // After a failed search the path is null, so a caller must test it before building a string
    // from it.
    EXPECT_EQ(find.GetFilePath(), nullptr);
    EXPECT_EQ(find.GetLength(), 0u);
}

}  // namespace

// The main window's help logic and the drop flow, with the GUI loop standing
// in for ML_HELPER so that every step runs on this thread in posting order:
// a dropped or given file is scanned with its folder, resolved and played.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include "Config/config.h"
#include "Config/configuilogic.h"
#include "base/sfmessageloop.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "files/filemanager.h"
#include "mainframe.h"
#include "mainframe_helplogic.h"
#include "mainframe_uilogic.h"
#include "screenscale.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/configxmlpersistimp.h"
#include "services/servicehooks.h"
#include "shellfakes.h"

#include "../support/waitbound.h"

using namespace TessaroBase;

namespace {

class HelpLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetDataDirOverride(dir.path() + QStringLiteral("/data"));
        g_config.OldPathList.clear();
        g_config.RecordFormatList = {L".dav"};
        ApplyScreenScales(ComputeScreenScales(1280, 800));
        loop = CSFMessageLoop::Create(0);
        loop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
        CSFMessageLoopManager::GetInstance()->SetLoop(loop, ML_MAIN);
        CSFMessageLoopManager::GetInstance()->SetLoop(loop, ML_HELPER);
        rec = dir.path() + QStringLiteral("/rec");
        ASSERT_TRUE(QDir().mkpath(rec));
        for (const char* name : {"car1_ch1_20240131080000_20240131081000.dav", "car1_ch1_20240131090000_20240131091000.dav",
                                 "car1_ch2_20240131080000_20240131081000.dav", "car1_ch5_20240131083000_20240131084000.dav",
                                 "loose.dav", "Upper.DAV", "notes.txt"})
            Touch(rec + QLatin1Char('/') + QLatin1String(name));
        area = std::make_shared<FakePlayArea>();
        list = std::make_shared<FakeFileList>();
        frame = CMainFrameEventImp::Create(std::wstring(), FakeMakers(area, list), false);
        SetNotifyHook([this](const wchar_t* text, bool) { notices.emplace_back(text); });
    }
    void TearDown() override
    {
        frame.reset();
        CSFMessageLoopManager::GetInstance()->Shutdown();
        loop.reset();
        SetNotifyHook(nullptr);
        SetDataDirOverride(QString());
    }
    static void Touch(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Runs the loop until the played list has at least n entries and no
    // task is left in it: every step of a scan, listing and play request
    // runs here in posting order, so nothing more arrives unseen. Only a
    // hang reaches the shared bound.
    void Pump(size_t n)
    {
        QElapsedTimer t;
        t.start();
        while ((area->played.size() < n || !loop->IsIdle()) && t.elapsed() < progtest::kHangMs)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_GE(area->played.size(), n) << "the play requests did not come";
        EXPECT_TRUE(loop->IsIdle()) << "the loop did not settle";
    }
    void Drop(const QString& path) { frame->OnDlgFileDrop(path.toStdWString().c_str()); }
    std::shared_ptr<CMainFrameHelpLogic> Help() { return frame->GetUILogic()->GetHelpLogic(); }

    QTemporaryDir dir;
    QString rec;
    std::shared_ptr<CSFMessageLoop> loop;
    std::shared_ptr<FakePlayArea> area;
    std::shared_ptr<FakeFileList> list;
    std::shared_ptr<CMainFrameEventImp> frame;
    std::vector<std::wstring> notices;
};

}  // namespace

TEST_F(HelpLogicTest, DroppedFilesPlayAfterTheirFolderIsListed)
{
    const struct {
        const char* name;
        bool plays;
        int type;
    } cases[] = {
        {"car1_ch2_20240131080000_20240131081000.dav", true, 1},
        {"loose.dav", true, 0},
        {"Upper.DAV", true, 0},  // the extension differs only in case
        {"notes.txt", false, 0},
        {"", false, 0},          // the folder itself
        {"car1_ch9_20240131080000_20240131081000.dav", false, 0},  // by the rule, but not listed
    };
    for (const auto& c : cases) {
        area->played.clear();
        Drop(rec + QLatin1Char('/') + QLatin1String(c.name));
        Pump(c.plays ? 1 : 0);
        ASSERT_EQ(area->played.size(), c.plays ? 1u : 0u) << c.name;
        if (!c.plays)
            continue;
        const _QUERY_FILE_INFO& q = area->played[0];
        EXPECT_EQ(q.path, (rec + QLatin1Char('/') + QLatin1String(c.name)).toStdWString());
        EXPECT_EQ(q.queryType, c.type) << c.name;
        EXPECT_EQ(q.startTime, -1) << c.name;
        EXPECT_EQ(q.endTime, -1) << c.name;
        EXPECT_EQ(q.speedIndex, 6);
        EXPECT_EQ(q.window, area->currentWindow);
        area->opening = 0;
    }
    // The refused type says why, naming the file; the path that does not
    // exist is scanned as a folder, which holds no recording.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find(L"notes.txt"), std::wstring::npos);
    EXPECT_EQ(notices[1], L"No video files found!");
}

// Folders given together (the folders kept from the last run) are listed
// once, by the last scan: a listing per folder grows with the square of the
// files. A folder without recordings still says so, after the listing.
TEST_F(HelpLogicTest, FoldersGivenTogetherAreListedOnce)
{
    std::vector<QString> folders;
    for (int i = 0; i < 4; ++i) {
        folders.push_back(dir.path() + QStringLiteral("/dev%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(folders.back()));
        Touch(folders.back() + QStringLiteral("/bus%1_ch1_20240131080000_20240131081000.dav").arg(i));
    }
    for (const QString& f : folders)
        frame->OnDlgFileDrop((f + QLatin1Char('/')).toStdWString().c_str());
    Pump(0);
    EXPECT_EQ(list->listings, 1);
    EXPECT_EQ(list->listed.size(), 4u);
    EXPECT_TRUE(notices.empty());

    const QString empty = dir.path() + QStringLiteral("/empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    Touch(folders[0] + QStringLiteral("/bus0_ch2_20240131080000_20240131081000.dav"));
    frame->OnDlgFileDrop((folders[0] + QLatin1Char('/')).toStdWString().c_str());
    frame->OnDlgFileDrop((empty + QLatin1Char('/')).toStdWString().c_str());
    Pump(0);
    EXPECT_EQ(list->listings, 2);
    EXPECT_EQ(list->listed.size(), 5u);
    EXPECT_EQ(notices, std::vector<std::wstring>{L"No video files found!"});
}

TEST_F(HelpLogicTest, EachDropPlaysItsOwnFile)
{
    area->waiting = 100;  // never busy: both requests go through
    Drop(rec + QStringLiteral("/loose.dav"));
    Drop(rec + QStringLiteral("/car1_ch1_20240131090000_20240131091000.dav"));
    Pump(2);
    ASSERT_EQ(area->played.size(), 2u);
    EXPECT_EQ(area->played[0].path, (rec + QStringLiteral("/loose.dav")).toStdWString());
    EXPECT_EQ(area->played[1].path, (rec + QStringLiteral("/car1_ch1_20240131090000_20240131091000.dav")).toStdWString());
}

TEST_F(HelpLogicTest, ResolvesSelections)
{
    Drop(rec);
    Pump(0);
    auto help = Help();
    std::list<_GROUP_FILE_INFO> groups;
    help->GetFileManager()->GetGroupFileList(&groups, nullptr, 0);
    ASSERT_EQ(groups.size(), 1u);
    const _GROUP_FILE_INFO& day = groups.front();
    // Channels 1 and 2 with all their segments: one request each, the earliest.
    auto all = std::make_shared<std::map<int, std::map<std::wstring, void*>>>();
    for (const auto& [channel, texts] : day.mapChannels)
        if (channel == 1 || channel == 2)
            (*all)[channel] = texts;
    QueryFileList r = help->ResolveFilePath(2, static_cast<unsigned>(day.nDate), day.strGroup, all, -1, 6);
    ASSERT_EQ(r->size(), 2u);
    EXPECT_NE(r->front().path.find(L"ch1_20240131080000"), std::wstring::npos);
    EXPECT_EQ(r->front().queryType, 2);
    EXPECT_EQ(r->front().channel, 1);
    // Only the later segment of channel 1.
    auto later = std::make_shared<std::map<int, std::map<std::wstring, void*>>>();
    (*later)[1][L" 9:00:00- 9:10:00"] = nullptr;
    r = help->ResolveFilePath(1, static_cast<unsigned>(day.nDate), day.strGroup, later, 4, 6);
    ASSERT_EQ(r->size(), 1u);
    EXPECT_NE(r->front().path.find(L"ch1_20240131090000"), std::wstring::npos);
    EXPECT_EQ(r->front().window, 4);
    // A missing day, an empty selection, an unknown key: nothing.
    EXPECT_TRUE(help->ResolveFilePath(1, 12345u, day.strGroup, all, -1, 6)->empty());
    EXPECT_TRUE(help->ResolveFilePath(1, static_cast<unsigned>(day.nDate), day.strGroup,
                                      std::make_shared<std::map<int, std::map<std::wstring, void*>>>(), -1, 6)
                    ->empty());
    EXPECT_TRUE(help->ResolveFilePath(0, 999999u, L"", nullptr, -1, 6)->empty());
    // Three recorder-disk records with two window indices: the third takes
    // the window argument.
    std::vector<tagListRecordInfo> records(3);
    for (int i = 0; i < 3; ++i) {
        records[i].nChannel = i + 1;
        records[i].strPath = L"/disk/rec" + std::to_wstring(i);
    }
    help->SetVideoList(records, {10, 11, 12}, {5u, 6u});
    r = help->ResolveFilePath(3, 0, L"", nullptr, 9, 6);
    ASSERT_EQ(r->size(), 3u);
    std::vector<int> windows;
    for (const auto& q : *r) {
        windows.push_back(q.window);
        EXPECT_EQ(q.onRecorderDisk, 1);
    }
    EXPECT_EQ(windows, (std::vector<int>{5, 6, 9}));
}

TEST_F(HelpLogicTest, SearchRepliesAndTheFullListFlag)
{
    Drop(rec);
    Pump(0);
    auto ui = frame->GetUILogic();
    auto replies = [this]() {
        return std::count(area->calls.begin(), area->calls.end(), std::string("CloseCutMode"));
    };
    // No file name holds the word: a reply with nothing, the flag cleared.
    ui->GenerateSearchFileList(L"zzz");
    Pump(0);
    EXPECT_EQ(replies(), 1);
    EXPECT_EQ(ui->IsFullListShown(), 0);
    EXPECT_EQ(Help()->IsSearchMode(), 1);
    // Clearing the search twice posts the full list once.
    ui->GenerateSearchFileList(L"");
    ui->GenerateSearchFileList(L"");
    Pump(0);
    EXPECT_EQ(replies(), 2);
    EXPECT_EQ(ui->IsFullListShown(), 1);
    EXPECT_EQ(Help()->IsSearchMode(), 0);
    // A word that names files: a reply, the flag cleared.
    ui->GenerateSearchFileList(L"LOOSE");
    Pump(0);
    EXPECT_EQ(replies(), 3);
    EXPECT_EQ(ui->IsFullListShown(), 0);
}

TEST_F(HelpLogicTest, SavedFoldersRebuildAndRoundTrip)
{
    const QString odd = dir.path() + QStringLiteral("/a;b");
    ASSERT_TRUE(QDir().mkpath(odd));
    Touch(odd + QStringLiteral("/x.dav"));
    Drop(rec);
    Drop(odd);
    Pump(0);
    // Without a model the list is empty.
    EXPECT_TRUE(CConfigUILogic::CollectFolders(nullptr).empty());
    frame->GetConfig()->UpdateOldPath();
    const std::vector<std::wstring> want = {(rec + QLatin1Char('/')).toStdWString()};
    EXPECT_EQ(g_config.OldPathList, want);  // "a;b/" is not saved

    const QString file = dir.path() + QStringLiteral("/cfg/config.xml");
    {
        CConfigManager saved;
        saved.SetPersistent(new CConfigXMLPersistImp(file.toStdWString().c_str()));
        saved.Load();
        saved.OldPathList = g_config.OldPathList;
        ASSERT_TRUE(saved.Save());
    }
    CConfigManager loaded;
    loaded.SetPersistent(new CConfigXMLPersistImp(file.toStdWString().c_str()));
    loaded.Load();
    EXPECT_EQ(loaded.OldPathList, want);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The transcode window offscreen: pages, selection by position and path,
// progress rows, the language change; and the job through the real record
// download manager: target names that replace nothing, the one job slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFileInfo>

#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "diskfixture.h"
#include "mediagen.h"
#include "services/configmanager.h"
#include "transcodetestenv.h"

using namespace tctest;
using dltest::N;
using dltest::W;

namespace {

// The old items that the current page does not use again.
std::vector<HTREEITEM> Stale(const std::vector<HTREEITEM>& old, const std::vector<HTREEITEM>& now)
{
    std::vector<HTREEITEM> out;
    for (HTREEITEM item : old)
        if (std::find(now.begin(), now.end(), item) == now.end())
            out.push_back(item);
    return out;
}

// Records what the window hands over, without converting.
class RecordingHost : public ITranscodeHost {
public:
    void OnTranscodeListChanged(std::vector<std::wstring> s, std::vector<std::wstring> t, int c) override
    {
        sources = std::move(s);
        targets = std::move(t);
        code = c;
        ++calls;
    }
    void StopTranscode() override { ++stops; }
    std::vector<std::wstring> sources, targets;
    int code = 0, calls = 0, stops = 0;
};

std::shared_ptr<const CPathList> Names(const std::vector<std::string>& paths)
{
    CPathList::Builder v;
    for (const std::string& p : paths)
        v.Append(W(p));
    return v.Finish();
}

std::shared_ptr<const CPathList> Numbered(int n)
{
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i)
        paths.push_back("/rec/f" + std::to_string(i) + ".dav");
    return Names(paths);
}

class TranscodeDialog : public TranscodeFixture {
protected:
    // The window over a recording host instead of the file list.
    CTranscodeDlgEventImp* Recorded()
    {
        host = std::make_shared<RecordingHost>();
        window = CTranscodeDlgEventImp::Create(host, nullptr);
        return window.get();
    }
    std::shared_ptr<RecordingHost> host;
};

TEST_F(TranscodeDialog, PagesOfZeroThirtyTwoAndThirtyThreeNames)
{
    struct Case {
        int names;
        std::wstring count;
        size_t firstPage, secondPage;
    };
    for (const Case& c : {Case{0, L"/1", 0, 0}, Case{32, L"/1", 32, 32}, Case{33, L"/2", 32, 1}}) {
        SCOPED_TRACE(c.names);
        CTranscodeDlgEventImp* w = Recorded();
        w->InsertFileList(Numbered(c.names));
        EXPECT_EQ(w->GetPageCountText(), c.count);
        EXPECT_EQ(w->GetPageText(), L"1");
        EXPECT_EQ(w->GetPageItems().size(), c.firstPage);
        boxes.clear();
        w->OnBtnNextPage();
        EXPECT_EQ(w->GetPageItems().size(), c.secondPage);
        EXPECT_EQ(boxes.size(), c.names == 33 ? 0u : 1u);  // "Already The Last Page..."
        w->SetPageText(L"99x");
        w->GoToPage();
        EXPECT_EQ(w->GetCurrentPage(), w->GetLastPage());
        w->SetPageText(L"abc");
        w->GoToPage();
        EXPECT_EQ(w->GetCurrentPage(), 0);
    }
}

TEST_F(TranscodeDialog, ListsOnlyItsFormatsWithPlainNames)
{
    CTranscodeDlgEventImp* w = Recorded();
    w->InsertFileList(Names({"/a/one.DAV", "/a/two.mp4", "/a/noext", "/a.b/three", "/a/<b>four&amp;.ts", "/a/five.ps",
                             "/a/six.flv", "/a/seven.avi", "/a/eight.dav_"}));
    std::vector<std::wstring> shown;
    for (HTREEITEM item : w->GetPageItems())
        shown.push_back(w->GetItemText(item));
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"one.DAV", L"<b>four&amp;.ts", L"five.ps", L"six.flv", L"seven.avi"}));
}

TEST_F(TranscodeDialog, SelectionFollowsPositionAndPath)
{
    CTranscodeDlgEventImp* w = Recorded();
    // One name in two folders: each item converts its own file.
    w->InsertFileList(Names({"/a/clip.dav", "/b/clip.dav", "/c/other.dav"}));
    Click({1});
    EXPECT_EQ(w->GetFiles().SelectedPaths(), std::vector<std::wstring>{L"/b/clip.dav"});
    Click({0});
    EXPECT_EQ(w->GetFiles().SelectedPaths(), (std::vector<std::wstring>{L"/a/clip.dav", L"/b/clip.dav"}));
    w->OnBtnStartTranscode();
    ASSERT_EQ(host->calls, 1);
    EXPECT_EQ(host->sources, (std::vector<std::wstring>{L"/a/clip.dav", L"/b/clip.dav"}));
    EXPECT_EQ(host->targets, (std::vector<std::wstring>{W(out + "clip.avi"), W(out + "clip[1].avi")}));
    EXPECT_EQ(host->code, 1);
    w->OnTranscodePercent(0, -4);
    w->OnTranscodePercent(1, -4);

    // A file deleted while its page shows: exactly that path goes, the
    // selection is emptied and the page shows the rest.
    const std::vector<HTREEITEM> stale = w->GetPageItems();
    w->RemoveDeletedFiles({L"/a/clip.dav"});
    ASSERT_EQ(w->GetFiles().Count(), 2);
    EXPECT_EQ(w->GetFiles().Entries()[0].path.Path(), L"/b/clip.dav");
    EXPECT_TRUE(w->GetFiles().SelectedPaths().empty());
    EXPECT_EQ(w->GetPageItems().size(), 2u);
    // A click on an item of the old tree selects nothing. Item handles are
    // addresses: one the redrawn tree has taken again names its new item.
    for (HTREEITEM item : Stale(stale, w->GetPageItems()))
        w->OnItemCheckBoxClick(item, 0);
    EXPECT_TRUE(w->GetFiles().SelectedPaths().empty());
    // A click on the redrawn page selects the file it shows.
    Click({1});
    EXPECT_EQ(w->GetFiles().SelectedPaths(), std::vector<std::wstring>{L"/c/other.dav"});
    // A shorter list replaces the old one: old items stay dead.
    const std::vector<HTREEITEM> before = w->GetPageItems();
    w->InsertFileList(Names({"/c/other.dav"}));
    for (HTREEITEM item : Stale(before, w->GetPageItems()))
        w->OnItemCheckBoxClick(item, 0);
    EXPECT_TRUE(w->GetFiles().SelectedPaths().empty());
}

TEST_F(TranscodeDialog, FileListBoxSelectsTheWholePage)
{
    CTranscodeDlgEventImp* w = Recorded();
    w->InsertFileList(Numbered(33));
    w->RADIO_OnClicked(1, 409, POINT{0, 0});
    EXPECT_EQ(w->GetFiles().SelectedPaths().size(), 32u);
    EXPECT_EQ(w->GetPageBox()->GetCheck(), 1);
    w->OnBtnNextPage();
    EXPECT_EQ(w->GetPageBox()->GetCheck(), 0);
    w->RADIO_OnClicked(1, 409, POINT{0, 0});
    EXPECT_EQ(w->GetFiles().SelectedPaths().size(), 33u);
    w->OnBtnPrevPage();
    EXPECT_EQ(w->GetPageBox()->GetCheck(), 1);  // re-applied from the selection
    w->RADIO_OnClicked(0, 409, POINT{0, 0});
    EXPECT_EQ(w->GetFiles().SelectedPaths(), std::vector<std::wstring>{L"/rec/f32.dav"});
    w->RADIO_OnClicked(1, 777, POINT{0, 0});  // another id: ignored
    EXPECT_EQ(w->GetFiles().SelectedPaths().size(), 1u);
}

TEST_F(TranscodeDialog, ProgressRowsEndOnEveryFinalCode)
{
    struct Case {
        int code;
        std::wstring percent, result;
        bool target, idle;
    };
    const Case cases[] = {
        {55, L"55%", L"", false, false},
        {-2, L"-1%", L"Transcode Fail", false, true},
        {-3, L"-1%", L"Encrypted video does not support transcoding", false, true},
        {100, L"100%", L"Transcode Success", true, true},
        {-1, L"-1%", L"Transcode Fail", false, true},
        {-4, L"-1%", L"Transcode Fail", false, true},
        {1500, L"100%", L"Transcode Success", true, true},
    };
    CTranscodeDlgEventImp* w = Recorded();
    w->InsertFileList(Names({"/a/x.dav"}));
    Click({0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        w->OnBtnStartTranscode();
        ASSERT_TRUE(w->IsTranscoding());
        EXPECT_FALSE(w->IsStartEnabled());
        w->OnTranscodePercent(0, c.code);
        EXPECT_EQ(w->GetRowText(0, CTranscodeDlgEventImp::kColName), L"/a/x.dav");
        EXPECT_EQ(w->GetRowText(0, CTranscodeDlgEventImp::kColPercent), c.percent);
        EXPECT_EQ(w->GetRowText(0, CTranscodeDlgEventImp::kColResult), c.result);
        EXPECT_EQ(w->GetRowText(0, CTranscodeDlgEventImp::kColTarget), c.target ? W(out + "x.avi") : L"");
        EXPECT_EQ(!w->IsTranscoding(), c.idle);
        EXPECT_EQ(w->IsStartEnabled(), c.idle);
        if (!c.idle)
            w->StopTranscode();
    }
    EXPECT_EQ(host->stops, 1);
    // A row ends once: a second final code neither rewrites it nor counts.
    w->InsertFileList(Names({"/a/x.dav", "/a/y.dav"}));
    Click({0, 1});
    w->OnBtnStartTranscode();
    w->OnTranscodePercent(0, -2);
    w->OnTranscodePercent(0, 100);
    w->OnTranscodePercent(7, 100);
    EXPECT_TRUE(w->IsTranscoding());
    EXPECT_EQ(w->GetRowText(0, CTranscodeDlgEventImp::kColResult), L"Transcode Fail");
    w->OnTranscodePercent(1, 100);
    EXPECT_FALSE(w->IsTranscoding());
}

TEST_F(TranscodeDialog, FormatsEmptyStartAndLanguageChange)
{
    CTranscodeDlgEventImp* w = Recorded();
    w->InsertFileList(Names({"/a/x.dav", "/a/noext.ts"}));
    w->OnBtnStartTranscode();  // nothing selected: back to idle, nothing handed over
    EXPECT_FALSE(w->IsTranscoding());
    EXPECT_EQ(host->calls, 0);
    const int codes[] = {1, 2, 5, 9, 10, 15};
    const wchar_t* exts[] = {L"avi", L"asf", L"mp4", L"ts", L"ps", L"flv"};
    Click({0});
    for (int row = 0; row < 6; ++row) {
        w->PickFormat(row);
        w->OnBtnStartTranscode();
        EXPECT_EQ(host->code, codes[row]);
        EXPECT_EQ(host->targets, std::vector<std::wstring>{W(out) + L"x." + exts[row]});
        w->OnTranscodePercent(0, 100);
    }
    w->PickFormat(9);
    EXPECT_EQ(w->GetExtension(), L"flv");
    EXPECT_GT(w->GetRowCount(), 0);
    w->ResetUIText();
    EXPECT_EQ(w->GetRowCount(), 0);
    EXPECT_EQ(w->GetFiles().SelectedPaths().size(), 1u);  // the selection stays

    // A language change during a job clears the rows; the job still ends the run.
    w->OnBtnStartTranscode();
    EXPECT_EQ(w->GetRowCount(), 1);
    w->ResetUIText();
    EXPECT_EQ(w->GetRowCount(), 0);
    EXPECT_TRUE(w->IsTranscoding());
    w->OnTranscodePercent(0, 100);
    EXPECT_FALSE(w->IsTranscoding());
    EXPECT_TRUE(w->IsStartEnabled());
    // Clearing the names during a job leaves the window idle.
    w->OnBtnStartTranscode();
    w->ClearFileList();
    EXPECT_FALSE(w->IsTranscoding());
    EXPECT_TRUE(w->IsStartEnabled());
    w->OnTranscodePercent(0, 100);  // a late report of the old job: nothing to write
    EXPECT_EQ(w->GetRowCount(), 0);
}

TEST_F(TranscodeDialog, CloseAsksWhileTranscodingAndAFolderInTheWayStopsStart)
{
    CTranscodeDlgEventImp* w = Recorded();
    w->InsertFileList(Names({"/a/x.dav"}));
    Click({0});
    w->OnBtnStartTranscode();
    answer = 2;  // Cancel: the window stays and keeps transcoding
    EXPECT_EQ(w->Dlg_Close(), 1);
    EXPECT_TRUE(w->IsTranscoding());
    answer = 1;  // OK: stopped, rows gone, the window may close
    EXPECT_EQ(w->Dlg_Close(), 0);
    EXPECT_FALSE(w->IsTranscoding());
    EXPECT_EQ(host->stops, 1);
    EXPECT_EQ(w->GetRowCount(), 0);
    EXPECT_EQ(boxes.size(), 2u);

    // The output folder cannot be made (a file stands in its way): nothing starts.
    const std::string blocker = work + "/file";
    mediagen::WriteFile(blocker, std::string("x"));
    g_config.TranscodePath = W(blocker + "/Movies/");
    boxes.clear();
    w->OnBtnStartTranscode();
    // The system's text, then the folder and the reason.
    EXPECT_EQ(boxes, std::vector<std::wstring>{W("Failed to create path!\n" + blocker + "/Movies: " +
                                                 std::strerror(ENOTDIR))});
    EXPECT_FALSE(w->IsTranscoding());
    EXPECT_EQ(host->calls, 1);
}

// ---- through the real manager ----

TEST_F(TranscodeDialog, CollisionsReplaceNothing)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(work + "/a")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(work + "/b")));
    const std::string a = work + "/a/dup.dav", b = work + "/b/dup.dav", self = out + "self.avi";
    ASSERT_TRUE(Copy(Dav(), a));
    ASSERT_TRUE(Copy(Dav(), b));
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg("-i '" + Mp4() + "' -c copy", self)));
    mediagen::WriteFile(out + "dup.avi", std::string("an existing file"));
    const std::string selfBytes = ReadAll(self), davBytes = ReadAll(Dav());

    CTranscodeDlgEventImp* w = Window();
    w->InsertFileList(Names({a, b, self}));
    Click({0, 1, 2});
    w->OnBtnStartTranscode();
    const std::vector<std::wstring> expected = {W(out + "dup[1].avi"), W(out + "dup[2].avi"), W(out + "self[1].avi")};
    EXPECT_EQ(w->GetTargets(), expected);
    WaitIdle();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(w->GetRowText(row, CTranscodeDlgEventImp::kColResult), L"Transcode Success") << row;
        EXPECT_EQ(w->GetRowText(row, CTranscodeDlgEventImp::kColTarget), expected[static_cast<size_t>(row)]);
        EXPECT_NEAR(Duration(N(expected[static_cast<size_t>(row)])), 2.0, 1.0) << row;
        EXPECT_EQ(w->GetRowText(row, CTranscodeDlgEventImp::kColKey), L"remuxed") << row;
    }
    EXPECT_EQ(ReadAll(out + "dup.avi"), "an existing file");
    EXPECT_EQ(ReadAll(self), selfBytes);
    EXPECT_EQ(ReadAll(a), davBytes);
    EXPECT_EQ(ReadAll(b), davBytes);
    EXPECT_EQ(diskfx::List(out).size(), 5u);  // no temporary file left
}

TEST_F(TranscodeDialog, OneJobSlotAndStopLeavesADownloadRunning)
{
    const std::string src = work + "/rec.dav", dl = work + "/download.dav";
    ASSERT_TRUE(Copy(Dav(), src));
    CTranscodeDlgEventImp* w = Window();
    w->InsertFileList(Names({src}));
    Click({0});

    // A record download holds the slot (as the file list starts one).
    fileList->state = 1;
    manager->SetDownloadList({{W(src)}}, {W(dl)}, 1);
    RunOnPlay([&] { manager->Task_DownloadRecord(W(dl), {W(src)}, 0, 0, 0, 0); });
    boxes.clear();
    w->OnBtnStartTranscode();
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"The video is in operation, please wait"});
    EXPECT_EQ(w->GetRowText(0, CTranscodeDlgEventImp::kColResult), L"Transcode Fail");
    EXPECT_FALSE(w->IsTranscoding());
    w->StopTranscode();  // the window's Stop: not the download's
    EXPECT_EQ(fileList->state, 1);
    PumpUntil([&] { return fileList->queueEnds > 0; });
    Drain();
    ASSERT_FALSE(fileList->otherPercents.empty());
    EXPECT_EQ(fileList->otherPercents.back(), std::make_pair(0, 100));
    EXPECT_EQ(ReadAll(dl), ReadAll(src));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out + "rec.avi")));

    // With the slot free the same job runs; Stop ends it and frees the slot.
    w->OnBtnStartTranscode();
    EXPECT_EQ(fileList->state, 2);
    w->StopTranscode();
    PumpUntil([&] { return fileList->state == 0; });
    Drain();
    EXPECT_FALSE(manager->IsBusy());
    w->OnBtnStartTranscode();
    WaitIdle();
    EXPECT_EQ(w->GetRowText(0, CTranscodeDlgEventImp::kColResult), L"Transcode Success");
}

TEST_F(TranscodeDialog, InsertFileListFromTheHelperLoopRunsOnMain)
{
    CTranscodeDlgEventImp* w = Window();
    auto paths = Names({"/x/a.dav", "/x/b.dav"});
    std::shared_ptr<CTranscodeDlgEventImp> keep = window;
    ASSERT_TRUE(SF_POST_TASK(TessaroBase::ML_HELPER, TessaroBase::MakePlainTask([keep, paths] {
                                 keep->InsertFileList(paths);
                             }),
                             "test", "helper"));
    DrainHelper();
    EXPECT_EQ(w->GetFiles().Count(), 2);
    EXPECT_EQ(w->GetPageItems().size(), 2u);
}

}  // namespace

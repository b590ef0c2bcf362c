// The recorder-disk side of the file list in the whole program, in process:
// an emulated disk made by mkrecdisk (three channels, two batches, a time
// plate and a picture container) behind the real disk manager. Extern Disk,
// search, the date field's calendar (PNG), filter and Reset; a group double
// click plays the first batch's three channels in three windows (PNG);
// Download of two checked records as AVI hands the manager the records and
// the format, and the files arrive in the plate's folder. A second run shows
// the pane on a dense display (PNG).
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include <gtest/gtest.h>

#include "FileList/filedownloaddlg.h"
#include "ToolBox/Download/downloadmanager.h"
#include "filelistpane.h"
#include "marlok/recdisk.h"
#include "playareascreen.h"
#include "screenshotdownloaddlg.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "mainframe.h"
#include "services/servicehooks.h"
#include "ui/sffiledialog.h"

using namespace progtest;

namespace {

// Answers the modal dialogs of a download as they open: AVI in the format
// dialog, then folder in the folder dialog.
class DownloadAnswers {
public:
    explicit DownloadAnswers(const QString& folder)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [folder, this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) continue;
                if (auto* format = qobject_cast<CFileDownloadDlg*>(w)) {
                    format->FormatCombo()->setCurrentIndex(1);
                    format->OkButton()->click();
                    ++answered;
                } else if (auto* files = qobject_cast<QFileDialog*>(w)) {
                    startedIn = files->directory().absolutePath();
                    files->setDirectory(folder);
                    QMetaObject::invokeMethod(files, "accept");
                    ++answered;
                }
            }
        });
        m_timer.start(50);
    }
    int answered = 0;
    QString startedIn;  // where the folder dialog started

private:
    QTimer m_timer;
};

// An emulated disk under root/disks: three channels in two batches of
// 4-second records, a time plate "ABC123" and a container of three pictures.
void MakeDisk(const QString& root)
{
    const QString clip = root + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(clip, 4));
    const QString jpeg = root + QStringLiteral("/shot.jpg");
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=160x120"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                         jpeg}));
    QStringList args = {QStringLiteral("--name"), QStringLiteral("Disk_101"), QStringLiteral("--segment"),
                        QStringLiteral("4"), root + QStringLiteral("/disks/d1")};
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/disks")));
    for (const char* start : {"2024-05-01 12:00:00", "2024-05-01 13:00:00"}) {
        for (int channel = 0; channel < 3; ++channel) {
            args << QStringLiteral("--record")
                 << QStringLiteral("channel=%1,type=1,file=%2,start=%3").arg(channel).arg(clip, QLatin1String(start));
        }
    }
    args << QStringLiteral("--plate") << QStringLiteral("start=2024-05-01 12:00:00,plate=ABC123");
    args << QStringLiteral("--pictures")
         << QStringLiteral("n=8,start=2024-05-01 12:00:00,jpeg=%1,jpeg=%1,jpeg=%1").arg(jpeg);
    ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"), args));
    MARLOK::recdisk::SetDiskFolders({(root + QStringLiteral("/disks")).toStdString()});
    MARLOK::recdisk::SetMountsRoot((root + QStringLiteral("/no-mounts")).toStdString());
    MARLOK::recdisk::Rescan();
}

// Extern Disk, as the source combo's choice: the disk is counted, then
// searched; its six records are listed.
void SearchDisk(CFileListEventImp& panel)
{
    panel.m_pSourceCombo->SetCurSel(1);
    panel.OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    ASSERT_TRUE(PumpUntil([&] { return panel.GetDiskCount() == 1; }, 180000)) << "the disk was not counted";
    panel.OnBtnReSearch();
    ASSERT_TRUE(PumpUntil([&] { return !panel.IsDiskSearching() && !panel.IsScreenshotSearching(); }, 180000));
    ASSERT_EQ(panel.GetExternRecordList().size(), 6u);
}

}  // namespace

TEST(FileListDiskProgram, ExternDiskSearchFilterGroupPlayAndDownload)
{
    InProcessProgram program;
    const QString root = program.TempPath();
    ASSERT_NO_FATAL_FAILURE(MakeDisk(root));

    InProcessProgram::Options options;
    options.tools = NullMapToolFactories();
    options.screenWidth = 1600;
    options.screenHeight = 900;
    ASSERT_TRUE(program.Start(options));
    // Message boxes are recorded and answered OK (after the start, which
    // installs the program's own).
    std::vector<std::wstring> boxes;
    SetMsgBoxHook([&boxes](const wchar_t* text, const wchar_t*, int) {
        boxes.push_back(text ? text : L"");
        return 1;
    });
    QWidget* window = program.Window();
    auto area = program.Area();
    auto pane = program.Pane();
    auto panel = pane->GetPanel();

    ASSERT_NO_FATAL_FAILURE(SearchDisk(*panel));
    ASSERT_EQ(panel->RecordGroups().size(), 2u);
    for (const auto& batch : panel->RecordGroups()) EXPECT_EQ(batch.second.size(), 3u);
    EXPECT_EQ(panel->GetTimePlateList().size(), 1u);  // listed apart, never shown
    // The screenshot dialog got the disk's pictures; the plate was read.
    ASSERT_TRUE(panel->GetScreenShotDownloadDlg()->GetLibrary()) << "no picture library";
    ASSERT_TRUE(PumpUntil([&] { return panel->GetScreenShotDownloadDlg()->GetScreenshotCount() == 3; }, 180000))
        << panel->GetScreenShotDownloadDlg()->GetScreenshotCount();
    ASSERT_TRUE(PumpUntil([&] { return pane->GetDownloadManager()->GetPlate() == QStringLiteral("ABC123"); }, 180000));

    // A click on the date field opens the calendar; its month buttons show
    // the skin's arrows (PNG), and a click on a day closes it.
    auto* dateField = dynamic_cast<QWidget*>(panel->m_pBeginDateEdit);
    ASSERT_NE(dateField, nullptr);
    QTest::mouseClick(dateField, Qt::LeftButton, Qt::NoModifier, dateField->rect().center());
    QCalendarWidget* calendar = nullptr;
    for (auto* c : window->findChildren<QCalendarWidget*>())
        if (c->isVisible()) calendar = c;
    ASSERT_NE(calendar, nullptr) << "no calendar shown";
    for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
        auto* button = calendar->findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        const QPixmap arrow = button->icon().pixmap(button->iconSize());
        EXPECT_FALSE(arrow.isNull()) << name << " has no picture";
    }
    EXPECT_TRUE(Shot(calendar, QStringLiteral("filelistdisk_calendar.png")));
    auto* days = calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QTest::mouseClick(days->viewport(), Qt::LeftButton, Qt::NoModifier, days->viewport()->rect().center());
    EXPECT_FALSE(calendar->isVisible());

    // Filter: 12:00 to 12:30 keeps the first batch; Reset brings all back.
    panel->m_pBeginDateEdit->SetWindowTextW(L"01-05-2024");
    panel->m_pEndDateEdit->SetWindowTextW(L"01-05-2024");
    _SF_SYSTEMTIME b{};
    b.wYear = 2024;
    b.wMonth = 5;
    b.wDay = 1;
    b.wHour = 12;
    _SF_SYSTEMTIME e = b;
    e.wMinute = 30;
    panel->m_pBeginTimeCtrl->SetTime(&b);
    panel->m_pEndTimeCtrl->SetTime(&e);
    panel->OnBtnFilterSearch();
    ASSERT_TRUE(PumpUntil([&] { return !boxes.empty() && boxes.back() == L"Filter Search Done."; }, 180000));
    ASSERT_EQ(panel->GetExternRecordList().size(), 3u);
    panel->OnBtnResetFilter();
    ASSERT_EQ(panel->GetExternRecordList().size(), 6u);

    // Group play, as the play bar's Group play control sets it: a double
    // click on the second row plays its whole batch, three channels.
    panel->SetPlayFlag(false);
    panel->OnListDoubleClick(1);
    ASSERT_TRUE(PumpUntil([&] { return area->GetPlayingCount() == 3u; }, 180000)) << "three windows do not play";
    ASSERT_TRUE(PumpUntil([&] { return panel->PlayingRecords().size() == 3u; }, 180000));
    for (const auto& playing : panel->PlayingRecords()) {
        EXPECT_EQ(panel->GetExternRecordList()[playing.first].nBatch, 0);
    }
    EXPECT_TRUE(panel->CanSyncPlayRecords());
    Pump(1500);
    EXPECT_TRUE(Shot(window, QStringLiteral("filelist_disk_groupplay.png")));

    // Download two checked records as AVI into a folder.
    const QString out = root + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    // Rows 0 and 4 ticked, as a click ticks them and notifies the panel.
    for (int row : {0, 4}) {
        panel->m_pRecordList->SetCheck(row, 1);
        panel->OnRecordCheckChanged(row, 1);
    }
    {
        // The folder dialog starts where the program's file dialogs start
        // (not in the working folder), and they start next where it chose.
        const QString offered = QDir(SFFileDialogFolder()).absolutePath();
        DownloadAnswers answers(out);
        panel->OnBtnDownload();
        EXPECT_EQ(answers.answered, 2);
        EXPECT_EQ(answers.startedIn.toStdString(), offered.toStdString());
        EXPECT_EQ(QDir(SFFileDialogFolder()).absolutePath().toStdString(), QDir(out).absolutePath().toStdString());
    }
    ASSERT_EQ(panel->GetDownloadState(), 1);
    const std::vector<std::wstring> targets = pane->GetDownloadManager()->GetTargets();
    ASSERT_EQ(targets.size(), 2u);
    const std::vector<tagListRecordInfo> records = panel->GetExternRecordList();
    for (size_t i = 0; i < targets.size(); ++i) {
        const QString t = QString::fromStdWString(targets[i]);
        EXPECT_TRUE(t.startsWith(out + QStringLiteral("/ABC123/2024-05-01/Channel"))) << t.toStdString();
        EXPECT_TRUE(t.endsWith(QStringLiteral(".avi"))) << t.toStdString();
        const tagListRecordInfo& r = records[i == 0 ? 0 : 4];
        EXPECT_TRUE(t.contains(QStringLiteral("/Channel%1_").arg(r.nChannel))) << t.toStdString();
    }
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDownloadState() == 0; }, 180000)) << "the download did not end";
    for (const std::wstring& t : targets) {
        EXPECT_GT(QFileInfo(QString::fromStdWString(t)).size(), 0) << QString::fromStdWString(t).toStdString();
    }
    Pump(300);
    EXPECT_TRUE(Shot(window, QStringLiteral("filelist_disk_downloaded.png")));

    SetMsgBoxHook([](const wchar_t*, const wchar_t*, int) { return 1; });
    panel.reset();
    pane.reset();
    area.reset();
    EXPECT_TRUE(program.Stop());
}

// On a dense display (size scale 2): the disk pane after a search.
TEST(FileListDiskProgram, DiskPaneAtScale2)
{
    InProcessProgram program;
    ASSERT_NO_FATAL_FAILURE(MakeDisk(program.TempPath()));
    InProcessProgram::Options options;
    options.tools = NullMapToolFactories();
    options.screenWidth = 2560;
    options.screenHeight = 1600;
    ASSERT_TRUE(program.Start(options));
    auto panel = program.Pane()->GetPanel();
    ASSERT_NO_FATAL_FAILURE(SearchDisk(*panel));
    Pump(300);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("filelist_disk_scale2.png")));
    panel.reset();
    EXPECT_TRUE(program.Stop());
}

// Two disks: the first (first layout) holds a record of the recorder's event
// channel 100 and one of channel 1; the second (second layout) a record that
// ends after midnight, which the recorder names with the end hour 24. A
// search lists only the records of its disk, and each record plays from the
// path the recorder gave it.
TEST(FileListDiskProgram, EventChannelAndLateEndRecordsPlayFromTheirDisk)
{
    InProcessProgram program;
    const QString root = program.TempPath();
    const QString clip = root + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(clip, 6));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/disks")));
    ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"),
                        {QStringLiteral("--name"), QStringLiteral("Disk_101"), root + QStringLiteral("/disks/d1"),
                         QStringLiteral("--record"),
                         QStringLiteral("channel=100,type=1,file=%1,start=2024-05-01 12:00:00").arg(clip),
                         QStringLiteral("--record"),
                         QStringLiteral("channel=0,type=1,file=%1,start=2024-05-01 12:00:00").arg(clip)}));
    ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"),
                        {QStringLiteral("--name"), QStringLiteral("Disk_202"), QStringLiteral("--layout"),
                         QStringLiteral("1"), root + QStringLiteral("/disks/d2"), QStringLiteral("--record"),
                         QStringLiteral("channel=0,type=1,file=%1,start=2024-05-01 23:59:56").arg(clip)}));
    // The recorder writes the end of that record as hour 24 of its first day.
    const QDir starts(root + QStringLiteral("/disks/d2/var/local"));
    ASSERT_EQ(starts.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    const QString start = starts.filePath(starts.entryList(QDir::Dirs | QDir::NoDotAndDotDot).front());
    const QStringList ends = QDir(start).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(ends.size(), 1);
    ASSERT_TRUE(ends.front().startsWith(QStringLiteral("2024-05-02-00-"))) << ends.front().toStdString();
    QString recorderEnd = ends.front();
    recorderEnd.replace(0, 13, QStringLiteral("2024-05-01-24"));
    ASSERT_TRUE(QDir(start).rename(ends.front(), recorderEnd));
    MARLOK::recdisk::SetDiskFolders({(root + QStringLiteral("/disks")).toStdString()});
    MARLOK::recdisk::SetMountsRoot((root + QStringLiteral("/no-mounts")).toStdString());
    MARLOK::recdisk::Rescan();

    InProcessProgram::Options options;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    std::vector<std::wstring> boxes;
    SetMsgBoxHook([&boxes](const wchar_t* text, const wchar_t*, int) {
        boxes.push_back(text ? text : L"");
        return 1;
    });
    auto area = program.Area();
    auto panel = program.Pane()->GetPanel();
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 2; }, 180000)) << "the disks were not counted";

    struct Case {
        int entry;
        size_t records;
        int channel;  // of the record played (from 1)
    };
    for (const Case& c : {Case{0, 2u, 101}, Case{1, 1u, 1}}) {
        SCOPED_TRACE(c.entry);
        panel->m_pDiskCombo->SetCurSel(c.entry);
        panel->OnBtnReSearch();
        ASSERT_TRUE(PumpUntil([&] { return !panel->IsDiskSearching() && !panel->IsScreenshotSearching(); }, 180000));
        const std::vector<tagListRecordInfo> records = panel->GetExternRecordList();
        ASSERT_EQ(records.size(), c.records) << "the search lists another disk's records";
        int row = -1;
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].nChannel == c.channel) row = static_cast<int>(i);
        }
        ASSERT_GE(row, 0);
        if (c.entry == 1) {
            EXPECT_EQ(records[0].stEnd.GetDay(), 2);  // shown in the next day
            EXPECT_EQ(records[0].stEnd.GetHour(), 0);
        }
        boxes.clear();
        panel->SetPlayFlag(true);
        panel->OnListDoubleClick(row);
        ASSERT_TRUE(PumpUntil([&] { return area->GetPlayingCount() == 1u; }, 180000))
            << "the record does not play: " << QString::fromStdWString(records[static_cast<size_t>(row)].strPath)
                                                   .toStdString();
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(panel->GetExternRecordList().size(), c.records);
        area->CloseFiles(0, -1);
        ASSERT_TRUE(PumpUntil([&] { return area->GetPlayingCount() == 0u; }, 180000));
    }
    SetMsgBoxHook([](const wchar_t*, const wchar_t*, int) { return 1; });
    panel.reset();
    area.reset();
    EXPECT_TRUE(program.Stop());
}

// A search whose answer comes after the user went back to "Local Disk" and
// opened a folder: the answer is dropped and the local thumbnails stay.
TEST(FileListDiskProgram, ALateSearchAnswerLeavesTheLocalListAlone)
{
    InProcessProgram program;
    const QString root = program.TempPath();
    ASSERT_NO_FATAL_FAILURE(MakeDisk(root));
    const QString local = root + QStringLiteral("/local");
    ASSERT_TRUE(QDir().mkpath(local));
    ASSERT_TRUE(QFile::copy(root + QStringLiteral("/clip.mp4"), local + QStringLiteral("/clip.mp4")));
    InProcessProgram::Options options;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    SetMsgBoxHook([](const wchar_t*, const wchar_t*, int) { return 1; });
    auto panel = program.Pane()->GetPanel();
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }, 180000)) << "the disk was not counted";
    {
        // The search waits behind a held play loop.
        LoopHold hold(TessaroBase::ML_PLAY);
        panel->OnBtnReSearch();
        ASSERT_TRUE(panel->IsDiskSearching());
        panel->m_pSourceCombo->SetCurSel(0);
        panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 0);
        program.Frame()->OnDlgFileDrop(local.toStdWString().c_str());
        ASSERT_TRUE(PumpUntil(
            [&] { return !panel->IsFillPending() && panel->GetGraphicListItems()->size() == 1u; }, 180000));
    }
    // Whatever the play loop had to post before this marker has arrived.
    bool answered = false;
    SF_POST_TASK(TessaroBase::ML_PLAY, TessaroBase::MakePlainTask([&answered] {
                     SF_POST_TASK(TessaroBase::ML_MAIN, TessaroBase::MakePlainTask([&answered] { answered = true; }),
                                  "marker", "test");
                 }),
                 "marker", "test");
    ASSERT_TRUE(PumpUntil([&] { return answered; }, 180000));
    EXPECT_EQ(g_bExternDiskMode, 0);
    EXPECT_TRUE(panel->GetExternRecordList().empty());
    ASSERT_EQ(panel->GetGraphicListItems()->size(), 1u);
    EXPECT_TRUE(QString::fromStdWString(panel->GetGraphicListItems()->front().strFilePath.Path())
                    .endsWith(QStringLiteral("/local/clip.mp4")));
    panel.reset();
    EXPECT_TRUE(program.Stop());
}

int main(int argc, char** argv)
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

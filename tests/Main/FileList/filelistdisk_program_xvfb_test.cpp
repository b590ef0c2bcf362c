// The whole program in one process over an emulated recorder disk made by
// mkrecdisk (three channels of one batch, a plate record and a picture
// container of five pictures): Extern Disk and search; the three records
// ticked and downloaded through the file list's own Download (format dialog,
// folder chooser, progress dialog) into the plate's folder as DAV
// (byte-identical to the disk's records), AVI and MP4 (the source's
// duration and every picture); the same with the kernel copy refused as a
// sandbox refuses it, and failing on the target's side; a Cancel while the queue waits; five screenshots through the
// tool box's Screenshots entry (byte-identical to their pictures; a format is
// refused while they are queued; Stop and Download again copy none of them a
// second time); the batch played from the disk; then OK in the format dialog
// closes its windows and empties every list and the disk.
// The channel popup narrows the list through its boxes and Begin Search.
// PNGs of the dialogs and the main window are saved, and each is checked for
// what a user would see as wrong: cut button texts, unreadable edits and
// texts, missing pictures. The program's style sheet applies as it does in
// the program.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "../ToolBars/nullmapview.h"
#include "../support/boundedtool.h"
#include "../support/inprocessprogram.h"
#include "../support/programtestmain.h"
#include "../support/recorderdisks.h"
#include <gtest/gtest.h>

#include "../support/userinput.h"
#include "FileList/channelselecteventimp.h"
#include "FileList/filedownloaddlg.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "ToolBox/Download/downloaddlgeventimp.h"
#include "ToolBox/Download/downloadmanager.h"
#include "ToolBox/Download/downloadpathdlgeventimp.h"
#include "ToolBox/Download/formatdlgeventimp.h"
#include "base/sfcopyrange.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "diskfixture.h"
#include "filelistpane.h"
#include "mediagen.h"
#include "otherdevice.h"
#include "playareascreen.h"
#include "screenshotdownloaddlg.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"

using namespace progtest;

namespace {

std::string N(const std::wstring& s) { return QString::fromStdWString(s).toStdString(); }
std::wstring W(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

QWidget* WidgetOf(CSFDialog* dialog) { return dialog ? static_cast<QWidget*>(dialog->GetUIWnd()) : nullptr; }

// The texts of the visible buttons of a window that do not fit their button.
std::vector<std::string> CutButtonTexts(QWidget* window)
{
    std::vector<std::string> cut;
    if (!window)
        return cut;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->isVisible() && !b->text().isEmpty() &&
            b->fontMetrics().horizontalAdvance(b->text()) + 8 > b->contentsRect().width())
            cut.push_back(b->text().toStdString());
    }
    return cut;
}

// The texts of the visible labels of a window that do not fit their label.
std::vector<std::string> CutLabelTexts(QWidget* window)
{
    std::vector<std::string> cut;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->isVisible() && !l->text().isEmpty() &&
            l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width())
            cut.push_back(l->text().toStdString());
    }
    return cut;
}

double Luminance(QColor c) { return (0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue()) / 255.0; }

// The visible edit controls of a window whose text colour is too close to
// the background they draw (sampled at their left edge, where no text is).
std::vector<std::string> UnreadableEdits(QWidget* window)
{
    std::vector<std::string> bad;
    if (!window)
        return bad;
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
        if (!e->inherits("CSFQTEditCtrl") || !e->isVisible() || e->width() < 4 || e->height() < 4)
            continue;
        const QImage picture = e->grab().toImage();
        const QColor back = picture.pixelColor(1, picture.height() / 2);
        const QColor text = e->palette().color(QPalette::Text);
        if (std::abs(Luminance(back) - Luminance(text)) < 0.4)
            bad.push_back(e->text().toStdString() + " (" + text.name().toStdString() + " on " +
                          back.name().toStdString() + ")");
    }
    return bad;
}

// The labels and buttons of a window whose text colour is too close to the
// window's background, and the views whose text is too close to their base.
std::vector<std::string> PaleTexts(QWidget* window)
{
    std::vector<std::string> bad;
    auto check = [&bad](QWidget* w, const QColor& text, const QColor& back, const QString& what) {
        if (w->isVisible() && std::abs(Luminance(text) - Luminance(back)) < 0.4)
            bad.push_back(what.toStdString());
    };
    const QColor back = window->palette().color(QPalette::Window);
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->text().isEmpty())
            check(l, l->palette().color(QPalette::WindowText), back, l->text());
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->text().isEmpty())
            check(b, b->palette().color(QPalette::ButtonText), back, b->text());
    }
    for (QAbstractItemView* v : window->findChildren<QAbstractItemView*>()) {
        check(v, v->palette().color(QPalette::Text), v->palette().color(QPalette::Base),
              QString::fromLatin1(v->metaObject()->className()));
    }
    return bad;
}

// The pictures that the style sheets of a window and its children name but
// that are not there.
std::vector<std::string> MissingImages(QWidget* window)
{
    std::vector<std::string> missing;
    static const QRegularExpression url(QStringLiteral("url\\(\"([^\"]+)\"\\)"));
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        for (auto it = url.globalMatch(w->styleSheet()); it.hasNext();) {
            const QString file = it.next().captured(1);
            if (!QFileInfo::exists(file))
                missing.push_back(file.toStdString());
        }
    }
    return missing;
}

// Answers the modal dialogs of a download as the user would: the format
// dialog gets the format and OK (its picture saved when named), the folder
// chooser the folder.
class DownloadAnswers {
public:
    DownloadAnswers(int format, const QString& folder, const QString& shot)
        : m_format(format), m_folder(folder), m_shot(shot)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start();
    }
    bool formatAnswered = false;
    bool folderAnswered = false;

private:
    void Answer()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto* dlg = qobject_cast<CFileDownloadDlg*>(w)) {
                dlg->FormatCombo()->setCurrentIndex(m_format);
                if (!m_shot.isEmpty()) {
                    EXPECT_TRUE(Shot(dlg, m_shot));
                    EXPECT_EQ(CutButtonTexts(dlg), std::vector<std::string>{});
                    EXPECT_EQ(MissingImages(dlg), std::vector<std::string>{});
                }
                formatAnswered = true;
                dlg->OkButton()->click();
                return;
            }
            if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
                chooser->setDirectory(m_folder);
                if (!m_shot.isEmpty()) {
                    Pump(300);
                    EXPECT_TRUE(Shot(chooser, QStringLiteral("diskprogram_download_folder.png")));
                    EXPECT_EQ(PaleTexts(chooser), std::vector<std::string>{});
                }
                folderAnswered = true;
                static_cast<QDialog*>(chooser)->accept();  // QFileDialog's own, through QDialog's public one
                return;
            }
        }
    }
    int m_format;
    QString m_folder;
    QString m_shot;
    QTimer m_timer;
};

// Extern Disk, as the user picks it in the source selector, then its search:
// true once one disk is counted, the search has ended and lists `records`
// records, and more() holds when given (what else the search fills).
bool SearchExternDisk(CFileListEventImp& panel, size_t records, const std::function<bool()>& more = {})
{
    panel.m_pSourceCombo->SetCurSel(1);
    panel.OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    EXPECT_TRUE(PumpUntil([&] { return panel.GetDiskCount() == 1; }, kHangMs)) << "no disk counted";
    if (panel.GetDiskCount() != 1)
        return false;
    panel.OnBtnReSearch();
    const bool listed = PumpUntil(
        [&] {
            return !panel.IsDiskSearching() && !panel.IsScreenshotSearching() &&
                   panel.GetExternRecordList().size() == records && (!more || more());
        },
        kHangMs);
    EXPECT_TRUE(listed) << panel.GetExternRecordList().size() << " records listed, not " << records;
    return listed;
}

struct DownloadFormat {
    int format;  // the format dialog's row
    const char* ext;
};
const DownloadFormat kDownloadFormats[] = {{0, ".dav"}, {1, ".avi"}, {2, ".mp4"}};

// The user ticks every row of the record list (those still unticked) and
// downloads them through Download in format into folder (made first); the
// queue runs to its end, every row of the progress dialog reads "100%", and
// Done closes it. The targets, in the list's order. With shot, pictures of
// the format dialog and the progress dialog are saved under names starting
// with it.
std::vector<std::wstring> DownloadTicked(CFileListPane& pane, int format, const std::string& folder,
                                         const QString& shot)
{
    auto panel = pane.GetPanel();
    auto manager = pane.GetDownloadManager();
    ::mkdir(folder.c_str(), 0755);
    auto* list = dynamic_cast<QAbstractScrollArea*>(panel->m_pRecordList);
    EXPECT_NE(list, nullptr);
    if (!list)
        return {};
    for (QCheckBox* box : list->findChildren<QCheckBox*>()) {
        if (list->viewport()->isAncestorOf(box) && !box->isChecked())  // not the header's tick-all box
            box->click();
    }
    EXPECT_EQ(panel->CheckedRecords().size(), static_cast<size_t>(panel->m_pRecordList->GetItemCount()));
    std::vector<std::wstring> targets;
    {
        DownloadAnswers answers(format, QString::fromStdString(folder),
                                shot.isEmpty() ? QString() : shot + QStringLiteral("_format.png"));
        panel->OnBtnDownload();
        EXPECT_TRUE(answers.formatAnswered);
        EXPECT_TRUE(answers.folderAnswered);
        targets = manager->GetTargets();
    }
    EXPECT_TRUE(PumpUntil([&] { return panel->GetDownloadState() == 0 && !manager->IsBusy(); }, kHangMs))
        << "the download did not end";
    auto progress = pane.GetDownloadProgressDlg();
    EXPECT_TRUE(progress);
    if (!progress)
        return targets;
    Pump(200);
    for (int row = 0; row < static_cast<int>(targets.size()); ++row)
        EXPECT_EQ(progress->GetRowText(row), L"100%") << row;
    EXPECT_EQ(progress->GetButtonText(), TranslateString(L"Done"));
    if (!shot.isEmpty()) {
        EXPECT_TRUE(Shot(WidgetOf(progress->GetDialog()), shot + QStringLiteral("_progress.png")));
        EXPECT_EQ(CutButtonTexts(WidgetOf(progress->GetDialog())), std::vector<std::string>{});
    }
    // Done closes the window (and stops the ended job: nothing left to stop).
    QPushButton* done = nullptr;
    for (QPushButton* b : WidgetOf(progress->GetDialog())->findChildren<QPushButton*>()) {
        if (b->text() == QString::fromStdWString(TranslateString(L"Done")))
            done = b;
    }
    EXPECT_NE(done, nullptr);
    if (done)
        done->click();
    Pump(100);
    EXPECT_FALSE(WidgetOf(progress->GetDialog())->isVisible());
    EXPECT_EQ(panel->GetDownloadState(), 0);
    return targets;
}

}  // namespace

TEST(FileListDiskProgram, SearchDownloadScreenshotsAndFormat)
{
    const std::string root = diskfx::TestDir();
    const std::string disk = root + "/disks/d1";
    ::mkdir((root + "/disks").c_str(), 0755);
    const std::string clip = diskfx::Clip(320, 240, 5);  // above 128 KiB: shorter records are not listed
    std::vector<std::string> args = {"--name", "Disk_101", disk};
    for (int channel = 0; channel < 3; ++channel) {
        args.push_back("--record");
        args.push_back("channel=" + std::to_string(channel) + ",type=1,file=" + clip + ",start=2024-05-01 12:00:00");
    }
    std::vector<std::string> jpegs;
    std::string pictures = "n=1,start=2024-05-01 12:30:00";
    for (int i = 0; i < 5; ++i) {
        jpegs.push_back(root + "/p" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(
            "-f lavfi -i testsrc2=size=96x64:rate=1 -vf hue=h=" + std::to_string(60 * i) + " -frames:v 1",
            jpegs.back())));
        pictures += ",jpeg=" + jpegs.back();
    }
    args.push_back("--pictures");
    args.push_back(pictures);
    // The vehicle's plate: downloads go into a folder of its name.
    args.push_back("--plate");
    args.push_back("start=2024-05-01 12:00:10,plate=CAR-42");
    ASSERT_EQ(diskfx::MakeDisk(args).size(), 5u);  // three records, one container, one plate
    // What the program's setting of recorder-disk folders hands the layer.
    UseRecorderDisks({root + "/disks"}, root);

    // English, as the program starts by default (the texts the user reads).
    g_LanguageId = 0;
    InProcessProgram program;
    InProcessProgram::Options options;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    std::vector<std::wstring> boxes;
    std::vector<std::wstring> notes;
    QStringList clipPictures;  // the clip's pictures by MD5, decoded once when asked
    SetMsgBoxHook([&boxes](const wchar_t* text, const wchar_t*, int) {
        boxes.push_back(text ? text : L"");
        return 1;
    });
    SetNotifyHook([&notes](const wchar_t* text, bool) { notes.push_back(text ? text : L""); });
    QWidget* window = program.Window();
    auto pane = program.Pane();
    auto panel = pane->GetPanel();
    auto manager = pane->GetDownloadManager();
    ASSERT_TRUE(manager);

    // Extern Disk: the disk is counted; the search lists its records and
    // reads its pictures.
    decltype(pane->GetScreenShotDownloadDlg()) shots;
    const auto picturesRead = [&] {
        shots = pane->GetScreenShotDownloadDlg();
        return shots && shots->GetScreenshotCount() == 5;
    };
    ASSERT_TRUE(SearchExternDisk(*panel, 3, picturesRead))
        << (shots ? shots->GetScreenshotCount() : -1)
        << " pictures (-1: no screenshot dialog; library beside the program?)";
    const std::vector<tagListRecordInfo> records = panel->GetExternRecordList();
    Pump(300);
    EXPECT_TRUE(Shot(window, QStringLiteral("diskprogram_searched.png")));
    EXPECT_EQ(UnreadableEdits(window), std::vector<std::string>{});
    EXPECT_EQ(MissingImages(window), std::vector<std::string>{});

    // The channel popup: the first channel unticked there, Begin Search keeps
    // the other two records; Reset lists all three again.
    {
        window->show();
        auto click = [](CSFButton* button) {
            auto* w = dynamic_cast<QAbstractButton*>(button);
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->isVisible());
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
        };
        auto buttonText = [&] {
            wchar_t text[32] = {};
            panel->m_pChannelBtn->GetWindowTextW(text, 32);
            return std::wstring(text);
        };
        CSFDialog* popup = panel->GetChannelSelect()->GetDialog();
        click(panel->m_pChannelBtn);
        ASSERT_TRUE(popup->IsDlgVisible());
        auto* rows = dynamic_cast<QTableWidget*>(panel->GetChannelSelect()->GetList());
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->rowCount(), 3);
        QCheckBox* first = rows->cellWidget(0, 0) ? rows->cellWidget(0, 0)->findChild<QCheckBox*>() : nullptr;
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(first->isChecked());
        QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(5, first->height() / 2));
        click(panel->m_pChannelBtn);
        EXPECT_FALSE(popup->IsDlgVisible());
        EXPECT_EQ(buttonText(), TranslateString(L"Custom"));
        boxes.clear();
        click(panel->m_pFilterSearchBtn);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }, kHangMs));
        EXPECT_EQ(boxes.back(), TranslateString(L"Filter Search Done."));
        EXPECT_EQ(panel->m_pRecordList->GetItemCount(), 2);
        click(panel->m_pResetBtn);
        EXPECT_EQ(panel->m_pRecordList->GetItemCount(), 3);
        EXPECT_EQ(buttonText(), TranslateString(L"ALL"));
        Pump(100);
    }

    // Three records ticked and downloaded, once per format.
    for (const DownloadFormat& run : kDownloadFormats) {
        SCOPED_TRACE(run.ext);
        const std::string out = root + "/out" + run.ext;
        const std::vector<std::wstring> targets = DownloadTicked(
            *pane, run.format, out, run.format == 0 ? QStringLiteral("diskprogram_download") : QString());
        ASSERT_EQ(targets.size(), 3u);
        for (size_t i = 0; i < targets.size(); ++i) {
            const std::string target = N(targets[i]);
            EXPECT_EQ(target.rfind(out + "/CAR-42/2024-05-01/", 0), 0u) << target;
            EXPECT_EQ(target.substr(target.size() - 4), run.ext) << target;
            if (run.format == 0) {
                const std::string source = diskfx::LocalFile(disk, N(records[i].strPath));
                EXPECT_EQ(diskfx::Read(target), diskfx::Read(source)) << target << " vs " << source;
            } else {
                EXPECT_NEAR(diskfx::ProbeDuration(target), diskfx::ProbeDuration(clip), 1.0) << target;
                // Every picture of the record shows, by content, the last one too.
                if (clipPictures.isEmpty())
                    clipPictures = PictureDigests(QString::fromStdString(clip));
                const QStringList shown = PictureDigests(QString::fromStdString(target));
                EXPECT_TRUE(shown == clipPictures)
                    << target << ": " << shown.size() << " pictures decode, the record's " << clipPictures.size()
                    << " expected";
            }
        }
    }

    // The kernel copy refused, as a sandbox whose system-call filter predates
    // it answers: the records are copied through the buffer, the same bytes.
    // The kernel copy failing on the target's side (an input/output error
    // while the records read well): each row reads "Failed", and the disk,
    // which is still there, is not taken for gone.
    {
        static std::atomic<int> answer{EPERM};
        static std::atomic<int> calls{0};
        SF_SOFT_BASE::SetCopyFileRangeCall([](int, off64_t*, int, off64_t*, size_t, unsigned int) -> ssize_t {
            ++calls;
            errno = answer.load();
            return -1;
        });
        const std::string out = root + "/out-sandboxed";
        const std::vector<std::wstring> targets = DownloadTicked(*pane, 0, out, QString());
        ASSERT_EQ(targets.size(), 3u);
        EXPECT_EQ(calls.load(), 3) << "the kernel copy is asked once per record";
        for (size_t i = 0; i < targets.size(); ++i)
            EXPECT_EQ(diskfx::Read(N(targets[i])), diskfx::Read(diskfx::LocalFile(disk, N(records[i].strPath))));

        answer = EIO;
        const std::string failing = root + "/out-eio";
        ::mkdir(failing.c_str(), 0755);
        notes.clear();
        {
            DownloadAnswers answers(0, QString::fromStdString(failing), QString());
            panel->OnBtnDownload();
        }
        EXPECT_TRUE(PumpUntil([&] { return panel->GetDownloadState() == 0 && !manager->IsBusy(); }, kHangMs))
            << "the download did not end";
        Pump(200);
        SF_SOFT_BASE::SetCopyFileRangeCall(nullptr);
        auto progress = pane->GetDownloadProgressDlg();
        ASSERT_TRUE(progress);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(progress->GetRowText(row), TranslateString(L"Failed")) << row;
        EXPECT_EQ(std::count(notes.begin(), notes.end(), TranslateString(L"Failed to connect to the device...")), 0);
        EXPECT_EQ(panel->GetDiskCount(), 1);
        EXPECT_EQ(panel->GetExternRecordList().size(), 3u) << "the disk's records were dropped";
        EXPECT_EQ(diskfx::List(failing + "/CAR-42/2024-05-01"), std::vector<std::string>{});
        progress->OnBtnCancel();
        Pump(100);
    }

    // Cancel while the queue waits (the play loop held): the queue ends, the
    // folder holds no partial or temporary file, and the next job may start.
    {
        const std::string out = root + "/out-cancel";
        ::mkdir(out.c_str(), 0755);
        std::promise<void> hold;
        std::shared_future<void> held = hold.get_future().share();
        SF_POST_TASK(TessaroBase::ML_PLAY, TessaroBase::MakePlainTask([held] { held.wait(); }), "hold", "test");
        {
            DownloadAnswers answers(0, QString::fromStdString(out), QString());
            panel->OnBtnDownload();
        }
        ASSERT_EQ(panel->GetDownloadState(), 1);
        auto progress = pane->GetDownloadProgressDlg();
        ASSERT_TRUE(WidgetOf(progress->GetDialog())->isVisible());
        progress->OnBtnCancel();
        EXPECT_FALSE(WidgetOf(progress->GetDialog())->isVisible());
        hold.set_value();
        ASSERT_TRUE(PumpUntil([&] { return !manager->IsBusy(); }, 180000)) << "the cancelled queue did not end";
        Pump(500);
        EXPECT_EQ(panel->GetDownloadState(), 0);
        const std::string dated = out + "/CAR-42/2024-05-01";
        for (const std::string& name : diskfx::List(dated)) {
            bool whole = false;
            for (const tagListRecordInfo& r : records)
                whole = whole || diskfx::Read(dated + "/" + name) == diskfx::Read(diskfx::LocalFile(disk, N(r.strPath)));
            EXPECT_TRUE(whole) << "partial or stray file " << name;
        }
    }

    // The tool box's popup shows its Screenshots entry.
    auto toolBar = program.Area()->GetScreen()->GetToolBoxBar();
    toolBar->OnToolBoxClicked();
    CSFDialog* popup = toolBar->GetToolBoxDlg()->GetDialog();
    ASSERT_TRUE(popup->IsDlgVisible());
    Pump(200);
    EXPECT_TRUE(Shot(WidgetOf(popup), QStringLiteral("diskprogram_toolbox.png")));
    EXPECT_EQ(CutLabelTexts(WidgetOf(popup)), std::vector<std::string>{});

    // Five screenshots through that entry (a modal dialog).
    const std::string pictureFolder = root + "/pictures";
    bool copied = false;
    QTimer::singleShot(0, [&] {
        userinput::TypeInto(dynamic_cast<QLineEdit*>(shots->GetPathEdit()), QString::fromStdWString(W(pictureFolder)));
        for (int row = 0; row < 5; ++row)
            shots->TickRow(row, true);
        // The copies wait on ML_HELPER behind a held task: while they are
        // queued the disk is in use, and the format dialog's OK is refused in
        // its own words.
        std::promise<void> hold;
        std::shared_future<void> held = hold.get_future().share();
        SF_POST_TASK(TessaroBase::ML_HELPER, TessaroBase::MakePlainTask([held] { held.wait(); }), "hold", "test");
        shots->OnBtnDwonload();
        boxes.clear();
        auto format = program.Area()->GetScreen()->GetToolBoxBar()->GetToolBoxDlg()->GetFormatDlg();
        ASSERT_TRUE(format);
        format->SetDiskNum(panel->GetDiskCount());
        format->OnBtnFormat();
        ASSERT_EQ(boxes.size(), 2u);  // the question, then the refusal
        EXPECT_EQ(boxes[1], TranslateString(L"The disk is in use. Try again when its jobs have ended."));
        EXPECT_TRUE(diskfx::Exists(disk + "/mnt"));
        hold.set_value();
        copied = PumpUntil([&] { return !shots->IsUsingRecorderDisk() && shots->IsDownloadEnabled(); }, kHangMs);
        // Stop, then Download again with the same ticks: what was copied is
        // not copied a second time (no "[1]" copies).
        shots->StopDownload();
        shots->OnBtnDwonload();
        copied = copied && PumpUntil([&] { return !shots->IsUsingRecorderDisk() && shots->IsDownloadEnabled(); }, kHangMs);
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(shots->GetRowText(row), L"100%") << row;
        Pump(200);
        EXPECT_TRUE(Shot(WidgetOf(shots->GetDialog()), QStringLiteral("diskprogram_screenshots.png")));
        EXPECT_EQ(CutButtonTexts(WidgetOf(shots->GetDialog())), std::vector<std::string>{});
        EXPECT_EQ(UnreadableEdits(WidgetOf(shots->GetDialog())), std::vector<std::string>{});
        EXPECT_EQ(MissingImages(WidgetOf(shots->GetDialog())), std::vector<std::string>{});
        shots->GetDialog()->MFCCancel();
    });
    dynamic_cast<QAbstractButton*>(toolBar->GetToolBoxDlg()->GetScreenshotsButton())->click();
    ASSERT_TRUE(copied) << "the copies did not end";
    std::vector<std::string> files = diskfx::List(pictureFolder);
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 5u);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(diskfx::Read(pictureFolder + "/" + files[i]), diskfx::Read(jpegs[i])) << files[i];

    // A double click plays the batch, its three channels, from the disk.
    auto area = program.Area();
    panel->SetPlayFlag(false);
    panel->OnListDoubleClick(0);
    ASSERT_TRUE(PumpUntil([&] { return area->GetPlayingCount() == 3u; }, 180000))
        << "the batch does not play: " << area->GetPlayingCount() << " windows";
    Pump(1000);
    EXPECT_TRUE(Shot(window, QStringLiteral("diskprogram_playing.png")));

    // Formatting: the tool box's format dialog (its picture), then the file
    // list's own format of the disk; the success message is confirmed.
    auto toolBox = program.Area()->GetScreen()->GetToolBoxBar()->GetToolBoxDlg();
    auto formatDlg = toolBox->GetFormatDlg();
    ASSERT_TRUE(formatDlg);
    formatDlg->SetDiskNum(panel->GetDiskCount());
    formatDlg->GetDialog()->CenterWindow(window);
    formatDlg->GetDialog()->ShowWindow(1);
    Pump(200);
    EXPECT_TRUE(Shot(WidgetOf(formatDlg->GetDialog()), QStringLiteral("diskprogram_format.png")));
    EXPECT_EQ(CutButtonTexts(WidgetOf(formatDlg->GetDialog())), std::vector<std::string>{});
    formatDlg->GetDialog()->ShowWindow(0);

    // The tool box's record download dialog over the same disk (its picture).
    auto recordDlg = toolBox->GetDownloadDlg();
    ASSERT_TRUE(recordDlg);
    recordDlg->GetDialog()->CenterWindow(window);
    recordDlg->GetDialog()->ShowWindow(1);
    recordDlg->OnBtnSearchDisk();
    ASSERT_TRUE(PumpUntil([&] { return recordDlg->GetFace() == 1 && !recordDlg->IsSearching(); }, 180000));
    Pump(300);
    EXPECT_EQ(recordDlg->GetRecords().size(), 4u);  // and the plate record: this dialog lists what the search gives
    EXPECT_TRUE(Shot(WidgetOf(recordDlg->GetDialog()), QStringLiteral("diskprogram_record_download.png")));
    EXPECT_EQ(CutButtonTexts(WidgetOf(recordDlg->GetDialog())), std::vector<std::string>{});
    EXPECT_EQ(UnreadableEdits(WidgetOf(recordDlg->GetDialog())), std::vector<std::string>{});
    EXPECT_EQ(MissingImages(WidgetOf(recordDlg->GetDialog())), std::vector<std::string>{});
    recordDlg->GetDialog()->ShowWindow(0);

    // OK in the format dialog while the batch plays: the question, then the
    // result; nothing in between refuses.
    boxes.clear();
    formatDlg->SetDiskNum(panel->GetDiskCount());
    formatDlg->OnBtnFormat();
    ASSERT_TRUE(PumpUntil(
        [&] { return std::count(boxes.begin(), boxes.end(), TranslateString(L"FormatSuc, Research the external disk")) == 1; }, 180000))
        << "no format result";
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind(TranslateString(L"HardiskFormat"), 0), 0u) << N(boxes[0]);
    // The windows that played from the disk were closed first; the lists are
    // empty at once, the pictures once the play loop has run.
    EXPECT_TRUE(panel->GetExternRecordList().empty());
    EXPECT_EQ(panel->m_pRecordList->GetItemCount(), 0);
    EXPECT_TRUE(panel->GetGraphicListItems()->empty());
    EXPECT_TRUE(PumpUntil([&] { return area->GetPlayingCount() == 0u; }, 180000));
    EXPECT_TRUE(PumpUntil([&] { return shots->GetScreenshotCount() == 0; }, 180000));
    EXPECT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }, 180000)) << "the disk is not counted again";
    EXPECT_FALSE(diskfx::Exists(disk + "/mnt"));
    EXPECT_FALSE(diskfx::Exists(disk + "/var"));

    // A new search finds nothing on the formatted disk.
    notes.clear();
    panel->OnBtnReSearch();
    ASSERT_TRUE(
        PumpUntil([&] { return !panel->IsDiskSearching() && !panel->IsScreenshotSearching(); }, 180000));
    Pump(300);
    EXPECT_TRUE(panel->GetExternRecordList().empty());
    EXPECT_EQ(shots->GetScreenshotCount(), 0);
    EXPECT_NE(std::find(notes.begin(), notes.end(), TranslateString(L"The extern disk has no record...")), notes.end());
    EXPECT_TRUE(Shot(window, QStringLiteral("diskprogram_formatted.png")));

    SetNotifyHook(nullptr);
    panel.reset();
    pane.reset();
    shots.reset();
    manager.reset();
    area.reset();
    toolBox.reset();
    formatDlg.reset();
    recordDlg.reset();
    EXPECT_TRUE(program.Stop());
}

// Downloads into a folder on another file system than the disk's (a stick
// copied to the computer's drive): every format writes there the bytes it
// writes beside the disk, and DAV the disk's records themselves.
TEST(FileListDiskProgram, DownloadsIntoAnotherFileSystemKeepTheirBytes)
{
    const std::string root = diskfx::TestDir();
    std::string why;
    const std::string other = otherdevice::Folder(root, "filelistdisk-download", &why);
    if (other.empty())
        GTEST_SKIP() << why;
    const std::string disk = root + "/disks/d1";
    ::mkdir((root + "/disks").c_str(), 0755);
    std::vector<std::string> args = {"--name", "Disk_101", disk};
    for (int channel = 0; channel < 2; ++channel) {
        args.push_back("--record");
        args.push_back("channel=" + std::to_string(channel) + ",type=1,file=" + diskfx::Clip(320, 240, 5) +
                       ",start=2024-05-01 12:00:00");
    }
    ASSERT_EQ(diskfx::MakeDisk(args).size(), 2u);
    UseRecorderDisks({root + "/disks"}, root);

    g_LanguageId = 0;
    InProcessProgram program;
    InProcessProgram::Options options;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    std::vector<std::wstring> boxes;
    SetMsgBoxHook([&boxes](const wchar_t* text, const wchar_t*, int) {
        boxes.push_back(text ? text : L"");
        return 1;
    });
    auto pane = program.Pane();
    auto panel = pane->GetPanel();
    ASSERT_TRUE(SearchExternDisk(*panel, 2));
    const std::vector<tagListRecordInfo> records = panel->GetExternRecordList();

    for (const DownloadFormat& run : kDownloadFormats) {
        SCOPED_TRACE(run.ext);
        const std::vector<std::wstring> beside = DownloadTicked(*pane, run.format, root + "/out" + run.ext, QString());
        const std::string out = other + "/out" + run.ext;
        const std::vector<std::wstring> away = DownloadTicked(*pane, run.format, out, QString());
        ASSERT_EQ(beside.size(), 2u);
        ASSERT_EQ(away.size(), 2u);
        for (size_t i = 0; i < away.size(); ++i) {
            const std::string target = N(away[i]);
            EXPECT_EQ(target.rfind(out + "/", 0), 0u) << target;
            const std::vector<uint8_t> bytes = diskfx::Read(target);
            EXPECT_FALSE(bytes.empty()) << target;
            EXPECT_EQ(bytes, diskfx::Read(N(beside[i]))) << target;
            if (run.format == 0) {
                EXPECT_EQ(bytes, diskfx::Read(diskfx::LocalFile(disk, N(records[i].strPath)))) << target;
            }
        }
    }
    EXPECT_EQ(boxes, std::vector<std::wstring>{});

    SetMsgBoxHook(nullptr);
    panel.reset();
    pane.reset();
    EXPECT_TRUE(program.Stop());
}

// Recordings cut into segments with short ones among them: every segment
// mkrecdisk writes is one the disk view lists, and together they reach the
// recording's last second. A short last piece stays in the segment before
// it; a still picture between two moving stretches is a short segment of
// its own (the view leaves out records of 128 KiB or less that no recording
// runs through).
TEST(FileListDiskProgram, EverySegmentWrittenIsListed)
{
    const std::string root = diskfx::TestDir();
    ::mkdir((root + "/disks").c_str(), 0755);
    const std::string still = mediagen::TempDir() + "/still-between.mp4";
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(
        "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -f lavfi -i color=c=gray:size=320x240:rate=25:duration=6 "
        "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -filter_complex '[0][1][2]concat=n=3:v=1:a=0' "
        "-c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p",
        still)));
    const struct {
        const char* name;
        std::string clip;
        int lastSecond;  // of the recording
        bool shortSegment;  // one segment written is of 128 KiB or less
    } cases[] = {
        // Six-second segments of a 13-second clip: two whole ones and a second left.
        {"short_end", diskfx::Clip(320, 240, 13), 12, false},
        {"still_between", still, 17, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string disks = root + "/disks/" + c.name;
        ::mkdir(disks.c_str(), 0755);
        const std::vector<std::string> written = diskfx::MakeDisk(
            {"--name", "Disk_102", "--segment", "6", disks + "/d", "--record",
             "channel=0,type=1,file=" + c.clip + ",start=2024-05-01 12:00:00"});
        ASSERT_FALSE(written.empty());
        const bool hasShort = std::any_of(written.begin(), written.end(), [](const std::string& path) {
            const size_t end = path.rfind('/');
            const size_t begin = path.rfind('/', end - 1);
            return std::stoul(path.substr(begin + 1, end - begin - 1)) <= 128;
        });
        ASSERT_EQ(hasShort, c.shortSegment) << "the disk is not the one the case needs";
        UseRecorderDisks({disks}, root);

        g_LanguageId = 0;
        InProcessProgram program;
        InProcessProgram::Options options;
        options.tools = NullMapToolFactories();
        ASSERT_TRUE(program.Start(options));
        auto pane = program.Pane();
        auto panel = pane->GetPanel();
        panel->m_pSourceCombo->SetCurSel(1);
        panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
        ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }, kHangMs)) << "no disk counted";
        panel->OnBtnReSearch();
        ASSERT_TRUE(
            PumpUntil([&] { return !panel->IsDiskSearching() && !panel->GetExternRecordList().empty(); }, kHangMs));
        const std::vector<tagListRecordInfo> records = panel->GetExternRecordList();
        std::vector<std::string> listed;
        for (const tagListRecordInfo& r : records)
            listed.push_back(N(r.strPath));
        std::vector<std::string> sorted = written;
        std::sort(sorted.begin(), sorted.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, sorted);
        EXPECT_EQ(panel->m_pRecordList->GetItemCount(), static_cast<int>(written.size()));
        EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                [&](const tagListRecordInfo& r) { return r.stEnd.GetSecond() == c.lastSecond; }))
            << "the recording's last second is listed nowhere";

        panel.reset();
        pane.reset();
        EXPECT_TRUE(program.Stop());
    }
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv, true);
}

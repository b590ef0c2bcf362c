// The whole program in one process: recordings of the opened folder, made by
// davwrite --sign and then damaged, replayed, spliced, given an unsigned tail,
// their watermark taken out with the seals left, an unsigned one with seals
// copied in or not, and a file of random bytes, are checked from the tool
// box's watermark window with the program's public key. Only the intact one
// is "Original", the unsigned one "Not signed", the random one "Not a
// recording"; PNGs of the results and of a falsified file's details.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <map>

#include "../../ToolBars/nullmapview.h"
#include "../../support/inprocessprogram.h"
#include "../../support/programtestmain.h"
#include "../../support/recorderdisks.h"
#include "../support/toolboxprogram.h"
#include <gtest/gtest.h>

#undef slots  // a Qt keyword; the support header uses the word
#include "convertsupport.h"
#include "marlok/davformat.h"

#include "FileList/filelist.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "ToolBox/Watermark/watermarkdetaileventimp.h"
#include "ToolBox/Watermark/watermarkdlgeventimp.h"
#include "filelistpane.h"
#include "playareascreen.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"

using namespace progtest;
using converttest::RecordInfo;

namespace {

RecordInfo NthOfType(const std::vector<uint8_t>& bytes, uint8_t type, int n, bool keyFrame)
{
    int k = 0;
    for (const RecordInfo& r : converttest::Records(bytes)) {
        if (r.type == type && r.key == keyFrame && k++ == n) return r;
    }
    return RecordInfo{};
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    return std::vector<uint8_t>(all.begin(), all.end());
}

bool WriteBytes(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

QAbstractButton* ButtonOf(CSFDialog* dlg, const QString& text)
{
    for (QAbstractButton* b : static_cast<QWidget*>(dlg->GetUIWnd())->findChildren<QAbstractButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

// As the user checks every listed recording: the box above the names ticks
// the page, Start Check runs the check to its end.
void CheckWholePage(CWaterMarkDlgEventImp& window, size_t files)
{
    CSFDialog* dlg = window.GetDialog();
    QAbstractButton* pageBox = ButtonOf(dlg, QStringLiteral("All Files"));
    ASSERT_NE(pageBox, nullptr) << "no \"All Files\" box";
    if (window.GetCheckedPaths().size() != files) {
        QTest::mouseClick(pageBox, Qt::LeftButton, Qt::NoModifier, QPoint(5, pageBox->height() / 2));
        Pump(100);
    }
    ASSERT_EQ(window.GetCheckedPaths().size(), files);
    QAbstractButton* start = ButtonOf(dlg, QStringLiteral("Start Check"));
    ASSERT_NE(start, nullptr) << "no \"Start Check\" button";
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&]() { return window.IsChecking() == 0; }, 120000)) << "the check never ended";
    Pump(200);
}

// The tool box's watermark window once it lists `files` recordings, picked
// in the tool popup; null (with a failure) otherwise.
std::shared_ptr<CWaterMarkDlgEventImp> ShownWatermarkWindow(const InProcessProgram& program, size_t files)
{
    auto bar = ToolBoxBarOf(program);
    auto window = bar ? bar->GetToolBoxDlg()->GetWaterMarkDlg() : nullptr;
    if (!window) {
        ADD_FAILURE() << "no watermark window";
        return nullptr;
    }
    if (!PumpUntil([&]() { return window->PageNames().size() == files; }, 180000)) {
        ADD_FAILURE() << "the watermark window lists " << window->PageNames().size() << " of " << files << " recordings";
        return nullptr;
    }
    // Picking the tool in the popup: the window shows its first page.
    if (!PickTool(*bar, CToolBoxDlgEventImp::kIdWatermark)) {
        ADD_FAILURE() << "the watermark tool was not picked";
        return nullptr;
    }
    return window;
}

}  // namespace

TEST(WatermarkProgram, VerdictsFromTheToolBox)
{
    const converttest::KeyPair keys = converttest::Keys("main");
    const std::string text = "Fleet 7 / Bus 12";
    const std::string sign = "--sign '" + keys.privatePem + "' --watermark '" + text + "'";
    const std::vector<uint8_t> good = ReadBytes(converttest::Dav("wmprog_signed.dav", "h264", sign));
    const std::vector<uint8_t> unsigned_ = ReadBytes(converttest::Dav("wmprog_unsigned.dav", "h264_noaudio", ""));
    ASSERT_FALSE(good.empty());
    ASSERT_FALSE(unsigned_.empty());
    const RecordInfo frame = NthOfType(good, MARLOK::kDavVideoH264, 30, false);
    const RecordInfo seal = NthOfType(good, MARLOK::kDavWatermarkSeal, 2, false);
    ASSERT_GT(frame.size, 60u);
    ASSERT_GT(seal.size, 150u);
    std::vector<uint8_t> payload = good;
    payload[frame.offset + 32 + 20] ^= 0x40;
    converttest::FixCrc(&payload, frame.offset);
    std::vector<uint8_t> sealFlipped = good;
    sealFlipped[seal.offset + 32 + 130] ^= 0x01;
    converttest::FixCrc(&sealFlipped, seal.offset);
    const std::vector<uint8_t> truncated(good.begin(), good.end() - 100);
    // Whole seconds cut out between two key frames: the part after the cut
    // starts at a stream description, right after a seal.
    const std::vector<converttest::KeySpan> spans = converttest::KeySpans(good);
    ASSERT_GE(spans.size(), 4u);
    std::vector<uint8_t> secondsCut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(spans[1].end));
    secondsCut.insert(secondsCut.end(), good.begin() + static_cast<std::ptrdiff_t>(spans[3].begin), good.end());
    // Its first seconds stored again before it; another recording of the
    // same signer and text, a minute later, stored after it.
    std::vector<uint8_t> replayed(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(spans[1].end));
    replayed.insert(replayed.end(), good.begin(), good.end());
    std::vector<uint8_t> spliced = good;
    const std::vector<uint8_t> later =
        ReadBytes(converttest::Dav("wmprog_later.dav", "h264", sign, "2024-05-01 12:01:00"));
    ASSERT_FALSE(later.empty());
    spliced.insert(spliced.end(), later.begin(), later.end());
    // An unsigned recording stored after it; a file of no recording at all.
    std::vector<uint8_t> unsignedTail = good;
    unsignedTail.insert(unsignedTail.end(), unsigned_.begin(), unsigned_.end());
    // The watermark taken out of every stream description, the seals left;
    // the seals of a signed recording copied into an unsigned one.
    const std::vector<uint8_t> stripped = converttest::WithoutWatermark(good);
    const std::vector<uint8_t> copiedIn = converttest::SealsCopiedInto(
        unsigned_, ReadBytes(converttest::Dav("wmprog_signed_noaudio.dav", "h264_noaudio", sign)));
    ASSERT_FALSE(copiedIn.empty());
    std::vector<uint8_t> noise(300 * 1024);
    uint32_t x = 7;
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);

    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    // Name -> the verdict the table gives it.
    struct Case {
        const std::vector<uint8_t>* bytes;
        std::wstring result;
        uint32_t colour;
        std::wstring signCell;
    };
    const uint32_t red = CWaterMarkResults::kFailedColour;
    const std::wstring falsified = L"Falsified";
    const std::map<QString, Case> cases = {
        {QStringLiteral("a_intact.dav"),
         {&good, L"Original", CWaterMarkResults::kOriginalColour, QString::fromStdString(text).toStdWString()}},
        {QStringLiteral("b_payload_flipped.dav"), {&payload, falsified, red, {}}},
        {QStringLiteral("c_seal_flipped.dav"), {&sealFlipped, falsified, red, {}}},
        {QStringLiteral("d_unsigned.dav"), {&unsigned_, L"Not signed", CWaterMarkResults::kNotSignedColour, {}}},
        {QStringLiteral("e_truncated.dav"), {&truncated, falsified, red, {}}},
        {QStringLiteral("f_seconds_cut.dav"), {&secondsCut, falsified, red, {}}},
        {QStringLiteral("g_replayed.dav"), {&replayed, falsified, red, {}}},
        {QStringLiteral("h_spliced.dav"), {&spliced, falsified, red, {}}},
        {QStringLiteral("i_unsigned_tail.dav"), {&unsignedTail, falsified, red, {}}},
        {QStringLiteral("j_noise.dav"), {&noise, L"Not a recording", red, {}}},
        {QStringLiteral("k_stripped.dav"), {&stripped, falsified, red, {}}},
        {QStringLiteral("l_seals_copied.dav"), {&copiedIn, falsified, red, {}}},
    };
    for (const auto& c : cases) ASSERT_TRUE(WriteBytes(rec + QLatin1Char('/') + c.first, *c.second.bytes));

    // The program's public key of the seals, as its settings name it.
    g_config.WatermarkKeyPath = QString::fromStdString(keys.publicPem).toStdWString();
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));

    auto window = ShownWatermarkWindow(program, cases.size());
    ASSERT_NE(window, nullptr);
    CSFDialog* dlg = window->GetDialog();
    ASSERT_TRUE(dlg->IsDlgVisible());
    ASSERT_NO_FATAL_FAILURE(CheckWholePage(*window, cases.size()));

    const CWaterMarkResults& results = window->GetResults();
    ASSERT_EQ(results.Count(), static_cast<int>(cases.size()));
    int falsifiedRow = -1;
    for (int i = 0; i < results.Count(); ++i) {
        const CWaterMarkResults::Row* row = results.At(i);
        const QString name = QString::fromStdWString(row->path).section(QLatin1Char('/'), -1);
        SCOPED_TRACE(name.toStdString());
        const auto it = cases.find(name);
        ASSERT_NE(it, cases.end());
        EXPECT_EQ(row->result, it->second.result);
        EXPECT_EQ(row->colour, it->second.colour);
        // What the list shows in its "Results" column.
        wchar_t cell[128] = {};
        window->GetResultList()->GetItemText(i, 2, cell, 128);
        EXPECT_EQ(std::wstring(cell), it->second.result);
        if (it->second.colour == CWaterMarkResults::kOriginalColour) {
            EXPECT_EQ(row->percent, L"100%");
            EXPECT_EQ(row->signCell, it->second.signCell);
            EXPECT_TRUE(row->errors.empty());
        } else if (name == QStringLiteral("d_unsigned.dav")) {
            EXPECT_TRUE(row->signCell.empty()) << "an unsigned file shows a sign";
            ASSERT_EQ(row->errors.size(), 1u);
            EXPECT_EQ(row->errors[0].code, CWaterMarkResults::kNotSignedCode);
        } else if (name == QStringLiteral("f_seconds_cut.dav")) {
            EXPECT_TRUE(std::any_of(row->errors.begin(), row->errors.end(),
                                    [](const WaterMarkErrorRecord& e) { return e.code == 7; }))
                << "no frame loss for the seconds cut out";
        } else if (name == QStringLiteral("g_replayed.dav") || name == QStringLiteral("h_spliced.dav") ||
                   name == QStringLiteral("i_unsigned_tail.dav")) {
            // A replay is a data error; a seam nothing proves complete, frame
            // loss; footage nobody sealed after a seal, a seal error.
            const int code = name == QStringLiteral("g_replayed.dav") ? 4 : name == QStringLiteral("h_spliced.dav") ? 7 : 8;
            EXPECT_TRUE(std::any_of(row->errors.begin(), row->errors.end(),
                                    [&](const WaterMarkErrorRecord& e) { return e.code == code; }));
            EXPECT_EQ(row->signCell, QString::fromStdString(text).toStdWString());
        } else if (name == QStringLiteral("k_stripped.dav") || name == QStringLiteral("l_seals_copied.dav")) {
            // Seals where no watermark is described: seal errors, no sign.
            EXPECT_TRUE(row->signCell.empty());
            EXPECT_TRUE(std::any_of(row->errors.begin(), row->errors.end(),
                                    [](const WaterMarkErrorRecord& e) { return e.code == 8; }));
        } else if (falsifiedRow < 0 && !row->errors.empty()) {
            falsifiedRow = i;
        }
    }
    ASSERT_GE(falsifiedRow, 0) << "no falsified file has error records";
    EXPECT_TRUE(Shot(static_cast<QWidget*>(dlg->GetUIWnd()), QStringLiteral("watermark_program_results.png")));

    // A double click on a falsified row opens its details (modal): picture,
    // then Escape closes it.
    bool shown = false;
    QTimer::singleShot(300, [&]() {
        auto detail = window->GetDetailDlg();
        shown = detail->GetDialog()->IsDlgVisible() != 0;
        Shot(static_cast<QWidget*>(detail->GetUIWnd()), QStringLiteral("watermark_program_detail.png"));
        detail->OnDlgKeyDown(0, 0x1000000);
    });
    window->ShowDetail(falsifiedRow);
    EXPECT_TRUE(shown);
    dlg->ShowWindow(0);

    window.reset();
    EXPECT_TRUE(program.Stop());
}

// No public key where the setting WatermarkKeyPath points, or no setting at
// all: every file of the check says so and names the setting, signed or not.
// A relative setting is found below the data folder, else beside the
// program; found in neither, every file names both full paths looked in.
TEST(WatermarkProgram, WithoutAPublicKeyEachFileSaysSo)
{
    const converttest::KeyPair keys = converttest::Keys("main");
    const std::string sign = "--sign '" + keys.privatePem + "' --watermark 'Fleet 7'";
    const std::vector<uint8_t> good = ReadBytes(converttest::Dav("wmprog_signed.dav", "h264", sign));
    const std::vector<uint8_t> unsigned_ = ReadBytes(converttest::Dav("wmprog_unsigned.dav", "h264_noaudio", ""));
    ASSERT_FALSE(good.empty());
    ASSERT_FALSE(unsigned_.empty());

    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(WriteBytes(rec + QStringLiteral("/a_signed.dav"), good));
    ASSERT_TRUE(WriteBytes(rec + QStringLiteral("/b_unsigned.dav"), unsigned_));
    const std::wstring missing = (program.TempPath() + QStringLiteral("/cert/Watermark.pem")).toStdWString();
    g_config.WatermarkKeyPath = missing;
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));

    auto window = ShownWatermarkWindow(program, 2);
    ASSERT_NE(window, nullptr);

    const struct {
        std::wstring setting;
        std::wstring said;
    } cases[] = {{missing, L"No watermark key is installed (WatermarkKeyPath: " + missing + L")"},
                 {L"", L"No watermark key is installed (WatermarkKeyPath: not set)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdWString(c.setting).toStdString());
        g_config.WatermarkKeyPath = c.setting;
        ASSERT_NO_FATAL_FAILURE(CheckWholePage(*window, 2));
        const CWaterMarkResults& results = window->GetResults();
        ASSERT_EQ(results.Count(), 2);
        for (int i = 0; i < results.Count(); ++i) {
            wchar_t cell[300] = {};
            window->GetResultList()->GetItemText(i, 2, cell, 300);
            EXPECT_EQ(std::wstring(cell), c.said) << "row " << i;
            EXPECT_NE(results.At(i)->colour, CWaterMarkResults::kOriginalColour) << "row " << i;
        }
    }
    EXPECT_TRUE(Shot(static_cast<QWidget*>(window->GetDialog()->GetUIWnd()), QStringLiteral("watermark_program_nokey.png")));

    // A relative setting names a key below the data folder, wherever the
    // program was started from.
    const QString data = program.TempPath() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/cert")));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(keys.publicPem), data + QStringLiteral("/cert/Watermark.pem")));
    g_config.WatermarkKeyPath = L"cert/Watermark.pem";
    const auto checkedWithTheKey = [&]() {
        ASSERT_NO_FATAL_FAILURE(CheckWholePage(*window, 2));
        const CWaterMarkResults& results = window->GetResults();
        ASSERT_EQ(results.Count(), 2);
        for (int i = 0; i < results.Count(); ++i) {
            const bool isSigned = QString::fromStdWString(results.At(i)->path).endsWith(QStringLiteral("a_signed.dav"));
            EXPECT_EQ(results.At(i)->result, isSigned ? L"Original" : L"Not signed") << "row " << i;
        }
    };
    {
        SCOPED_TRACE("the key in the data folder");
        checkedWithTheKey();
    }

    // Where the data folder holds none, the key beside the program is read,
    // as earlier versions read it (a portable copy on a write-protected
    // stick has its data folder elsewhere).
    const QString programDir = program.TempPath() + QStringLiteral("/program");
    ASSERT_TRUE(QDir().mkpath(programDir + QStringLiteral("/cert")));
    ASSERT_TRUE(QFile::rename(data + QStringLiteral("/cert/Watermark.pem"),
                              programDir + QStringLiteral("/cert/Watermark.pem")));
    SetProgramDirOverride(programDir);
    struct Restore {
        ~Restore() { SetProgramDirOverride(QString()); }
    } restore;
    {
        SCOPED_TRACE("the key beside the program only");
        checkedWithTheKey();
    }

    // In neither: each file names the setting and both full paths looked in.
    ASSERT_TRUE(QFile::remove(programDir + QStringLiteral("/cert/Watermark.pem")));
    ASSERT_NO_FATAL_FAILURE(CheckWholePage(*window, 2));
    const std::wstring said =
        L"No watermark key is installed (WatermarkKeyPath: cert/Watermark.pem; looked in " +
        (data + QStringLiteral("/cert/Watermark.pem, ") + programDir + QStringLiteral("/cert/Watermark.pem"))
            .toStdWString() +
        L")";
    for (int i = 0; i < window->GetResults().Count(); ++i) {
        wchar_t cell[600] = {};
        window->GetResultList()->GetItemText(i, 2, cell, 600);
        EXPECT_EQ(std::wstring(cell), said) << "row " << i;
    }
    SetProgramDirOverride(QString());
    window->GetDialog()->ShowWindow(0);

    window.reset();
    EXPECT_TRUE(program.Stop());
}

// A recorder disk made by mkrecdisk from a signed recording in segments of
// two seconds: found by the file list's disk search and checked segment by
// segment in the watermark window, every segment is "Original". (The search
// lists video records above 128 KiB only: the pictures are large enough.)
TEST(WatermarkProgram, SignedRecorderDiskIsOriginalSegmentBySegment)
{
    const converttest::KeyPair keys = converttest::Keys("main");
    const std::string text = "Fleet 7 / Bus 12";
    const QString made = QString::fromStdString(converttest::Dir());
    const QString mp4 = made + QStringLiteral("/wmprog_disk.mp4");
    const QString dav = made + QStringLiteral("/wmprog_disk.dav");
    ASSERT_TRUE(MakeMp4(mp4, 6, QStringLiteral("640x480"), {QStringLiteral("-b:v"), QStringLiteral("2M")}));
    ASSERT_TRUE(MakeDav(mp4, dav,
                        {QStringLiteral("--sign"), QString::fromStdString(keys.privatePem), QStringLiteral("--watermark"),
                         QString::fromStdString(text)}));

    InProcessProgram program;
    const QString disks = program.TempPath() + QStringLiteral("/disks");
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(disks));
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"),
                        {QStringLiteral("--name"), QStringLiteral("Disk_201"), QStringLiteral("--segment"),
                         QStringLiteral("2"), disks + QStringLiteral("/d1"), QStringLiteral("--record"),
                         QStringLiteral("channel=0,type=1,file=") + dav}));
    UseRecorderDisks(disks, program.TempPath());
    g_config.WatermarkKeyPath = QString::fromStdString(keys.publicPem).toStdWString();
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));

    // Extern Disk in the file list's source box, then the search.
    auto panel = program.Pane()->GetPanel();
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }, kHangMs)) << "no disk counted";
    panel->OnBtnReSearch();
    ASSERT_TRUE(PumpUntil([&] { return !panel->IsDiskSearching() && panel->GetExternRecordList().size() == 3u; }, kHangMs))
        << panel->GetExternRecordList().size() << " records";

    auto window = ShownWatermarkWindow(program, 3);
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(CheckWholePage(*window, 3));

    const CWaterMarkResults& results = window->GetResults();
    ASSERT_EQ(results.Count(), 3);
    for (int i = 0; i < results.Count(); ++i) {
        SCOPED_TRACE(QString::fromStdWString(results.At(i)->path).toStdString());
        wchar_t cell[128] = {};
        window->GetResultList()->GetItemText(i, 2, cell, 128);
        EXPECT_EQ(std::wstring(cell), L"Original");
        EXPECT_EQ(results.At(i)->signCell, QString::fromStdString(text).toStdWString());
    }
    EXPECT_TRUE(Shot(static_cast<QWidget*>(window->GetDialog()->GetUIWnd()), QStringLiteral("watermark_program_disk.png")));
    window->GetDialog()->ShowWindow(0);
    panel->m_pSourceCombo->SetCurSel(0);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 0);

    window.reset();
    panel.reset();
    EXPECT_TRUE(program.Stop());
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}

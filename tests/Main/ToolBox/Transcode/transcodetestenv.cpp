#include "transcodetestenv.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../../support/boundedtool.h"
#include "diskfixture.h"
#include "mediagen.h"
#include "services/configmanager.h"
#include "ui/sfskin.h"

namespace tctest {

int FakeProgress::Final(int row) const
{
    // Codes are searched in order of arrival and the first final one wins: 0 to 99 is progress, a
    // negative code or one from 100 up ends the row. So 0, 50, 100 gives 100.
    for (const auto& c : codes) {
        if (c.first == row && (c.second < 0 || c.second >= 100))
            return c.second;
    }
    return 0;
}

void TranscodeFixture::SetUp()
{
    dltest::DiskFixture::SetUp();
    fileList = std::make_shared<FakeFileList>();
    manager = CDownloadManager::Create(fileList);
    // The job exists only from here on; Window() and WaitIdle() rely on it or on the list it
    // belongs to.
    fileList->Attach(manager);
    const std::string dir = diskfx::TestDir();
    out = dir + "/Movies/";
    work = dir + "/work";
    QDir().mkpath(QString::fromStdString(work));
    g_config.TranscodePath = dltest::W(out);
}

void TranscodeFixture::TearDown()
{
    // Released in the reverse order of making, before the base class takes down what lies below.
    window.reset();
    fileList.reset();
    dltest::DiskFixture::TearDown();
}

CTranscodeDlgEventImp* TranscodeFixture::Window()
{
    if (!window) {
        window = CTranscodeDlgEventImp::Create(fileList, nullptr);
        EXPECT_TRUE(window);
        fileList->job->SetProgressSink(window);
    }
    return window.get();
}

void TranscodeFixture::Click(const std::vector<int>& places)
{
    const std::vector<HTREEITEM> items = Window()->GetPageItems();
    for (int place : places) {
        // A failed ASSERT leaves only Click, not the test that called it. A negative place turns
        // into a huge size_t and fails here too.
        ASSERT_LT(static_cast<size_t>(place), items.size());
        HTREEITEM item = items[static_cast<size_t>(place)];
        // The handler runs while the item still has its old check; the flip follows. Clicking the
        // same place twice therefore restores it.
        window->OnItemCheckBoxClick(item, 0);
        window->GetTree()->SetCheck(item, window->GetTree()->GetCheck(item) ? 0 : 1);
    }
}

void TranscodeFixture::WaitIdle()
{
    // Reads the window member directly, so Window() must have been called before.
    PumpUntil([&] { return !window->IsTranscoding() && fileList->state == 0; });
    Drain();
}

namespace {

std::string Cached(const std::string& name, const std::string& command)
{
    const std::string path = mediagen::TempDir() + "/" + name;
    // A file under the final name counts as complete: the command writes to the ".part" name, and
    // mv runs only if it succeeded. Callers must build that same ".part" name.
    if (::access(path.c_str(), F_OK) != 0) {
        const std::string temp = path + ".part";
        if (!mediagen::Run(command + " && mv '" + temp + "' '" + path + "'"))
            ADD_FAILURE() << "cannot make " << name;
    }
    return path;
}

}  // namespace

std::string Mp4() { return diskfx::Clip(160, 120, 2); }

std::string Dav()
{
    const std::string temp = mediagen::TempDir() + "/tc-plain.dav.part";
    return Cached("tc-plain.dav", mediagen::Davwrite(Mp4(), temp));
}

std::string EncryptedDav()
{
    const std::string temp = mediagen::TempDir() + "/tc-locked.dav.part";
    return Cached("tc-locked.dav", mediagen::Davwrite(Mp4(), temp, "--password secret"));
}

std::string TruncatedDav()
{
    const std::string path = mediagen::TempDir() + "/tc-truncated.dav";
    if (::access(path.c_str(), F_OK) != 0) {
        std::vector<uint8_t> bytes = mediagen::ReadFile(Dav());
        bytes.resize(bytes.size() / 2);
        mediagen::WriteFile(path, bytes);
    }
    return path;
}

bool Copy(const std::string& from, const std::string& to)
{
    // QFile::copy refuses to overwrite, so an old target has to go first; a missing one does no
    // harm.
    QFile::remove(QString::fromStdString(to));
    return QFile::copy(QString::fromStdString(from), QString::fromStdString(to));
}

double Duration(const std::string& path)
{
    const progtest::ToolRun run = progtest::RunBounded(
        QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-show_entries"),
                                    QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                                    QString::fromStdString(path)});
    if (run.hung)
        ADD_FAILURE() << run.failure;
    const std::string text = run.output.toStdString();
    // ffprobe prints "N/A" for a container without a duration, which atof would turn into 0.
    if (!run.ok || text.empty() || text.rfind("N/A", 0) == 0)
        return -1;
    return std::atof(text.c_str());
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tctest

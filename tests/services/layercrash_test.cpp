// Stack overflows on the playback layer's threads, in a child process set up
// as the program starts (the crash handler, then the play manager's global
// initialisation) over a real recording: the overflowed thread still leaves
// a crash note, and the note names the thread.
#include <QFile>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "../Main/support/waitbound.h"
#include "PlayManager/playmanager.h"
#include "marlok/marlok.h"
#include "marlok/threadstart.h"
#include "mediagen.h"
#include "services/crashhandler.h"
#include "testsupport.h"

namespace {

// Recursion without end that no compiler turns into a loop.
volatile int g_stopRecursing = 0;
int Recurse(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (g_stopRecursing != 0)
        return frame[0];
    return Recurse(depth + 1) + frame[0];
}

// Recurses in the first listener call of one layer thread: the decoding
// thread reports the file type first, the index-scan thread the finished
// index.
class OverflowingListener : public MARLOK::IMarlokListener {
public:
    explicit OverflowingListener(const char* thread) : m_thread(thread) {}
    void OnSetFileType(MARLOK::CMarlok*, int) override
    {
        if (m_thread == MARLOK::kThreadDecode)
            Recurse(0);
    }
    void OnFileRefFinished(MARLOK::CMarlok*, int) override
    {
        if (m_thread == MARLOK::kThreadScan)
            Recurse(0);
    }

private:
    std::string m_thread;
};

std::string g_recording;

class LayerCrashTest : public ScratchDirTest {
protected:
    static void SetUpTestSuite()
    {
        const std::string mp4 = mediagen::TempDir() + "/clip.mp4";
        const std::string dav = mediagen::TempDir() + "/clip.dav";
        if (mediagen::Run(mediagen::Ffmpeg(mediagen::TestClipArgs(160, 120, 25, 2), mp4)) &&
            mediagen::Run(mediagen::Davwrite(mp4, dav)))
            g_recording = dav;
    }
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        ASSERT_FALSE(g_recording.empty()) << "the test recording was not made";
    }
};

TEST_F(LayerCrashTest, StackOverflowOnALayerThreadLeavesANoteNamingIt)
{
    for (const char* thread : {MARLOK::kThreadDecode, MARLOK::kThreadScan}) {
        SCOPED_TRACE(thread);
        const QByteArray note = QFile::encodeName(Path(QString::fromLatin1(thread) + QStringLiteral(".crash")));
        const pid_t pid = ::fork();
        if (pid == 0) {
            InstallCrashHandler(true, note.constData());
            CPlayManager::GlobalInit();
            OverflowingListener listener(thread);
            MARLOK::CMarlok recording(&listener);
            if (recording.Open(g_recording.c_str(), nullptr) != 1)
                ::_exit(2);
            // Only the crash ends the wait; nothing wakes it.
            std::mutex lock;
            std::condition_variable never;
            std::unique_lock<std::mutex> hold(lock);
            never.wait_for(hold, std::chrono::milliseconds(progtest::kHangMs));
            ::_exit(3);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (!WIFEXITED(status)) {
            ADD_FAILURE() << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << " without a note";
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const QByteArray text = ReadBytes(QFile::decodeName(note));
        EXPECT_TRUE(text.startsWith("Crash: SIGSEGV")) << text.toStdString();
        EXPECT_TRUE(text.contains("\nThread name: " + QByteArray(thread) + "\n")) << text.toStdString();
    }
}

}  // namespace

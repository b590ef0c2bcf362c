/*
 * Makes child processes crash on purpose and checks the exit status and the note file that the
 * crash handler leaves. RunChild forks, installs the handler in the child alone and runs the
 * crashing body there, so the test process itself survives. Exit status 1 means the handler
 * finished its work, 23 that it faulted itself, 0 that the body returned without a crash, and -1
 * that a signal killed the child.
 */
#include <QFile>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/sfthreadex_qt.h"
#include "base/sftask.h"
#include "services/crashhandler.h"
#include "services/workerthread.h"
#include "testsupport.h"

namespace {

// A page that faults on every access: a real fault that no sanitizer claims.
volatile char* FaultPage() {
    // The page is mapped once and its address kept. SetUp makes the first call before the fork, so
    // parent and child agree on the address that the note must show.
    static void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return static_cast<volatile char*>(page);
}

// The offset of 16 makes the expected address differ from the start of the page, so the note has
// to report the exact byte.
void Fault() { FaultPage()[16] = 1; }

// Recursion without end that no compiler turns into a loop.
volatile int g_stopRecursing = 0;
int Recurse(int depth) {
    // Each call takes at least a kilobyte of stack, and the volatile array is read again after the
    // inner call returns. The frame therefore has to stay, and the stack runs out quickly.
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (g_stopRecursing != 0) {
        return frame[0];
    }
    return Recurse(depth + 1) + frame[0];
}

// Runs body in a child process with the handler installed; returns the exit
// status, or -1 when the child did not exit normally.
int RunChild(const QByteArray& note, void (*body)()) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        InstallCrashHandler(true, note.constData());
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Without a working handler the signal itself would end the child, which gives -1 and fails
    // the tests that expect 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CrashHandlerTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        ASSERT_NE(FaultPage(), MAP_FAILED);
    }
};

TEST_F(CrashHandlerTest, FaultLeavesAPrivateNoteAndExitsOne) {
    const QString note = Path(QStringLiteral("log.crash"));
    ASSERT_TRUE(WriteBytes(note, "older note, readable by all"));
    // The older note starts out readable by others. The handler has to tighten the mode of an
    // existing file to 0600, not just create new files that way.
    QFile::setPermissions(note, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

    EXPECT_EQ(RunChild(QFile::encodeName(note), &Fault), 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(note).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray text = ReadBytes(note);
    EXPECT_TRUE(text.startsWith("Crash: SIGSEGV (11)")) << text.toStdString();
    const QByteArray address =
        "Address: 0x" + QByteArray::number(qulonglong(reinterpret_cast<uintptr_t>(FaultPage() + 16)), 16);
    EXPECT_TRUE(text.contains(address)) << text.toStdString();
    EXPECT_TRUE(text.contains("Thread: "));
    EXPECT_TRUE(text.contains("Backtrace:\n"));
    EXPECT_FALSE(text.contains("older note"));
}

TEST_F(CrashHandlerTest, FaultOrStackOverflowOnAProgramThreadNamesIt) {
    // A plain thread of the program (a key-server lookup) names itself and
    // takes its own signal stack as it starts.
    const struct {
        const char* name;
        void (*body)();
    } cases[] = {
        {"fault", [] { StartProgramThread("key-lookup", [] { Fault(); }).join(); }},
        {"overflow", [] { StartProgramThread("key-lookup", [] { Recurse(0); }).join(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString note = Path(QString::fromLatin1(c.name) + QStringLiteral(".crash"));
        EXPECT_EQ(RunChild(QFile::encodeName(note), c.body), 1);
        const QByteArray text = ReadBytes(note);
        EXPECT_TRUE(text.startsWith("Crash: SIGSEGV")) << text.toStdString();
        EXPECT_TRUE(text.contains("\nThread name: key-lookup\n")) << text.toStdString();
        // Skips the labels, nine characters for "Process: " and eight for "Thread: ". On Linux the
        // main thread's id equals the process id, so two different numbers show that the note
        // names the thread that crashed.
        const int pidAt = text.indexOf("Process: ") + 9;
        const int tidAt = text.indexOf("Thread: ") + 8;
        EXPECT_NE(text.mid(pidAt, text.indexOf('\n', pidAt) - pidAt),
                  text.mid(tidAt, text.indexOf('\n', tidAt) - tidAt));
    }
}

TEST_F(CrashHandlerTest, StackOverflowOnAWorkerLoopLeavesANote) {
    // The overflowed stack cannot run the handler: the loop's thread needs a
    // signal stack of its own.
    const QString note = Path(QStringLiteral("overflow.crash"));
    EXPECT_EQ(RunChild(QFile::encodeName(note), [] {
                  auto worker = TessaroBase::CSFThreadEx_Qt::CreateThreadEx({1, 0});
                  // Status 2 keeps a worker that did not start apart from a crash that was not
                  // handled.
                  if (StartWorkerThread(*worker, TessaroBase::ML_HELPER) != 0) {
                      ::_exit(2);
                  }
                  worker->GetLoop()->PostTask(TessaroBase::MakePlainTask([] { Recurse(0); }));
                  // Holds the child's main thread until the posted task has crashed. Without the
                  // wait the body could return first and the child would exit with 0.
                  worker->Join(-1);
              }),
              1);
    const QByteArray text = ReadBytes(note);
    EXPECT_TRUE(text.startsWith("Crash: SIGSEGV")) << text.toStdString();
}

TEST_F(CrashHandlerTest, FaultInsideTheHandlerExitsTwentyThree) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer takes over faults raised inside a signal handler";
#endif
    const QString note = Path(QStringLiteral("nested.crash"));
    EXPECT_EQ(RunChild(QFile::encodeName(note), [] {
                  // The hook makes the handler fault while it deals with the first fault. It must
                  // then stop with its own status, 23, and leave no note at the path.
                  SetCrashHandlerTestHook(&Fault);
                  Fault();
              }),
              23);
    EXPECT_FALSE(QFile::exists(note));
}

// abort raises a signal instead of touching bad memory. The handler turns it into the same exit
// status 1, and the note names the other signal.
TEST_F(CrashHandlerTest, AbortIsCaughtToo) {
    const QString note = Path(QStringLiteral("abort.crash"));
    EXPECT_EQ(RunChild(QFile::encodeName(note), [] { ::abort(); }), 1);
    EXPECT_TRUE(ReadBytes(note).startsWith("Crash: SIGABRT"));
}

}  // namespace

// The program tests' waits: each ends at the first yes of what it waits for
// (a condition that held once is not asked again, so that one that holds only
// for a moment is not missed), and an outside tool that hangs is killed at
// the bound with a message that names it.
#include <QTimer>

#include <csignal>
#include <string>

#include "boundedtool.h"
#include "inprocessprogram.h"
#include "programtestmain.h"

using namespace progtest;

namespace {

// A condition that holds on its third asking only, counting its askings.
struct MomentaryYes {
    int asked = 0;
    bool operator()() { return ++asked == 3; }
};

}  // namespace

TEST(ProgramTestWaits, AYesIsTakenAtOnceAndNotAskedAgain)
{
    MomentaryYes pumped;
    EXPECT_TRUE(PumpUntil(std::ref(pumped), kHangMs));
    EXPECT_EQ(pumped.asked, 3);
    MomentaryYes polled;
    EXPECT_TRUE(PollUntil(std::ref(polled)));
    EXPECT_EQ(polled.asked, 3);
}

TEST(ProgramTestWaits, PumpUntilRunsTheLoopAndEndsAtItsBound)
{
    bool fired = false;
    QTimer::singleShot(0, [&]() { fired = true; });
    EXPECT_TRUE(PumpUntil([&]() { return fired; }, kHangMs)) << "the loop did not run";
    int asked = 0;
    EXPECT_FALSE(PumpUntil([&]() { return ++asked < 0; }, 50));
    EXPECT_GT(asked, 1);
}

TEST(ProgramTestWaits, AToolEndsWithItsOutputOrAMessageThatNamesIt)
{
    const ToolRun said = RunBounded(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo said")});
    EXPECT_TRUE(said.ok) << said.failure;
    EXPECT_EQ(said.output, QByteArray("said\n"));

    const ToolRun refused = RunBounded(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.hung);
    EXPECT_EQ(refused.failure, "sh -c exit 3 exited with 3");

    const ToolRun missing = RunBounded(QStringLiteral("no-such-tool-here"), {});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.failure.find("no-such-tool-here did not start"), std::string::npos) << missing.failure;
}

// A tool that never ends is killed at the bound: the run returns, says so,
// and leaves no process behind.
TEST(ProgramTestWaits, AHungToolIsKilledAtTheBound)
{
    const ToolRun run =
        RunBounded(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 600")}, false, 300);
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(run.hung);
    EXPECT_EQ(run.failure, "sh -c echo $$; exec sleep 600 did not finish within 300 ms: killed");
    const pid_t pid = static_cast<pid_t>(run.output.trimmed().toLong());
    ASSERT_GT(pid, 0) << "the killed tool's output was lost";
    EXPECT_NE(::kill(pid, 0), 0) << "the hung tool still runs";
}

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }

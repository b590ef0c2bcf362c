// SIGTERM reaches the whole program in one process while a modal prompt runs
// (the password prompt of a protected recording given as the file to open):
// the prompt is closed as cancelled and the program closes the usual way,
// every screen answering, not after the close has given up on them.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <csignal>

#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include "../support/programtestmain.h"
#include <gtest/gtest.h>

#include "mainframe.h"
#include "shutdownsignals.h"

using namespace progtest;

TEST(SignalClose, APromptOpenIsCancelledAndTheProgramClosesInOrder)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/source.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 4));
    const QString locked = rec + QStringLiteral("/locked.dav");
    ASSERT_TRUE(MakeDav(mp4, locked, {QStringLiteral("--password"), QStringLiteral("Lock-pa55")}));

    InProcessProgram::Options options;
    options.folder = locked;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    auto frame = program.Frame();
    // The signals as the program's entry installs them.
    CShutdownSignals shutdownSignals;
    ASSERT_TRUE(shutdownSignals.Install([&frame]() { frame->CloseOnSignal(); }));

    // Once the prompt shows, the signal comes. A prompt still open when the
    // window has closed would run on for ever: it is failed and cancelled.
    bool signalled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (!signalled) {
            signalled = true;
            Shot(modal, QStringLiteral("signalclose_prompt.png"));
            ::raise(SIGTERM);
        } else if (frame->IsClosed()) {
            ADD_FAILURE() << "the window closed with the prompt still open";
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    watch.start(20);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsClosed(); }, kHangMs)) << "the program did not close";
    watch.stop();
    EXPECT_TRUE(signalled) << "no prompt was shown";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (const auto& page : frame->PageStates())
        EXPECT_EQ(page.second, 1) << "the close gave up on page " << page.first;
    EXPECT_TRUE(program.Stop());
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}

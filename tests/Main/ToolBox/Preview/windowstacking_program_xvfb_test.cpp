// The whole program in one process on a display run by a window manager
// (openbox): the tool windows and the notices stay above the main window when
// the user clicks the main window, and a password prompt the preview asks
// stands over the preview when the user clicks the preview. The stacking is
// the manager's own (_NET_CLIENT_LIST_STACKING); the clicks go through the X
// server, as a user's do.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include "../../ToolBars/nullmapview.h"
#include "../../support/inprocessprogram.h"
#include "../../support/managedisplay.h"
#include "../../support/programtestmain.h"
#include "../../support/userinput.h"
#include "../support/toolboxprogram.h"
#include <gtest/gtest.h>

#include "FileList/filelist.h"
#include "Preview/previewdlgeventimp.h"
#include "filelistpane.h"
#include "services/messagenotifier.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"

using namespace progtest;

namespace {

unsigned long Id(QWidget* window) { return static_cast<unsigned long>(window->winId()); }

bool Managed(QWidget* window) { return StackIndex(ManagedDisplay::Stacking(), Id(window)) >= 0; }

// The stacking, once the manager has handled what came before.
std::vector<unsigned long> SettledStacking()
{
    EXPECT_TRUE(ManagedDisplay::Sync()) << "the window manager did not answer";
    return ManagedDisplay::Stacking();
}

// A point of `window` that `over` does not cover (near an edge, below the
// title bar, whose press moves the window).
QPoint Uncovered(QWidget* window, QWidget* over)
{
    const QRect w = window->frameGeometry();
    const QRect covered = over->frameGeometry();
    for (const QPoint& at : {QPoint(w.left() + 4, w.center().y()), QPoint(w.right() - 4, w.center().y()),
                             QPoint(w.left() + 4, w.bottom() - 4), QPoint(w.right() - 4, w.bottom() - 4),
                             QPoint(w.center().x(), w.bottom() - 4)}) {
        if (!covered.contains(at))
            return at;
    }
    ADD_FAILURE() << "no point of the window to click: " << w.x() << "," << w.y() << " " << w.width() << "x"
                  << w.height() << " under " << covered.x() << "," << covered.y() << " " << covered.width() << "x"
                  << covered.height();
    return w.center();
}

// The shown password prompt (titled "Password", with a password box; not the
// main window, whose settings page has one too), or null.
QWidget* ShownPrompt(QWidget* main)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top == main)
            continue;
        bool titled = false;
        for (QLabel* l : top->findChildren<QLabel*>())
            titled = titled || (l->isVisible() && l->text() == QLatin1String("Password"));
        if (!titled)
            continue;
        for (QLineEdit* e : top->findChildren<QLineEdit*>()) {
            if (e->isVisible() && e->echoMode() == QLineEdit::Password)
                return top;
        }
    }
    return nullptr;
}

}  // namespace

TEST(WindowStackingProgram, ToolWindowsNoticesAndPromptsStayOverTheWindowThatAsked)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 4));
    ASSERT_TRUE(MakeDav(mp4, rec + QStringLiteral("/locked.dav"), {QStringLiteral("--password"),
                                                                    QStringLiteral("Gate42")}));
    g_LanguageId = 0;
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    SetMsgBoxHook([](const wchar_t*, const wchar_t*, int) { return 1; });
    QWidget* main = program.Window();
    main->show();
    ASSERT_TRUE(PumpUntil([&]() { return Managed(main); }, kHangMs)) << "the main window was not managed";
    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 1u && !panel->IsFillPending(); },
                          kHangMs));

    // The preview, then one click on the main window: the preview stays above it.
    auto bar = ToolBoxBarOf(program);
    ASSERT_NE(bar, nullptr);
    std::shared_ptr<CPreviewDlgEventImp> preview = bar->GetToolBoxDlg()->GetPreviewDlg();
    ASSERT_TRUE(PickTool(*bar, CToolBoxDlgEventImp::kIdPreview));
    auto* previewWindow = static_cast<QWidget*>(preview->GetDialog()->GetUIWnd());
    ASSERT_TRUE(PumpUntil([&]() { return Managed(previewWindow); }, kHangMs));
    ASSERT_TRUE(ManagedDisplay::Click(Uncovered(main, previewWindow)));
    std::vector<unsigned long> stacking = SettledStacking();
    EXPECT_GT(StackIndex(stacking, Id(previewWindow)), StackIndex(stacking, Id(main)))
        << "a click on the main window buried the preview";

    // A notice, then one click on the main window: it stays above it too.
    NotifyMsg(L"A notice", true);
    auto* notices = static_cast<QWidget*>(CMessageNotifier::GetInstance()->GetDialog()->GetUIWnd());
    ASSERT_TRUE(PumpUntil([&]() { return Managed(notices); }, kHangMs));
    ASSERT_TRUE(ManagedDisplay::Click(Uncovered(main, previewWindow)));
    stacking = SettledStacking();
    EXPECT_GT(StackIndex(stacking, Id(notices)), StackIndex(stacking, Id(main)))
        << "a click on the main window buried the notices";
    notices->hide();

    // The preview asks for a password; a click on the preview keeps the
    // prompt above it. The prompt runs modally: looked at from within.
    bool looked = false;
    int promptAt = -1, previewAt = -1, mainAt = -1;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        QWidget* prompt = ShownPrompt(main);
        if (looked || !prompt || !Managed(prompt))
            return;
        looked = true;
        ManagedDisplay::Click(Uncovered(previewWindow, prompt));
        const std::vector<unsigned long> now = SettledStacking();
        promptAt = StackIndex(now, Id(prompt));
        previewAt = StackIndex(now, Id(previewWindow));
        mainAt = StackIndex(now, Id(main));
        prompt->close();  // closing the prompt is its Cancel
    });
    watch.start();
    ASSERT_TRUE(PumpUntil([&]() { return preview->GetShownNames() == std::vector<std::wstring>{L"locked"}; }, kHangMs));
    userinput::DoubleClickRow(dynamic_cast<QTreeWidget*>(preview->GetTree()), 0);
    ASSERT_TRUE(PumpUntil([&]() { return looked; }, kHangMs)) << "no password was asked";
    EXPECT_GT(previewAt, mainAt);
    EXPECT_GT(promptAt, previewAt) << "a click on the preview buried the prompt it asked";
    watch.stop();

    preview->GetDialog()->ShowWindow(0);
    preview.reset();
    bar.reset();
    panel.reset();
    SetMsgBoxHook(nullptr);
    EXPECT_TRUE(program.Stop());
}

int main(int argc, char** argv)
{
    // A display of its own with a window manager: the tests under xvfb-run
    // share one without.
    ManagedDisplay display;
    if (!display.Start()) {
        fprintf(stderr, "could not start Xvfb with openbox\n");
        return 1;
    }
    return RunProgramTests(argc, argv);
}

// The whole program in one process on a display run by a window manager
// (openbox): the tool windows and the notices stay above the main window when
// the user clicks the main window, and a password prompt the preview asks
// stands over the preview when the user clicks the preview; a click on the
// title bar that closes the tool-box popup leaves the main window where it
// is, and a drag of the title bar moves it. The stacking and the positions
// are the manager's own (_NET_CLIENT_LIST_STACKING, the X windows); the
// clicks go through the X server, as a user's do.
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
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

#include <functional>

#include "FileList/filelist.h"
#include "Preview/previewdlgeventimp.h"
#include "filelistpane.h"
#include "services/messagenotifier.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"

using namespace progtest;

// Positions in failure messages as x,y.
void PrintTo(const QPoint& at, std::ostream* os) { *os << at.x() << "," << at.y(); }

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

// Answers the password prompts that the program runs modally within a wait
// of the test (a wait that cannot end while one runs): act runs on each
// prompt once the manager has taken it. A prompt still shown at the hang
// bound (not taken, or not closed by act) is closed with a failure.
class PromptWatch
{
public:
    PromptWatch(QWidget* main, std::function<void(QWidget*)> act)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, main, act]() {
            QWidget* prompt = ShownPrompt(main);
            if (!prompt)
                return;
            if (prompt != m_seen) {
                m_seen = prompt;
                m_bound.setRemainingTime(kHangMs);
            }
            if (m_bound.hasExpired()) {
                ADD_FAILURE() << (prompt == m_answered ? "the answered prompt stayed"
                                                       : "the manager did not take the prompt")
                              << " for " << kHangMs << " ms";
                prompt->close();
                return;
            }
            if (prompt == m_answered || !Managed(prompt))
                return;
            m_answered = prompt;
            ++m_answers;
            act(prompt);
        });
        m_timer.start();
    }
    int Answers() const { return m_answers; }

private:
    QTimer m_timer;
    QPointer<QWidget> m_seen;
    QPointer<QWidget> m_answered;
    QDeadlineTimer m_bound;
    int m_answers = 0;
};

// Counts the mouse presses the program reads, whichever widget gets them.
class PressCount : public QObject
{
public:
    PressCount() { qApp->installEventFilter(this); }
    int Read() const { return m_presses; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            ++m_presses;
        return QObject::eventFilter(watched, e);
    }

private:
    int m_presses = 0;
};

// Where the main window stands once the manager has handled what came
// before, and the program has read it too.
QPoint SettledPosition(QWidget* window)
{
    QGuiApplication::sync();
    EXPECT_TRUE(ManagedDisplay::Sync()) << "the window manager did not answer";
    return ManagedDisplay::Position(Id(window));
}

// The centre of the first card of the main window's file list, on the screen.
QPoint FirstCard(QWidget* main)
{
    for (QGraphicsView* view : main->findChildren<QGraphicsView*>()) {
        if (!view->isVisible() || !view->scene())
            continue;
        for (QGraphicsItem* item : view->scene()->items(Qt::AscendingOrder)) {
            if (!item->parentItem() && item->isVisible())
                return view->viewport()->mapToGlobal(view->mapFromScene(item->sceneBoundingRect().center()));
        }
    }
    ADD_FAILURE() << "the file list shows no card";
    return QPoint();
}

// The centre of the shown button of window whose text or tooltip is text, on
// the screen as the server has the window once the manager has placed it (a
// window just mapped may stand elsewhere than the program has read so far).
QPoint ButtonOf(QWidget* window, const QString& text)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && (b->text() == text || b->toolTip() == text)) {
            EXPECT_TRUE(ManagedDisplay::Sync()) << "the window manager did not answer";
            return ManagedDisplay::Position(Id(window)) + b->mapTo(window, b->rect().center());
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return QPoint();
}

// Saves the whole screen as $ORVANE_ARTIFACTS/name: where the windows stand.
void ShootScreen(const QString& name)
{
    const QString artifacts = qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(artifacts + QLatin1Char('/') + name));
}

// The program on a folder of one password-protected recording, in English,
// message boxes answered OK, its main window shown and managed and the
// recording listed.
void StartOnALockedRecording(InProcessProgram& program)
{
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
}

}  // namespace

TEST(WindowStackingProgram, ToolWindowsNoticesAndPromptsStayOverTheWindowThatAsked)
{
    InProcessProgram program;
    ASSERT_NO_FATAL_FAILURE(StartOnALockedRecording(program));
    QWidget* main = program.Window();
    auto panel = program.Pane()->GetPanel();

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
    int promptAt = -1, previewAt = -1, mainAt = -1;
    PromptWatch watch(main, [&](QWidget* prompt) {
        ManagedDisplay::Click(Uncovered(previewWindow, prompt));
        const std::vector<unsigned long> now = SettledStacking();
        promptAt = StackIndex(now, Id(prompt));
        previewAt = StackIndex(now, Id(previewWindow));
        mainAt = StackIndex(now, Id(main));
        prompt->close();  // closing the prompt is its Cancel
    });
    ASSERT_TRUE(PumpUntil([&]() { return preview->GetShownNames() == std::vector<std::wstring>{L"locked"}; }, kHangMs));
    userinput::DoubleClickRow(dynamic_cast<QTreeWidget*>(preview->GetTree()), 0);
    ASSERT_TRUE(PumpUntil([&]() { return watch.Answers() > 0; }, kHangMs)) << "no password was asked";
    EXPECT_GT(previewAt, mainAt);
    EXPECT_GT(promptAt, previewAt) << "a click on the preview buried the prompt it asked";

    preview->GetDialog()->ShowWindow(0);
    preview.reset();
    bar.reset();
    panel.reset();
    SetMsgBoxHook(nullptr);
    EXPECT_TRUE(program.Stop());
}

// The title bar's press closes the tool-box popup and starts the manager's
// move of the main window. A click the program reads only after its release
// (the release is at the server before the program comes to the press, as
// when it is busy) leaves the window where it is: the manager's move would
// wait for a release that has gone by, and the window would follow the mouse
// until the next click. A press still held when the program reads it drags
// the window, and the move ends with the release.
TEST(WindowStackingProgram, TitleBarClickThatClosesTheToolBoxLeavesTheMainWindowWhereItIs)
{
    InProcessProgram program;
    InProcessProgram::Options options;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    QWidget* main = program.Window();
    main->show();
    ASSERT_TRUE(PumpUntil([&]() { return Managed(main); }, kHangMs)) << "the main window was not managed";
    auto bar = ToolBoxBarOf(program);
    ASSERT_NE(bar, nullptr);
    auto* popup = static_cast<QWidget*>(bar->GetToolBoxDlg()->GetDialog()->GetUIWnd());
    auto* toolBox = dynamic_cast<QWidget*>(bar->GetToolBoxButton());
    ASSERT_NE(toolBox, nullptr);
    const auto openPopup = [&]() {
        ASSERT_TRUE(ManagedDisplay::Click(toolBox->mapToGlobal(toolBox->rect().center())));
        ASSERT_TRUE(PumpUntil([&]() { return popup->isVisible() && Managed(popup); }, kHangMs))
            << "the ToolBox button did not open the popup";
    };
    // The top bar, between the logo and the title buttons.
    const auto titleBar = [&]() { return QPoint(main->geometry().center().x(), main->geometry().top() + 20); };
    const QPoint away(150, 120);

    openPopup();
    const QPoint before = SettledPosition(main);
    ASSERT_TRUE(ManagedDisplay::Click(titleBar()));
    ASSERT_TRUE(PumpUntil([&]() { return !popup->isVisible(); }, kHangMs)) << "the title bar's click left the popup";
    ASSERT_EQ(SettledPosition(main), before);
    ASSERT_TRUE(ManagedDisplay::MoveTo(titleBar() + away));
    ASSERT_EQ(SettledPosition(main), before) << "the main window follows the mouse after the click";

    openPopup();
    const QPoint grip = titleBar();
    ASSERT_TRUE(ManagedDisplay::Press(grip));
    ASSERT_TRUE(PumpUntil([&]() { return !popup->isVisible(); }, kHangMs)) << "the title bar's press left the popup";
    SettledPosition(main);
    ASSERT_TRUE(ManagedDisplay::MoveTo(grip + away));
    const QPoint dragged = SettledPosition(main);
    ASSERT_TRUE(ManagedDisplay::Release());
    EXPECT_EQ(dragged, before + away) << "a drag of the title bar did not move the main window";
    ASSERT_TRUE(ManagedDisplay::MoveTo(grip));
    EXPECT_EQ(SettledPosition(main), dragged) << "the main window follows the mouse after the drag";

    bar.reset();
    EXPECT_TRUE(program.Stop());
}

// A drag of the title bar moves the main window by the drag, also after the
// user answered a password prompt with Cancel and after the preview was
// opened and closed: the manager's move starts from the press on the title
// bar, not from a point the main window had before the other window. A drag
// up past the screen's top leaves the title bar at the top, within reach.
TEST(WindowStackingProgram, TitleBarDragAfterAPromptOrThePreviewMovesTheMainWindowByTheDrag)
{
    InProcessProgram program;
    ASSERT_NO_FATAL_FAILURE(StartOnALockedRecording(program));
    QWidget* main = program.Window();
    auto panel = program.Pane()->GetPanel();
    main->move(320, 140);
    ASSERT_TRUE(PumpUntil([&]() { return SettledPosition(main) == QPoint(320, 140); }, kHangMs));

    const QPoint by(30, 24);
    // Press, move, release on the title bar (between the logo and the title
    // buttons, depth pixels below its top), each once the program or the
    // manager has the one before. The program has the press once it reads
    // it: its button state is no sign, since the release that ends a drag
    // goes to the manager and the program has the button up only from the
    // next move it reads (a move before the program asks the manager to move
    // the window moves nothing).
    PressCount presses;
    const auto dragTitle = [&](const QPoint& drag, int depth) {
        const QPoint grip(main->geometry().center().x(), main->geometry().top() + depth);
        const int pressed = presses.Read();
        ASSERT_TRUE(ManagedDisplay::Press(grip));
        ASSERT_TRUE(PumpUntil([&]() { return presses.Read() > pressed; }, kHangMs)) << "the program read no press";
        SettledPosition(main);
        ASSERT_TRUE(ManagedDisplay::MoveTo(grip + drag));
        SettledPosition(main);
        ASSERT_TRUE(ManagedDisplay::Release());
    };
    // Where the main window stands after a drag; it stays there when the
    // mouse moves on.
    const auto landed = [&]() {
        const QPoint at = SettledPosition(main);
        EXPECT_TRUE(ManagedDisplay::MoveTo(at + QPoint(200, 200)));
        EXPECT_EQ(SettledPosition(main), at) << "the main window follows the mouse after the drag";
        return at;
    };
    const auto near = [](const QPoint& a, const QPoint& b) { return (a - b).manhattanLength() <= 4; };

    // A password prompt that a double click on the file list's card asks,
    // answered with Cancel. The prompt runs modally: answered from within.
    {
        PromptWatch watch(main,
                          [](QWidget* prompt) { ManagedDisplay::Click(ButtonOf(prompt, QStringLiteral("Cancel"))); });
        ASSERT_TRUE(ManagedDisplay::DoubleClick(FirstCard(main)));
        ASSERT_TRUE(PumpUntil([&]() { return watch.Answers() > 0 && !ShownPrompt(main); }, kHangMs))
            << "no password was asked";
    }
    QPoint before = SettledPosition(main);
    ASSERT_NO_FATAL_FAILURE(dragTitle(by, 20));
    QPoint after = landed();
    ShootScreen(QStringLiteral("windowstacking_drag_after_prompt.png"));
    EXPECT_PRED2(near, after, before + by) << "the drag after the prompt moved the main window from " << before.x()
                                           << "," << before.y() << " to " << after.x() << "," << after.y();

    // The preview opened from the tool box and closed with its Close button.
    auto bar = ToolBoxBarOf(program);
    ASSERT_NE(bar, nullptr);
    auto toolBox = bar->GetToolBoxDlg();
    auto* popup = static_cast<QWidget*>(toolBox->GetDialog()->GetUIWnd());
    auto* toolBoxButton = dynamic_cast<QWidget*>(bar->GetToolBoxButton());
    auto* previewButton = dynamic_cast<QWidget*>(toolBox->GetPreviewButton());
    ASSERT_TRUE(toolBoxButton && previewButton);
    ASSERT_TRUE(ManagedDisplay::Click(toolBoxButton->mapToGlobal(toolBoxButton->rect().center())));
    ASSERT_TRUE(PumpUntil([&]() { return popup->isVisible() && Managed(popup); }, kHangMs));
    ASSERT_TRUE(ManagedDisplay::Click(previewButton->mapToGlobal(previewButton->rect().center())));
    auto* previewWindow = static_cast<QWidget*>(toolBox->GetPreviewDlg()->GetDialog()->GetUIWnd());
    ASSERT_TRUE(PumpUntil([&]() { return previewWindow->isVisible() && Managed(previewWindow); }, kHangMs))
        << "the Preview button did not open the preview";
    ASSERT_TRUE(ManagedDisplay::Click(ButtonOf(previewWindow, QStringLiteral("Close"))));
    ASSERT_TRUE(PumpUntil([&]() { return !previewWindow->isVisible(); }, kHangMs)) << "the preview stays open";
    before = SettledPosition(main);
    ASSERT_NO_FATAL_FAILURE(dragTitle(by, 20));
    after = landed();
    ShootScreen(QStringLiteral("windowstacking_drag_after_preview.png"));
    EXPECT_PRED2(near, after, before + by) << "the drag after the preview moved the main window from " << before.x()
                                           << "," << before.y() << " to " << after.x() << "," << after.y();

    // A drag up past the top of the screen (the mouse stops at the edge, the
    // window goes on by the press's depth in the title bar, more than the
    // manager's edge resistance) leaves the title bar at the top.
    const int top = QGuiApplication::primaryScreen()->availableGeometry().top();
    before = SettledPosition(main);
    const QPoint kept(before.x() + 40, top);
    ASSERT_NO_FATAL_FAILURE(dragTitle(QPoint(40, top - before.y() - 300), 33));
    PumpUntil([&]() { return near(SettledPosition(main), kept); }, kHangMs);
    after = landed();
    ShootScreen(QStringLiteral("windowstacking_drag_above_the_screen.png"));
    EXPECT_PRED2(near, after, kept) << "the drag up left the main window at " << after.x() << "," << after.y();

    toolBox.reset();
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

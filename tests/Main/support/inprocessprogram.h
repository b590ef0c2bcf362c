// The whole program in one test process: its loops (main on the test's
// thread, helper, play and export on threads of their own), the play
// manager, the main frame with the real play area and file list, real
// recordings made with ffmpeg and davwrite, and pictures of the screen.
// Tests drive it through the objects it hands out and pump the GUI loop.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <future>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "loophold.h"
#include "waitbound.h"
#include "ui/sfwintypes.h"

class CFileListPane;
class CSFTreeCtrl;
class CMainFrameEventImp;
class CPlayAreaScreen;
class QWidget;
struct ToolDialogFactories;
namespace TessaroBase {
class CSFMessageLoop;
class CSFThreadEx_Qt;
}  // namespace TessaroBase

namespace progtest {

// Runs a program to its end, its output forwarded; true when it exits with
// 0. One still running at the hang bound is killed and fails the test.
bool RunTool(const QString& program, const QStringList& args);

// Pumps the GUI loop until done() holds or ms have passed: true at done()'s
// first yes (it is not asked again), else its answer once the time is up.
bool PumpUntil(const std::function<bool()>& done, int ms);

// Pumps the GUI loop for ms (lets pictures settle before a shot).
void Pump(int ms);

// Pumps the GUI loop until folder holds at least count files matching
// pattern or ms have passed; their names, sorted.
QStringList WaitForFiles(const QString& folder, const QString& pattern, int count, int ms);

// The child of parent (null: the root items) whose text is text; null when none.
HTREEITEM TreeChild(CSFTreeCtrl* tree, HTREEITEM parent, const std::wstring& text);

// Saves a picture of the widget as $ORVANE_ARTIFACTS/name.
bool Shot(QWidget* widget, const QString& name);

// An H.264 MP4 of ffmpeg's test picture: seconds long, 25 frames a second,
// a key frame each second; extra: encoder options (a bitrate, a preset).
bool MakeMp4(const QString& path, int seconds, const QString& size = QStringLiteral("320x240"),
             const QStringList& extra = {});

// A recorder file (.dav) of the MP4's frames; extra: davwrite's options.
bool MakeDav(const QString& mp4, const QString& dav, const QStringList& extra = {});

class InProcessProgram {
public:
    struct Options {
        QString folder;                              // opened at start ("" = none)
        int screenWidth = 1280;                      // the scales of this screen
        int screenHeight = 800;
        std::list<std::wstring> formats{L".dav", L".mp4"};
        // null: the real tool dialogs (the map page is a web view).
        std::shared_ptr<const ToolDialogFactories> tools;
    };

    InProcessProgram();
    ~InProcessProgram();
    InProcessProgram(const InProcessProgram&) = delete;
    InProcessProgram& operator=(const InProcessProgram&) = delete;

    // Starts the loops and the main frame over a data folder of its own.
    bool Start(const Options& options);
    // Closes the main frame as the user would, then stops the loops; true
    // when the frame closed and every thread ended. Called by the destructor.
    bool Stop();

    // A folder of the test's own (removed at the end).
    QString TempPath() const { return m_dir.path(); }
    QWidget* Window() const { return m_window; }
    std::shared_ptr<CMainFrameEventImp> Frame() const { return m_frame; }
    std::shared_ptr<CPlayAreaScreen> Area() const { return m_area.lock(); }
    std::shared_ptr<CFileListPane> Pane() const { return m_pane.lock(); }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<TessaroBase::CSFMessageLoop> m_mainLoop;
    std::vector<std::shared_ptr<TessaroBase::CSFThreadEx_Qt>> m_workers;
    std::shared_ptr<CMainFrameEventImp> m_frame;
    std::weak_ptr<CPlayAreaScreen> m_area;
    std::weak_ptr<CFileListPane> m_pane;
    QWidget* m_window = nullptr;
    bool m_closed = false;
    bool m_running = false;
};

}  // namespace progtest

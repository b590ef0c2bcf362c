#pragma once
// The framed-window behaviour the dialog and the main window share, written
// once over their Qt base class (QDialog or QMainWindow): the skinned frame
// and its composed picture, the title buttons and their clicks, dragging by
// the title, the dialog timers, drops, custom events, and the parts of the
// CSFDialog facade that both answer the same way. The designed differences
// between the two windows are the SFFrameTraits; the rest is left to the
// window through the hooks below (their defaults do nothing, so a sink that
// calls back while the window is being destroyed is safe).
//
// Paint order, for both: the frame picture (with the title buttons drawn into
// it), then the Qt base class's own painting.
//
// Threading: GUI thread only; other threads reach the windows through
// SFPostMessage. The sink is not owned; its UI widget stays set until the
// window is destroyed.

#include <QDialog>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

#include "sfdlgtimers.h"
#include "sfskinframe.h"
#include "sfwindowutil.h"
#include "ui/sfdialog.h"

class QLabel;

struct SFFrameTraits {
  // The style's title alignment and title-button images are read (dialogs).
  bool readTitleFields = true;
  // On a resize the title rectangle moves to the origin (the main window).
  bool titleAtOrigin = false;
  // A background at least as large as the window is cropped rather than
  // composed from its pieces (the main window).
  bool cropBackground = false;
  // Title buttons are drawn from their own images, else from the background.
  bool buttonImages = true;
  // A title drag is handed to the window system when it can move the window.
  bool systemMove = false;
  // Mouse moves reach the sink as OnDlgMouseHover, else as OnDlgMouseMove.
  bool moveReportsHover = true;
};

template <class QtBase>
class CSFFramedWidget : public QtBase, public CSFDialog {
 public:
  CSFFramedWidget(ISFDialogEvent* sink, QWidget* parent, Qt::WindowFlags baseFlags, Qt::WindowFlags frameFlags,
                  const SFFrameTraits& traits);
  ~CSFFramedWidget() override;

  using CSFDialog::SetDlgIcon;
  BOOL CreateDlg(void* parent) override;
  BOOL Create(const wchar_t* title, void* parent) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void MFCOK() override;
  void MFCCancel() override;
  void CenterWindow(void* ignored = nullptr) override;
  BOOL SetSkin(DialogStyle* style) override;
  void Screen2Client(POINT* pt) override;
  void Screen2Client(RECT* rect) override;
  void GetDlgClientRect(RECT* rect) override;
  void GetDlgWindowRect(RECT* rect) override;
  LRESULT SendDlgMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void SetDrawBackGround(int draw) override;
  BOOL DlgIsWindow() override;
  BOOL SetDlgWindowPos(void* insertAfter, int x, int y, int cx, int cy, UINT flags) override;
  void SetWindowTextW(const wchar_t* text) override;
  void SetDlgIcon(UINT resourceId) override;
  BOOL IsDlgVisible() override;
  void EnableNcLBtnDown(BOOL enable) override;
  int SetDlgTimer(UINT id, UINT ms) override;
  BOOL KillDlgTimer(UINT id) override;
  void SetSizeRoundCorner(const wchar_t* size) override;
  void MacShowMinimize(bool on) override;
  void ActiveWindow() override;
  void VariableSize(bool on) override;
  void SetMinimumSize(int w, int h) override;
  void SetOwnerWindow(void* owner) override;

  const CSFSkinFrame& skinFrame() const { return m_frame; }
  QSize designSize() const { return m_designSize; }
  int dialogTimerCount() const { return m_timers.Count(); }

 protected:
  // OK and Cancel as the window understands them (custom events, WM_CLOSE).
  virtual void FrameOk() {}
  virtual void FrameCancel() {}
  // Shows the title text; RelayoutTitle places it again after a resize.
  virtual void SetTitle(const QString& text) { (void)text; }
  virtual void RelayoutTitle() {}
  // A click released on title button 1..4 (0: none).
  virtual void TitleClicked(int button) { (void)button; }
  // Whether the window fills the screen area, when it is not dragged.
  virtual bool FrameZoomed() const { return false; }
  // A left press the window takes itself (the main window's border resize);
  // true ends the press handling.
  virtual bool TakePress(QMouseEvent* e) {
    (void)e;
    return false;
  }
  // A move with no button pressed (the main window's border cursors).
  virtual void HoverWithoutButton(QMouseEvent* e) { (void)e; }

  // The end of a move handed to the window system: a window left with its
  // top above the available area is put back at its top.
  void KeepTitleOnScreen(const QPoint& topLeft);

  void timerEvent(QTimerEvent* e) override;
  void customEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void enterEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void showEvent(QShowEvent* e) override;

  const SFFrameTraits m_traits;
  CSFSkinFrame m_frame;
  QSize m_designSize;
  QPixmap m_composed;
  // The frame is painted without a composed picture (see resizeEvent), as
  // it was at the last resize.
  bool m_paintDirect = false;
  CSFSkinFrame m_paintedFrame;
  QLabel* m_titleLabel = nullptr;
  bool m_dragging = false;
  bool m_ncLBtnDown = true;
  QPoint m_dragOffset;
  // Polls the X server until the button of a move the window system runs
  // is up (the program gets no release then); 0 when none runs.
  static constexpr int kSystemMoveWatchMs = 25;
  int m_systemMoveWatch = 0;
  QPoint m_centerPos;
  CSFDlgTimers m_timers;
  sf_window::TitleButtons m_titleButtons;
  bool m_variableSize = false;
};

extern template class CSFFramedWidget<QDialog>;
extern template class CSFFramedWidget<QMainWindow>;

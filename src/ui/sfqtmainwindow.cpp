/*
 * Drives the frameless main window: title clicks, border presses and facade calls become window
 * state changes, and OK, Cancel and handed-over paths go to the sink. Cancel tells the sink first
 * and then asks for the close through a queued signal. MacShowMaximize does its maximising by
 * hand: m_normalRect and m_maxRect hold the two positions, and m_zoomed says which one applies.
 * Border resizing, the resize cursor and the return from full screen depend on that flag.
 */
#include "sfqtmainwindow.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include "sfskinpath.h"
#include "sftext.h"
#include "sfwindowutil.h"
#include "ui/sfhittest.h"
#include "ui/sfskin.h"

namespace {

SFFrameTraits MainWindowTraits() {
  SFFrameTraits t;
  t.readTitleFields = false;
  t.titleAtOrigin = true;
  t.cropBackground = true;
  t.buttonImages = false;
  t.systemMove = true;
  t.moveReportsHover = false;
  return t;
}

}  // namespace

CSFQTMainWindow::CSFQTMainWindow(ISFDialogEvent* pSink, QWidget* parent)
    : CSFFramedWidget<QMainWindow>(pSink, parent, Qt::WindowFlags(), Qt::Dialog | Qt::FramelessWindowHint,
                                   MainWindowTraits()) {
  m_normalRect = geometry();
  // Queued, so the close or state change runs from the event loop after the emitting handler has
  // returned, not in the middle of it.
  connect(this, &CSFQTMainWindow::sgnClose, this, &QWidget::close, Qt::QueuedConnection);
  connect(this, &CSFQTMainWindow::sgnMaximized, this, &QWidget::showMaximized, Qt::QueuedConnection);
  connect(this, &CSFQTMainWindow::sgnMinimized, this, &QWidget::showMinimized, Qt::QueuedConnection);
  connect(this, &CSFQTMainWindow::sgnNormal, this, &QWidget::showNormal, Qt::QueuedConnection);
}

CSFQTMainWindow::~CSFQTMainWindow() = default;

// Runs no modal loop: the call returns -1 at once.
int CSFQTMainWindow::DoModalDlg() { return -1; }

void CSFQTMainWindow::ShowWindow(int show) {
  // Set before showing, because Qt ignores a change of modality on a window that is already
  // visible.
  setWindowModality(Qt::NonModal);
  if (show)
    this->show();
  else
    hide();
}

// Unlike OnCancel, this does not ask the window to close; that is left to the sink.
void CSFQTMainWindow::OnOK() {
  if (sink) sink->Dlg_OnOK();
}

void CSFQTMainWindow::OnCancel() {
  // The sink keeps its UI widget: the close below may be vetoed, and the
  // window then stays in use.
  if (sink) sink->Dlg_OnCancel();
  emit sgnClose();
}

void CSFQTMainWindow::FrameOk() { OnOK(); }
void CSFQTMainWindow::FrameCancel() { OnCancel(); }
bool CSFQTMainWindow::FrameZoomed() const { return m_zoomed != 0; }

void CSFQTMainWindow::TitleClicked(int button) {
  sf_window::RunTitleClick(this, sf_window::TitleClickFor(button, windowState()));
}

BOOL CSFQTMainWindow::IsDlgZoomed() { return m_zoomed; }

BOOL CSFQTMainWindow::ModifyDlgStyleEx(DWORD, DWORD, UINT) { return 1; }

void CSFQTMainWindow::SetDlgIcon(const wchar_t* name) {
  // A bare name is a skin picture; a full path is taken as it is.
  const QString file = sf_text::FromWide(name);
  const QIcon icon(QDir::isAbsolutePath(file) ? file : sf_skinpath::SkinPath(file));
  setWindowIcon(icon);
  QApplication::setWindowIcon(icon);
}

void CSFQTMainWindow::MacShowFullScreen(bool on) {
  if (on) {
    showFullScreen();
    return;
  }
  showNormal();
  // m_zoomed keeps its value during full screen, so a window maximised by hand before goes back to
  // m_maxRect.
  if (m_zoomed && m_maxRect.isValid()) {
    RECT r = SFQRectToRect(m_maxRect);
    MoveWindow(&r);
  }
}

void CSFQTMainWindow::MacShowMaximize(bool on) {
  // A call with true while already zoomed takes the other branch and restores m_normalRect, so the
  // saved rectangle is never overwritten with the maximised one.
  if (on && !m_zoomed) {
    m_normalRect = geometry();
    // windowHandle() is null until the native window exists, and screenAt() is null when the
    // centre lies on no screen; the primary screen is the last resort.
    QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::screenAt(geometry().center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    m_maxRect = screen ? screen->availableGeometry() : QRect();
    RECT r = SFQRectToRect(m_maxRect);
    MoveWindow(&r);
    m_zoomed = 1;
  } else {
    RECT r = SFQRectToRect(m_normalRect);
    MoveWindow(&r);
    m_zoomed = 0;
  }
}

void CSFQTMainWindow::SetParentWindow(void* parent) {
  if (parent) setParent(static_cast<QWidget*>(parent));
}

void CSFQTMainWindow::DeliverCopyData(const QByteArray& localPath) {
  if (!sink) return;
  QByteArray bytes = localPath;  // keeps its own terminating zero
  // The count includes the terminating zero: a path of 10 bytes is passed as 11. The buffer is a
  // local, so the sink must copy whatever it needs after OnDlgCopyData returns.
  COPYDATASTRUCT cds{0, static_cast<uint32_t>(bytes.size() + 1), bytes.data()};
  sink->OnDlgCopyData(reinterpret_cast<intptr_t>(&cds));
}

int CSFQTMainWindow::HitTest(const QPoint& pos) const {
  if (!m_variableSize) return HTNOWHERE;
  return SFHitTest(width(), height(), pos.x(), pos.y(), childAt(pos) != nullptr);
}

void CSFQTMainWindow::SetTitle(const QString& text) {
  const int w = fontMetrics().horizontalAdvance(text);
  const int h = fontMetrics().height();
  if (!m_titleLabel) m_titleLabel = sf_window::MakeTitleLabel(this, Qt::black);
  m_titleLabel->setText(text);
  m_titleLabel->setGeometry(15, 8, w + 2, h + 2);
  m_titleLabel->show();
  setWindowTitle(text);
}

// Precondition: SetTitle has already made the label. Its text is measured again with the current
// font.
void CSFQTMainWindow::RelayoutTitle() { SetTitle(m_titleLabel->text()); }

// A press on the border starts a resize through the window system.
bool CSFQTMainWindow::TakePress(QMouseEvent* e) {
  const Qt::Edges edges = SFHitTestEdges(HitTest(e->pos()));
  // startSystemResize stands last because it is the step with an effect; it must not run for a
  // point off the border or a zoomed window.
  return edges && !m_zoomed && windowHandle() && windowHandle()->startSystemResize(edges);
}

// The resize cursor over the border while border resizing is on.
void CSFQTMainWindow::HoverWithoutButton(QMouseEvent* e) {
  if (!m_variableSize) return;
  // A zoomed window gets no edges and so ends in unsetCursor. Corners are compared first, since
  // the top left corner would also pass the left edge test below and get the horizontal cursor.
  const Qt::Edges edges = m_zoomed ? Qt::Edges() : SFHitTestEdges(HitTest(e->pos()));
  if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
    setCursor(Qt::SizeFDiagCursor);
  else if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
    setCursor(Qt::SizeBDiagCursor);
  else if (edges & (Qt::LeftEdge | Qt::RightEdge))
    setCursor(Qt::SizeHorCursor);
  else if (edges & (Qt::TopEdge | Qt::BottomEdge))
    setCursor(Qt::SizeVerCursor);
  else
    unsetCursor();
}

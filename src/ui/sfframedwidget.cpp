#include "sfframedwidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QWindow>

#include "sfsystemmove.h"
#include "sftext.h"
#include "sfwindowregistry.h"
#include "ui/sfskin.h"
#include "ui/sfstyles.h"

template <class QtBase>
CSFFramedWidget<QtBase>::CSFFramedWidget(ISFDialogEvent* pSink, QWidget* parent, Qt::WindowFlags baseFlags,
                                         Qt::WindowFlags frameFlags, const SFFrameTraits& traits)
    : QtBase(parent, baseFlags), CSFDialog(pSink), m_traits(traits) {
  if (sink) sink->SetUIWnd(static_cast<QWidget*>(this));
  this->setAcceptDrops(true);
  this->setMouseTracking(true);
  this->setFocusPolicy(Qt::StrongFocus);
  this->setWindowFlags(frameFlags);
  sf_registry::Add(this);
}

template <class QtBase>
CSFFramedWidget<QtBase>::~CSFFramedWidget() {
  sf_registry::Remove(this);
  m_timers.KillAll(this);
  delete m_titleLabel;
  m_titleLabel = nullptr;
  if (sink) {
    sink->SetUIWnd(nullptr);
    sink->Dlg_Destroy();
  }
}

template <class QtBase>
BOOL CSFFramedWidget<QtBase>::CreateDlg(void*) {
  return 1;
}

template <class QtBase>
BOOL CSFFramedWidget<QtBase>::Create(const wchar_t* title, void* parent) {
  if (parent) this->setParent(static_cast<QWidget*>(parent));
  SetTitle(sf_text::FromWide(title));
  if (sink) sink->Dlg_OnInitDialog(true);
  return 1;
}

template <class QtBase>
void CSFFramedWidget<QtBase>::MoveWindow(RECT* r) {
  if (r) MoveWindow(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::MoveWindow(int x, int y, int w, int h) {
  this->setGeometry(x, y, w, h);
  m_designSize = QSize(w, h);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::MFCOK() {
  FrameOk();
}

template <class QtBase>
void CSFFramedWidget<QtBase>::MFCCancel() {
  FrameCancel();
}

template <class QtBase>
void CSFFramedWidget<QtBase>::CenterWindow(void*) {
  m_centerPos = sf_window::CenterPosition(this, m_designSize, m_frame.SkinSize());
  this->move(m_centerPos);
}

template <class QtBase>
BOOL CSFFramedWidget<QtBase>::SetSkin(DialogStyle* style) {
  if (!style) return 0;
  QSize size;
  if (m_frame.Apply(*style, m_traits.readTitleFields, &size)) {
    m_designSize = size;
    SetDlgWindowPos(nullptr, 0, 0, size.width(), size.height(), 2);
    CenterWindow();
  }
  return 1;
}

template <class QtBase>
void CSFFramedWidget<QtBase>::Screen2Client(POINT* pt) {
  sf_window::ScreenToClient(this, pt);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::Screen2Client(RECT* r) {
  sf_window::ScreenToClient(this, r);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::GetDlgClientRect(RECT* r) {
  sf_window::ClientRect(this, r);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::GetDlgWindowRect(RECT* r) {
  sf_window::WindowRect(this, r);
}

template <class QtBase>
LRESULT CSFFramedWidget<QtBase>::SendDlgMessage(UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) FrameCancel();
  return 0;
}

template <class QtBase>
void CSFFramedWidget<QtBase>::SetDrawBackGround(int) {}

template <class QtBase>
BOOL CSFFramedWidget<QtBase>::DlgIsWindow() {
  return this->isWindow() ? 1 : 0;
}

template <class QtBase>
BOOL CSFFramedWidget<QtBase>::SetDlgWindowPos(void*, int x, int y, int cx, int cy, UINT flags) {
  sf_window::SetWindowPos(this, x, y, cx, cy, flags);
  return 1;
}

template <class QtBase>
void CSFFramedWidget<QtBase>::SetWindowTextW(const wchar_t* text) {
  SetTitle(sf_text::FromWide(text));
}

template <class QtBase>
void CSFFramedWidget<QtBase>::SetDlgIcon(UINT) {}

template <class QtBase>
BOOL CSFFramedWidget<QtBase>::IsDlgVisible() {
  return this->isVisible() ? 1 : 0;
}

template <class QtBase>
void CSFFramedWidget<QtBase>::EnableNcLBtnDown(BOOL enable) {
  m_ncLBtnDown = enable != 0;
}

template <class QtBase>
int CSFFramedWidget<QtBase>::SetDlgTimer(UINT id, UINT ms) {
  return m_timers.Set(this, id, ms);
}

template <class QtBase>
BOOL CSFFramedWidget<QtBase>::KillDlgTimer(UINT id) {
  return m_timers.Kill(this, id);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::SetSizeRoundCorner(const wchar_t* size) {
  m_frame.SetRoundCorner(SFParseSize(sf_text::FromWide(size)));
}

template <class QtBase>
void CSFFramedWidget<QtBase>::MacShowMinimize(bool on) {
  on ? this->showMinimized() : this->showNormal();
}

template <class QtBase>
void CSFFramedWidget<QtBase>::ActiveWindow() {
  this->raise();
  this->activateWindow();
}

template <class QtBase>
void CSFFramedWidget<QtBase>::VariableSize(bool on) {
  m_variableSize = on;
}

template <class QtBase>
void CSFFramedWidget<QtBase>::SetMinimumSize(int w, int h) {
  this->setMinimumSize(w, h);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::SetOwnerWindow(void* owner) {
  QWidget* over = owner ? static_cast<QWidget*>(owner)->window() : nullptr;
  if (!over && this->parentWidget()) over = this->parentWidget()->window();
  if (over == this) over = nullptr;
  // Both native windows exist before the one is made transient for the other.
  this->winId();
  if (over) over->winId();
  if (QWindow* handle = this->windowHandle()) handle->setTransientParent(over ? over->windowHandle() : nullptr);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::timerEvent(QTimerEvent* e) {
  if (e->timerId() == m_systemMoveWatch && m_systemMoveWatch != 0) {
    QPoint at;
    if (sf_window::SystemMoveEnded(this, &at)) {
      this->killTimer(m_systemMoveWatch);
      m_systemMoveWatch = 0;
      KeepTitleOnScreen(at);
    }
    return;
  }
  const UINT id = m_timers.Lookup(e->timerId());
  if (id != 0 && sink) sink->OnDlgTimer(id);
  QObject::timerEvent(e);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::KeepTitleOnScreen(const QPoint& topLeft) {
  // The manager lets a window go above the screen, title bar and all; the
  // drag ends with the top kept as the window's own drag keeps it.
  const QPoint kept = sf_drag::ClampMove(topLeft, sf_window::PrimaryAvailable());
  if (kept == topLeft) return;
  const QPoint frameOffset = this->geometry().topLeft() - this->pos();
  this->move(kept - frameOffset);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::customEvent(QEvent* e) {
  const int command = sf_window::DispatchDialogEvent(sink, e);
  if (command == 1)
    FrameOk();
  else if (command == 2)
    FrameCancel();
}

template <class QtBase>
void CSFFramedWidget<QtBase>::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    if (TakePress(e)) {
      QtBase::mousePressEvent(e);
      return;
    }
    if (m_frame.TitleRect().contains(e->pos()) && !FrameZoomed()) {
      // The window system moves the window when it can (where chosen) and
      // the button is still down; otherwise the window follows the mouse
      // itself. A move the window manager starts after the release (a press
      // the program comes to late, as when it first closes a popup) waits
      // for a release that has already gone by: the window would stick to
      // the mouse until the next click. The manager's move starts from this
      // press's own point, and is watched until the button is up.
      const bool systemMoves = m_traits.systemMove && sf_window::LeftButtonDownNow() &&
                               sf_window::StartSystemMove(this, e->globalPos());
      m_dragging = !systemMoves;
      if (systemMoves && m_systemMoveWatch == 0) m_systemMoveWatch = this->startTimer(kSystemMoveWatchMs);
      m_dragOffset = e->globalPos() - this->pos();
    }
    if (m_titleButtons.Light(m_frame.HitButton(e->pos()), CSFSkinFrame::BtnDown)) {
      m_dragging = false;
      this->update();
    }
  }
  QtBase::mousePressEvent(e);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() == Qt::LeftButton && m_dragging && !FrameZoomed())
    this->move(sf_drag::ClampMove(e->globalPos() - m_dragOffset, sf_window::PrimaryAvailable()));
  if (e->buttons() == Qt::LeftButton || e->buttons() == Qt::NoButton) {
    // A title button lights under the mouse and goes out when it leaves.
    const bool wasLit = m_titleButtons.active != 0;
    if (m_titleButtons.Light(m_frame.HitButton(e->pos()), CSFSkinFrame::BtnOver) ||
        (e->buttons() == Qt::NoButton && wasLit))
      this->update();
  }
  if (e->buttons() == Qt::NoButton) HoverWithoutButton(e);
  if (sink) {
    if (m_traits.moveReportsHover)
      sink->OnDlgMouseHover();
    else
      sink->OnDlgMouseMove();
  }
}

template <class QtBase>
void CSFFramedWidget<QtBase>::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    if (m_dragging) {
      m_dragging = false;
      QPoint p = e->globalPos() - m_dragOffset;
      if (sf_drag::ReleaseCorrection(&p, this->width(), sf_window::PrimaryAvailable(), sf_window::PrimaryScreen()))
        this->move(p);
    }
    const int b = m_frame.HitButton(e->pos());
    m_titleButtons.Light(b, CSFSkinFrame::BtnOver);
    TitleClicked(b);
    this->update();
  }
  QtBase::mouseReleaseEvent(e);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::keyPressEvent(QKeyEvent* e) {
  if (sink) sink->OnDlgKeyDown(static_cast<UINT>(e->modifiers()), static_cast<UINT>(e->key()));
}

template <class QtBase>
void CSFFramedWidget<QtBase>::focusInEvent(QFocusEvent* e) {
  if (sink) sink->OnDlgNcActivate(1);
  QtBase::focusInEvent(e);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::focusOutEvent(QFocusEvent* e) {
  if (sink) sink->OnDlgNcActivate(0);
  QtBase::focusOutEvent(e);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::enterEvent(QEvent* e) {
  if (sink) sink->OnDlgMouseHover();
  QtBase::enterEvent(e);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::leaveEvent(QEvent* e) {
  m_titleButtons.Clear();
  this->update();
  if (sink) sink->OnDlgMouseLeave();
  QtBase::leaveEvent(e);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::paintEvent(QPaintEvent* e) {
  if (m_paintDirect) {
    QPainter p(this);
    m_paintedFrame.Paint(p, this->size(), e->rect());
  } else if (!m_composed.isNull()) {
    {
      QPainter bp(&m_composed);
      m_frame.DrawButtons(bp, m_titleButtons.active, m_titleButtons.state, m_traits.buttonImages);
    }
    QPainter p(this);
    p.drawPixmap(this->rect(), m_composed);
  }
  QtBase::paintEvent(e);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::resizeEvent(QResizeEvent* e) {
  QtBase::resizeEvent(e);
  if (!m_frame.HasBackground()) return;
  m_frame.Resize(e->oldSize().width() < 0 ? e->size().width() : e->oldSize().width(), e->size().width(),
                 m_traits.titleAtOrigin);
  // A frame of one opaque colour with its pieces and no title buttons is
  // painted straight onto the window; only the others are composed into a
  // window-sized picture, which painting then copies.
  m_paintDirect = m_frame.PaintsDirectly(e->size(), m_traits.cropBackground, m_traits.buttonImages);
  // The frame painted is the one of this resize, as a composed picture
  // would be: a later SetSkin shows from the next resize on.
  m_paintedFrame = m_paintDirect ? m_frame : CSFSkinFrame();
  if (m_paintDirect)
    m_composed = QPixmap();
  else
    m_composed = m_traits.cropBackground ? m_frame.ComposeOrCrop(e->size()) : m_frame.Compose(e->size());
  // An opaque frame covers the whole window: the background under it is not
  // filled first.
  this->setAttribute(Qt::WA_OpaquePaintEvent, m_paintDirect || (!m_composed.isNull() && !m_composed.hasAlphaChannel()));
  if (m_titleLabel) RelayoutTitle();
  this->setMask(m_frame.Mask(e->size()));
  if (sink) {
    int w = e->size().width(), h = e->size().height();
    sink->OnDlgSize(0, w, h);
  }
}

template <class QtBase>
void CSFFramedWidget<QtBase>::closeEvent(QCloseEvent* e) {
  // Closing does not reject: a modal run ended by a close returns 0 from exec.
  if (sink && sink->Dlg_Close() != 0) {
    e->ignore();
    return;
  }
  e->accept();
}

template <class QtBase>
void CSFFramedWidget<QtBase>::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData() && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

template <class QtBase>
void CSFFramedWidget<QtBase>::dropEvent(QDropEvent* e) {
  if (sf_window::DeliverDroppedFile(sink, e)) QWidget::dropEvent(e);
}

template <class QtBase>
void CSFFramedWidget<QtBase>::showEvent(QShowEvent* e) {
  QtBase::showEvent(e);
  if (sink) sink->OnDlgShowWindow(1, 0);
}

template class CSFFramedWidget<QDialog>;
template class CSFFramedWidget<QMainWindow>;

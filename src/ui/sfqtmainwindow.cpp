#include "sfqtmainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "sfskinpath.h"
#include "sftext.h"
#include "sfwindowregistry.h"
#include "sfwindowutil.h"
#include "ui/sfcustomevent.h"
#include "ui/sfhittest.h"
#include "ui/sfskin.h"
#include "ui/sfstyles.h"

CSFQTMainWindow::CSFQTMainWindow(ISFDialogEvent* pSink, QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags()), CSFDialog(pSink) {
  if (sink) sink->SetUIWnd(static_cast<QWidget*>(this));
  m_normalRect = geometry();
  setAcceptDrops(true);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  connect(this, &CSFQTMainWindow::sgnClose, this, &QWidget::close, Qt::QueuedConnection);
  connect(this, &CSFQTMainWindow::sgnMaximized, this, &QWidget::showMaximized, Qt::QueuedConnection);
  connect(this, &CSFQTMainWindow::sgnMinimized, this, &QWidget::showMinimized, Qt::QueuedConnection);
  connect(this, &CSFQTMainWindow::sgnNormal, this, &QWidget::showNormal, Qt::QueuedConnection);
  sf_registry::Add(this);
}

CSFQTMainWindow::~CSFQTMainWindow() {
  sf_registry::Remove(this);
  m_timers.KillAll(this);
  delete m_titleLabel;
  m_titleLabel = nullptr;
  if (sink) {
    sink->SetUIWnd(nullptr);
    sink->Dlg_Destroy();
  }
}

BOOL CSFQTMainWindow::CreateDlg(void*) { return 1; }
int CSFQTMainWindow::DoModalDlg() { return -1; }

BOOL CSFQTMainWindow::Create(const wchar_t* title, void* parent) {
  if (parent) setParent(static_cast<QWidget*>(parent));
  SetTitle(sf_text::FromWide(title));
  if (sink) sink->Dlg_OnInitDialog(true);
  return 1;
}

void CSFQTMainWindow::ShowWindow(int show) {
  setWindowModality(Qt::NonModal);
  if (show)
    this->show();
  else
    hide();
}

void CSFQTMainWindow::MoveWindow(RECT* r) {
  if (r) MoveWindow(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}

void CSFQTMainWindow::MoveWindow(int x, int y, int w, int h) {
  setGeometry(x, y, w, h);
  m_designSize = QSize(w, h);
}

void CSFQTMainWindow::MFCOK() { OnOK(); }
void CSFQTMainWindow::MFCCancel() { OnCancel(); }

void CSFQTMainWindow::OnOK() {
  if (sink) sink->Dlg_OnOK();
}

void CSFQTMainWindow::OnCancel() {
  // The sink keeps its UI widget: the close below may be vetoed, and the
  // window then stays in use.
  if (sink) sink->Dlg_OnCancel();
  emit sgnClose();
}

void CSFQTMainWindow::CenterWindow(void*) {
  m_centerPos = sf_window::CenterPosition(this, m_designSize, m_frame.SkinSize());
  move(m_centerPos);
}

BOOL CSFQTMainWindow::SetSkin(DialogStyle* style) {
  if (!style) return 0;
  QSize size;
  if (m_frame.Apply(*style, false, &size)) {
    m_designSize = size;
    SetDlgWindowPos(nullptr, 0, 0, size.width(), size.height(), 2);
    CenterWindow();
  }
  return 1;
}

void CSFQTMainWindow::Screen2Client(POINT* pt) { sf_window::ScreenToClient(this, pt); }
void CSFQTMainWindow::Screen2Client(RECT* r) { sf_window::ScreenToClient(this, r); }
void CSFQTMainWindow::GetDlgClientRect(RECT* r) { sf_window::ClientRect(this, r); }
void CSFQTMainWindow::GetDlgWindowRect(RECT* r) { sf_window::WindowRect(this, r); }

LRESULT CSFQTMainWindow::SendDlgMessage(UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) OnCancel();
  return 0;
}

BOOL CSFQTMainWindow::IsDlgZoomed() { return m_zoomed; }
void CSFQTMainWindow::SetDrawBackGround(int) {}
BOOL CSFQTMainWindow::DlgIsWindow() { return isWindow() ? 1 : 0; }

BOOL CSFQTMainWindow::SetDlgWindowPos(void*, int x, int y, int cx, int cy, UINT flags) {
  sf_window::SetWindowPos(this, x, y, cx, cy, flags);
  return 1;
}

BOOL CSFQTMainWindow::ModifyDlgStyleEx(DWORD, DWORD, UINT) { return 1; }

void CSFQTMainWindow::SetWindowTextW(const wchar_t* text) { SetTitle(sf_text::FromWide(text)); }
void CSFQTMainWindow::SetDlgIcon(UINT) {}
void CSFQTMainWindow::SetDlgIcon(const wchar_t* name) {
  const QIcon icon(sf_skinpath::SkinPath(sf_text::FromWide(name)));
  setWindowIcon(icon);
  QApplication::setWindowIcon(icon);
}

BOOL CSFQTMainWindow::IsDlgVisible() { return isVisible() ? 1 : 0; }
void CSFQTMainWindow::EnableNcLBtnDown(BOOL enable) { m_ncLBtnDown = enable != 0; }
int CSFQTMainWindow::SetDlgTimer(UINT id, UINT ms) { return m_timers.Set(this, id, ms); }
BOOL CSFQTMainWindow::KillDlgTimer(UINT id) { return m_timers.Kill(this, id); }
void CSFQTMainWindow::SetSizeRoundCorner(const wchar_t* size) {
  m_frame.SetRoundCorner(SFParseSize(sf_text::FromWide(size)));
}

void CSFQTMainWindow::MacShowFullScreen(bool on) {
  if (on) {
    showFullScreen();
    return;
  }
  showNormal();
  if (m_zoomed && m_maxRect.isValid()) {
    RECT r = SFQRectToRect(m_maxRect);
    MoveWindow(&r);
  }
}

void CSFQTMainWindow::MacShowMinimize(bool on) { on ? showMinimized() : showNormal(); }

void CSFQTMainWindow::MacShowMaximize(bool on) {
  if (on && !m_zoomed) {
    m_normalRect = geometry();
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

void CSFQTMainWindow::ActiveWindow() {
  raise();
  activateWindow();
}
void CSFQTMainWindow::VariableSize(bool on) { m_variableSize = on; }
void CSFQTMainWindow::SetMinimumSize(int w, int h) { setMinimumSize(w, h); }
void CSFQTMainWindow::SetParentWindow(void* parent) {
  if (parent) setParent(static_cast<QWidget*>(parent));
}

void CSFQTMainWindow::DeliverCopyData(const QByteArray& localPath) {
  if (!sink) return;
  QByteArray bytes = localPath;  // keeps its own terminating zero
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

void CSFQTMainWindow::timerEvent(QTimerEvent* e) {
  const UINT id = m_timers.Lookup(e->timerId());
  if (id != 0 && sink) sink->OnDlgTimer(id);
  QObject::timerEvent(e);
}

void CSFQTMainWindow::customEvent(QEvent* e) {
  const int command = sf_window::DispatchDialogEvent(sink, e);
  if (command == 1)
    OnOK();
  else if (command == 2)
    OnCancel();
}

void CSFQTMainWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    const int code = HitTest(e->pos());
    const Qt::Edges edges = SFHitTestEdges(code);
    if (edges && !m_zoomed && windowHandle() && windowHandle()->startSystemResize(edges)) {
      QMainWindow::mousePressEvent(e);
      return;
    }
    if (m_frame.TitleRect().contains(e->pos()) && !m_zoomed) {
      // Let the window system move the window when it can; otherwise follow
      // the mouse ourselves.
      m_dragging = !(windowHandle() && windowHandle()->startSystemMove());
      m_dragOffset = e->globalPos() - pos();
    }
    if (m_titleButtons.Light(m_frame.HitButton(e->pos()), CSFSkinFrame::BtnDown)) {
      m_dragging = false;
      update();
    }
  }
  QMainWindow::mousePressEvent(e);
}

void CSFQTMainWindow::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() == Qt::LeftButton) {
    if (m_dragging && !m_zoomed)
      move(sf_drag::ClampMove(e->globalPos() - m_dragOffset, sf_window::PrimaryAvailable()));
    if (m_titleButtons.Light(m_frame.HitButton(e->pos()), CSFSkinFrame::BtnOver)) update();
  } else if (e->buttons() == Qt::NoButton && m_variableSize) {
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
  if (sink) sink->OnDlgMouseMove();
}

void CSFQTMainWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    if (m_dragging) {
      m_dragging = false;
      QPoint p = e->globalPos() - m_dragOffset;
      if (sf_drag::ReleaseCorrection(&p, width(), sf_window::PrimaryAvailable(), sf_window::PrimaryScreen()))
        move(p);
    }
    const int b = m_frame.HitButton(e->pos());
    m_titleButtons.Light(b, CSFSkinFrame::BtnOver);
    sf_window::RunTitleClick(this, sf_window::TitleClickFor(b, windowState()));
    update();
  }
  QMainWindow::mouseReleaseEvent(e);
}

void CSFQTMainWindow::keyPressEvent(QKeyEvent* e) {
  if (sink) sink->OnDlgKeyDown(static_cast<UINT>(e->modifiers()), static_cast<UINT>(e->key()));
}

void CSFQTMainWindow::focusInEvent(QFocusEvent* e) {
  if (sink) sink->OnDlgNcActivate(1);
  QMainWindow::focusInEvent(e);
}

void CSFQTMainWindow::focusOutEvent(QFocusEvent* e) {
  if (sink) sink->OnDlgNcActivate(0);
  QMainWindow::focusOutEvent(e);
}

void CSFQTMainWindow::enterEvent(QEvent* e) {
  if (sink) sink->OnDlgMouseHover();
  QMainWindow::enterEvent(e);
}

void CSFQTMainWindow::leaveEvent(QEvent* e) {
  if (sink) sink->OnDlgMouseLeave();
  QMainWindow::leaveEvent(e);
}

void CSFQTMainWindow::paintEvent(QPaintEvent* e) {
  if (!m_composed.isNull()) {
    {
      QPainter bp(&m_composed);
      m_frame.DrawButtons(bp, m_titleButtons.active, m_titleButtons.state, false);
    }
    QPainter p(this);
    p.drawPixmap(rect(), m_composed);
  }
  QMainWindow::paintEvent(e);
}

void CSFQTMainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (!m_frame.HasBackground()) return;
  m_frame.Resize(e->oldSize().width() < 0 ? e->size().width() : e->oldSize().width(), e->size().width(), true);
  m_composed = m_frame.ComposeOrCrop(e->size());
  if (m_titleLabel) SetTitle(m_titleLabel->text());
  setMask(m_frame.Mask(e->size()));
  if (sink) {
    int w = e->size().width(), h = e->size().height();
    sink->OnDlgSize(0, w, h);
  }
}

void CSFQTMainWindow::closeEvent(QCloseEvent* e) {
  if (sink && sink->Dlg_Close() != 0) {
    e->ignore();
    return;
  }
  e->accept();
}

void CSFQTMainWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData() && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CSFQTMainWindow::dropEvent(QDropEvent* e) {
  if (sf_window::DeliverDroppedFile(sink, e)) QWidget::dropEvent(e);
}

void CSFQTMainWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (sink) sink->OnDlgShowWindow(1, 0);
}

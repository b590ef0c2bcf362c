#include "sfqtdialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QPainter>

#include "sftext.h"
#include "sfwindowregistry.h"
#include "sfwindowutil.h"
#include "ui/sfcustomevent.h"
#include "ui/sfskin.h"
#include "ui/sfstyles.h"

CSFQTDialog::CSFQTDialog(ISFDialogEvent* pSink, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), CSFDialog(pSink) {
  if (sink) sink->SetUIWnd(static_cast<QWidget*>(this));
  setAcceptDrops(true);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
  connect(this, &CSFQTDialog::sgnClose, this, &QWidget::close, Qt::QueuedConnection);
  connect(this, &CSFQTDialog::sgnMaximized, this, &QWidget::showMaximized, Qt::QueuedConnection);
  connect(this, &CSFQTDialog::sgnMinimized, this, &QWidget::showMinimized, Qt::QueuedConnection);
  connect(this, &CSFQTDialog::sgnNormal, this, &QWidget::showNormal, Qt::QueuedConnection);
  sf_registry::Add(this);
}

CSFQTDialog::~CSFQTDialog() {
  sf_registry::Remove(this);
  m_timers.KillAll(this);
  delete m_titleLabel;
  m_titleLabel = nullptr;
  if (sink) {
    sink->SetUIWnd(nullptr);
    sink->Dlg_Destroy();
  }
}

BOOL CSFQTDialog::CreateDlg(void*) { return 1; }

int CSFQTDialog::DoModalDlg() {
  setWindowModality(Qt::ApplicationModal);
  setModal(true);
  if (sink) sink->Dlg_OnInitDialog(false);
  setFocus(Qt::OtherFocusReason);
  const int r = exec();
  return r == 0 ? 2 : r;
}

BOOL CSFQTDialog::Create(const wchar_t* title, void* parent) {
  if (parent) setParent(static_cast<QWidget*>(parent));
  SetTitle(sf_text::FromWide(title));
  if (sink) sink->Dlg_OnInitDialog(true);
  return 1;
}

void CSFQTDialog::ShowWindow(int show) {
  setWindowModality(Qt::NonModal);
  if (show) {
    this->show();
    SetFocus();
  } else {
    hide();
  }
}

void CSFQTDialog::MoveWindow(RECT* r) {
  if (!r) return;
  MoveWindow(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}

void CSFQTDialog::MoveWindow(int x, int y, int w, int h) {
  setGeometry(x, y, w, h);
  m_designSize = QSize(w, h);
}

void CSFQTDialog::MFCOK() { accept(); }
void CSFQTDialog::MFCCancel() { reject(); }

void CSFQTDialog::CenterWindow(void*) {
  m_centerPos = sf_window::CenterPosition(this, m_designSize, m_frame.SkinSize());
  move(m_centerPos);
}

BOOL CSFQTDialog::SetSkin(DialogStyle* style) {
  if (!style) return 0;
  QSize size;
  if (m_frame.Apply(*style, true, &size)) {
    m_designSize = size;
    SetDlgWindowPos(nullptr, 0, 0, size.width(), size.height(), 2);
    CenterWindow();
  }
  return 1;
}

void CSFQTDialog::Screen2Client(POINT* pt) { sf_window::ScreenToClient(this, pt); }
void CSFQTDialog::Screen2Client(RECT* r) { sf_window::ScreenToClient(this, r); }
void CSFQTDialog::GetDlgClientRect(RECT* r) { sf_window::ClientRect(this, r); }
void CSFQTDialog::GetDlgWindowRect(RECT* r) { sf_window::WindowRect(this, r); }

LRESULT CSFQTDialog::SendDlgMessage(UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) reject();
  return 0;
}

BOOL CSFQTDialog::IsDlgZoomed() { return 1; }
void CSFQTDialog::SetDrawBackGround(int) {}
BOOL CSFQTDialog::DlgIsWindow() { return isWindow() ? 1 : 0; }

BOOL CSFQTDialog::SetDlgWindowPos(void*, int x, int y, int cx, int cy, UINT flags) {
  sf_window::SetWindowPos(this, x, y, cx, cy, flags);
  return 1;
}

BOOL CSFQTDialog::ModifyDlgStyleEx(DWORD remove, DWORD add, UINT) {
  const bool wasVisible = isVisible();
  const Qt::WindowFlags f = Qt::WindowFlags((static_cast<uint32_t>(windowFlags()) & ~remove) | add);
  setWindowFlags(f);
  if (wasVisible) show();
  return 1;
}

void CSFQTDialog::SetWindowTextW(const wchar_t* text) { SetTitle(sf_text::FromWide(text)); }
void CSFQTDialog::SetDlgIcon(UINT) {}
void CSFQTDialog::SetDlgIcon(const wchar_t* path) {
  const QIcon icon(sf_text::FromWide(path));
  setWindowIcon(icon);
  QApplication::setWindowIcon(icon);
}

BOOL CSFQTDialog::IsDlgVisible() { return isVisible() ? 1 : 0; }
void CSFQTDialog::EnableNcLBtnDown(BOOL enable) { m_ncLBtnDown = enable != 0; }
int CSFQTDialog::SetDlgTimer(UINT id, UINT ms) { return m_timers.Set(this, id, ms); }
BOOL CSFQTDialog::KillDlgTimer(UINT id) { return m_timers.Kill(this, id); }
void CSFQTDialog::SetSizeRoundCorner(const wchar_t* size) {
  m_frame.SetRoundCorner(SFParseSize(sf_text::FromWide(size)));
}
void CSFQTDialog::MacShowFullScreen(bool on) { on ? showFullScreen() : showNormal(); }
void CSFQTDialog::MacShowMinimize(bool on) { on ? showMinimized() : showNormal(); }
void CSFQTDialog::MacShowMaximize(bool on) { on ? showMaximized() : showNormal(); }
BOOL CSFQTDialog::HasFocus() { return hasFocus() ? 1 : 0; }
void CSFQTDialog::SetFocus() { activateWindow(); }
BOOL CSFQTDialog::IsActiveWindow() { return isActiveWindow() ? 1 : 0; }
void CSFQTDialog::ActiveWindow() {
  raise();
  activateWindow();
}
void CSFQTDialog::VariableSize(bool on) { m_variableSize = on; }
void CSFQTDialog::SetMinimumSize(int w, int h) { setMinimumSize(w, h); }
void CSFQTDialog::SetTitleToTopDistance(int y) { m_titleTop = y; }

void CSFQTDialog::accept() {
  if (sink) sink->Dlg_OnOK();
  QDialog::accept();
}

void CSFQTDialog::reject() {
  if (sink) sink->Dlg_OnCancel();
  QDialog::reject();
}

void CSFQTDialog::SetTitle(const QString& text) {
  m_titleText = text;
  LayoutTitle();
}

void CSFQTDialog::LayoutTitle() {
  if (m_titleText.isNull() && !m_titleLabel) return;
  const int w = fontMetrics().horizontalAdvance(m_titleText);
  const int h = fontMetrics().height();
  int x = m_frame.TitleRect().left();
  if (m_frame.TitleAlign() == 1)
    x = (width() - w - 1) / 2;
  else if (m_frame.TitleAlign() == 2)
    x = width() - (w + 1);
  const QRect r(x, m_titleTop, w + 2, h + 2);
  if (!m_titleLabel) {
    m_titleLabel = sf_window::MakeTitleLabel(this, Qt::white);
  }
  m_titleLabel->setText(m_titleText);
  m_titleLabel->setGeometry(r);
  m_titleLabel->show();
}

void CSFQTDialog::timerEvent(QTimerEvent* e) {
  const UINT id = m_timers.Lookup(e->timerId());
  if (id != 0 && sink) sink->OnDlgTimer(id);
  QObject::timerEvent(e);
}

void CSFQTDialog::customEvent(QEvent* e) {
  const int command = sf_window::DispatchDialogEvent(sink, e);
  if (command == 1)
    accept();
  else if (command == 2)
    reject();
}

void CSFQTDialog::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    if (m_frame.TitleRect().contains(e->pos()) && !isMaximized()) {
      m_dragging = true;
      m_dragOffset = e->globalPos() - pos();
    }
    if (m_titleButtons.Light(m_frame.HitButton(e->pos()), CSFSkinFrame::BtnDown)) {
      m_dragging = false;
      update();
    }
  }
  QDialog::mousePressEvent(e);
}

void CSFQTDialog::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() == Qt::LeftButton && m_dragging && !isMaximized())
    move(sf_drag::ClampMove(e->globalPos() - m_dragOffset, sf_window::PrimaryAvailable()));
  if (e->buttons() == Qt::LeftButton || e->buttons() == Qt::NoButton) {
    const bool wasLit = m_titleButtons.active != 0;
    if (m_titleButtons.Light(m_frame.HitButton(e->pos()), CSFSkinFrame::BtnOver) ||
        (e->buttons() == Qt::NoButton && wasLit))
      update();
  }
  if (sink) sink->OnDlgMouseHover();
}

void CSFQTDialog::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (m_dragging) {
    m_dragging = false;
    QPoint p = e->globalPos() - m_dragOffset;
    if (sf_drag::ReleaseCorrection(&p, width(), sf_window::PrimaryAvailable(), sf_window::PrimaryScreen())) move(p);
  }
  const int b = m_frame.HitButton(e->pos());
  m_titleButtons.Light(b, CSFSkinFrame::BtnOver);
  sf_window::RunTitleClick(this, sf_window::TitleClickFor(b, windowState()));
  update();
}

void CSFQTDialog::keyPressEvent(QKeyEvent* e) {
  if (sink) sink->OnDlgKeyDown(static_cast<UINT>(e->modifiers()), static_cast<UINT>(e->key()));
}

void CSFQTDialog::focusInEvent(QFocusEvent* e) {
  if (sink) sink->OnDlgNcActivate(1);
  QDialog::focusInEvent(e);
}

void CSFQTDialog::focusOutEvent(QFocusEvent* e) {
  if (sink) sink->OnDlgNcActivate(0);
  QDialog::focusOutEvent(e);
}

void CSFQTDialog::enterEvent(QEvent* e) {
  if (sink) sink->OnDlgMouseHover();
  QDialog::enterEvent(e);
}

void CSFQTDialog::leaveEvent(QEvent* e) {
  m_titleButtons.Clear();
  update();
  if (sink) sink->OnDlgMouseLeave();
  QDialog::leaveEvent(e);
}

void CSFQTDialog::paintEvent(QPaintEvent* e) {
  if (m_composed.isNull()) {
    QDialog::paintEvent(e);
    return;
  }
  {
    QPainter bp(&m_composed);
    m_frame.DrawButtons(bp, m_titleButtons.active, m_titleButtons.state, true);
  }
  QPainter p(this);
  p.drawPixmap(rect(), m_composed);
}

void CSFQTDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (!m_frame.HasBackground()) return;
  m_frame.Resize(e->oldSize().width() < 0 ? e->size().width() : e->oldSize().width(), e->size().width(), false);
  m_composed = m_frame.Compose(e->size());
  if (m_titleLabel) LayoutTitle();
  setMask(m_frame.Mask(e->size()));
  if (sink) {
    int w = e->size().width(), h = e->size().height();
    sink->OnDlgSize(0, w, h);
  }
}

void CSFQTDialog::closeEvent(QCloseEvent* e) {
  // Closing does not reject: a modal run ended by a close returns 0 from exec.
  if (sink && sink->Dlg_Close() != 0) {
    e->ignore();
    return;
  }
  e->accept();
}

void CSFQTDialog::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData() && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CSFQTDialog::dropEvent(QDropEvent* e) {
  if (sf_window::DeliverDroppedFile(sink, e)) QWidget::dropEvent(e);
}

void CSFQTDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (sink) sink->OnDlgShowWindow(1, 0);
}

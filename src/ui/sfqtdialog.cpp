/*
 * Runs a skinned dialog modally or modelessly and keeps its title label in place. The sink may be
 * null, so it is checked before each call. FrameOk and FrameCancel go through the same accept and
 * reject slots that Qt uses, so the sink hears of either route. SetTitle and RelayoutTitle both
 * end in LayoutTitle, which makes the label on first need and reuses it afterwards.
 */
#include "sfqtdialog.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>

#include "sftext.h"
#include "sfwindowutil.h"

namespace {

SFFrameTraits DialogTraits() {
  SFFrameTraits t;
  t.readTitleFields = true;
  t.titleAtOrigin = false;
  t.cropBackground = false;
  t.buttonImages = true;
  t.systemMove = false;
  t.moveReportsHover = true;
  return t;
}

}  // namespace

CSFQTDialog::CSFQTDialog(ISFDialogEvent* pSink, QWidget* parent, Qt::WindowFlags flags)
    : CSFFramedWidget<QDialog>(pSink, parent, flags,
                               Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint, DialogTraits()) {
  // Queued, so a handler that emits one of these signals finishes first and the window changes
  // state only when the event loop runs again.
  connect(this, &CSFQTDialog::sgnClose, this, &QWidget::close, Qt::QueuedConnection);
  connect(this, &CSFQTDialog::sgnMaximized, this, &QWidget::showMaximized, Qt::QueuedConnection);
  connect(this, &CSFQTDialog::sgnMinimized, this, &QWidget::showMinimized, Qt::QueuedConnection);
  connect(this, &CSFQTDialog::sgnNormal, this, &QWidget::showNormal, Qt::QueuedConnection);
}

CSFQTDialog::~CSFQTDialog() = default;

int CSFQTDialog::DoModalDlg() {
  setWindowModality(Qt::ApplicationModal);
  setModal(true);
  if (sink) sink->Dlg_OnInitDialog(false);
  setFocus(Qt::OtherFocusReason);
  const int r = exec();
  // exec() gives 0 for a rejected dialog and 1 for an accepted one. Only 0 is mapped, to 2
  // (IDCANCEL on Windows); a done(5) would still return 5.
  return r == 0 ? 2 : r;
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

BOOL CSFQTDialog::IsDlgZoomed() { return 1; }

BOOL CSFQTDialog::ModifyDlgStyleEx(DWORD remove, DWORD add, UINT) {
  const bool wasVisible = isVisible();
  // Bits are removed before others are added, so a bit named in both masks ends up set.
  const Qt::WindowFlags f = Qt::WindowFlags((static_cast<uint32_t>(windowFlags()) & ~remove) | add);
  setWindowFlags(f);
  // setWindowFlags hides the window, so one that was visible has to be shown again.
  if (wasVisible) show();
  return 1;
}

void CSFQTDialog::SetDlgIcon(const wchar_t* path) {
  const QIcon icon(sf_text::FromWide(path));
  setWindowIcon(icon);
  QApplication::setWindowIcon(icon);
}

void CSFQTDialog::MacShowFullScreen(bool on) { on ? showFullScreen() : showNormal(); }
void CSFQTDialog::MacShowMaximize(bool on) { on ? showMaximized() : showNormal(); }
BOOL CSFQTDialog::HasFocus() { return hasFocus() ? 1 : 0; }
void CSFQTDialog::SetFocus() { activateWindow(); }
BOOL CSFQTDialog::IsActiveWindow() { return isActiveWindow() ? 1 : 0; }
void CSFQTDialog::SetTitleToTopDistance(int y) { m_titleTop = y; }

void CSFQTDialog::accept() {
  // The sink is told before QDialog::accept hides the dialog and ends exec(), so it can still read
  // the controls.
  if (sink) sink->Dlg_OnOK();
  QDialog::accept();
}

void CSFQTDialog::reject() {
  if (sink) sink->Dlg_OnCancel();
  QDialog::reject();
}

void CSFQTDialog::FrameOk() { accept(); }
void CSFQTDialog::FrameCancel() { reject(); }
bool CSFQTDialog::FrameZoomed() const { return isMaximized(); }

void CSFQTDialog::TitleClicked(int button) {
  sf_window::RunTitleClick(this, sf_window::TitleClickFor(button, windowState()));
}

void CSFQTDialog::SetTitle(const QString& text) {
  m_titleText = text;
  LayoutTitle();
}

void CSFQTDialog::RelayoutTitle() { LayoutTitle(); }

// The title where the skin aligns it (left at the title rectangle, centred or
// right), m_titleTop from the top, in white.
void CSFQTDialog::LayoutTitle() {
  // With no title ever set there is nothing to place. Once the label exists a null title still
  // goes through, which blanks the old text.
  if (m_titleText.isNull() && !m_titleLabel) return;
  // In a 400 wide dialog a text 99 wide starts at (400 - 99 - 1) / 2 = 150 when centred and at 400
  // - 100 = 300 when right-aligned.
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

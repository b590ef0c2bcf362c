#include "sfqteditctrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <vector>

#include "sfskinpath.h"
#include "sftext.h"
#include "ui/sftextformat.h"

namespace {
// The text as a zero-terminated wide string that lives during a sink call.
std::vector<wchar_t> WideCopy(const QString& text) {
  const std::wstring w = text.toStdWString();
  std::vector<wchar_t> out(w.begin(), w.end());
  out.push_back(L'\0');
  return out;
}
}  // namespace

CSFQTEditCtrl::CSFQTEditCtrl(ISFEditCtrlEvent* pSink) : QLineEdit(nullptr), CSFEditCtrl(pSink) {
  setObjectName(QStringLiteral("MainEditCtrl"));
  setFrame(false);
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  connect(this, &QLineEdit::textChanged, this, &CSFQTEditCtrl::OnTextChange);
  connect(this, &QLineEdit::editingFinished, this, &CSFQTEditCtrl::OnEditingFinished);
  connect(this, &CSFQTEditCtrl::clicked, this, &CSFQTEditCtrl::OnEditclicked);
}

CSFQTEditCtrl::~CSFQTEditCtrl() = default;

BOOL CSFQTEditCtrl::Create(DWORD style, const RECT& rect, void* parent, UINT id) {
  setParent(static_cast<QWidget*>(parent));
  setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  m_id = static_cast<int>(id);
  setVisible((style & WS_VISIBLE) != 0);
  return 1;
}

BOOL CSFQTEditCtrl::SetSkin(const wchar_t* image) {
  const QString path = sf_skinpath::SkinPath(image ? std::wstring(image) : std::wstring());
  if (path.isEmpty() || QImage(path).isNull()) return 0;
  // The picture and the text colour go into a style sheet of the edit's own:
  // under the program's style sheet a palette picture is dropped for the
  // plain base, which left the style sheet's light text on white. The edit
  // pictures are dark, so their text is light.
  QString quoted = path;
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
  setStyleSheet(QStringLiteral("QLineEdit { border: none; border-image: url(\"%1\"); color: #d8dce3; }").arg(quoted));
  return 1;
}

void CSFQTEditCtrl::SetEchoMode(int password) { setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal); }
void CSFQTEditCtrl::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTEditCtrl::MoveWindow(RECT* r) {
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTEditCtrl::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }

int CSFQTEditCtrl::GetWindowTextW(wchar_t* buf, int len) {
  // len is taken as the buffer's capacity, as the callers pass it: at most
  // len - 1 characters and the terminating zero.
  return sf_text::CopyToBuffer(text(), buf, len);
}

void CSFQTEditCtrl::SetWindowTextW(const wchar_t* t) { setText(sf_text::FromWide(t)); }
void CSFQTEditCtrl::SetPlaceholderText(const wchar_t* t) { setPlaceholderText(sf_text::FromWide(t)); }
void CSFQTEditCtrl::EnableWindow(int enable) { setEnabled(enable != 0); }

void CSFQTEditCtrl::InputNumberOnly() {
  // Parented to the field, so replaced validators go with it.
  auto* v = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[1-9]\\d{0,5}$")), this);
  setValidator(v);
}

void CSFQTEditCtrl::GetmapToGlobal(int& x, int& y) {
  x = pos().x();
  y = pos().y();
}

void CSFQTEditCtrl::SetMaxLenth(int length) { setMaxLength(length); }

void CSFQTEditCtrl::SetReadOnly(int readOnly) {
  setEnabled(true);
  setReadOnly(readOnly != 0);
}

void CSFQTEditCtrl::SetTextAlignFlag(UINT fmt) {
  m_align = SFTextFormatToQt(fmt);
  setAlignment(static_cast<Qt::Alignment>(m_align));
}

void CSFQTEditCtrl::SetObjectName(const wchar_t* name) { setObjectName(sf_text::FromWide(name)); }
void CSFQTEditCtrl::SetFocus() { setFocus(Qt::OtherFocusReason); }

void CSFQTEditCtrl::OnTextChange(const QString& strText) {
  if (!sink) return;
  std::vector<wchar_t> w = WideCopy(strText);
  sink->EDIT_OnTextChange(static_cast<UINT>(m_id), w.data());
}

void CSFQTEditCtrl::OnEditingFinished() {
  if (!sink) return;
  std::vector<wchar_t> w = WideCopy(text());
  sink->EDIT_OnEditingFinished(static_cast<UINT>(m_id), w.data());
}

void CSFQTEditCtrl::OnEditclicked() {
  if (sink) sink->EDIT_OnEditclicked(static_cast<UINT>(m_id));
}

void CSFQTEditCtrl::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit clicked();
  QLineEdit::mousePressEvent(e);
}

void CSFQTEditCtrl::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (sink) {
      if (key == Qt::Key_Return) {
        std::vector<wchar_t> w = WideCopy(text());
        sink->edit_FocusOutEvent(static_cast<UINT>(m_id), w.data());
      }
      sink->OnDlgKeyDown(static_cast<UINT>(e->modifiers()), static_cast<UINT>(key));
      clearFocus();
    }
  }
  QLineEdit::keyPressEvent(e);
}

void CSFQTEditCtrl::focusOutEvent(QFocusEvent* e) {
  if (sink) {
    std::vector<wchar_t> w = WideCopy(text());
    sink->edit_FocusOutEvent(static_cast<UINT>(m_id), w.data());
  }
  clearFocus();
  QLineEdit::focusOutEvent(e);
}

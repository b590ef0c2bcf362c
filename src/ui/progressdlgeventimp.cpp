/*
 * Shows an animated image centred in a small square dialog. Initialisation builds the label,
 * starts the movie and centres the dialog; message 2 is routed to OnClose, which cancels it.
 */
#include "ui/progressdlgeventimp.h"

#include <QLabel>
#include <QMovie>
#include <QWidget>

#include "sfskinpath.h"
#include "ui/sfskin.h"

namespace {
constexpr int kArea = 100;
CSFDialog* DialogOf(void* wnd) { return dynamic_cast<CSFDialog*>(static_cast<QWidget*>(wnd)); }
}  // namespace

SF_BEGIN_MSGMAP(CProgressDlgEventImp)
  SF_ON_MESSAGE(2, OnClose)
SF_END_MSGMAP()

CProgressDlgEventImp::CProgressDlgEventImp(const std::wstring& imageName, int width, int height)
    : m_image(imageName), m_width(width), m_height(height) {}

// The movie has no parent to delete it, unlike the label, which belongs to the window.
CProgressDlgEventImp::~CProgressDlgEventImp() { delete m_movie; }

int CProgressDlgEventImp::Dlg_OnInitDialog(bool create) {
  auto* wnd = static_cast<QWidget*>(GetUIWnd());
  // The setup waits for a call with create false and a window already set.
  if (create || !wnd) return 1;
  if (!m_label) m_label = new QLabel(wnd);
  m_label->setGeometry((kArea - m_width) / 2, (kArea - m_height) / 2, m_width, m_height);
  if (!m_movie) m_movie = new QMovie(sf_skinpath::SkinPath(m_image));
  m_label->setMovie(m_movie);
  m_movie->start();
  m_label->show();
  if (CSFDialog* dlg = DialogOf(wnd)) {
    dlg->MoveWindow(0, 0, kArea, kArea);
    dlg->CenterWindow();
  }
  return 1;
}

void CProgressDlgEventImp::OnClose(WPARAM, LPARAM) {
  if (CSFDialog* dlg = DialogOf(GetUIWnd())) dlg->MFCCancel();
}

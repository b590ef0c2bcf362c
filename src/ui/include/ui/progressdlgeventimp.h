#pragma once
// A busy indicator: the sink of a small dialog that plays an animated skin
// image while it runs modally. User message 2 closes it.
//
// Threading: GUI thread only; other threads close it with
// SFPostMessage(dialog window, 2, 0). Ownership: the sink owns its movie;
// the label belongs to the dialog.

#include <string>

#include "ui/sfdialog.h"

class QLabel;
class QMovie;

class CProgressDlgEventImp : public ISFDialogEvent {
  SF_DECLARE_MSGMAP()

 public:
  CProgressDlgEventImp(const std::wstring& imageName, int width, int height);
  ~CProgressDlgEventImp() override;

  int Dlg_OnInitDialog(bool create) override;

  QLabel* label() const { return m_label; }

 private:
  void OnClose(WPARAM value, LPARAM id);

  std::wstring m_image;
  int m_width;
  int m_height;
  QLabel* m_label = nullptr;
  QMovie* m_movie = nullptr;
};

#pragma once
// A window for the list, tree, edit and selection control tests: a view on
// a shown host widget, whose sink records the commands and notifications
// that reach its message map.

#include <QWidget>
#include <string>
#include <vector>

#include "ui/sfview.h"

namespace uitest {

constexpr unsigned kListId = 400;
constexpr unsigned kRadioId = 300;

class ParentSink : public ISFViewEvent {
  SF_DECLARE_MSGMAP()
 public:
  std::vector<std::string> log;
  std::vector<NMLISTVIEW> records;  // copies of the notification records

  void OnRadio() { log.push_back("cmd:radio"); }
  void OnConfig() { log.push_back("cmd:2134"); }
  void OnLogin() { log.push_back("cmd:2135"); }
  void OnClick(NMHDR* h, LRESULT*) { Record("click", h); }
  void OnDblClick(NMHDR* h, LRESULT*) { Record("dbl", h); }
  void OnRowCheck(NMHDR* h, LRESULT*) { Record("rowcheck", h); }
  void OnAllCheck(NMHDR* h, LRESULT*) { Record("allcheck", h); }

 private:
  void Record(const char* what, NMHDR* h);
};

// A shown host with a view of 600 x 400 on it; the view parents the controls.
struct ParentWindow {
  ParentWindow();
  ~ParentWindow();
  ParentSink sink;
  QWidget host;
  CSFView* view = nullptr;
  void* wnd() const;
};

}  // namespace uitest

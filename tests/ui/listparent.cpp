/*
 * Turns the commands and notifications that reach the parent view into log entries, keeping a copy
 * of each notification's record, so that a test can check afterwards what arrived and in which
 * order.
 */
#include "listparent.h"

#include "ui/sffactory.h"

namespace uitest {

SF_BEGIN_MSGMAP(ParentSink)
  SF_ON_COMMAND(kRadioId, OnRadio)
  SF_ON_COMMAND(2134, OnConfig)
  SF_ON_COMMAND(2135, OnLogin)
  SF_ON_NOTIFY(2, kListId, OnClick)
  SF_ON_NOTIFY(3, kListId, OnDblClick)
  SF_ON_NOTIFY(10, kListId, OnRowCheck)
  SF_ON_NOTIFY(11, kListId, OnAllCheck)
SF_END_MSGMAP()

void ParentSink::Record(const char* what, NMHDR* h) {
  log.push_back(what);
  // The header must be the start of a whole NMLISTVIEW, because the full record is copied.
  records.push_back(*reinterpret_cast<NMLISTVIEW*>(h));
}

ParentWindow::ParentWindow() {
  host.resize(600, 400);
  view = SFCreateView(&sink);
  view->Create(L"", L"parent", WS_VISIBLE, RECT{0, 0, 600, 400}, &host, 1);
  host.show();
}

ParentWindow::~ParentWindow() = default;

void* ParentWindow::wnd() const { return dynamic_cast<QWidget*>(view); }

}  // namespace uitest

/*
 * Checks how a message map turns commands, notifications and user messages into calls on a sink.
 * The lookup is tested on the bare table first, then through the sink's own dispatchers, then
 * through a dialog that receives custom events. The last tests send and post by window address
 * from the GUI thread and from workers: a post waits until the GUI thread runs its posted events,
 * a send calls the sink at once and is refused on a worker. MapSink records each call with its
 * arguments and thread, so order, values and thread can be compared.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QWidget>
#include <thread>
#include <vector>

#include "ui/sfcustomevent.h"
#include "ui/sfdialog.h"
#include "ui/sffactory.h"

namespace {

// One handler call. The arguments are kept as plain integers, so pointers can be compared too, and
// stay 0 for handlers that take none.
struct Call {
  std::string what;
  intptr_t a = 0;
  intptr_t b = 0;
  bool onGuiThread = false;
};

class MapSink : public ISFDialogEvent {
  SF_DECLARE_MSGMAP()
 public:
  std::vector<Call> calls;
  int Dlg_OnInitDialog(bool) override { return 1; }
  void Dlg_OnOK() override { Record("ok"); }
  void Dlg_OnCancel() override { Record("cancel"); }

  void OnSingle() { Record("single"); }
  void OnRange() { Record("range"); }
  void OnOne() { Record("one"); }
  void OnNotify(NMHDR* hdr, LRESULT* result) {
    Record("notify", reinterpret_cast<intptr_t>(hdr));
    // The dispatcher test passes its own variable here and reads the 1 back.
    if (result) *result = 1;  // must be safe to write
  }
  void OnVideoInfo(WPARAM v, LPARAM id) { Record("2001", static_cast<intptr_t>(v), id); }
  LRESULT OnPassword(WPARAM v, LPARAM id) {
    Record("2003", static_cast<intptr_t>(v), id);
    return 0;
  }

 private:
  void Record(const char* w, intptr_t a = 0, intptr_t b = 0) {
    // Compares with the thread the application object lives on, so the application must exist
    // before a handler runs.
    calls.push_back(Call{w, a, b, QThread::currentThread() == qApp->thread()});
  }
};

// The order of the entries decides: 100 stands before the range that also holds it, so command 100
// calls OnSingle and 101 to 199 call OnRange. Swapping the two would hide OnSingle.
SF_BEGIN_MSGMAP(MapSink)
  SF_ON_COMMAND(100, OnSingle)
  SF_ON_COMMAND_RANGE(100, 199, OnRange)
  SF_ON_COMMAND(1, OnOne)
  SF_ON_NOTIFY(5, 300, OnNotify)
  SF_ON_MESSAGE(2001, OnVideoInfo)
  SF_ON_MESSAGE(2003, OnPassword)
SF_END_MSGMAP()

class EmptySink : public ISFDialogEvent {
  SF_DECLARE_MSGMAP()
 public:
  int Dlg_OnInitDialog(bool) override { return 1; }
};

SF_BEGIN_MSGMAP(EmptySink)
SF_END_MSGMAP()

std::vector<std::string> Names(const MapSink& s) {
  std::vector<std::string> v;
  for (const Call& c : s.calls) v.push_back(c.what);
  return v;
}

TEST(MessageMap, LookupTakesTheFirstMatchInTableOrder) {
  const SF_MSGMAP_ENTRY* entries = MapSink::SFStaticMessageMap()->lpEntries;
  // The arguments are the table, the message, the code and the id. 150 lies within 100 to 199 and
  // finds the second entry; 200 is one past the range and finds none.
  const SF_MSGMAP_ENTRY* e100 = SFFindMessageEntry(entries, WM_COMMAND, 0, 100);
  const SF_MSGMAP_ENTRY* e150 = SFFindMessageEntry(entries, WM_COMMAND, 0, 150);
  ASSERT_NE(e100, nullptr);
  ASSERT_NE(e150, nullptr);
  EXPECT_EQ(e100, &entries[0]);
  EXPECT_EQ(e150, &entries[1]);
  EXPECT_EQ(SFFindMessageEntry(entries, WM_COMMAND, 0, 200), nullptr);
  EXPECT_EQ(SFFindMessageEntry(entries, WM_COMMAND, 1, 100), nullptr);  // code differs
  EXPECT_EQ(SFFindMessageEntry(entries, WM_NOTIFY, 5, 300)->nSig, SF_KIND_NOTIFY);
  // A user message has WM_USER_MESSAGE as its code as well as its message, and both must match.
  EXPECT_EQ(SFFindMessageEntry(entries, WM_USER_MESSAGE, WM_USER_MESSAGE, 2003)->nSig, SF_KIND_VALUE);
  // Ids compare unsigned: -1 is above every range.
  EXPECT_EQ(SFFindMessageEntry(entries, WM_COMMAND, 0, static_cast<uint32_t>(-1)), nullptr);

  EmptySink empty;
  EXPECT_EQ(SFFindMessageEntry(empty.GetSFMessageMap()->lpEntries, WM_COMMAND, 0, 0), nullptr);
  // Without user messages in the map the result is null, not a list that holds just the end mark.
  EXPECT_EQ(empty.GetThisMessageIDs(), nullptr);
}

TEST(MessageMap, UserMessageIdsAreCachedInMapOrder) {
  MapSink sink;
  const uint32_t* ids = sink.GetThisMessageIDs();
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids[0], 2001u);
  EXPECT_EQ(ids[1], 2003u);
  // The list ends with -1, so a caller can walk it without a count. The command and notification
  // ids of the map are not in it.
  EXPECT_EQ(ids[2], static_cast<uint32_t>(-1));
  // The second call must give the same pointer, not a new list with equal contents.
  EXPECT_EQ(sink.GetThisMessageIDs(), ids);
  // The facade forwards to its sink.
  CSFDialog bare(&sink);
  EXPECT_EQ(bare.GetThisMessageIDs(), ids);
}

TEST(MessageMap, ExportedDispatchersCheckTheKind) {
  MapSink sink;
  sink.Dlg_OnCommand(150);
  NMHDR hdr{};
  LRESULT res = 0;
  // 0x10005 has 5 in its low 16 bits, which is the code in the map; the bit above them is ignored.
  sink.OnNotifyClick(0x10005, 300, &hdr, &res);  // low 16 bits of the code
  sink.OnUIMessage(WM_USER_MESSAGE, 2001, 7, 8);
  sink.OnUIMessage(WM_USER_MESSAGE, 2002, 7, 8);  // no entry
  EXPECT_EQ(Names(sink), (std::vector<std::string>{"range", "notify", "2001"}));
  EXPECT_EQ(res, 1);
}

TEST(MessageMap, DialogDispatchesAllThreeKinds) {
  MapSink sink;
  CSFDialog* dlg = SFCreateDialog(&sink, nullptr, Qt::WindowFlags());
  auto* target = static_cast<QObject*>(static_cast<QWidget*>(dlg->GetUIWnd()));

  // sendEvent runs the handlers before it returns and does not take the event over, so the events
  // can live on the stack.
  CSFCustomEvent cmd(WM_COMMAND, 0, 0, 100);
  QCoreApplication::sendEvent(target, &cmd);
  NMHDR record{};
  CSFCustomEvent note(WM_NOTIFY, 5, reinterpret_cast<intptr_t>(&record), 300);
  QCoreApplication::sendEvent(target, &note);
  int payload = 0;
  CSFCustomEvent user(WM_USER_MESSAGE, WM_USER_MESSAGE, reinterpret_cast<intptr_t>(&payload), 2001);
  QCoreApplication::sendEvent(target, &user);
  // The id 2001 is in the map, but code 1 differs from its entry's code, so nothing is called.
  CSFCustomEvent unmatched(WM_USER_MESSAGE, 1, 0, 2001);
  QCoreApplication::sendEvent(target, &unmatched);

  ASSERT_EQ(Names(sink), (std::vector<std::string>{"single", "notify", "2001"}));
  EXPECT_EQ(sink.calls[1].a, reinterpret_cast<intptr_t>(&record));
  EXPECT_EQ(sink.calls[2].a, reinterpret_cast<intptr_t>(&payload));  // a full pointer survives
  EXPECT_EQ(sink.calls[2].b, 2001);

  // Command 1 runs the map entry and still accepts; 2 rejects without an entry.
  sink.calls.clear();
  CSFCustomEvent ok(WM_COMMAND, 0, 0, 1);
  QCoreApplication::sendEvent(target, &ok);
  CSFCustomEvent cancel(WM_COMMAND, 0, 0, 2);
  QCoreApplication::sendEvent(target, &cancel);
  // The map's handler comes before Dlg_OnOK, hence one ahead of ok.
  EXPECT_EQ(Names(sink), (std::vector<std::string>{"one", "ok", "cancel"}));
  SFDestroyDialog(dlg);
}

TEST(MessageMap, PostFromWorkerRunsOnTheGuiThread) {
  MapSink sink;
  CSFDialog* dlg = SFCreateDialog(&sink, nullptr, Qt::WindowFlags());
  void* wnd = dlg->GetUIWnd();
  std::thread worker([wnd] { SFPostMessage(wnd, 2003, 42); });
  // Joining first makes sure the message is queued, so an empty log below means not yet delivered,
  // not that the worker had yet to post.
  worker.join();
  EXPECT_TRUE(sink.calls.empty());  // delivered later, by the GUI loop
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(Names(sink), (std::vector<std::string>{"2003"}));
  EXPECT_EQ(sink.calls[0].a, 42);
  EXPECT_EQ(sink.calls[0].b, 2003);
  EXPECT_TRUE(sink.calls[0].onGuiThread);
  SFDestroyDialog(dlg);
}

TEST(MessageMap, PostToADeletedWindowDoesNothing) {
  MapSink sink;
  CSFDialog* dlg = SFCreateDialog(&sink, nullptr, Qt::WindowFlags());
  void* wnd = dlg->GetUIWnd();
  // Queued while alive, window deleted before delivery.
  std::thread([wnd] { SFPostMessage(wnd, 2003, 1); }).join();
  // Destroying the dialog must drop the message still queued for it, so running the posted events
  // calls nothing.
  SFDestroyDialog(dlg);
  QCoreApplication::sendPostedEvents();
  // Posted after the window is gone: the address is no longer a window.
  std::thread([wnd] { SFPostMessage(wnd, 2003, 2); }).join();
  QCoreApplication::sendPostedEvents();
  // On the GUI thread a live window would be called at once, so this checks that the old address
  // is turned away on the direct path too.
  SFSendMessage(wnd, 2003, 3);
  EXPECT_TRUE(sink.calls.empty());
}

TEST(MessageMap, PostIgnoresNullAndForeignObjects) {
  // A live object that is not a window of this library, so a post to it must be dropped like one
  // to null.
  QObject plain;
  SFPostMessage(nullptr, 2003, 1);
  SFPostMessage(&plain, 2003, 1);
  QCoreApplication::sendPostedEvents();
  MapSink sink;
  CSFDialog* dlg = SFCreateDialog(&sink, nullptr, Qt::WindowFlags());
  SFSendMessage(dlg->GetUIWnd(), 2001, 9);  // synchronous on the GUI thread
  void* wnd = dlg->GetUIWnd();
  std::thread([wnd] { SFSendMessage(wnd, 2001, 10); }).join();  // refused elsewhere
  // Had the worker's send been queued instead of refused, this would deliver it and a second 2001
  // would appear in the log.
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(Names(sink), (std::vector<std::string>{"2001"}));
  EXPECT_EQ(sink.calls[0].a, 9);
  SFDestroyDialog(dlg);
}

}  // namespace

#pragma once
// Root of the window sinks and the static message maps through which windows
// deliver command (273), notification (78) and user (275) messages.
//
// A sink class declares its map with SF_DECLARE_MSGMAP() in its body and
// defines it in its source:
//
//   SF_BEGIN_MSGMAP(CMyDlgEventImp)
//     SF_ON_COMMAND(109, OnBtnClose)             // void OnBtnClose()
//     SF_ON_COMMAND_RANGE(100, 199, OnAnyBtn)    // void OnAnyBtn()
//     SF_ON_NOTIFY(NM_CLICK, 300, OnListClick)   // void OnListClick(NMHDR*, LRESULT*)
//     SF_ON_MESSAGE(2003, OnAskPassword)         // void/LRESULT OnAskPassword(WPARAM, LPARAM)
//   SF_END_MSGMAP()
//
// Each entry stores a typed thunk generated from the member function, so no
// member-function pointer is ever cast to another signature. SF_DECLARE_MSGMAP
// leaves the class body in private access; name the access of what follows.
//
// Threading: maps are built once under the language's thread-safe static
// initialisation and are read-only afterwards. Dispatch runs on the GUI
// thread.

#include <cstdint>
#include <vector>

#include "ui/sfwintypes.h"

class CSFEventBase;

enum SF_MSGMAP_KIND : int32_t {
  SF_KIND_END = 0,
  SF_KIND_VOID = 1,    // handler()
  SF_KIND_NOTIFY = 2,  // handler(record pointer, result pointer)
  SF_KIND_VALUE = 3,   // handler(value, id)
};

// Calls the handler of an entry on a sink. `a` and `b` are the two message
// values; a kind-1 thunk ignores them.
using SF_MSGMAP_THUNK = void (*)(CSFEventBase* sink, intptr_t a, intptr_t b);

struct SF_MSGMAP_ENTRY {
  uint32_t nMessage;  // 273, 78 or 275
  uint32_t nCode;     // 0 for commands, the notification code, 275 for user messages
  uint32_t nID;       // first id handled
  uint32_t nLastID;   // last id handled
  int32_t nSig;       // SF_MSGMAP_KIND; 0 ends the table
  int32_t nReserved;  // 0
  SF_MSGMAP_THUNK pfn;
};

struct SF_MSGMAP {
  const SF_MSGMAP_ENTRY* lpEntries;
};

// First entry whose message and code equal the given ones and whose id range
// holds `id` (unsigned comparison); null when the terminator is reached first.
const SF_MSGMAP_ENTRY* SFFindMessageEntry(const SF_MSGMAP_ENTRY* entries, uint32_t message, uint32_t code,
                                          uint32_t id);

// Runs the entry's handler on the sink: kind 1 with no arguments, kinds 2 and
// 3 with (a, b). Entries of other kinds run nothing.
void SFInvokeMessageEntry(const SF_MSGMAP_ENTRY* entry, CSFEventBase* sink, intptr_t a, intptr_t b);

class CSFEventBase {
 public:
  CSFEventBase() = default;
  CSFEventBase(const CSFEventBase&) = default;
  CSFEventBase& operator=(const CSFEventBase&) = default;
  virtual ~CSFEventBase() = default;

  virtual const SF_MSGMAP* GetSFMessageMap() const = 0;
  // The ids of the sink's user messages, in map order and followed by -1, or
  // null when the map has none. The array lives as long as the process.
  virtual const uint32_t* GetThisMessageIDs() { return nullptr; }

  // Dispatchers that look up the sink's own map.
  void Dlg_OnCommand(uint32_t id);
  void OnNotifyClick(uint32_t code, uint32_t id, NMHDR* header, LRESULT* result);
  void OnUIMessage(uint32_t code, uint32_t id, WPARAM value, LPARAM second);

  // Forgets the cached id list; the next GetThisMessageIDs looks it up again.
  void ResetMessageIDCache() { m_pIDCache = nullptr; }

 protected:
  // Shared body of the generated GetThisMessageIDs.
  const uint32_t* CacheMessageIDs(const std::vector<uint32_t>& ids);

 private:
  const uint32_t* m_pIDCache = nullptr;
};

// Builds, from a map, the list of its user-message ids followed by -1; an
// empty list when the map has no user messages.
std::vector<uint32_t> SFCollectMessageIDs(const SF_MSGMAP* map);

namespace sf_msgmap {

template <class T, void (T::*F)()>
void ThunkVoid(CSFEventBase* sink, intptr_t, intptr_t) {
  (static_cast<T*>(sink)->*F)();
}

template <class T, void (T::*F)(NMHDR*, LRESULT*)>
void ThunkNotify(CSFEventBase* sink, intptr_t record, intptr_t result) {
  (static_cast<T*>(sink)->*F)(reinterpret_cast<NMHDR*>(record), reinterpret_cast<LRESULT*>(result));
}

template <class T, class R, R (T::*F)(WPARAM, LPARAM)>
void ThunkValue(CSFEventBase* sink, intptr_t value, intptr_t second) {
  (static_cast<T*>(sink)->*F)(static_cast<WPARAM>(value), static_cast<LPARAM>(second));
}

// The result type of a user-message handler (void or a result); used only
// in unevaluated context.
template <class T, class R>
R ResultOf(R (T::*)(WPARAM, LPARAM));

}  // namespace sf_msgmap

#define SF_DECLARE_MSGMAP()                                                                  \
 public:                                                                                     \
  const SF_MSGMAP* GetSFMessageMap() const override { return SFStaticMessageMap(); }         \
  const uint32_t* GetThisMessageIDs() override {                                             \
    static const std::vector<uint32_t> s_ids = SFCollectMessageIDs(SFStaticMessageMap());   \
    return CacheMessageIDs(s_ids);                                                           \
  }                                                                                          \
  static const SF_MSGMAP* SFStaticMessageMap();                                              \
                                                                                             \
 private:

#define SF_BEGIN_MSGMAP(Class)                           \
  const SF_MSGMAP* Class::SFStaticMessageMap() {         \
    using SFThisClass [[maybe_unused]] = Class;                           \
    static const SF_MSGMAP_ENTRY s_entries[] = {

#define SF_ON_COMMAND_RANGE(firstId, lastId, fn)                                  \
  {WM_COMMAND, 0u, static_cast<uint32_t>(firstId), static_cast<uint32_t>(lastId), \
   SF_KIND_VOID, 0, &::sf_msgmap::ThunkVoid<SFThisClass, &SFThisClass::fn>},

#define SF_ON_COMMAND(id, fn) SF_ON_COMMAND_RANGE(id, id, fn)

#define SF_ON_NOTIFY_RANGE(code, firstId, lastId, fn)                                      \
  {WM_NOTIFY, static_cast<uint32_t>(code) & 0xffffu, static_cast<uint32_t>(firstId),       \
   static_cast<uint32_t>(lastId), SF_KIND_NOTIFY, 0,                                        \
   &::sf_msgmap::ThunkNotify<SFThisClass, &SFThisClass::fn>},

#define SF_ON_NOTIFY(code, id, fn) SF_ON_NOTIFY_RANGE(code, id, id, fn)

#define SF_ON_MESSAGE(id, fn)                                                                 \
  {WM_USER_MESSAGE, WM_USER_MESSAGE, static_cast<uint32_t>(id), static_cast<uint32_t>(id),    \
   SF_KIND_VALUE, 0,                                                                          \
   &::sf_msgmap::ThunkValue<SFThisClass, decltype(::sf_msgmap::ResultOf(&SFThisClass::fn)),   \
                            &SFThisClass::fn>},

#define SF_END_MSGMAP()                 \
  {0u, 0u, 0u, 0u, SF_KIND_END, 0, nullptr} \
  }                                     \
  ;                                     \
  static const SF_MSGMAP s_map{s_entries}; \
  return &s_map;                        \
  }

// The dispatch rule of every window: finds the entry for (message, code, id)
// in the sink's map and runs it; kind 1 with no arguments, kind 2 with the
// value as the record and a scratch result, kind 3 with (value, id). Returns
// whether a handler ran. A null sink runs nothing.
bool SFDispatchMessage(CSFEventBase* sink, uint32_t message, uint32_t code, intptr_t value, uint32_t id);

/*
 * Routes commands, notifications and user messages to the handlers in a table that the sink
 * supplies through GetSFMessageMap. An entry point looks up the first entry that fits message,
 * code and id, checks its signature kind, and lets SFInvokeMessageEntry call the handler. Tables
 * are plain arrays closed by an SF_KIND_END entry, without which the searches would run past the
 * end.
 */
#include "ui/sfeventbase.h"

// The id may lie anywhere from nID to nLastID, both included: an entry for 100 to 105 takes 103.
// The first fit wins, so a narrow entry must stand before a wider one.
const SF_MSGMAP_ENTRY* SFFindMessageEntry(const SF_MSGMAP_ENTRY* entries, uint32_t message, uint32_t code,
                                          uint32_t id) {
  if (!entries) return nullptr;
  for (const SF_MSGMAP_ENTRY* e = entries; e->nSig != SF_KIND_END; ++e) {
    if (e->nMessage == message && e->nCode == code && e->nID <= id && id <= e->nLastID) return e;
  }
  return nullptr;
}

void SFInvokeMessageEntry(const SF_MSGMAP_ENTRY* entry, CSFEventBase* sink, intptr_t a, intptr_t b) {
  if (!entry || !sink || !entry->pfn) return;
  switch (entry->nSig) {
    case SF_KIND_VOID:
      entry->pfn(sink, 0, 0);
      break;
    case SF_KIND_NOTIFY:
    case SF_KIND_VALUE:
      entry->pfn(sink, a, b);
      break;
    default:
      break;
  }
}

std::vector<uint32_t> SFCollectMessageIDs(const SF_MSGMAP* map) {
  std::vector<uint32_t> ids;
  if (!map || !map->lpEntries) return ids;
  for (const SF_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != SF_KIND_END; ++e) {
    if (e->nMessage == WM_USER_MESSAGE) ids.push_back(e->nID);
  }
  // The closing 0xFFFFFFFF marks the end for readers of the bare pointer: ids 5 and 9 give {5, 9,
  // 0xFFFFFFFF}.
  if (!ids.empty()) ids.push_back(static_cast<uint32_t>(-1));
  return ids;
}

// Keeps a pointer into the caller's vector, not a copy, so that vector must outlive its use and
// stay unchanged. The first non-empty list is kept; later ones are ignored.
const uint32_t* CSFEventBase::CacheMessageIDs(const std::vector<uint32_t>& ids) {
  if (ids.empty()) return nullptr;
  if (!m_pIDCache) m_pIDCache = ids.data();
  return m_pIDCache;
}

namespace {
const SF_MSGMAP_ENTRY* Find(const CSFEventBase* sink, uint32_t message, uint32_t code, uint32_t id) {
  const SF_MSGMAP* map = sink->GetSFMessageMap();
  return map ? SFFindMessageEntry(map->lpEntries, message, code, id) : nullptr;
}
}  // namespace

void CSFEventBase::Dlg_OnCommand(uint32_t id) {
  const SF_MSGMAP_ENTRY* e = Find(this, WM_COMMAND, 0, id);
  if (e && e->nSig == SF_KIND_VOID) SFInvokeMessageEntry(e, this, 0, 0);
}

void CSFEventBase::OnNotifyClick(uint32_t code, uint32_t id, NMHDR* header, LRESULT* result) {
  // Table codes are matched on the low 16 bits: a code of -2 is looked up as 0xFFFE.
  // SFDispatchMessage does not mask, so its callers pass the code as the table holds it.
  const SF_MSGMAP_ENTRY* e = Find(this, WM_NOTIFY, code & 0xffffu, id);
  if (e && (e->nSig == SF_KIND_VOID || e->nSig == SF_KIND_NOTIFY))
    SFInvokeMessageEntry(e, this, reinterpret_cast<intptr_t>(header), reinterpret_cast<intptr_t>(result));
}

void CSFEventBase::OnUIMessage(uint32_t code, uint32_t id, WPARAM value, LPARAM second) {
  const SF_MSGMAP_ENTRY* e = Find(this, WM_USER_MESSAGE, code & 0xffffu, id);
  if (e && e->nSig == SF_KIND_VALUE) SFInvokeMessageEntry(e, this, static_cast<intptr_t>(value), second);
}

bool SFDispatchMessage(CSFEventBase* sink, uint32_t message, uint32_t code, intptr_t value, uint32_t id) {
  if (!sink) return false;
  const SF_MSGMAP_ENTRY* e = Find(sink, message, code, id);
  if (!e) return false;
  switch (e->nSig) {
    case SF_KIND_VOID:
      SFInvokeMessageEntry(e, sink, 0, 0);
      return true;
    case SF_KIND_NOTIFY: {
      LRESULT result = 0;  // the handler may write its result; nobody reads it
      SFInvokeMessageEntry(e, sink, value, reinterpret_cast<intptr_t>(&result));
      return true;
    }
    case SF_KIND_VALUE:
      // Here the handler's second argument is the id; through OnUIMessage it is the message's
      // second parameter.
      SFInvokeMessageEntry(e, sink, value, static_cast<intptr_t>(id));
      return true;
    default:
      return false;
  }
}

#pragma once
// The Qt event that carries a message to a window, and the functions that
// post or send a user message (275).
//
// Threading: SFPostMessage may be called from any thread. It reaches only
// windows of this framework (dialogs, the main window, views) that are alive
// when it is called; a window deleted before delivery drops the message.
// SFSendMessage runs on the GUI thread only.

#include <QEvent>
#include <cstdint>

#include "ui/sfwintypes.h"

// The event type registered once for the life of the process.
QEvent::Type SFCustomEventType();

class CSFCustomEvent : public QEvent {
 public:
  CSFCustomEvent(uint32_t message, uint32_t code, intptr_t value, uint32_t id);
  ~CSFCustomEvent() override;

  uint32_t message() const { return m_message; }
  uint32_t code() const { return m_code; }
  intptr_t value() const { return m_value; }
  uint32_t id() const { return m_id; }

 private:
  uint32_t m_message;
  uint32_t m_code;
  intptr_t m_value;  // a number or a pointer
  uint32_t m_id;
};

// Posts the user message (275, 275, value, id) to a framework window. Does
// nothing when the target is null or is not a live framework window.
void SFPostMessage(const void* target, uint32_t id, intptr_t value);

// Delivers the same message at once, on the calling (GUI) thread.
void SFSendMessage(const void* target, uint32_t id, intptr_t value);

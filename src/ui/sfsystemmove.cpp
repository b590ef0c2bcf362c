/*
 * Hands a window drag to the window system and reads the button state and window position back
 * from the X server. On platforms other than xcb the functions use Qt's own request or a fixed
 * answer. Under xcb each call opens a short-lived connection, waits for its replies and closes the
 * connection on return, so nothing is kept between calls. After StartSystemMove succeeds, the end
 * of the move is learned by asking SystemMoveEnded until it gives true, since nothing here signals
 * it.
 */
#include "sfsystemmove.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace sf_window {

namespace {

constexpr uint32_t kMoveResizeMove = 8;  // _NET_WM_MOVERESIZE_MOVE
constexpr uint32_t kSourceApplication = 1;

bool OnX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// A connection of its own to the display and its root window; the replies
// it reads are freed here.
class OwnDisplay {
 public:
  OwnDisplay() {
    int screen = 0;
    m_c = xcb_connect(nullptr, &screen);
    // xcb_connect returns an object even when it fails, so this test is what detects a failure.
    // m_root then stays XCB_NONE, which makes Ok() false, and the destructor still has to release
    // the object.
    if (xcb_connection_has_error(m_c)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
    // The setup data lists the screens in order, so the default screen number is reached by
    // stepping: for screen 1 the loop advances once. If the list ends first, rem is 0 and m_root
    // stays unset.
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    if (it.rem) m_root = it.data->root;
  }
  ~OwnDisplay() { xcb_disconnect(m_c); }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  bool Ok() const { return m_root != XCB_NONE; }
  xcb_connection_t* Connection() const { return m_c; }
  xcb_window_t Root() const { return m_root; }

  // The pointer's button mask; false when the server did not answer.
  bool Buttons(uint16_t* mask) const {
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr);
    if (!reply) return false;
    *mask = reply->mask;
    std::free(reply);
    return true;
  }

  xcb_atom_t Atom(const char* name) const {
    // The 1 is only_if_exists: a name not yet interned on this server gives XCB_NONE instead of a
    // new atom, and ManagerSupports takes that as unsupported.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_c, xcb_intern_atom(m_c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
  }

  // Whether the window manager names the atom in the root's _NET_SUPPORTED.
  bool ManagerSupports(xcb_atom_t atom) const {
    const xcb_atom_t supported = Atom("_NET_SUPPORTED");
    if (supported == XCB_NONE || atom == XCB_NONE) return false;
    // The length is counted in 4-byte units, so at most 4096 atoms are read and an entry beyond
    // them would not be found.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, m_root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    if (!reply) return false;
    bool found = false;
    // A property that does not exist still gets a reply, with no type and no data, so type and
    // format are checked before the value is read as atoms.
    if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      const int count = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_atom_t));
      for (int i = 0; i < count && !found; ++i) found = atoms[i] == atom;
    }
    std::free(reply);
    return found;
  }

  // Waits until the server has handled every request sent before.
  void RoundTrip() const { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

 private:
  xcb_connection_t* m_c = nullptr;
  xcb_window_t m_root = XCB_NONE;
};

}  // namespace

bool LeftButtonDownNow() {
  if (!OnX()) return true;
  const OwnDisplay display;
  uint16_t mask = 0;
  if (!display.Ok() || !display.Buttons(&mask)) return true;
  return (mask & XCB_BUTTON_MASK_1) != 0;
}

bool StartSystemMove(QWidget* window, const QPoint& globalPress) {
  QWindow* handle = window ? window->windowHandle() : nullptr;
  if (!handle) return false;
  if (!OnX()) return handle->startSystemMove();
  const OwnDisplay display;
  if (!display.Ok()) return false;
  const xcb_atom_t moveResize = display.Atom("_NET_WM_MOVERESIZE");
  if (!display.ManagerSupports(moveResize)) return false;
  // The pointer is the program's while the button is down (the press's
  // grab, held by Qt's connection); it is let go so that the manager can
  // take it for the move.
  handle->setMouseGrabEnabled(false);
  // Qt gives the press in device-independent pixels while the message carries device pixels: at
  // ratio 2 a press at (100, 50) is sent as (200, 100).
  const qreal ratio = handle->devicePixelRatio();
  xcb_client_message_event_t message;
  std::memset(&message, 0, sizeof(message));
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window->winId());
  message.type = moveResize;
  message.data.data32[0] = static_cast<uint32_t>(qRound(globalPress.x() * ratio));
  message.data.data32[1] = static_cast<uint32_t>(qRound(globalPress.y() * ratio));
  message.data.data32[2] = kMoveResizeMove;
  message.data.data32[3] = XCB_BUTTON_INDEX_1;
  message.data.data32[4] = kSourceApplication;
  // The event goes to the root window with the substructure masks because that is where a window
  // manager listens; message.window tells it which window to move.
  xcb_send_event(display.Connection(), 0, display.Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  // Sending only queues the request, and the connection closes when display goes out of scope. The
  // round trip flushes the queue and makes sure the server has handled the event before that.
  display.RoundTrip();
  return true;
}

// The geometry is stored first as the fallback for every path that gets no translated position, so
// *topLeft is written even when the result is false.
bool SystemMoveEnded(QWidget* window, QPoint* topLeft) {
  *topLeft = window->geometry().topLeft();
  if (!OnX()) return true;
  const OwnDisplay display;
  uint16_t mask = 0;
  if (!display.Ok() || !display.Buttons(&mask)) return true;
  if (mask & XCB_BUTTON_MASK_1) return false;
  xcb_connection_t* c = display.Connection();
  // The window's own origin (0, 0) expressed in root coordinates is its top-left in device pixels;
  // dividing by the ratio gives Qt's units, so 300 at ratio 1.5 becomes 200.
  xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, static_cast<xcb_window_t>(window->winId()), display.Root(), 0, 0), nullptr);
  if (reply) {
    const qreal ratio = window->windowHandle() ? window->windowHandle()->devicePixelRatio() : 1.0;
    *topLeft = QPoint(qRound(reply->dst_x / ratio), qRound(reply->dst_y / ratio));
    std::free(reply);
  }
  return true;
}

}  // namespace sf_window

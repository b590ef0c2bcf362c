/*
 * Passes a file path from a newly started program to one already running, over a local socket in a
 * per-user directory. The sender puts a four-byte length before the UTF-8 path, writes both and
 * waits for a one-byte answer. The server gathers bytes per socket until the parser has a verdict,
 * asks the acceptor, answers, and then emits PathReceived, which hands the path to the main window
 * as copy data. Both ends build the socket path from the name, the user id and the display, so
 * programs on different desktops use separate channels.
 */
#include "ui/sfinstancechannel.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTimer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sfqtmainwindow.h"

namespace {

constexpr int kHeaderBytes = 4;
constexpr int kClientTimeoutMs = 5000;
const char* const kBufferProperty = "sfBuffer";

// An existing directory is accepted by mkdir's EEXIST and then checked like a new one. lstat does
// not follow a symbolic link, so a link in the directory's place is refused, as is a directory of
// another user. Group and other permissions are taken away: 0755 becomes 0700, and a failed chmod
// refuses the directory.
bool SafeUserDir(const QByteArray& path, bool create) {
  if (create && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(path.constData(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
  return true;
}

// A path, or nothing (a start without a file).
bool ValidUtf8Path(const QByteArray& bytes) {
  if (bytes.size() > kSFInstanceMaxPathBytes || bytes.contains('\0')) return false;
  QTextCodec::ConverterState state;
  // remainingChars catches a sequence cut off at the end, such as a lone 0xC3, which is not
  // counted as invalid.
  QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
  return state.invalidChars == 0 && state.remainingChars == 0;
}

// Asks the kernel who is at the other end, so the answer does not rest on anything the client
// sends. Failing to read the credentials counts as another user.
bool PeerIsSameUser(const QLocalSocket* socket) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  const int fd = static_cast<int>(socket->socketDescriptor());
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == ::getuid();
}

// The length goes first, high byte first, whatever the machine's byte order: a payload of 300
// bytes starts with 00 00 01 2c.
QByteArray Frame(const QByteArray& payload) {
  QByteArray f;
  const quint32 n = static_cast<quint32>(payload.size());
  f.append(static_cast<char>((n >> 24) & 0xff));
  f.append(static_cast<char>((n >> 16) & 0xff));
  f.append(static_cast<char>((n >> 8) & 0xff));
  f.append(static_cast<char>(n & 0xff));
  f.append(payload);
  return f;
}

// A display name as a part of a socket name: bytes outside [A-Za-z0-9.-]
// as "_" and two hex digits, so that two names never meet; the screen
// number of an X display (":0.1") is left out, a display being one desktop.
QByteArray DisplayPart(QByteArray display, bool x11) {
  if (x11) {
    // The dot is looked for after the last colon, so the dots of a host name stay: "a.b:0.1" is
    // cut to "a.b:0". A plain ":0.1" ends up as "_3a0".
    const int colon = display.lastIndexOf(':');
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (colon >= 0 && dot > colon) display.truncate(dot);
  }
  QByteArray out;
  for (const char c : display) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '-')
      out.append(c);
    else
      out.append('_').append(QByteArray::number(u, 16).rightJustified(2, '0'));
  }
  return out;
}

// Which desktop this program shows on: its X display and Wayland display
// as the environment names them; "none" without either.
QByteArray DisplayKey() {
  // With DISPLAY ":0" and WAYLAND_DISPLAY "wayland-0" the key is "x_3a0-wwayland-0"; the "x" and
  // "w" tell the two kinds of display apart.
  QByteArray key;
  const QByteArray x11 = qgetenv("DISPLAY");
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  if (!x11.isEmpty()) key += "x" + DisplayPart(x11, true);
  if (!wayland.isEmpty()) key += (key.isEmpty() ? "w" : "-w") + DisplayPart(wayland, false);
  if (key.isEmpty()) return "none";
  // A socket's path is short: a long name is kept as its digest.
  constexpr int kKeyMax = 40;
  if (key.size() > kKeyMax) key = "h" + QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
  return key;
}

// The length is given explicitly because the refusal is a zero byte, which would otherwise read as
// an empty string. disconnectFromServer lets pending data go out before it closes.
void Answer(QLocalSocket* socket, bool taken) {
  socket->write(taken ? "\x01" : "\x00", 1);
  socket->flush();
  socket->disconnectFromServer();
}

}  // namespace

// A runtime directory that is unset, relative or refused falls back to /tmp. An empty result means
// that no usable directory could be had, and the callers then give up.
QString SFInstanceSocketDir() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  QByteArray base = "/tmp";
  if (!runtime.isEmpty() && runtime.startsWith('/') && SafeUserDir(runtime, false)) base = runtime;
  const QByteArray dir = base + "/orvane-" + QByteArray::number(static_cast<qulonglong>(::getuid()));
  if (!SafeUserDir(dir, true)) return QString();
  return QString::fromLocal8Bit(dir);
}

QString SFInstanceSocketPath(const QString& name) {
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
  // The pattern lets no slash through, so the name cannot lead out of the directory; "." and ".."
  // do match it and are refused separately. "@" is not a name character, so it marks where the
  // display part begins.
  if (!valid.match(name).hasMatch() || name == QLatin1String(".") || name == QLatin1String("..")) return QString();
  const QString dir = SFInstanceSocketDir();
  if (dir.isEmpty()) return QString();
  return dir + QLatin1Char('/') + name + QLatin1Char('@') + QString::fromLatin1(DisplayKey());
}

CSFInstanceServer::CSFInstanceServer(QObject* parent) : QObject(parent) {}

CSFInstanceServer::~CSFInstanceServer() = default;

// Without an acceptor every well-formed path is taken.
void CSFInstanceServer::SetAcceptor(std::function<bool(const QByteArray&)> accepts) {
  m_accepts = std::move(accepts);
}

QString CSFInstanceServer::socketPath() const { return m_server ? m_server->fullServerName() : QString(); }

bool CSFInstanceServer::Listen(const QString& name) {
  const QString path = SFInstanceSocketPath(name);
  if (path.isEmpty()) return false;
  // Another program answering there keeps the channel; a dead socket goes.
  {
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) {
      probe.abort();
      return false;
    }
  }
  // A socket file left by a program that ended would make listen fail. It may be removed only
  // after the probe, or a running program would lose its channel.
  QLocalServer::removeServer(path);
  delete m_server;
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(path)) return false;
  connect(m_server, &QLocalServer::newConnection, this, &CSFInstanceServer::OnNewConnection);
  return true;
}

void CSFInstanceServer::OnNewConnection() {
  // One signal can stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsSameUser(socket)) {
      socket->abort();
      continue;
    }
    // Drops a client that stays connected without finishing its message. The socket is the timer's
    // context, so the call lapses if the socket is deleted first.
    QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    // Bytes that came before readyRead was connected may raise no further signal, so they are read
    // now.
    if (socket->bytesAvailable() > 0) OnReadyRead(socket);
  }
}

void CSFInstanceServer::OnReadyRead(QLocalSocket* socket) {
  QByteArray buffer = socket->property(kBufferProperty).toByteArray();
  // A message can arrive in pieces, so the bytes so far are kept on the socket itself. The limit
  // leaves room for one byte more than the longest message, which lets the parser notice trailing
  // data.
  buffer.append(socket->read(kHeaderBytes + kSFInstanceMaxPathBytes + 1 - buffer.size()));
  socket->setProperty(kBufferProperty, buffer);
  QByteArray path;
  const SFInstanceMessage r = SFParseInstanceMessage(buffer, &path);
  if (r == SFInstanceMessage::NeedMore) return;
  // The verdict is final: later bytes must not reach this handler and be answered again. The
  // connection to deleteLater has the socket as receiver and stays.
  socket->disconnect(this);
  const bool taken = r == SFInstanceMessage::Taken && (!m_accepts || m_accepts(path));
  // The sender gets its answer before the receivers of PathReceived run, so their work does not
  // count against its timeout.
  Answer(socket, taken);
  if (taken) emit PathReceived(path);
}

// NeedMore means that more bytes could still complete the message; anything else is final. With a
// length of 3 the total is 7: six bytes need more, eight are refused. The length is checked before
// the cast to int, so the sum cannot overflow.
SFInstanceMessage SFParseInstanceMessage(const QByteArray& received, QByteArray* path) {
  if (received.size() < kHeaderBytes) return SFInstanceMessage::NeedMore;
  const auto* h = reinterpret_cast<const uchar*>(received.constData());
  const quint32 n = (quint32{h[0]} << 24) | (quint32{h[1]} << 16) | (quint32{h[2]} << 8) | quint32{h[3]};
  if (n > static_cast<quint32>(kSFInstanceMaxPathBytes)) return SFInstanceMessage::Refused;
  const int total = kHeaderBytes + static_cast<int>(n);
  if (received.size() < total) return SFInstanceMessage::NeedMore;
  if (received.size() > total) return SFInstanceMessage::Refused;
  const QByteArray payload = received.mid(kHeaderBytes);
  if (!ValidUtf8Path(payload)) return SFInstanceMessage::Refused;
  if (path) *path = payload;
  return SFInstanceMessage::Taken;
}

QByteArray SFFrameInstanceMessage(const QByteArray& utf8Path) { return Frame(utf8Path); }

// True only if the running program took the path; no listener, a timeout and a refusal all give
// false. The timeout applies to each wait by itself, so the whole call can last longer.
bool SFSendPathToRunningInstance(const QString& name, const std::wstring& path, int timeoutMs) {
  const QString socketPath = SFInstanceSocketPath(name);
  if (socketPath.isEmpty()) return false;
  const QByteArray payload = QString::fromStdWString(path).toUtf8();
  if (!ValidUtf8Path(payload)) return false;
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(Frame(payload));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  while (socket.bytesAvailable() < 1) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  char answer = 0;
  socket.read(&answer, 1);
  socket.disconnectFromServer();
  return answer == 1;
}

bool SFListenForOtherInstances(CSFDialog* mainWindow, const QString& name,
                               std::function<bool(const QString& path)> accepts) {
  auto* wnd = dynamic_cast<CSFQTMainWindow*>(mainWindow);
  if (!wnd) return false;
  // The window is the server's parent, so the channel closes with the window.
  auto* server = new CSFInstanceServer(wnd);
  if (!server->Listen(name)) {
    delete server;
    return false;
  }
  if (accepts)
    server->SetAcceptor([accepts = std::move(accepts)](const QByteArray& utf8) { return accepts(QString::fromUtf8(utf8)); });
  QObject::connect(server, &CSFInstanceServer::PathReceived, wnd,
                   [wnd](const QByteArray& utf8) { wnd->DeliverCopyData(QString::fromUtf8(utf8).toLocal8Bit()); });
  return true;
}

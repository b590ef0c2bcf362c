#pragma once
// The channel through which a second start of the program hands its path to
// the running one: a local socket in a per-user folder (mode 0700) that only
// peers of the same user may use, named for the display the program shows
// on (DISPLAY and WAYLAND_DISPLAY), so that a start on another desktop of
// the same user opens a window of its own there. A message is a 4-byte big-endian length and
// that many bytes of UTF-8 (at most kMaxPathBytes, no zero byte); a length of
// 0 is a start without a file. The server answers one byte, 1 for taken, 0
// for refused, and closes. A path is taken only when the receiver's own check
// accepts it, so the sender learns whether it will be opened.
//
// Threading: the server lives on the GUI thread and delivers there. The
// sending function blocks its caller for at most the given time.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

class CSFDialog;
class QLocalServer;
class QLocalSocket;

constexpr int kSFInstanceMaxPathBytes = 4096;

// The per-user folder that holds the sockets, created with mode 0700 when
// missing; empty when it cannot be made safe (wrong owner, not a folder).
QString SFInstanceSocketDir();
// The socket for a channel name ([A-Za-z0-9._-], 1 to 64 characters) on
// this program's display ("<name>@<display>" in the folder); empty for an
// invalid name or when the folder is not available.
QString SFInstanceSocketPath(const QString& name);

// Reads one message from the bytes received so far: NeedMore while it is
// incomplete, Refused for a bad length, trailing bytes or a path that is not
// valid UTF-8 (or holds a zero byte), Taken with *path set otherwise.
enum class SFInstanceMessage { NeedMore, Refused, Taken };
SFInstanceMessage SFParseInstanceMessage(const QByteArray& received, QByteArray* path);
// The message that carries the path.
QByteArray SFFrameInstanceMessage(const QByteArray& utf8Path);

class CSFInstanceServer : public QObject {
  Q_OBJECT

 public:
  explicit CSFInstanceServer(QObject* parent = nullptr);
  ~CSFInstanceServer() override;

  // Listens on the channel; a stale socket left by a dead program is
  // replaced, a live one is not. Returns false when another program
  // already listens or the folder is not safe.
  bool Listen(const QString& name);
  QString socketPath() const;
  // The receiver's check of a well-formed path, made before the answer;
  // without one every well-formed path is taken.
  void SetAcceptor(std::function<bool(const QByteArray& utf8Path)> accepts);

 signals:
  // A checked path: valid UTF-8, within the length limit, from our user,
  // accepted by the acceptor.
  void PathReceived(const QByteArray& utf8Path);

 private slots:
  void OnNewConnection();

 private:
  void OnReadyRead(QLocalSocket* socket);

  QLocalServer* m_server = nullptr;
  std::function<bool(const QByteArray&)> m_accepts;
};

// Sends the path (empty: a start without a file) to the program listening on
// the channel. Returns whether it took the path (false when none listens, the
// path is too long, or it was refused).
bool SFSendPathToRunningInstance(const QString& name, const std::wstring& path, int timeoutMs = 3000);

// Makes the main window listen on the channel; each path that accepts takes
// (as a QString; empty for a start without a file) arrives at its sink as
// OnDlgCopyData in the local 8-bit encoding, and the others are answered as
// refused. Returns false when the window is not a main window or the channel
// cannot be opened.
bool SFListenForOtherInstances(CSFDialog* mainWindow, const QString& name,
                               std::function<bool(const QString& path)> accepts);

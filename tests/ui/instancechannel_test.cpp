/*
 * Checks the local channel through which a second start of the program hands its file path to the
 * one already running. One test starts this same executable again as a child, tells it the channel
 * and path through the environment, and expects the path in the main window's sink. The others
 * write raw bytes to the socket and compare the one-byte answer, 1 for accepted and 0 for refused.
 * Client and server often share this process, so an event loop has to run while they talk.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include "ui/sffactory.h"
#include "ui/sfinstancechannel.h"

namespace {

// The process id keeps test runs going on at the same time off each other's channels.
QString UniqueName(const char* what) {
  return QStringLiteral("test-%1-%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(what));
}

class Sink : public ISFDialogEvent {
 public:
  std::vector<std::string> paths;
  QEventLoop* loop = nullptr;
  int Dlg_OnInitDialog(bool) override { return 1; }
  // The integer carries a pointer to the structure. Its text is read up to the terminating zero
  // and copied, so the stored path does not depend on the sender's buffer.
  void OnDlgCopyData(intptr_t data) override {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(data);
    paths.emplace_back(static_cast<const char*>(cds->lpData));
    if (loop) loop->quit();
  }
};

// Runs as the second start of the program when the parent test asks for it.
TEST(InstanceChannelChild, SendFromEnvironment) {
  const QString name = qEnvironmentVariable("ORVANE_CHANNEL_NAME");
  // An ordinary run of the whole suite has no such variable and skips here.
  if (name.isEmpty()) GTEST_SKIP() << "only run as a child process";
  const QString path = qEnvironmentVariable("ORVANE_CHANNEL_PATH");
  EXPECT_TRUE(SFSendPathToRunningInstance(name, path.toStdWString(), 180000));
}

int SendRaw(const QString& name, const QByteArray& bytes);

TEST(InstanceChannel, SecondProcessHandsItsPathToTheMainWindow) {
  Sink sink;
  CSFDialog* wnd = SFCreateMainWindow(&sink, nullptr);
  const QString name = UniqueName("two-process");
  std::vector<QString> checked;
  ASSERT_TRUE(SFListenForOtherInstances(wnd, name, [&](const QString& path) {
    checked.push_back(path);
    return path.startsWith(QStringLiteral("/rec/"));
  }));
  // A second listener on the same live channel is refused.
  CSFInstanceServer other;
  EXPECT_FALSE(other.Listen(name));

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ORVANE_CHANNEL_NAME"), name);
  env.insert(QStringLiteral("ORVANE_CHANNEL_PATH"), QString::fromUtf8("/rec/ch 1 \xc3\xa9.dav"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  QEventLoop loop;
  int exitCode = -1;
  QObject::connect(&child, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                   [&](int code, QProcess::ExitStatus) {
                     exitCode = code;
                     loop.quit();
                   });
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=InstanceChannelChild.SendFromEnvironment")});
  QTimer::singleShot(180000, &loop, &QEventLoop::quit);  // guard only
  // The server answers from this thread's event loop, so blocking on the child instead would leave
  // its message unserved. If the guard fires first, exitCode is still -1 and the test fails.
  loop.exec();
  EXPECT_EQ(exitCode, 0);
  // A skipped child test is no failure either, so the exit code alone does not prove that a path
  // was sent.
  ASSERT_EQ(sink.paths.size(), 1u);
  EXPECT_EQ(sink.paths[0], "/rec/ch 1 \xc3\xa9.dav");
  EXPECT_EQ(checked, std::vector<QString>{QString::fromUtf8("/rec/ch 1 \xc3\xa9.dav")});
  // A path the window's check refuses is answered as refused and never delivered.
  EXPECT_EQ(SendRaw(name, SFFrameInstanceMessage("/elsewhere.dav")), 0);
  EXPECT_EQ(sink.paths.size(), 1u);
  SFDestroyMainWindow(wnd);

  // The folder is private to the user.
  struct stat st;
  ASSERT_EQ(::stat(SFInstanceSocketDir().toLocal8Bit().constData(), &st), 0);
  // No permission bit for group or others may be set: 0700 & 077 is 0, while 0755 & 077 would
  // leave 055.
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

// Sends raw bytes and returns the server's answer byte (-1 for none).
int SendRaw(const QString& name, const QByteArray& bytes) {
  QLocalSocket socket;
  QEventLoop loop;
  int answer = -1;
  QObject::connect(&socket, &QLocalSocket::readyRead, [&] {
    char c = 0;
    if (socket.read(&c, 1) == 1) answer = c;
  });
  // The loop ends when the server hangs up or the connection fails, so the answer has to be picked
  // up in readyRead.
  QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
  QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
  socket.connectToServer(SFInstanceSocketPath(name));
  socket.write(bytes);
  QTimer::singleShot(180000, &loop, &QEventLoop::quit);  // guard only
  loop.exec();
  return answer;
}

// Puts a four-byte length, highest byte first, before the payload: 300 becomes 0, 0, 1, 44. The
// length is passed separately so that a case can declare a wrong one.
QByteArray Framed(const QByteArray& payload, quint32 declared) {
  QByteArray f;
  f.append(static_cast<char>(declared >> 24)).append(static_cast<char>(declared >> 16));
  f.append(static_cast<char>(declared >> 8)).append(static_cast<char>(declared));
  return f + payload;
}

TEST(InstanceChannel, BadMessagesAreRefused) {
  CSFInstanceServer server;
  const QString name = UniqueName("bad");
  ASSERT_TRUE(server.Listen(name));
  std::vector<QByteArray> got;
  QObject::connect(&server, &CSFInstanceServer::PathReceived, [&](const QByteArray& p) { got.push_back(p); });

  const QByteArray good("/a/b.dav");
  struct {
    const char* what;
    QByteArray bytes;
    int answer;
  } cases[] = {
      {"good", Framed(good, static_cast<quint32>(good.size())), 1},
      {"invalid utf-8", Framed("/a/\xff\xfe", 5), 0},
      {"zero byte", Framed(QByteArray("/a\0b", 4), 4), 0},
      {"too long", Framed(QByteArray(kSFInstanceMaxPathBytes + 1, 'a'), kSFInstanceMaxPathBytes + 1), 0},
      {"huge length", Framed("x", 0x7fffffff), 0},
      {"empty: a start without a file", Framed("", 0), 1},
      {"trailing bytes", Framed("/a/bc", 4), 0},
  };
  // The huge length comes with a single byte of payload, so the refusal has to follow from the
  // header and not from waiting for the rest.
  for (const auto& c : cases) EXPECT_EQ(SendRaw(name, c.bytes), c.answer) << c.what;
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], good);
  EXPECT_EQ(got[1], QByteArray());

  EXPECT_FALSE(SFSendPathToRunningInstance(UniqueName("nobody"), L"/x", 1000));
  // A name containing a slash yields no socket path, so it cannot point outside the socket folder.
  EXPECT_FALSE(SFSendPathToRunningInstance(QStringLiteral("../escape"), L"/x", 1000));
  EXPECT_TRUE(SFInstanceSocketPath(QStringLiteral("a/b")).isEmpty());
}

}  // namespace

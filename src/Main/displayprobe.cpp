/*
 * Walks the list of platforms and returns an empty text at the first one that can be reached,
 * otherwise the reason for the first that could not. X11 is tested by really connecting, Wayland
 * by looking for the socket file.
 */
#include "displayprobe.h"

#include <QFileInfo>
#include <QList>
#include <xcb/xcb.h>

namespace {

QString WhyNoX11(const QByteArray& displayArg)
{
    const QByteArray display = displayArg.isEmpty() ? qgetenv("DISPLAY") : displayArg;
    if (display.isEmpty())
        return QStringLiteral("no display found: DISPLAY is not set");
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the object is disconnected in both cases.
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error != 0)
        return QStringLiteral("no display found: the X display %1 cannot be reached").arg(QString::fromLocal8Bit(display));
    return QString();
}

QString WhyNoWayland()
{
    QByteArray socket = qgetenv("WAYLAND_DISPLAY");
    if (socket.isEmpty())
        socket = "wayland-0";
    // A relative name is looked up in the runtime folder: wayland-0 under /run/user/1000 gives
    // /run/user/1000/wayland-0. An absolute path needs no runtime folder.
    if (!socket.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return QStringLiteral("no display found: XDG_RUNTIME_DIR is not set for Wayland");
        socket = runtime + '/' + socket;
    }
    if (!QFileInfo(QString::fromLocal8Bit(socket)).exists())
        return QStringLiteral("no display found: the Wayland display %1 is not there").arg(QString::fromLocal8Bit(socket));
    return QString();
}

}  // namespace

QString WhyNoDisplay(const QByteArray& platformArg, const QByteArray& displayArg)
{
    QByteArray platforms = platformArg.isEmpty() ? qgetenv("QT_QPA_PLATFORM") : platformArg;
    if (platforms.trimmed().isEmpty())
        platforms = "xcb";
    QString why;
    for (const QByteArray& spec : platforms.split(';')) {
        // "name:option=value,..."
        const QByteArray name = spec.trimmed().split(':').front();
        if (name.isEmpty())
            continue;
        QString reason;
        if (name == "xcb")
            reason = WhyNoX11(displayArg);
        else if (name.startsWith("wayland"))
            reason = WhyNoWayland();
        // A platform that is neither xcb nor wayland has set no reason and so counts as reachable.
        if (reason.isEmpty())
            return QString();
        // With "wayland;xcb" and both failing, the user reads the Wayland reason, the first
        // choice.
        if (why.isEmpty())
            why = reason;
    }
    return why;
}

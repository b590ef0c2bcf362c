// The user a test starts the program binary as when that user must own
// nothing of the program's files and folders: as root (CI) the user nobody,
// otherwise the test's own user (who cannot become another).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QFile>
#include <QFileDevice>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>

namespace progtest {

inline uid_t OtherUser() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }
inline gid_t OtherGroup() { return ::geteuid() == 0 ? 65534 : ::getegid(); }

// Hands a file or folder made by the test to the user.
inline bool GiveToOtherUser(const QString& path)
{
    return ::geteuid() != 0 || ::chown(QFile::encodeName(path).constData(), OtherUser(), OtherGroup()) == 0;
}

// What a shell command line puts before a command to run it as the user
// ("" when that is the test's own).
inline QString AsOtherUser()
{
    return ::geteuid() == 0
               ? QStringLiteral("setpriv --reuid=%1 --regid=%2 --clear-groups ").arg(OtherUser()).arg(OtherGroup())
               : QString();
}

// The environment with the sanitizers' suppression files (which lie in the
// source tree, maybe in a home only its owner enters) copied into folder,
// where the user can read them.
inline QProcessEnvironment WithSanitizerFilesIn(QProcessEnvironment env, const QString& folder)
{
    static const QRegularExpression file(QStringLiteral("suppressions=([^:]+)"));
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        QString options = env.value(QLatin1String(name));
        const QRegularExpressionMatch m = file.match(options);
        if (!m.hasMatch())
            continue;
        const QString copy = folder + QStringLiteral("/.") + QString::fromLatin1(name).toLower() + QStringLiteral(".supp");
        QFile::remove(copy);
        if (QFile::copy(m.captured(1), copy)) {
            QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            options.replace(m.capturedStart(1), m.capturedLength(1), copy);
            env.insert(QLatin1String(name), options);
        }
    }
    return env;
}

}  // namespace progtest

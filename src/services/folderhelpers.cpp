/*
 * Prepares output folders and builds the names of files that go into them. SnapshotFolderOf gives
 * a path ending in a slash, the form CreateMultiLevelDir needs, and PrepareWritableFolder creates
 * such a folder and proves it writable with a probe file. CheckOutputPath creates no folder: it
 * probes the one it is given and also tests path length and free space. Failures of these checks
 * are mostly shown to the user in a translated message box.
 */
#include "services/folderhelpers.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "services/appdirs.h"
#include "services/servicehooks.h"
#include "services/translate.h"

namespace {

std::mutex g_folderLock;  // serialises folder creation

constexpr uint64_t kMinFreeBytes = 0xA00000;  // 10 MiB
constexpr int kMaxOutputPathBytes = 209;

// Both arguments are also the lookup keys for the translation, so rewording one loses its
// translated entry.
void Tell(const wchar_t* text, const wchar_t* title) {
    const std::wstring t = TranslateString(text);
    const std::wstring ti = TranslateString(title);
    ShowMsgBox(t.c_str(), ti.c_str(), 0);
}

}  // namespace

int CreateMultiLevelDir(const wchar_t* path, int* error) {
    if (error != nullptr) {
        *error = 0;
    }
    if (path == nullptr) {
        return -1;
    }
    const std::wstring wpath(path);
    const QByteArray local = QFile::encodeName(QString::fromStdWString(wpath));
    struct stat st {};
    if (!local.isEmpty() && ::stat(local.constData(), &st) == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_folderLock);
    int result = -1;
    // Each '/' after the first character ends one level, so the path must end in '/' for its last
    // folder to be made. With "/a" present, "/a/b/" first fails on "/a" and then makes "/a/b"; the
    // last mkdir alone decides the result.
    for (size_t i = 1; i < wpath.size(); ++i) {
        if (wpath[i] != L'/') {
            continue;
        }
        const QByteArray level = QFile::encodeName(QString::fromStdWString(wpath.substr(0, i)));
        result = ::mkdir(level.constData(), 0777) == 0 ? 0 : -1;
        if (error != nullptr) {
            *error = result == 0 ? 0 : errno;
        }
    }
    return result;
}

void TellFolderFailure(const QString& folder, const QString& reason) {
    qInfo().noquote() << "Cannot write in the folder" << QDir::cleanPath(folder) + QStringLiteral(": ") + reason;
    const std::wstring text = TranslateString(L"Failed to create path!") + L"\n" +
                              (QDir::cleanPath(folder) + QStringLiteral(": ") + reason).toStdWString();
    ShowMsgBox(text.c_str(), TranslateString(L"Prompt").c_str(), 0);
}

void TellFolderFailure(const QString& folder, int error) {
    TellFolderFailure(folder, QString::fromLocal8Bit(std::strerror(error)));
}

std::wstring SnapshotFolderOf(const std::wstring& setting) {
    std::wstring folder = setting;
    if (folder.empty()) {
        folder = GetDataDirW() + L"/Pictures/";
    }
    if (folder.back() != L'/') {
        folder += L'/';
    }
    return folder;
}

bool PrepareWritableFolder(const std::wstring& folder) {
    int error = 0;
    if (CreateMultiLevelDir(folder.c_str(), &error) != 0) {
        TellFolderFailure(QString::fromStdWString(folder), error);
        return false;
    }
    // Made exclusively under a fresh name: no file of the user is opened.
    QTemporaryFile probe(QDir(QString::fromStdWString(folder)).filePath(QStringLiteral(".orvane-probe-XXXXXX.txt")));
    // Removal is left to the code below so that its outcome can be seen. A probe that stays behind
    // only brings a message, since writing has been proved by then.
    probe.setAutoRemove(false);
    if (!probe.open()) {
        TellFolderFailure(QString::fromStdWString(folder), probe.errorString());
        return false;
    }
    const QString name = probe.fileName();
    probe.close();
    if (!QFile::remove(name) && QFileInfo::exists(name)) {
        Tell(L"The file created under this path fails to be deleted.There will be extra files under the path!",
             L"Prompt");
    }
    return true;
}

bool CheckOutputPath(const QString& folder) {
    if (folder.isEmpty()) {
        return false;
    }
    // The limit counts encoded bytes, not characters: in UTF-8, 70 characters of three bytes each
    // make 210 and are refused.
    if (folder.toLocal8Bit().size() > kMaxOutputPathBytes) {
        Tell(L"Path Length too Long.", L"Attention");
        return false;
    }
    // The probe is a new file of a unique name, created exclusively: a file of
    // the user's is never opened, truncated or removed.
    QTemporaryFile probe(folder + QStringLiteral("/.orvane-probe-XXXXXX.txt"));
    probe.setAutoRemove(false);
    if (!probe.open()) {
        TellFolderFailure(folder, probe.errorString());
        return false;
    }
    probe.close();
    if (!probe.remove()) {
        Tell(L"The file created under this path fails to be deleted. There will be extra files "
             L"under the path!",
             L"Prompt");
    }
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &vfs) == 0) {
        // Widening both factors first keeps the product from overflowing 32 bits. 2560 free blocks
        // of 4096 bytes make exactly 10485760 and pass, 2559 do not. When statvfs fails, the
        // folder is accepted without this test.
        const uint64_t freeBytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
        if (freeBytes < kMinFreeBytes) {
            Tell(L"There is a few disk space, pertinent operation may be failed!", L"Prompt");
            return false;
        }
    }
    return true;
}

// Checks each part against a fixed range; the length of the month is not considered.
bool IsValidDate(int year, int month, int day) {
    return year >= 1970 && year <= 3000 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

int GetVideoFileType(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) {
        return 0;
    }
    // Seven characters, two more than ".rmvb", keep a longer ending from being cut down to a
    // match: ".mp4copy" becomes ".mp4cop" and gives 0.
    std::wstring ext = path.substr(dot, 7);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    // The position in this table plus one is the return value (".mp4" gives 3), so a new type
    // belongs at the end, with the loop bound raised.
    static const wchar_t* const kTypes[] = {L".dav", L".avi", L".mp4", L".ps",  L".ts",
                                            L".asf", L".flv", L".mov", L".wmv", L".rmvb"};
    for (int i = 0; i < 10; ++i) {
        if (ext == kTypes[i]) {
            return i + 1;
        }
    }
    return 0;
}

int MakeOutputFileName(int channel, uint32_t time, int sequence, std::wstring& out,
                       const std::wstring& suffix) {
    const time_t t = static_cast<time_t>(time);
    struct tm lt {};
    localtime_r(&t, &lt);
    wchar_t buf[261];
    int n = std::swprintf(buf, 261, L"%04d%02d%02d%02d%02d%02d", lt.tm_year + 1900, lt.tm_mon + 1,
                          lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    // Adding 100 between the two remainders brings negative numbers into 0 to 99 as well: -1 gives
    // 99, and 205 gives 5.
    const int seq = ((sequence % 100) + 100) % 100;
    if (n > 0) {
        if (channel == -1) {
            n += std::swprintf(buf + n, size_t(261 - n), L"_%02d", seq);
        } else if (channel >= 0 && channel < 0x1000000) {
            n += std::swprintf(buf + n, size_t(261 - n), L"[%d]_%02d", channel, seq);
        } else {
            // Remaining channel values are split into the low 24 bits and the top 8 bits:
            // 0x02000005 with sequence 7 adds "[5_2]_07".
            const uint32_t u = static_cast<uint32_t>(channel);
            n += std::swprintf(buf + n, size_t(261 - n), L"[%d_%d]_%02d", int(u & 0xFFFFFF),
                               int(u >> 24), seq);
        }
    }
    out.assign(buf, n > 0 ? size_t(n) : 0);
    out += suffix;
    // The cut comes after the suffix is added, so in an overlong name it is the suffix that loses
    // its end.
    if (out.size() > 260) {
        out.resize(260);
    }
    return 1;
}


/*
 * Keeps the index data of each recording in a cache file in the Index folder of the data
 * directory. Every cache starts with the recording's size, ctime and mtime as they were when it
 * was saved. A read compares these with a fresh stat of the recording, and a mismatch counts as no
 * cache, so nothing has to delete a cache when its recording changes. Saving replaces the file as
 * a whole, and first removes caches not used lately when the disk runs low.
 */
#include "services/indexcache.h"
#include "services/wholefilesave.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "services/appdirs.h"
#include "services/sffilefind.h"

namespace {

constexpr uint64_t kCleanBelowBytes = 0x6400000;  // 100 MiB
constexpr int64_t kMaxAgeSeconds = 604800;         // 7 days

// What ties a cache to its recording. The ctime also moves on a mere permission change, so that
// drops the cache although the contents are the same.
struct RecordingState {
    int64_t size = 0;
    int64_t ctime = 0;
    int64_t mtime = 0;
};

bool ReadState(const std::wstring& path, RecordingState& out) {
    struct stat st {};
    if (::stat(QFile::encodeName(QString::fromStdWString(path)).constData(), &st) != 0) {
        return false;
    }
    out.size = static_cast<int64_t>(st.st_size);
    out.ctime = static_cast<int64_t>(st.st_ctime);
    out.mtime = static_cast<int64_t>(st.st_mtime);
    return true;
}

// Lowest byte first, whatever the machine's own order: 0x0102 is stored as 02 01 and six zero
// bytes. The shifts work on an unsigned copy, so a negative value keeps its bits.
void PutLE64(char* out, int64_t value) {
    uint64_t u = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<char>(u & 0xFF);
        u >>= 8;
    }
}

int64_t GetLE64(const char* in) {
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i) {
        // Without the unsigned char cast a byte such as 0x80 could be sign-extended and set all
        // the higher bits of the result.
        u = (u << 8) | static_cast<unsigned char>(in[i]);
    }
    return static_cast<int64_t>(u);
}

QString IndexDir() { return GetDataDir() + QStringLiteral("/Index"); }

// Reads the cache of a recording whose state matches; false otherwise.
bool ReadValid(const std::wstring& recordingPath, std::vector<char>* data) {
    RecordingState state;
    if (!ReadState(recordingPath, state)) {
        return false;
    }
    QFile file(QString::fromStdWString(GetIndexFilePath(recordingPath)));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    char header[kIndexHeaderSize];
    if (file.read(header, kIndexHeaderSize) != qint64(kIndexHeaderSize)) {
        return false;  // short or empty: no cache
    }
    if (GetLE64(header) != state.size || GetLE64(header + 8) != state.ctime ||
        GetLE64(header + 16) != state.mtime) {
        return false;
    }
    // A null data asks only whether the cache is valid; the body is then not read.
    if (data != nullptr) {
        const QByteArray rest = file.readAll();
        data->assign(rest.constData(), rest.constData() + rest.size());
    }
    return true;
}

}  // namespace

// The last four characters of the name are cut whatever they are: "/rec/cam1.avi" gives "cam1.zki"
// in the Index folder. Recordings of the same name in different folders map to one cache file, and
// the header check decides for which of them it holds.
std::wstring GetIndexFilePath(const std::wstring& recordingPath) {
    size_t cut = recordingPath.rfind(L'\\');
    if (cut == std::wstring::npos) {
        cut = recordingPath.rfind(L'/');
    }
    std::wstring name = cut == std::wstring::npos ? recordingPath : recordingPath.substr(cut + 1);
    name.resize(name.size() >= 4 ? name.size() - 4 : 0);
    return (IndexDir() + QLatin1Char('/')).toStdWString() + name + L".zki";
}

bool SaveIndexFile(const char* data, int length, const std::wstring& recordingPath) {
    if (data == nullptr || length <= 0) {
        return false;
    }
    RecordingState state;
    if (!ReadState(recordingPath, state)) {
        return false;  // a header that matches nothing would never be used
    }
    const QString dir = IndexDir();
    if (!QDir().mkpath(dir)) {
        return false;
    }
    struct statvfs vfs {};
    // The product is what an unprivileged process may still use, widened to 64 bits before
    // multiplying. Cleaning comes before the new file is opened, so the freed space can serve it;
    // if statvfs fails, the save goes on without cleaning.
    if (::statvfs(QFile::encodeName(dir).constData(), &vfs) == 0 &&
        uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize) < kCleanBelowBytes) {
        CleanIndexFiles();
    }
    char header[kIndexHeaderSize];
    PutLE64(header, state.size);
    PutLE64(header + 8, state.ctime);
    PutLE64(header + 16, state.mtime);
    QSaveFile file(QString::fromStdWString(GetIndexFilePath(recordingPath)));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The header must come first, as ReadValid expects. The first failed write skips the rest, so
    // the commit is reached only with both parts written.
    return WriteWhole(file, header, kIndexHeaderSize) && WriteWhole(file, data, length) &&
           CommitWhole(file);
}

bool IsIndexFileValid(const std::wstring& recordingPath) {
    return ReadValid(recordingPath, nullptr);
}

bool ReadIndexFile(const std::wstring& recordingPath, std::vector<char>& data) {
    // Emptied first, so a failed read never leaves the caller with old bytes.
    data.clear();
    return ReadValid(recordingPath, &data);
}

void CleanIndexFiles() {
    CSFFileFind finder;
    const std::wstring pattern = (IndexDir() + QStringLiteral("/*.*")).toStdWString();
    if (!finder.FindFile(pattern.c_str())) {
        return;
    }
    const int64_t now = static_cast<int64_t>(::time(nullptr));
    // Any failure of the listing ends it, the normal end included.
    while (finder.FindNextFile()) {
        if (finder.MatchesMask(CSFFileFind::ATTR_DIRECTORY)) {
            continue;
        }
        const wchar_t* path = finder.GetFilePath();
        if (path == nullptr) {
            break;
        }
        const QByteArray local = QFile::encodeName(QString::fromWCharArray(path));
        struct stat st {};
        if (::stat(local.constData(), &st) != 0) {
            continue;
        }
        // Counted from the last access, not from the save, so a cache that is still being read can
        // outlive the seven days. An age of exactly 604800 seconds is kept, one second more is
        // deleted.
        if (now - static_cast<int64_t>(st.st_atime) > kMaxAgeSeconds) {
            ::unlink(local.constData());
        }
    }
}

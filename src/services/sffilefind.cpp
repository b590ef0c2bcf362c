/*
 * Lists the files of one directory that match a pattern, in the style of a find-first and
 * find-next loop. FindFile reads, filters and sorts the whole directory into m_entries and stands
 * on the first match, so the getters can be used before FindNextFile is called. Later changes on
 * disk do not show until the next FindFile. The text getters return pointers into member buffers,
 * which later calls overwrite; GetFileName and GetFileTitle share one.
 */
#include "services/sffilefind.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>

namespace {

constexpr size_t kNameChars = 1024;
constexpr size_t kPathChars = 2048;
constexpr size_t kExtChars = 16;
constexpr size_t kMaxPattern = 260;

// Copies text into buf (capacity chars), cut and always terminated.
const wchar_t* Fill(std::vector<wchar_t>& buf, const std::wstring& text) {
    // One place is kept for the terminator, so a 16-character buffer holds 15 characters. The
    // buffer must not be empty, or size() - 1 would wrap.
    const size_t n = std::min(text.size(), buf.size() - 1);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buf.begin());
    buf[n] = L'\0';
    return buf.data();
}

std::wstring Wide(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes)).toStdWString();
}

}  // namespace

CSFFileFind::CSFFileFind() {
    try {
        // The buffers get their full size once and are only rewritten later; Close and GetFilePath
        // read or write m_root[0] without checking its size.
        m_root.assign(kNameChars, L'\0');
        m_name.assign(kNameChars, L'\0');
        m_path.assign(kPathChars, L'\0');
        m_ext.assign(kExtChars, L'\0');
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Memory is not enough!");
    }
}

CSFFileFind::~CSFFileFind() = default;

// Closes the old search first, so after any failure the object is closed and m_lastError holds the
// reason.
bool CSFFileFind::FindFile(const wchar_t* pattern) {
    Close();
    if (pattern == nullptr) {
        m_lastError = EINVAL;
        return false;
    }
    const std::wstring wpattern(pattern);
    if (wpattern.size() >= kMaxPattern) {
        m_lastError = ENAMETOOLONG;
        return false;
    }
    const size_t slash = wpattern.find_last_of(L"/\\");
    const std::wstring rootText = slash == std::wstring::npos ? std::wstring() : wpattern.substr(0, slash + 1);
    std::wstring mask = slash == std::wstring::npos ? wpattern : wpattern.substr(slash + 1);
    // fnmatch would take "*.*" to require a dot, leaving out names such as "README"; "*" matches
    // them all.
    if (mask == L"*.*" || mask.empty()) {
        mask = L"*";
    }
    const QByteArray dirBytes = QFile::encodeName(
        QString::fromStdWString(rootText.empty() ? std::wstring(L".") : rootText));
    const QByteArray maskBytes = QFile::encodeName(QString::fromStdWString(mask));

    DIR* dir = ::opendir(dirBytes.constData());
    if (dir == nullptr) {
        m_lastError = errno;
        return false;
    }
    std::vector<Entry> entries;
    for (;;) {
        // readdir returns null both at the end and on an error. Only errno tells them apart, so it
        // must be cleared before each call.
        errno = 0;
        const dirent* de = ::readdir(dir);
        if (de == nullptr) {
            if (errno != 0) {
                // Saved before closedir, which may change errno.
                m_lastError = errno;
                ::closedir(dir);
                return false;
            }
            break;
        }
        // With no flags, "*" also matches a leading dot, so hidden names and the "." and ".."
        // entries get through.
        if (::fnmatch(maskBytes.constData(), de->d_name, 0) != 0) {
            continue;
        }
        Entry e;
        e.name = de->d_name;
        const std::string full = std::string(dirBytes.constData()) + "/" + e.name;
        struct stat st {};
        // lstat does not follow links, so a link to a directory counts as a normal file. If the
        // call fails, the entry is still listed with the values it started with.
        if (::lstat(full.c_str(), &st) == 0) {
            e.attributes = S_ISDIR(st.st_mode) ? ATTR_DIRECTORY : ATTR_NORMAL;
            // Read-only means that no write bit is set for owner, group or others; it does not
            // test the rights of this process.
            if ((st.st_mode & 0222) == 0) {
                e.attributes |= ATTR_READONLY;
            }
            e.size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
        }
        if (!e.name.empty() && e.name[0] == '.' && e.name != "." && e.name != "..") {
            e.attributes |= ATTR_HIDDEN;
        }
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    // readdir promises no order. "." and ".." come first, then the names by byte value, so "B"
    // stands before "a".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int ra = a.name == "." ? 0 : a.name == ".." ? 1 : 2;
        const int rb = b.name == "." ? 0 : b.name == ".." ? 1 : 2;
        return ra != rb ? ra < rb : a.name < b.name;
    });
    if (entries.empty()) {
        m_lastError = ENOENT;
        return false;
    }
    // Members are set only after everything has succeeded, so no partial list can be seen.
    m_entries = std::move(entries);
    m_index = 0;
    m_open = true;
    m_lastError = ERROR_NONE;
    Fill(m_root, rootText);
    return true;
}

// With three matches, two calls return true and the third returns false.
bool CSFFileFind::FindNextFile() {
    if (!m_open) {
        m_lastError = ERROR_NO_MORE_FILES;
        return false;
    }
    if (m_index + 1 >= m_entries.size()) {
        // Moved past the last entry, so the index no longer names a file once the search has run
        // out.
        m_index = m_entries.size();
        m_lastError = ERROR_NO_MORE_FILES;
        return false;
    }
    ++m_index;
    return true;
}

const wchar_t* CSFFileFind::GetFileName() {
    return Fill(m_name, HasEntry() ? Wide(m_entries[m_index].name) : std::wstring());
}

const wchar_t* CSFFileFind::GetFileTitle() {
    std::wstring name = HasEntry() ? Wide(m_entries[m_index].name) : std::wstring();
    // Cuts at the last dot: "a.tar.gz" gives "a.tar", and ".profile" gives an empty title.
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) {
        name.resize(dot);
    }
    return Fill(m_name, name);
}

const wchar_t* CSFFileFind::GetFileExt() {
    const std::wstring name = HasEntry() ? Wide(m_entries[m_index].name) : std::wstring();
    const size_t dot = name.rfind(L'.');
    // The extension keeps its dot, as in ".gz".
    return Fill(m_ext, dot == std::wstring::npos ? std::wstring() : name.substr(dot));
}

const wchar_t* CSFFileFind::GetFilePath() {
    // The root is empty when the search is closed or the pattern had no directory part; the result
    // is then null, unlike the other text getters, which return an empty string.
    if (m_root[0] == L'\0') {
        return nullptr;
    }
    std::wstring path(m_root.data());
    if (path.back() != L'/' && path.back() != L'\\') {
        path += L'/';
    }
    if (HasEntry()) {
        path += Wide(m_entries[m_index].name);
    }
    return Fill(m_path, path);
}

const wchar_t* CSFFileFind::GetRoot() const { return m_root.data(); }

uint64_t CSFFileFind::GetLength() const { return HasEntry() ? m_entries[m_index].size : 0; }

bool CSFFileFind::IsDots() const {
    if (!HasEntry()) {
        return false;
    }
    const Entry& e = m_entries[m_index];
    return (e.attributes & ATTR_DIRECTORY) != 0 && (e.name == "." || e.name == "..");
}

bool CSFFileFind::MatchesMask(uint32_t mask) const {
    // One shared bit is enough; the entry need not have every attribute in the mask.
    return HasEntry() && (m_entries[m_index].attributes & mask) != 0;
}

void CSFFileFind::Close() {
    m_entries.clear();
    m_index = 0;
    m_open = false;
    // Ending the text at its first character is enough to empty the root while the buffer keeps
    // its size.
    m_root[0] = L'\0';
}

/*
 * Keeps the user's layouts in one enciphered file in the data folder. Saving joins them into
 * lines, enciphers the text under the key held in g_config and puts a digest of the cipher text in
 * front. Loading runs the same steps backwards and puts a default layout in place of a line that
 * fails the layout check. ProtectFile and UnprotectFile apply the same seal in place to a file
 * given by its path.
 */
#include "services/customlayoutfile.h"
#include "services/wholefilesave.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <cstring>
#include <openssl/crypto.h>

#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/customlayoutcheck.h"
#include "services/descipher.h"
#include "services/md5.h"

namespace {

constexpr size_t kDigestSize = 16;
constexpr qint64 kMaxFileSize = 1 << 20;  // ten layout strings are far smaller

std::string LayoutKey() {
    const QByteArray bytes = QString::fromStdWString(g_config.CustomLayoutKey).toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The size is tested before reading, so a file above 1048576 bytes is refused without being
// loaded; out stays untouched on failure.
bool ReadFile(const QString& path, std::string& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) {
        return false;
    }
    const QByteArray data = file.readAll();
    out.assign(data.constData(), size_t(data.size()));
    return true;
}

bool WriteFile(const QString& path, const std::string& data) {
    // A failed mkpath needs no test of its own, as the open then fails. QSaveFile writes to a
    // temporary file, so a return before the commit leaves the earlier file in place.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    return WriteWhole(file, data.data(), qint64(data.size())) && CommitWhole(file);
}

void Wipe(std::string& s) {
    if (!s.empty()) {
        // A plain memset just before clear could be optimised away; OPENSSL_cleanse is not.
        OPENSSL_cleanse(&s[0], s.size());
    }
    s.clear();
}

bool IsBlank(const std::string& line) {
    return line.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

}  // namespace

std::string GetCustomLayoutFilePath() {
    return QFile::encodeName(GetDataDir() + QStringLiteral("/CustomLayout.dat")).toStdString();
}

std::string ProtectText(const std::string& plain, const std::string& key) {
    const std::string cipher = CDesCipher(key).Encrypt(plain);
    return Md5Digest(cipher.data(), cipher.size()) + cipher;
}

bool UnprotectText(const std::string& sealed, const std::string& key, std::string& plain) {
    plain.clear();
    if (sealed.size() < kDigestSize) {
        return false;
    }
    const std::string body = sealed.substr(kDigestSize);
    // The digest covers the cipher text, so a damaged file is refused before anything is
    // deciphered, and plain stays empty.
    if (Md5Digest(body.data(), body.size()) != sealed.substr(0, kDigestSize)) {
        return false;
    }
    plain = CDesCipher(key).Decrypt(body);
    return true;
}

// True when the file name (not the folders above it) holds the extension's dot.
static bool NameHasExtension(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return std::strchr(slash != nullptr ? slash + 1 : path, '.') != nullptr;
}

bool ProtectFile(const char* path) {
    if (path == nullptr || !NameHasExtension(path)) {
        return false;
    }
    const QString qpath = QFile::decodeName(path);
    std::string plain;
    if (!ReadFile(qpath, plain)) {
        return false;
    }
    const bool ok = WriteFile(qpath, ProtectText(plain, LayoutKey()));
    Wipe(plain);
    return ok;
}

// Success is 0 here, whereas ProtectFile reports it as true.
int UnprotectFile(const char* path) {
    if (path == nullptr || !NameHasExtension(path)) {
        return 1;
    }
    const QString qpath = QFile::decodeName(path);
    std::string sealed;
    std::string plain;
    if (!ReadFile(qpath, sealed) || !UnprotectText(sealed, LayoutKey(), plain)) {
        return 1;
    }
    const bool ok = WriteFile(qpath, plain);
    Wipe(plain);
    return ok ? 0 : 1;
}

bool SaveCustomLayouts(std::vector<std::string>& layouts) {
    // Refusing an empty list keeps a stored file from being replaced by one without layouts.
    if (layouts.empty()) {
        return false;
    }
    std::string plain;
    for (const std::string& layout : layouts) {
        plain += layout;
        plain += "\r\n";
    }
    const bool ok = WriteFile(QFile::decodeName(GetCustomLayoutFilePath().c_str()),
                              ProtectText(plain, LayoutKey()));
    Wipe(plain);
    return ok;
}

bool LoadCustomLayouts(std::vector<std::string>& layouts) {
    layouts.clear();
    std::string sealed;
    std::string plain;
    if (!ReadFile(QFile::decodeName(GetCustomLayoutFilePath().c_str()), sealed) ||
        !UnprotectText(sealed, LayoutKey(), plain)) {
        return false;
    }
    size_t start = 0;
    while (start < plain.size()) {
        size_t end = plain.find('\n', start);
        end = end == std::string::npos ? plain.size() : end + 1;
        std::string line = plain.substr(start, end - start);
        start = end;
        // Loaded lines keep their line ending and saving adds another, so "A\r\n" is stored as
        // "A\r\n\r\n". The blank second line is skipped here and uses up no slot.
        if (IsBlank(line)) {
            continue;
        }
        size_t textEnd = line.size();
        while (textEnd > 0 && (line[textEnd - 1] == '\n' || line[textEnd - 1] == '\r')) {
            --textEnd;
        }
        // The check sees the text without its line ending, which is put back after a default. The
        // number of layouts kept so far picks that default: after two kept lines, a bad third one
        // gets slot 2.
        if (!IsValidLayoutString(line.substr(0, textEnd))) {
            const char* def = DefaultLayoutString(int(layouts.size()));
            line = (def != nullptr ? std::string(def) : std::string()) + line.substr(textEnd);
            if (def == nullptr) {
                continue;  // beyond the ten slots: nothing to fall back to
            }
        }
        layouts.push_back(std::move(line));
    }
    return !layouts.empty();
}

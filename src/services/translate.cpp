#include "services/translate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QTranslator>
#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>
#include <tinyxml.h>

#include "services/appdirs.h"
#include "services/xmlnesting.h"

std::atomic<int> g_LanguageId{1};

namespace {

constexpr int kResultBuffers = 5;

std::mutex g_tableLock;                        // guards the three below
std::map<std::wstring, std::wstring> g_table;  // guarded by g_tableLock
bool g_loaded = false;                         // guarded by g_tableLock
int g_loadedId = 1;                            // guarded by g_tableLock

enum class LoadResult { kLoaded, kMissing, kRefused };

// Loads the language file of id into the table; the table is not emptied, so
// keys the new file lacks keep what an earlier language gave them. A damaged
// file, or one nested too deeply to parse safely, is refused whole and logged.
// Caller holds g_tableLock.
LoadResult LoadLanguageLocked(int id) {
    const QString path = GetResourceDir() + QStringLiteral("/Lang_%1.xml").arg(id);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return LoadResult::kMissing;
    }
    const QByteArray data = file.readAll();
    if (!XmlNestingWithin(data.constData(), static_cast<size_t>(data.size()))) {
        qInfo().noquote() << QStringLiteral("Language file %1 is nested deeper than %2 levels; not used")
                                 .arg(path)
                                 .arg(kMaxXmlNesting);
        return LoadResult::kRefused;
    }
    // The parser steps over a UTF-8 character by the length its first byte
    // announces, past the end of the text when the character is cut short:
    // it gets valid UTF-8, every broken sequence replaced by U+FFFD.
    const QByteArray text = QString::fromUtf8(data).toUtf8();
    TiXmlDocument doc;
    doc.Parse(text.constData(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = doc.Error() ? nullptr : doc.RootElement();
    if (root == nullptr) {
        qInfo().noquote() << QStringLiteral("Language file %1 is not valid XML; not used").arg(path);
        return LoadResult::kRefused;
    }
    for (const TiXmlElement* el = root->FirstChildElement(); el != nullptr;
         el = el->NextSiblingElement()) {
        const char* name = el->Attribute("name");
        const char* value = el->Attribute("value");
        if (name == nullptr || value == nullptr) {
            continue;  // an entry needs both
        }
        g_table[QString::fromUtf8(name).toStdWString()] = QString::fromUtf8(value).toStdWString();
    }
    return LoadResult::kLoaded;
}

}  // namespace

std::wstring TranslateString(const wchar_t* key) {
    if (key == nullptr) {
        return std::wstring();
    }
    const int id = g_LanguageId.load();
    std::lock_guard<std::mutex> lock(g_tableLock);
    if (!g_loaded || g_loadedId != id) {
        // A missing file is looked for again at the next call; a refused one
        // is not read again for this language.
        if (LoadLanguageLocked(id) != LoadResult::kMissing) {
            g_loaded = true;
            g_loadedId = id;
        }
    }
    const auto it = g_table.find(key);
    return it != g_table.end() ? it->second : std::wstring(key);
}

const wchar_t* Translate(const wchar_t* key) {
    thread_local wchar_t buffers[kResultBuffers][kTranslateMaxChars + 1];
    thread_local int next = 0;
    const std::wstring text = TranslateString(key);
    wchar_t* out = buffers[next];
    next = (next + 1) % kResultBuffers;
    const size_t n = std::min(text.size(), kTranslateMaxChars);
    std::wmemcpy(out, text.data(), n);
    out[n] = L'\0';
    return out;
}

void ResetTranslationsForTest() {
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_table.clear();
    g_loaded = false;
    g_loadedId = 1;
}

QString TranslateQ(const wchar_t* key) { return QString::fromStdWString(TranslateString(key)); }

QTranslator& GetQtTranslator() {
    static QTranslator translator;
    return translator;
}

bool ApplyQtTranslation(int languageId) {
    QTranslator& translator = GetQtTranslator();
    QCoreApplication::removeTranslator(&translator);
    if (languageId == 0) {
        return false;
    }
    if (!translator.load(GetResourceDir() + QStringLiteral("/qt_pt.qm"))) {
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

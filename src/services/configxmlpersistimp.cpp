#include "services/configxmlpersistimp.h"

#include <cctype>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <cmath>
#include <tinyxml.h>

#include "services/wholefilesave.h"
#include "services/xmlnesting.h"

namespace {

std::string ToLocal(const wchar_t* text) {
    return text == nullptr ? std::string()
                           : QString::fromWCharArray(text).toLocal8Bit().toStdString();
}

// The attribute "value" of a key element, trimmed; false when there is none.
// Values are read here rather than by TinyXML's typed queries: its on/off
// query aborts on an empty value, and its number queries take "12abc" as 12.
bool ValueText(const TiXmlElement* el, QByteArray& text) {
    const char* value = el == nullptr ? nullptr : el->Attribute("value");
    if (value == nullptr) {
        return false;
    }
    text = QByteArray(value).trimmed();
    return true;
}

// Parses the text, refusing a damaged file or one nested deeper than the
// parser's recursion can take; a refused file leaves an empty document and
// sets *refused.
std::unique_ptr<TiXmlDocument> ParseSettings(const QByteArray& data, const QString& origin, bool* refused) {
    auto doc = std::make_unique<TiXmlDocument>();
    *refused = true;
    if (!XmlNestingWithin(data.constData(), static_cast<size_t>(data.size()))) {
        qInfo().noquote() << QStringLiteral("Settings file %1 is nested deeper than %2 levels; defaults apply")
                                 .arg(origin)
                                 .arg(kMaxXmlNesting);
        return doc;
    }
    // A file that declares UTF-8 is read by the parser one character at a
    // time, by the length each first byte announces, past the end of the text
    // when the last character is cut short: it gets valid UTF-8, every broken
    // sequence replaced by U+FFFD. A file the program wrote is UTF-8 already.
    const QByteArray text = QString::fromUtf8(data).toUtf8();
    doc->Parse(text.constData(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (doc->Error()) {
        qInfo().noquote() << QStringLiteral("Settings file %1 is not valid XML (%2); defaults apply")
                                 .arg(origin, QString::fromLocal8Bit(doc->ErrorDesc()));
        doc = std::make_unique<TiXmlDocument>();
        return doc;
    }
    *refused = false;
    return doc;
}

// A free name beside the settings file for its damaged copy:
// "<file>.damaged-<local time>", with a counter when that is taken.
QString DamagedCopyName(const QString& path) {
    const QString base = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n) {
        name = base + QLatin1Char('-') + QString::number(n);
    }
    return name;
}

}  // namespace

CConfigXMLPersistImp::CConfigXMLPersistImp(const wchar_t* path)
    : m_doc(std::make_unique<TiXmlDocument>()) {
    if (path == nullptr) {
        return;
    }
    const QString qpath = QFileInfo(QString::fromWCharArray(path)).absoluteFilePath();
    m_path = qpath.toStdWString();
    QFile file(qpath);
    if (!file.open(QIODevice::ReadOnly)) {
        return;  // no file: every key takes its default
    }
    m_doc = ParseSettings(file.readAll(), qpath, &m_damaged);
}

CConfigXMLPersistImp::~CConfigXMLPersistImp() = default;

const TiXmlElement* CConfigXMLPersistImp::FindKey(const wchar_t* section,
                                                  const wchar_t* key) const {
    const TiXmlElement* root = m_doc->RootElement();
    if (root == nullptr || section == nullptr || key == nullptr) {
        return nullptr;
    }
    const TiXmlElement* sec = root->FirstChildElement(ToLocal(section).c_str());
    if (sec == nullptr) {
        return nullptr;
    }
    return sec->FirstChildElement(ToLocal(key).c_str());
}

double CConfigXMLPersistImp::GetDouble(const wchar_t* section, const wchar_t* key, double def) {
    QByteArray text;
    if (!ValueText(FindKey(section, key), text)) {
        return def;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : def;
}

int CConfigXMLPersistImp::GetInt(const wchar_t* section, const wchar_t* key, int def) {
    return GetIntEx(section, key, def);
}

bool CConfigXMLPersistImp::GetBool(const wchar_t* section, const wchar_t* key, bool def) {
    QByteArray text;
    if (!ValueText(FindKey(section, key), text)) {
        return def;
    }
    const QByteArray word = text.toLower();
    if (word == "1" || word == "true" || word == "yes") {
        return true;
    }
    if (word == "0" || word == "false" || word == "no") {
        return false;
    }
    return def;
}

int CConfigXMLPersistImp::GetIntEx(const wchar_t* section, const wchar_t* key, int def) {
    QByteArray text;
    if (!ValueText(FindKey(section, key), text)) {
        return def;
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : def;
}

std::wstring CConfigXMLPersistImp::GetString(const wchar_t* section, const wchar_t* key,
                                             const std::wstring& def) {
    if (const TiXmlElement* el = FindKey(section, key)) {
        if (const char* text = el->Attribute("value")) {
            return QString::fromLocal8Bit(text).toStdWString();
        }
    }
    return def;
}

void CConfigXMLPersistImp::LoadFromString(const char* xml) {
    if (xml == nullptr) {
        return;
    }
    bool refused = false;
    m_doc = ParseSettings(QByteArray(xml), QStringLiteral("text"), &refused);
}

bool CConfigXMLPersistImp::WriteText(const std::string& text) {
    if (m_path.empty()) {
        return false;
    }
    const QString qpath = QString::fromStdWString(m_path);
    const QString folder = QFileInfo(qpath).absolutePath();
    if (!QDir().mkpath(folder)) {
        qInfo().noquote() << QStringLiteral("Settings not saved: folder %1 cannot be created").arg(folder);
        return false;
    }
    if (m_damaged) {
        // The user's settings file that could not be read is kept beside
        // the one written now; without that copy nothing is written.
        if (QFileInfo::exists(qpath)) {
            const QString copy = DamagedCopyName(qpath);
            if (!QFile::copy(qpath, copy)) {
                qInfo().noquote() << QStringLiteral("Settings not saved: the unreadable %1 cannot be kept as %2")
                                         .arg(qpath, copy);
                return false;
            }
            qInfo().noquote() << QStringLiteral("Settings file %1 could not be read; kept as %2").arg(qpath, copy);
        }
        m_damaged = false;
    }
    QSaveFile file(qpath);
    if (!file.open(QIODevice::WriteOnly)) {
        qInfo().noquote() << QStringLiteral("Settings not saved to %1: %2").arg(qpath, file.errorString());
        return false;
    }
    if (!WriteWhole(file, text.data(), static_cast<qint64>(text.size())) || !CommitWhole(file)) {
        qInfo().noquote() << QStringLiteral("Settings not saved to %1: %2").arg(qpath, file.errorString());
        return false;
    }
    return true;
}

std::wstring CConfigXMLPersistImp::GetPath() const { return m_path; }

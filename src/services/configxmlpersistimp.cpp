#include "services/configxmlpersistimp.h"

#include <cctype>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <tinyxml.h>

namespace {

std::string ToLocal(const wchar_t* text) {
    return text == nullptr ? std::string()
                           : QString::fromWCharArray(text).toLocal8Bit().toStdString();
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
    const QByteArray data = file.readAll();
    m_doc->Parse(data.constData(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (m_doc->Error()) {
        qInfo().noquote() << QStringLiteral("Settings file %1 is not valid XML (%2); defaults apply")
                                 .arg(qpath, QString::fromLocal8Bit(m_doc->ErrorDesc()));
        m_doc = std::make_unique<TiXmlDocument>();
    }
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
    double value = def;
    if (const TiXmlElement* el = FindKey(section, key)) {
        if (el->QueryDoubleAttribute("value", &value) != TIXML_SUCCESS) {
            value = def;
        }
    }
    return value;
}

int CConfigXMLPersistImp::GetInt(const wchar_t* section, const wchar_t* key, int def) {
    return GetIntEx(section, key, def);
}

namespace {

// Whether text starts with word, compared without case.
bool StartsWithWord(const char* text, const char* word) {
    for (; *word != '\0'; ++text, ++word) {
        if (std::tolower(static_cast<unsigned char>(*text)) != *word) {
            return false;  // also at the end of text
        }
    }
    return true;
}

}  // namespace

bool CConfigXMLPersistImp::GetBool(const wchar_t* section, const wchar_t* key, bool def) {
    // The words the XML library's own boolean reading takes ("true", "yes",
    // "1" / "false", "no", "0", any case, as a prefix), read here because that
    // reading aborts the program on an empty value. Anything else: the default.
    const TiXmlElement* el = FindKey(section, key);
    const char* text = el != nullptr ? el->Attribute("value") : nullptr;
    if (text == nullptr || *text == '\0') {
        return def;
    }
    for (const char* word : {"true", "yes", "1"}) {
        if (StartsWithWord(text, word)) {
            return true;
        }
    }
    for (const char* word : {"false", "no", "0"}) {
        if (StartsWithWord(text, word)) {
            return false;
        }
    }
    return def;
}

int CConfigXMLPersistImp::GetIntEx(const wchar_t* section, const wchar_t* key, int def) {
    int value = def;
    if (const TiXmlElement* el = FindKey(section, key)) {
        if (el->QueryIntAttribute("value", &value) != TIXML_SUCCESS) {
            value = def;
        }
    }
    return value;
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
    m_doc = std::make_unique<TiXmlDocument>();
    m_doc->Parse(xml, nullptr, TIXML_ENCODING_UNKNOWN);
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
    QSaveFile file(qpath);
    if (!file.open(QIODevice::WriteOnly)) {
        qInfo().noquote() << QStringLiteral("Settings not saved to %1: %2").arg(qpath, file.errorString());
        return false;
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        qInfo().noquote() << QStringLiteral("Settings not saved to %1: %2").arg(qpath, file.errorString());
        return false;
    }
    return true;
}

std::wstring CConfigXMLPersistImp::GetPath() const { return m_path; }

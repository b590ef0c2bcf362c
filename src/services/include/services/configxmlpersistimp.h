// CConfigXMLPersistImp: the settings store over one XML file.
//
// The file is read once, by the constructor, and written by WriteText to the
// same absolute path (the folder is created when missing; the write goes
// through a temporary file that replaces the old one only when complete). A
// file that fails to parse is copied to "<file>.damaged-<time>" before the
// first write replaces it.
// Lookups take the document's root element whatever its name, in it the first
// child element named like the section, in that the first child element named
// like the key, and read its attribute "value". An XML declaration or comments
// before the root are skipped.
//
// Threading: not thread-safe; owned and locked by CConfigManager.
#pragma once

#include <memory>
#include <string>

#include "services/iconfigpersistent.h"

class TiXmlDocument;
class TiXmlElement;

class CConfigXMLPersistImp : public IConfigPersistent {
public:
    // path: absolute path of the settings file; null gives an empty store
    // without a file. A relative path is made absolute against the current
    // folder once, here.
    explicit CConfigXMLPersistImp(const wchar_t* path);
    ~CConfigXMLPersistImp() override;

    CConfigXMLPersistImp(const CConfigXMLPersistImp&) = delete;
    CConfigXMLPersistImp& operator=(const CConfigXMLPersistImp&) = delete;

    double GetDouble(const wchar_t* section, const wchar_t* key, double def) override;
    int GetInt(const wchar_t* section, const wchar_t* key, int def) override;
    bool GetBool(const wchar_t* section, const wchar_t* key, bool def) override;
    int GetIntEx(const wchar_t* section, const wchar_t* key, int def) override;
    std::wstring GetString(const wchar_t* section, const wchar_t* key,
                           const std::wstring& def) override;
    void LoadFromString(const char* xml) override;
    bool WriteText(const std::string& text) override;
    std::wstring GetPath() const override;

private:
    const TiXmlElement* FindKey(const wchar_t* section, const wchar_t* key) const;

    std::unique_ptr<TiXmlDocument> m_doc;
    std::wstring m_path;
    bool m_damaged = false;  // the file read by the constructor was refused; kept at the first write
};

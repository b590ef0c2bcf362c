// CConfigItem: binds one key of the settings file to one field of the
// settings object. Exactly one of the four field pointers is set.
//
// Threading: not thread-safe; used by CConfigManager under its lock.
#pragma once

#include <cstdint>
#include <string>

class IConfigPersistent;
class TiXmlElement;

class CConfigItem {
public:
    enum Kind { KIND_BOOL, KIND_INT, KIND_DOUBLE, KIND_STRING };

    CConfigItem(const wchar_t* section, const wchar_t* key, bool* field, bool def);
    CConfigItem(const wchar_t* section, const wchar_t* key, int* field, int def,
                uint32_t scale, uint32_t minimum, uint32_t maximum);
    CConfigItem(const wchar_t* section, const wchar_t* key, double* field, double def);
    CConfigItem(const wchar_t* section, const wchar_t* key, std::wstring* field,
                std::wstring def);

    // Reads the bound field from the store; a missing key gives the default,
    // and a string key with a non-empty default never loads as empty.
    void Load(IConfigPersistent& store);
    // Appends the key's element to the section element.
    void Save(TiXmlElement* section) const;

    const wchar_t* GetSection() const { return m_section; }
    const wchar_t* GetKey() const { return m_key; }

private:
    const wchar_t* m_section;  // literal, not owned
    const wchar_t* m_key;      // literal, not owned
    Kind m_kind;
    bool* m_bool = nullptr;
    int* m_int = nullptr;
    double* m_double = nullptr;
    std::wstring* m_string = nullptr;
    bool m_defBool = false;
    int m_defInt = 0;
    double m_defDouble = 0.0;
    std::wstring m_defString;
    uint32_t m_scale = 0;
    uint32_t m_min = 0;
    uint32_t m_max = 0;
};

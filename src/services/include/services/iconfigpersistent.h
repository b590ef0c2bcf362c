// IConfigPersistent: the store behind the settings object. Lookups go by
// section name and key name; a key the store lacks yields the given default.
//
// Threading: not thread-safe; used by CConfigManager under its own lock.
#pragma once

#include <string>

class IConfigPersistent {
public:
    virtual ~IConfigPersistent() = default;

    virtual double GetDouble(const wchar_t* section, const wchar_t* key, double def) = 0;
    virtual int GetInt(const wchar_t* section, const wchar_t* key, int def) = 0;
    virtual bool GetBool(const wchar_t* section, const wchar_t* key, bool def) = 0;
    virtual int GetIntEx(const wchar_t* section, const wchar_t* key, int def) = 0;
    virtual std::wstring GetString(const wchar_t* section, const wchar_t* key,
                                   const std::wstring& def) = 0;
    // Parses the text into the store's document; a null text does nothing.
    virtual void LoadFromString(const char* xml) = 0;
    // Replaces the stored file with the given text, atomically: on failure the
    // previous file stays as it was. Returns false on failure.
    virtual bool WriteText(const std::string& text) = 0;
    // The absolute path the store reads and writes.
    virtual std::wstring GetPath() const = 0;
};

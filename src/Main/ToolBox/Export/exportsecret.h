// ExportSecret: a password on its way from the play side to the export
// engine or a cut job. Its buffer is wiped when it goes; the text never
// prints itself. WipeText wipes a string's whole buffer (a moved-from short
// string keeps its characters in place otherwise).
//
// Threading: a plain value, owned by one thread at a time.
#pragma once

#include <openssl/crypto.h>

#include <string>

template <typename S>
inline void WipeText(S& text)
{
    if (text.capacity() > 0) OPENSSL_cleanse(&text[0], text.capacity() * sizeof(typename S::value_type));
    text.clear();
}

class ExportSecret {
public:
    ExportSecret() = default;
    explicit ExportSecret(std::wstring text) : m_text(std::move(text)) {}
    ~ExportSecret() { WipeText(m_text); }
    ExportSecret(const ExportSecret&) = delete;
    ExportSecret& operator=(const ExportSecret&) = delete;

    const std::wstring& Text() const { return m_text; }
    // Hands the text on; this holder is wiped.
    std::wstring Take()
    {
        std::wstring out = m_text;
        WipeText(m_text);
        return out;
    }

private:
    std::wstring m_text;
};

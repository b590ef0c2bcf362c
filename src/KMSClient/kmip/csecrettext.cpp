/*
 * Keeps a secret's bytes from outliving their use: the destructor and each assignment go through
 * clear(), which overwrites the old storage before freeing it.
 */
#include "kmip/csecrettext.h"

#include <openssl/crypto.h>

#include <cstring>

namespace Velnor {
namespace Cryvex {

CSecretText::~CSecretText() { clear(); }

CSecretText::CSecretText(const CSecretText& other) { assign(other.data(), other.size()); }

CSecretText& CSecretText::operator=(const CSecretText& other)
{
    // On self-assignment assign() would wipe the source before copying it.
    if (this != &other)
        assign(other.data(), other.size());
    return *this;
}

void CSecretText::clear()
{
    if (!m_bytes.empty())
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_size = 0;
}

void CSecretText::assign(const char* data, size_t size)
{
    clear();
    if (!data)
        size = 0;
    // Sized once, so no regrowth leaves an unwiped copy.
    m_bytes.resize(size + 1, '\0');
    if (size)
        std::memcpy(m_bytes.data(), data, size);
    m_size = size;
}

}  // namespace Cryvex
}  // namespace Velnor

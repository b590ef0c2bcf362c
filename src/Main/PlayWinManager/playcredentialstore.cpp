/*
 * Keeps secrets in memory behind one mutex and overwrites their bytes before the memory is let go.
 * Passwords are plain strings, so the methods that replace, drop or clear them call WipeString
 * first; key material sits in Secret objects, which wipe themselves when erased or assigned over.
 * The setters check lengths on the way in, and the Take methods rely on that when they copy
 * material out. The mutex is not recursive, so no method here calls another locking one while
 * holding it.
 */
#include "PlayWinManager/playcredentialstore.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

CPlayCredentialStore::Secret::Secret(const unsigned char* data, size_t length) : bytes(data, data + length) {}

CPlayCredentialStore::Secret::Secret(Secret&& other) noexcept : bytes(std::move(other.bytes)) { other.bytes.clear(); }

CPlayCredentialStore::Secret& CPlayCredentialStore::Secret::operator=(Secret&& other) noexcept
{
    // Assigning an object to itself would wipe its own value without this check. The wipe precedes
    // the move because the vector may free its old buffer with the secret still in it.
    if (this != &other) {
        Wipe();
        bytes = std::move(other.bytes);
        other.bytes.clear();
    }
    return *this;
}

CPlayCredentialStore::Secret::~Secret() { Wipe(); }

void CPlayCredentialStore::Secret::Wipe()
{
    // The overwrite has to come before clear(), which only sets the size to 0. A plain memset
    // could be optimised away here.
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

namespace {

bool MaterialFits(const unsigned char* data, int length)
{
    // The sign is checked before the cast, which would turn a negative length into a huge one.
    // Lengths 1 to 128 pass, 129 fails.
    return data && length > 0 && static_cast<unsigned>(length) <= CPlayCredentialStore::kMaxMaterialBytes;
}

void CopyOut(const std::vector<unsigned char>& bytes, unsigned char* out, unsigned* length)
{
    // The whole 128 bytes are written whatever the length: a 16-byte value is followed by 112 zero
    // bytes.
    std::memset(out, 0, CPlayCredentialStore::kMaxMaterialBytes);
    std::memcpy(out, bytes.data(), bytes.size());
    *length = static_cast<unsigned>(bytes.size());
}

}  // namespace

CPlayCredentialStore::CPlayCredentialStore() = default;

CPlayCredentialStore::~CPlayCredentialStore() { Clear(); }

void CPlayCredentialStore::WipeString(std::wstring& s)
{
    if (!s.empty())
        OPENSSL_cleanse(&s[0], s.size() * sizeof(wchar_t));
    s.clear();
}

int CPlayCredentialStore::GetRecentPasswordCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_recentPasswords.size());
}

std::wstring CPlayCredentialStore::GetRecentPassword(int i) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Each call locks on its own, so the list may have changed since the caller read the count.
    if (i < 0 || static_cast<size_t>(i) >= m_recentPasswords.size())
        return std::wstring();
    return m_recentPasswords[static_cast<size_t>(i)];
}

void CPlayCredentialStore::AddRecentPassword(const std::wstring& password)
{
    if (password.empty())
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (std::find(m_recentPasswords.begin(), m_recentPasswords.end(), password) != m_recentPasswords.end())
        return;
    m_recentPasswords.insert(m_recentPasswords.begin(), password);
    while (m_recentPasswords.size() > kMaxRecentPasswords) {
        // Wiped by hand, since a wstring does not overwrite its text when destroyed.
        WipeString(m_recentPasswords.back());
        m_recentPasswords.pop_back();
    }
}

void CPlayCredentialStore::SetFilePassword(const std::wstring& path, const std::wstring& password)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::wstring& slot = m_filePasswords[path];
    WipeString(slot);
    slot = password;
}

std::wstring CPlayCredentialStore::GetFilePassword(const std::wstring& path) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_filePasswords.find(path);
    return it == m_filePasswords.end() ? std::wstring() : it->second;
}

void CPlayCredentialStore::EraseFilePassword(const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_filePasswords.find(path);
    if (it == m_filePasswords.end())
        return;
    WipeString(it->second);
    m_filePasswords.erase(it);
}

bool CPlayCredentialStore::SetVkekId(const std::wstring& path, const unsigned char* id, int length)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_vkekIds.erase(path);  // the Secret wipes itself
    // The erase comes before this check so that refused material leaves no old value behind.
    // emplace needs it too, as it would not replace an existing entry.
    if (!MaterialFits(id, length))
        return false;
    m_vkekIds.emplace(path, Secret(id, static_cast<size_t>(length)));
    return true;
}

bool CPlayCredentialStore::SetVkPasswdIds(const std::wstring& path, const unsigned char* id1, int len1,
                                          const unsigned char* id2, int len2, const unsigned char* id3, int len3)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_vkIds.erase(path);
    // All three are checked before any is stored, so an entry in m_vkIds holds the full set and
    // TakeVkPasswdIds need only look up the path.
    if (!MaterialFits(id1, len1) || !MaterialFits(id2, len2) || !MaterialFits(id3, len3))
        return false;
    PasswdIds ids;
    ids.keyId = Secret(id1, static_cast<size_t>(len1));
    ids.iv = Secret(id2, static_cast<size_t>(len2));
    ids.encrypted = Secret(id3, static_cast<size_t>(len3));
    m_vkIds.emplace(path, std::move(ids));
    return true;
}

bool CPlayCredentialStore::TakeVkekId(const std::wstring& path, unsigned char* out, unsigned* length)
{
    if (!out || !length)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_vkekIds.find(path);
    if (it == m_vkekIds.end())
        return false;
    CopyOut(it->second.bytes, out, length);
    // Copying and erasing under one lock means that of two callers asking for the same path only
    // one gets the identifier.
    m_vkekIds.erase(it);
    return true;
}

bool CPlayCredentialStore::TakeVkPasswdIds(const std::wstring& path, unsigned char* out1, unsigned* len1,
                                           unsigned char* out2, unsigned* len2, unsigned char* out3,
                                           unsigned* len3)
{
    if (!out1 || !len1 || !out2 || !len2 || !out3 || !len3)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_vkIds.find(path);
    if (it == m_vkIds.end())
        return false;
    CopyOut(it->second.keyId.bytes, out1, len1);
    CopyOut(it->second.iv.bytes, out2, len2);
    CopyOut(it->second.encrypted.bytes, out3, len3);
    m_vkIds.erase(it);
    return true;
}

bool CPlayCredentialStore::HasVkekId(const std::wstring& path) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_vkekIds.count(path) != 0;
}

bool CPlayCredentialStore::HasVkPasswdIds(const std::wstring& path) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_vkIds.count(path) != 0;
}

void CPlayCredentialStore::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (std::wstring& s : m_recentPasswords)
        WipeString(s);
    m_recentPasswords.clear();
    for (auto& entry : m_filePasswords)
        WipeString(entry.second);
    m_filePasswords.clear();
    // No loop is needed for the two key maps, because destroying their Secret members wipes them.
    m_vkekIds.clear();
    m_vkIds.clear();
}

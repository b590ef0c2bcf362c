// CPlayCredentialStore: the passwords and key identifiers of encrypted
// recordings that the play windows share with the preview, the watermark
// check and the downloads, for the life of the play UI logic. Nothing here is
// written to disk.
//
//  - recent passwords: typed during this run, newest first, no two equal, at
//    most 10;
//  - a password per recording path (compared exactly);
//  - key material reported by the playback layer while it probes a recording,
//    kept per recording path: one VKEK identifier (encryption type 2), or the
//    key identifier, IV and encrypted password (type 3), taken as a set.
//
// Key material is held as bytes with its reported length (a zero byte inside
// is kept), at most kMaxMaterialBytes each; longer or empty material is
// refused and empties the slot. Everything is wiped (OPENSSL_cleanse) when it
// is replaced, taken, erased or the store goes.
//
// Threading: every method may be called from any loop (ML_MAIN, ML_PLAY,
// ML_WATERMARK); one mutex private to the .cpp guards all state for the whole
// body of each call and is never held while calling out. Results leave as
// copies.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CPlayCredentialStore {
public:
    static constexpr size_t kMaxRecentPasswords = 10;
    static constexpr unsigned kMaxMaterialBytes = 128;

    CPlayCredentialStore();
    ~CPlayCredentialStore();
    CPlayCredentialStore(const CPlayCredentialStore&) = delete;
    CPlayCredentialStore& operator=(const CPlayCredentialStore&) = delete;

    int GetRecentPasswordCount() const;
    // A copy of the i-th recent password (0 = newest); "" outside the list.
    std::wstring GetRecentPassword(int i) const;
    // Puts the password first unless an equal one is held (that one does not
    // move); drops the oldest beyond 10. An empty password is not kept.
    void AddRecentPassword(const std::wstring& password);

    void SetFilePassword(const std::wstring& path, const std::wstring& password);
    // "" when none is held.
    std::wstring GetFilePassword(const std::wstring& path) const;
    void EraseFilePassword(const std::wstring& path);

    // Replaces the VKEK identifier of the recording. Returns false (and
    // leaves the slot empty) for a null buffer, length 0 or a length above
    // kMaxMaterialBytes.
    bool SetVkekId(const std::wstring& path, const unsigned char* id, int length);
    // Replaces the three identifiers of the recording (key identifier, IV,
    // encrypted password). Any one null, empty or too long leaves all three
    // slots empty and returns false.
    bool SetVkPasswdIds(const std::wstring& path, const unsigned char* id1, int len1, const unsigned char* id2,
                        int len2, const unsigned char* id3, int len3);
    // When an identifier is held for the path: copies it into out (which has
    // room for kMaxMaterialBytes; the rest is zero-filled), sets *length,
    // forgets it and returns true. Otherwise leaves out and *length alone.
    bool TakeVkekId(const std::wstring& path, unsigned char* out, unsigned* length);
    // As TakeVkekId for the set of three; nothing is copied or forgotten
    // unless all three are held.
    bool TakeVkPasswdIds(const std::wstring& path, unsigned char* out1, unsigned* len1, unsigned char* out2,
                         unsigned* len2, unsigned char* out3, unsigned* len3);
    // Whether material of either kind is held for the path (for tests and
    // diagnostics; it reveals nothing of the material).
    bool HasVkekId(const std::wstring& path) const;
    bool HasVkPasswdIds(const std::wstring& path) const;

    // Forgets and wipes everything.
    void Clear();

private:
    // Bytes of secret material, wiped when the object dies.
    struct Secret {
        std::vector<unsigned char> bytes;
        Secret() = default;
        Secret(const unsigned char* data, size_t length);
        Secret(Secret&& other) noexcept;
        Secret& operator=(Secret&& other) noexcept;
        Secret(const Secret&) = delete;
        Secret& operator=(const Secret&) = delete;
        ~Secret();
        void Wipe();
    };
    struct PasswdIds {
        Secret keyId, iv, encrypted;
    };

    static void WipeString(std::wstring& s);

    mutable std::mutex m_lock;
    std::vector<std::wstring> m_recentPasswords;            // guarded by m_lock
    std::map<std::wstring, std::wstring> m_filePasswords;   // guarded by m_lock
    std::map<std::wstring, Secret> m_vkekIds;               // guarded by m_lock
    std::map<std::wstring, PasswdIds> m_vkIds;              // guarded by m_lock
};

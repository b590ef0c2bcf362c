/*
 * Decrypts a password with a key fetched from the key server and accepts it only if its CRC-32
 * trailer matches. findPasswd checks its arguments, asks the client for the key, decrypts into a
 * local workspace, verifies the result, and writes to the caller's buffer last. The client must be
 * logged in before the call.
 */
#include "KMSClient/dataoutputvkmanagerclient.h"

#include "KMSClient/kmsclient.h"
#include "kmip/kmslog.h"

#include <tolvane/crc32.h>
#include <zarqel/zarqel.h>

#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>

namespace Velnor {
namespace Cryvex {
namespace {

constexpr unsigned int kMaxKeyIdLength = 64;
constexpr unsigned int kKeyBufferSize = 64;
constexpr unsigned int kPlainBlockSize = 64;
constexpr unsigned int kIvLength = 16;
constexpr unsigned int kCipherBlock = 16;
// 60 password bytes and a 4-byte trailer, padded to whole blocks.
constexpr unsigned int kMaxEncryptedLength = kPlainBlockSize + kCipherBlock;
constexpr unsigned int kTrailerSize = 4;

// Wipes the working buffers on every path.
struct Workspace {
    // The extra byte keeps a NUL after an identifier of the full 64 bytes.
    unsigned char name[kMaxKeyIdLength + 1] = {0};
    unsigned char key[kKeyBufferSize] = {0};
    unsigned char plain[kPlainBlockSize] = {0};
    // OPENSSL_cleanse is not optimised away, as a plain memset just before destruction could be.
    ~Workspace() { OPENSSL_cleanse(this, sizeof(*this)); }
};

}  // namespace

CDataOutputVkManagerClient& CDataOutputVkManagerClient::operator=(const CDataOutputVkManagerClient&)
{
    // There is no state to copy.
    return *this;
}

int CDataOutputVkManagerClient::findPasswd(unsigned char* plainPasswdBuffer, unsigned int& plainLen,
                                           const unsigned char* encryptedPasswd, unsigned int encryptedLen,
                                           const unsigned char* iv, unsigned int ivLen,
                                           const unsigned char* vkekID, unsigned int vkekIDLen,
                                           void* pKmsClient)
{
    // A recording must not make the client create keys on the server, so an
    // empty identifier is refused here.
    if (!plainPasswdBuffer || !encryptedPasswd || !iv || !vkekID || !pKmsClient || plainLen == 0 ||
        encryptedLen == 0 || ivLen == 0 || vkekIDLen == 0 || vkekIDLen > kMaxKeyIdLength || vkekID[0] == 0 ||
        ivLen != kIvLength || encryptedLen % kCipherBlock != 0 || encryptedLen > kMaxEncryptedLength) {
        KMS_LOG(3, "invalid plainPasswdBuffer or vkekID or encryptedPasswd or iv or pKmsClient \n");
        return 1;
    }
    Workspace work;
    std::memcpy(work.name, vkekID, vkekIDLen);
    // getKey takes both lengths by reference: capacities going in, byte counts coming out.
    // keyLength therefore holds the real key size when it reaches the decryption.
    unsigned int nameCapacity = vkekIDLen;
    unsigned int keyLength = kKeyBufferSize;
    auto* client = static_cast<CKMSClient*>(pKmsClient);
    const int code = client->getKey(work.name, nameCapacity, work.key, keyLength);
    if (code != 0) {
        KMS_LOG(3, "kms client get key failed, error code is: %d \n", code);
        return 2;
    }
    ZarqelAesCipherPtr cipher = Zarqel_SetAesOption(0, 1, 256, iv, ivLen, 2);
    if (!cipher) {
        KMS_LOG(3, "get ZarqelAesCipherPtr failed \n");
        return 3;
    }
    const int produced = Zarqel_AesDecrypt1(cipher, encryptedPasswd, encryptedLen, work.key, keyLength,
                                            work.plain, kPlainBlockSize);
    // Released before the result is looked at, so a failed decryption frees the cipher too.
    Zarqel_DestoryAesCipher(cipher);
    // Covers zero and negative results, and also exactly 4 bytes, which would be a trailer with no
    // password.
    if (produced <= static_cast<int>(kTrailerSize)) {
        KMS_LOG(3, "Zarqel_AesDecrypt failed \n");
        return 4;
    }
    const unsigned int passwordLength = static_cast<unsigned int>(produced) - kTrailerSize;
    const unsigned char* trailer = work.plain + passwordLength;
    // The trailer is little-endian: bytes 78 56 34 12 read as 0x12345678. With 64 bytes produced,
    // the password is the first 60.
    const uint32_t stored = static_cast<uint32_t>(trailer[0]) | (static_cast<uint32_t>(trailer[1]) << 8) |
                            (static_cast<uint32_t>(trailer[2]) << 16) | (static_cast<uint32_t>(trailer[3]) << 24);
    if (Utils::crc32(work.plain, passwordLength) != stored) {
        KMS_LOG(3, "crc not equal \n");
        return 4;
    }
    // The password's length is known only after decryption, so the capacity is checked here and
    // not with the other arguments.
    if (passwordLength > plainLen) {
        KMS_LOG(3, "invalid plainPasswdBuffer or vkekID or encryptedPasswd or iv or pKmsClient \n");
        return 1;
    }
    std::memcpy(plainPasswdBuffer, work.plain, passwordLength);
    plainLen = passwordLength;
    return 0;
}

}  // namespace Cryvex
}  // namespace Velnor

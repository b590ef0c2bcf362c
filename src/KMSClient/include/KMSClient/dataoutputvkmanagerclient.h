#pragma once

// Recovers a recording's password from its encrypted form, the IV and the
// identifier of the key it was encrypted with, through a logged-in
// CKMSClient. Stateless and thread-compatible; the client's own mutex guards
// the key fetch.
//
// findPasswd returns 0 with the password (at most 60 bytes, not terminated)
// in plainPasswdBuffer and its length in plainLen; 1 bad parameters (a null
// or empty argument, an empty or over-long key identifier, an IV other than
// 16 bytes, an encrypted length that is not 16 to 80 bytes in whole blocks,
// or a password longer than the capacity given in plainLen); 2 the key could
// not be fetched; 3 the cipher could not be set up; 4 decryption failed or
// the CRC-32 trailer did not match. On failure the output is untouched.

#include "KMSClient/cryvexexport.h"

namespace Velnor {
namespace Cryvex {

class CRYVEX_EXPORT CDataOutputVkManagerClient {
public:
    CDataOutputVkManagerClient& operator=(const CDataOutputVkManagerClient& other);

    static int findPasswd(unsigned char* plainPasswdBuffer, unsigned int& plainLen,
                          const unsigned char* encryptedPasswd, unsigned int encryptedLen,
                          const unsigned char* iv, unsigned int ivLen, const unsigned char* vkekID,
                          unsigned int vkekIDLen, void* pKmsClient);
};

}  // namespace Cryvex
}  // namespace Velnor

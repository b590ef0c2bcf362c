// IWatermarkKeyServer: the two key-server exchanges the watermark check needs
// (the key of a key id; the password of a recording from its key id, IV and
// encrypted password). One complete exchange per call, on the calling thread.
//
// Lengths passed by reference are capacities on entry and actual lengths on
// success; file is the recording checked (a password prompt names it). Both
// return 1 on success and 0 on any failure.
//
// Threading: called on ML_WATERMARK; an implementation keeps no state that
// another loop changes.
#pragma once

#include <string>

class IWatermarkKeyServer {
public:
    virtual ~IWatermarkKeyServer() = default;
    virtual int GetVkekFormVkekID(unsigned char* keyId, unsigned& keyIdLen, unsigned char* key,
                                  unsigned& keyLen, const std::wstring& file) = 0;
    virtual int GetPasswdFromKms(unsigned char* password, unsigned& passwordLen, const unsigned char* encrypted,
                                 unsigned encryptedLen, const unsigned char* iv, unsigned ivLen,
                                 const unsigned char* keyId, unsigned keyIdLen, const std::wstring& file) = 0;
};

// CWatermarkKeyServer: the watermark check's key-server exchange, the one the
// play windows and the preview share (KmsExchange): one login, one request,
// one logout per call, with the key-server settings of the moment.
//
// Threading: any thread; no state.
#pragma once

#include "Watermark/iwatermarkkeyserver.h"

class CWatermarkKeyServer : public IWatermarkKeyServer {
public:
    int GetVkekFormVkekID(unsigned char* keyId, unsigned& keyIdLen, unsigned char* key, unsigned& keyLen,
                          const std::wstring& file) override;
    int GetPasswdFromKms(unsigned char* password, unsigned& passwordLen, const unsigned char* encrypted,
                         unsigned encryptedLen, const unsigned char* iv, unsigned ivLen, const unsigned char* keyId,
                         unsigned keyIdLen, const std::wstring& file) override;
};

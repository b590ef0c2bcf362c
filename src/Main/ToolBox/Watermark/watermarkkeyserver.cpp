#include "Watermark/watermarkkeyserver.h"

#include "KmsExchange/kmsexchange.h"

int CWatermarkKeyServer::GetVkekFormVkekID(unsigned char* keyId, unsigned& keyIdLen, unsigned char* key,
                                           unsigned& keyLen)
{
    return ::GetVkekFormVkekID(keyId, keyIdLen, key, keyLen);
}

int CWatermarkKeyServer::GetPasswdFromKms(unsigned char* password, unsigned& passwordLen,
                                          const unsigned char* encrypted, unsigned encryptedLen,
                                          const unsigned char* iv, unsigned ivLen, const unsigned char* keyId,
                                          unsigned keyIdLen)
{
    return ::GetPasswdFromKms(password, passwordLen, encrypted, encryptedLen, iv, ivLen, keyId, keyIdLen);
}

/*
 * Forwards the watermark check's two key requests to the global key-exchange functions and returns
 * their results unchanged, with each call building its own request record that names the file and
 * marks the watermark check as its origin.
 */
#include "Watermark/watermarkkeyserver.h"

#include "KmsExchange/kmsexchange.h"

namespace {

KmsAskFor AskForFile(const std::wstring& file)
{
    KmsAskFor askFor;
    askFor.file = file;
    askFor.origin = KmsAskOrigin::Watermark;
    return askFor;
}

}  // namespace

int CWatermarkKeyServer::GetVkekFormVkekID(unsigned char* keyId, unsigned& keyIdLen, unsigned char* key,
                                           unsigned& keyLen, const std::wstring& file)
{
    // The leading :: is needed: a plain name would find this five-parameter member first and not
    // compile.
    return ::GetVkekFormVkekID(keyId, keyIdLen, key, keyLen, nullptr, AskForFile(file));
}

int CWatermarkKeyServer::GetPasswdFromKms(unsigned char* password, unsigned& passwordLen,
                                          const unsigned char* encrypted, unsigned encryptedLen,
                                          const unsigned char* iv, unsigned ivLen, const unsigned char* keyId,
                                          unsigned keyIdLen, const std::wstring& file)
{
    return ::GetPasswdFromKms(password, passwordLen, encrypted, encryptedLen, iv, ivLen, keyId, keyIdLen, nullptr,
                              AskForFile(file));
}

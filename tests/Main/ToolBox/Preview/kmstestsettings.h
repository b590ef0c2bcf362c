// Key-server settings and keys for the preview's key-server tests: the
// settings point at a loopback port with the test PKI's certificates, and a
// key is made on the server with a client of its own.
#pragma once

#include "pykmipserver.h"
#include "testpki.h"
#include "ttlvbuilder.h"

#include "KMSClient/kmsclient.h"
#include "services/configmanager.h"

#include <QString>

#include <string>

namespace pvtest {

// The key-server settings of a server on a loopback port (no password).
inline KMS_SETTINGS KmsTestSettings(int port)
{
    const kmstest::TestPki& pki = kmstest::testPki();
    KMS_SETTINGS s;
    s.strClientCertPath = QString::fromStdString(pki.clientCert).toStdWString();
    s.strClientKeyPath = QString::fromStdString(pki.clientKey).toStdWString();
    s.strCACertPath = QString::fromStdString(pki.caCert).toStdWString();
    s.strIP = L"127.0.0.1";
    s.strPort = std::to_wstring(port);
    s.strUserName = L"operator";
    s.nRequestFraming = 1;
    return s;
}

inline void UseKmsServer(int port, const std::string& password)
{
    g_config.SetKmsSettings(KmsTestSettings(port));
    g_config.SetKmsPassword(QString::fromStdString(password).toStdWString());
}

// Makes a key on the server; returns its identifier ("" on failure) and
// stores the key's bytes.
inline std::string CreateServerKey(int port, const char* password, kmstest::Bytes& key)
{
    const kmstest::TestPki& pki = kmstest::testPki();
    Velnor::Cryvex::CKMSClient client;
    client.setRequestFraming(1);
    if (client.login(pki.clientCert.c_str(), pki.clientKey.c_str(), pki.caCert.c_str(), "127.0.0.1",
                     static_cast<unsigned>(port), "operator", password, kmstest::kServerWaitMs) != 0)
        return std::string();
    unsigned char name[128] = {0};
    unsigned nameLen = sizeof(name);
    unsigned char data[64];
    unsigned dataLen = sizeof(data);
    if (client.getKey(name, nameLen, data, dataLen) != 0)
        return std::string();
    key.assign(data, data + dataLen);
    return std::string(reinterpret_cast<char*>(name), nameLen);
}

}  // namespace pvtest

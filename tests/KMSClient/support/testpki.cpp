/*
 * Builds a set of test keys and certificates by running the openssl command step by step. The
 * steps form one chain that stops at the first failure, and its outcome becomes the ok flag. The
 * two authorities come before or beside the certificates that need them, and the whole set is
 * built on first use and then shared by the process.
 */
#include "testpki.h"

#include "process.h"

namespace kmstest {
namespace {

// True only for exit status 0. Output of all steps is appended to one log in the set's folder, so
// pki.dir must be set first.
bool run(const TestPki& pki, std::initializer_list<std::string> args)
{
    return runProgram(std::vector<std::string>(args), pki.dir + "/openssl.log") == 0;
}

bool makeKey(const TestPki& pki, const std::string& key)
{
    return run(pki, {"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key});
}

bool signedCert(const TestPki& pki, const std::string& key, const std::string& cert, const std::string& subject,
                const std::string& extensions)
{
    const std::string csr = cert + ".csr";
    const std::string ext = cert + ".ext";
    return makeKey(pki, key) && writeFile(ext, extensions) &&
           run(pki, {"openssl", "req", "-new", "-key", key, "-subj", subject, "-out", csr}) &&
           run(pki, {"openssl", "x509", "-req", "-in", csr, "-CA", pki.caCert, "-CAkey", pki.caKey,
                     "-CAcreateserial", "-days", "2", "-sha256", "-extfile", ext, "-out", cert});
}

TestPki make()
{
    TestPki pki;
    pki.dir = makeTempDir("kms-pki");
    if (pki.dir.empty())
        return pki;
    // Paths are filled in before anything is created, so they say nothing about whether the files
    // exist; ok does.
    const std::string d = pki.dir + "/";
    pki.caCert = d + "ca.crt";
    pki.caKey = d + "ca.key";
    pki.otherCaCert = d + "other-ca.crt";
    pki.serverCert = d + "server.crt";
    pki.serverKey = d + "server.key";
    pki.wrongNameCert = d + "wrong-name.crt";
    pki.wrongNameKey = d + "wrong-name.key";
    pki.selfSignedCert = d + "self-signed.crt";
    pki.selfSignedKey = d + "self-signed.key";
    pki.clientCert = d + "client.crt";
    pki.clientKey = d + "client.key";
    pki.encryptedClientKey = d + "client-encrypted.key";
    const std::string serverExt = "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n";
    // Order matters: the CA must exist before signedCert() uses it, and the client key before its
    // encrypted copy is made. The wrong-name certificate comes from the same CA as the server's,
    // so only its address differs, while the self-signed one has the right address but no CA
    // behind it.
    pki.ok =
        makeKey(pki, pki.caKey) &&
        run(pki, {"openssl", "req", "-x509", "-new", "-key", pki.caKey, "-subj", "/CN=Test CA", "-days", "2",
                  "-sha256", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                  "keyUsage=critical,keyCertSign,cRLSign", "-out", pki.caCert}) &&
        makeKey(pki, d + "other-ca.key") &&
        run(pki, {"openssl", "req", "-x509", "-new", "-key", d + "other-ca.key", "-subj", "/CN=Other CA", "-days",
                  "2", "-sha256", "-addext", "basicConstraints=critical,CA:TRUE", "-out", pki.otherCaCert}) &&
        signedCert(pki, pki.serverKey, pki.serverCert, "/CN=127.0.0.1", serverExt) &&
        signedCert(pki, pki.wrongNameKey, pki.wrongNameCert, "/CN=127.0.0.2",
                   "subjectAltName=IP:127.0.0.2\nextendedKeyUsage=serverAuth\n") &&
        signedCert(pki, pki.clientKey, pki.clientCert, "/CN=kms-test-client", "extendedKeyUsage=clientAuth\n") &&
        makeKey(pki, pki.selfSignedKey) &&
        run(pki, {"openssl", "req", "-x509", "-new", "-key", pki.selfSignedKey, "-subj", "/CN=127.0.0.1", "-days",
                  "2", "-sha256", "-addext", "subjectAltName=IP:127.0.0.1", "-out", pki.selfSignedCert}) &&
        run(pki, {"openssl", "pkey", "-in", pki.clientKey, "-aes256", "-passout", "pass:not-asked",
                  "-out", pki.encryptedClientKey});
    return pki;
}

}  // namespace

const TestPki& testPki()
{
    // Initialised once, even with several threads. A failed build is kept too, so later calls see
    // the same ok of false.
    static const TestPki pki = make();
    return pki;
}

}  // namespace kmstest

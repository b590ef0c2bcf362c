/*
 * Checks typed passwords and turns them into key bytes. CheckPasswordFormat decides whether a text
 * is acceptable and words the hint for the user; the derivation does not call it, so callers check
 * first. DeriveKeyFromPassword encodes the password as UTF-8 and hands it to DeriveKey, which cuts
 * key and IV bytes from a chain of SHA-256 digests.
 */
#include "services/passwordkey.h"

#include <QByteArray>
#include <QString>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "services/sha256.h"
#include "services/translate.h"

// Returns 1 for an acceptable password and 0 otherwise. A null text leaves hint untouched; every
// other outcome writes it if given, and success clears an old message.
int CheckPasswordFormat(const wchar_t* text, std::wstring* hint) {
    if (text == nullptr) {
        return 0;
    }
    const std::wstring s(text);
    if (s.empty()) {
        if (hint != nullptr) {
            *hint = TranslateString(L"The password cannot be empty, Please enter again!");
        }
        return 0;
    }
    // Length counts wchar_t units, not UTF-8 bytes: 32 pass, 33 fail.
    if (s.size() > 32 || s.find_first_of(L" \"&':;") != std::wstring::npos) {
        if (hint != nullptr) {
            *hint = TranslateString(L"The password is incorrect, please enter again!");
        }
        return 0;
    }
    if (hint != nullptr) {
        hint->clear();
    }
    return 1;
}

namespace {

// SHA-256 of the input through the library's digest; false when it fails.
bool FirstDigest(const unsigned char* input, size_t length, unsigned char out[32]) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    if (md == nullptr) {
        return false;
    }
    unsigned int outLen = 0;
    // The && chain stops at the first failing step, and the context is freed either way.
    const bool ok = EVP_DigestInit_ex(md, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(md, input, length) == 1 &&
                    EVP_DigestFinal_ex(md, out, &outLen) == 1 && outLen == 32;
    EVP_MD_CTX_free(md);
    return ok;
}

}  // namespace

// Serves the key first and then the IV from one byte stream. With keyLength 32 and ivLength 16,
// the key is the whole first digest and the IV is bytes 0 to 15 of the second.
bool DeriveKey(const unsigned char* input, int inputLength, unsigned char* key, int keyLength,
               unsigned char* iv, int ivLength) {
    if (input == nullptr || inputLength < 1 || keyLength < 0 || ivLength < 0) {
        return false;
    }
    unsigned char digest[32];
    if (!FirstDigest(input, size_t(inputLength), digest)) {
        return false;
    }
    // The chain beyond the first digest continues one open context.
    SHA256_CONTEXT ctx;
    bool chainReady = false;
    size_t used = 0;
    int keyLeft = keyLength;
    int ivLeft = ivLength;
    int keyPos = 0;
    int ivPos = 0;
    while (keyLeft > 0 || ivLeft > 0) {
        if (used == 32) {
            // Built only when more than 32 bytes are wanted. Sha256Final keeps the state and bit
            // count, so after this replay of the input the context can be continued.
            if (!chainReady) {
                Sha256Init(&ctx);
                Sha256Update(&ctx, input, size_t(inputLength));
                unsigned char first[32];
                Sha256Final(&ctx, first);
                OPENSSL_cleanse(first, sizeof first);
                chainReady = true;
            }
            // The next digest is not a plain hash of the previous one: it also depends on the
            // state left by all earlier blocks.
            Sha256Update(&ctx, digest, 32);
            Sha256Final(&ctx, digest);
            used = 0;
        }
        if (keyLeft > 0) {
            // A null key or IV still uses up its bytes, so the other output does not change.
            if (key != nullptr) {
                key[keyPos] = digest[used];
            }
            ++keyPos;
            --keyLeft;
        } else {
            if (iv != nullptr) {
                iv[ivPos] = digest[used];
            }
            ++ivPos;
            --ivLeft;
        }
        ++used;
    }
    OPENSSL_cleanse(digest, sizeof digest);
    if (chainReady) {
        Sha256Wipe(&ctx);
    }
    return true;
}

bool DeriveKeyFromPassword(const std::wstring& password, unsigned char key[32]) {
    QByteArray bytes = QString::fromStdWString(password).toUtf8();
    // 32 bytes need just one digest, so the key is the SHA-256 of the UTF-8 bytes. An empty
    // password gives false and leaves key unwritten.
    const bool ok = !bytes.isEmpty() &&
                    DeriveKey(reinterpret_cast<const unsigned char*>(bytes.constData()),
                              bytes.size(), key, 32, nullptr, 0);
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    return ok;
}

// CDesCipher: DES (FIPS 46-3) block by block (ECB) with the bit order of the
// custom-layout file: key, input and output blocks are 64-bit strings whose
// bit 1 is the lowest bit of byte 0 (equivalently: reverse the bits within
// each byte, apply standard DES, reverse them again).
//
// Threading: not thread-safe; a cipher object belongs to one caller.
#pragma once

#include <cstdint>
#include <string>

class CDesCipher {
public:
    // key: the first 8 bytes are used (missing bytes count as zero).
    explicit CDesCipher(const std::string& key);
    ~CDesCipher();
    CDesCipher(const CDesCipher&) = delete;
    CDesCipher& operator=(const CDesCipher&) = delete;

    void EncryptBlock(const uint8_t in[8], uint8_t out[8]) const;
    void DecryptBlock(const uint8_t in[8], uint8_t out[8]) const;

    // Whole texts. Encrypt completes a short last block with zeros and the
    // count of added bytes at position 7; a text whose length is a multiple
    // of 8 gets no extra block. Decrypt drops that completion when the last
    // block carries it; a cipher text whose length is not a multiple of 8
    // has its trailing bytes ignored.
    std::string Encrypt(const std::string& plain) const;
    std::string Decrypt(const std::string& cipher) const;

private:
    uint64_t Crypt(uint64_t block, bool decrypt) const;
    uint64_t m_subkeys[16];
};

// File forms: 1 on success. Encrypt: -1 source not readable, -3 target not
// writable. Decrypt: -3 source not readable, -1 target not writable. The
// target is replaced whole.
int DesEncryptFile(const char* source, const char* key, const char* target);
int DesDecryptFile(const char* source, const char* key, const char* target);

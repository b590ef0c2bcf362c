#include "services/descipher.h"
#include "services/wholefilesave.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <cstring>
#include <openssl/crypto.h>

namespace {

const uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                         62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                         57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                         61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
const uint8_t kFP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                         38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                         36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                         34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
const uint8_t kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                        12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                        22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
const uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                          10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                          63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                          14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// The standard permuted choice 2.
const uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                          23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                          41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                          44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
const uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2, 11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4, 13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15, 13, 8,  11, 5, 6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7, 13, 15, 1, 3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4, 7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7,  8,  15, 9, 12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8, 0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7, 12,
     9,  5,  6,  1,  13, 14, 0,  11, 3, 8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0, 4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8, 13, 3,  12, 9,  7,  5,  10, 6,  1, 13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2, 15, 8,  6,  1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8, 1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Picks n bits of in (inBits wide, bit 1 = most significant) by table.
uint64_t Permute(uint64_t in, const uint8_t* table, int n, int inBits) {
    uint64_t out = 0;
    for (int i = 0; i < n; ++i) {
        out = (out << 1) | ((in >> (inBits - table[i])) & 1u);
    }
    return out;
}

uint8_t ReverseBits(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

// Bytes to the 64-bit string of the file's bit order (bit 1 = lowest bit of byte 0).
uint64_t Load(const uint8_t in[8]) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | ReverseBits(in[i]);
    }
    return v;
}

void Store(uint64_t v, uint8_t out[8]) {
    for (int i = 7; i >= 0; --i) {
        out[i] = ReverseBits(static_cast<uint8_t>(v & 0xFF));
        v >>= 8;
    }
}

uint32_t Feistel(uint32_t r, uint64_t subkey) {
    const uint64_t x = Permute(r, kE, 48, 32) ^ subkey;
    uint32_t s = 0;
    for (int i = 0; i < 8; ++i) {
        const unsigned chunk = static_cast<unsigned>((x >> (42 - 6 * i)) & 0x3F);
        const unsigned row = ((chunk & 0x20) >> 4) | (chunk & 1);
        const unsigned col = (chunk >> 1) & 0xF;
        s = (s << 4) | kS[i][row * 16 + col];
    }
    return static_cast<uint32_t>(Permute(s, kP, 32, 32));
}

bool ReadAll(const char* path, std::string& out) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray data = file.readAll();
    out.assign(data.constData(), size_t(data.size()));
    return true;
}

bool WriteAll(const char* path, const std::string& data) {
    QSaveFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    return WriteWhole(file, data.data(), qint64(data.size())) && CommitWhole(file);
}

}  // namespace

CDesCipher::CDesCipher(const std::string& key) {
    uint8_t k[8] = {};
    std::memcpy(k, key.data(), std::min<size_t>(8, key.size()));
    const uint64_t cd = Permute(Load(k), kPC1, 56, 64);
    uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF;
    uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < kShifts[round]; ++s) {
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
        }
        m_subkeys[round] = Permute((uint64_t(c) << 28) | d, kPC2, 48, 56);
    }
    OPENSSL_cleanse(k, sizeof k);
}

CDesCipher::~CDesCipher() { OPENSSL_cleanse(m_subkeys, sizeof m_subkeys); }

uint64_t CDesCipher::Crypt(uint64_t block, bool decrypt) const {
    const uint64_t ip = Permute(block, kIP, 64, 64);
    uint32_t l = static_cast<uint32_t>(ip >> 32);
    uint32_t r = static_cast<uint32_t>(ip);
    for (int round = 0; round < 16; ++round) {
        const uint64_t k = m_subkeys[decrypt ? 15 - round : round];
        const uint32_t next = l ^ Feistel(r, k);
        l = r;
        r = next;
    }
    return Permute((uint64_t(r) << 32) | l, kFP, 64, 64);
}

void CDesCipher::EncryptBlock(const uint8_t in[8], uint8_t out[8]) const {
    Store(Crypt(Load(in), false), out);
}

void CDesCipher::DecryptBlock(const uint8_t in[8], uint8_t out[8]) const {
    Store(Crypt(Load(in), true), out);
}

std::string CDesCipher::Encrypt(const std::string& plain) const {
    std::string out;
    out.reserve(plain.size() + 8);
    uint8_t block[8];
    uint8_t enc[8];
    size_t pos = 0;
    for (; pos + 8 <= plain.size(); pos += 8) {
        EncryptBlock(reinterpret_cast<const uint8_t*>(plain.data() + pos), enc);
        out.append(reinterpret_cast<const char*>(enc), 8);
    }
    const size_t n = plain.size() - pos;
    if (n > 0) {
        std::memset(block, 0, sizeof block);
        std::memcpy(block, plain.data() + pos, n);
        block[7] = static_cast<uint8_t>(8 - n);
        EncryptBlock(block, enc);
        out.append(reinterpret_cast<const char*>(enc), 8);
        OPENSSL_cleanse(block, sizeof block);
    }
    return out;
}

std::string CDesCipher::Decrypt(const std::string& cipher) const {
    std::string out;
    const size_t blocks = cipher.size() / 8;
    out.reserve(blocks * 8);
    uint8_t dec[8];
    for (size_t b = 0; b < blocks; ++b) {
        DecryptBlock(reinterpret_cast<const uint8_t*>(cipher.data() + 8 * b), dec);
        size_t keep = 8;
        if (b + 1 == blocks) {
            const size_t n = dec[7];
            if (n < 8) {
                bool zeros = true;
                for (size_t i = 8 - n; i < 7; ++i) {
                    zeros = zeros && dec[i] == 0;
                }
                if (zeros) {
                    keep = 8 - n;
                }
            }
        }
        out.append(reinterpret_cast<const char*>(dec), keep);
    }
    OPENSSL_cleanse(dec, sizeof dec);
    return out;
}

int DesEncryptFile(const char* source, const char* key, const char* target) {
    std::string plain;
    if (source == nullptr || !ReadAll(source, plain)) {
        return -1;
    }
    const CDesCipher cipher(key != nullptr ? std::string(key) : std::string());
    const bool ok = target != nullptr && WriteAll(target, cipher.Encrypt(plain));
    OPENSSL_cleanse(&plain[0], plain.size());
    return ok ? 1 : -3;
}

int DesDecryptFile(const char* source, const char* key, const char* target) {
    std::string data;
    if (source == nullptr || !ReadAll(source, data)) {
        return -3;
    }
    const CDesCipher cipher(key != nullptr ? std::string(key) : std::string());
    std::string plain = cipher.Decrypt(data);
    const bool ok = target != nullptr && WriteAll(target, plain);
    if (!plain.empty()) {
        OPENSSL_cleanse(&plain[0], plain.size());
    }
    return ok ? 1 : -1;
}

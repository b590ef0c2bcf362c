/*
 * Pins down how passwords become keys, since any change in the derived bytes would make existing
 * keys differ. DeriveKey is compared with known SHA-256 digests, with OpenSSL's digest as an
 * independent reference, and with a chain rebuilt by hand from the Sha256 routines. The last test
 * covers the format check that decides which passwords are accepted and which hint is shown.
 */
#include <QByteArray>
#include <QString>
#include <cstring>
#include <openssl/evp.h>
#include <vector>

#include "services/passwordkey.h"
#include "services/sha256.h"
#include "testsupport.h"

namespace {

QByteArray Hex(const unsigned char* data, size_t n) {
    return QByteArray(reinterpret_cast<const char*>(data), int(n)).toHex();
}

QByteArray EvpSha256(const QByteArray& in) {
    unsigned char out[32];
    unsigned int len = 0;
    EVP_Digest(in.constData(), size_t(in.size()), out, &len, EVP_sha256(), nullptr);
    return Hex(out, len);
}

const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char kEmpty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const char k448[] = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
// These 56 bytes need a second block: with the padding byte and the 8-byte length they come to 65,
// one more than the block size of 64.
const char k448Msg[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

TEST(DeriveKey, StandardVectors) {
    unsigned char key[32];
    ASSERT_TRUE(DeriveKey(reinterpret_cast<const unsigned char*>("abc"), 3, key, 32, nullptr, 0));
    EXPECT_EQ(Hex(key, 32), QByteArray(kAbc));
    ASSERT_TRUE(DeriveKey(reinterpret_cast<const unsigned char*>(k448Msg), 56, key, 32, nullptr, 0));
    EXPECT_EQ(Hex(key, 32), QByteArray(k448));

    // Key and iv share the first digest.
    unsigned char half[16];
    unsigned char iv[16];
    ASSERT_TRUE(DeriveKey(reinterpret_cast<const unsigned char*>("abc"), 3, half, 16, iv, 16));
    // The 32 digest bytes are handed out in order, the first 16 to the key and the last 16 to the
    // iv.
    EXPECT_EQ(Hex(half, 16) + Hex(iv, 16), QByteArray(kAbc));
}

TEST(DeriveKey, RefusesBadArgumentsWithoutWriting) {
    unsigned char key[32];
    // The fill pattern shows up any write: a refused call has to leave all 32 bytes as they were.
    std::memset(key, 0xAA, sizeof key);
    const unsigned char in[] = "x";
    EXPECT_FALSE(DeriveKey(in, 0, key, 32, nullptr, 0));
    EXPECT_FALSE(DeriveKey(nullptr, 1, key, 32, nullptr, 0));
    EXPECT_FALSE(DeriveKey(in, 1, key, -1, nullptr, 0));
    EXPECT_FALSE(DeriveKey(in, 1, key, 32, nullptr, -1));
    for (unsigned char b : key) {
        ASSERT_EQ(b, 0xAA);
    }
    unsigned char pw[32];
    EXPECT_FALSE(DeriveKeyFromPassword(L"", pw));
}

TEST(DeriveKey, LongOutputContinuesTheDigestChain) {
    // 48 + 16 = 64 bytes use exactly two digests: the key takes the first digest and half of the
    // second, the iv the other half.
    unsigned char key[48];
    unsigned char iv[16];
    ASSERT_TRUE(DeriveKey(reinterpret_cast<const unsigned char*>("abc"), 3, key, 48, iv, 16));
    EXPECT_EQ(Hex(key, 32), QByteArray(kAbc));

    SHA256_CONTEXT ctx;
    unsigned char d1[32];
    unsigned char d2[32];
    Sha256Init(&ctx);
    Sha256Update(&ctx, reinterpret_cast<const uint8_t*>("abc"), 3);
    Sha256Final(&ctx, d1);
    // The context is deliberately not initialised again. The second digest continues from the
    // state that Sha256Final leaves behind, so clearing the context there, or adding an init here,
    // would change all output past byte 32.
    Sha256Update(&ctx, d1, 32);
    Sha256Final(&ctx, d2);
    EXPECT_EQ(Hex(key + 32, 16) + Hex(iv, 16), Hex(d2, 32));
    // Not a fresh digest of the first one.
    EXPECT_NE(Hex(d2, 32), EvpSha256(QByteArray(reinterpret_cast<const char*>(d1), 32)));

    // A null key pointer skips the writing but still counts the bytes.
    unsigned char ivOnly[16];
    // The iv must match the one above, so the 48 skipped key bytes still move the position in the
    // digest chain.
    ASSERT_TRUE(DeriveKey(reinterpret_cast<const unsigned char*>("abc"), 3, nullptr, 48, ivOnly, 16));
    EXPECT_EQ(Hex(ivOnly, 16), Hex(iv, 16));
}

TEST(DeriveKey, PasswordIsHashedAsUtf8Bytes) {
    RememberSecret("p\xc3\xa4sswo\xcc\x88rd\xe2\x82\xac");
    const std::wstring password = L"p\u00e4sswo\u0308rd\u20ac";
    unsigned char key[32];
    ASSERT_TRUE(DeriveKeyFromPassword(password, key));
    const QByteArray utf8 = QString::fromStdWString(password).toUtf8();
    // Ten code points become 14 bytes: seven take one byte, the two dotted forms two each and the
    // euro sign three. The separate combining mark must stay separate, because composing it with
    // the o would alter the hashed bytes.
    EXPECT_EQ(utf8.size(), 14);  // counted in bytes, not characters
    EXPECT_EQ(Hex(key, 32), EvpSha256(utf8));
}

TEST(Sha256, OwnRoutinesMatchTheVectors) {
    // The lengths sit on padding edges: 55 bytes is the most that fits one block (55 + 1 + 8 =
    // 64), and 64 bytes fills a block so that the padding needs another.
    const std::vector<std::pair<QByteArray, QByteArray>> cases = {
        {QByteArray(), QByteArray(kEmpty)},
        {QByteArray("abc"), QByteArray(kAbc)},
        {QByteArray(k448Msg), QByteArray(k448)},
        {QByteArray(1000, 'q'), EvpSha256(QByteArray(1000, 'q'))},
        {QByteArray(55, 'z'), EvpSha256(QByteArray(55, 'z'))},
        {QByteArray(64, 'z'), EvpSha256(QByteArray(64, 'z'))},
    };
    for (const auto& [msg, digest] : cases) {
        SHA256_CONTEXT ctx;
        unsigned char out[32];
        Sha256Init(&ctx);
        // Fed in two pieces to cross block boundaries.
        const int cut = msg.size() / 3;
        // For 1000 bytes the cut is 333, five full blocks and 13 bytes, so the second update has
        // to continue a partly filled block. For the empty message both updates have length zero.
        Sha256Update(&ctx, reinterpret_cast<const uint8_t*>(msg.constData()), size_t(cut));
        Sha256Update(&ctx, reinterpret_cast<const uint8_t*>(msg.constData()) + cut,
                     size_t(msg.size() - cut));
        Sha256Final(&ctx, out);
        EXPECT_EQ(Hex(out, 32), digest) << msg.size();
    }
}

TEST(CheckPasswordFormat, Table) {
    struct Case {
        const wchar_t* text;
        int result;
        const wchar_t* hint;
    };
    // Length 32 is accepted and 33 refused. Letters outside ASCII pass, and only the empty text
    // gets a hint of its own.
    const Case cases[] = {
        {L"", 0, L"The password cannot be empty, Please enter again!"},
        {L"abcdefghijklmnopqrstuvwxyz012345", 1, L""},  // 32
        {L"abcdefghijklmnopqrstuvwxyz0123456", 0, L"The password is incorrect, please enter again!"},
        {L"with space", 0, L"The password is incorrect, please enter again!"},
        {L"a:b", 0, L"The password is incorrect, please enter again!"},
        {L"a;b", 0, L"The password is incorrect, please enter again!"},
        {L"a\"b", 0, L"The password is incorrect, please enter again!"},
        {L"a&b", 0, L"The password is incorrect, please enter again!"},
        {L"a'b", 0, L"The password is incorrect, please enter again!"},
        {L"S\u00e9nha-1!", 1, L""},
    };
    for (const Case& c : cases) {
        // Starting with an old hint proves that an accepted password clears it.
        std::wstring hint = L"old hint";
        EXPECT_EQ(CheckPasswordFormat(c.text, &hint), c.result);
        EXPECT_EQ(hint, c.hint);
    }
    std::wstring hint = L"untouched";
    // A null text is refused like an empty one, but leaves the hint alone.
    EXPECT_EQ(CheckPasswordFormat(nullptr, &hint), 0);
    EXPECT_EQ(hint, L"untouched");
}

}  // namespace

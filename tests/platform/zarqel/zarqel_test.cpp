/*
 * Runs AES-256-CBC decryption through a cipher handle: the option call checks the settings and
 * returns a handle or null, decryption returns the byte count or -1, and the handle is destroyed
 * afterwards. One test decrypts a published vector, the other walks through refusals.
 */
#include <zarqel/zarqel.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads two digits per byte and ignores a leftover odd digit.
std::vector<unsigned char> hex(const std::string& text)
{
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// NIST SP 800-38A, F.2.6 CBC-AES256.Decrypt, first two blocks.
const auto kKey = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const auto kIv = hex("000102030405060708090a0b0c0d0e0f");
const auto kCipher = hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");
const auto kPlain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");

TEST(Zarqel, DecryptsTheStandardVectorWithoutPadding)
{
    // The second argument switches padding: with 0 all 32 decrypted bytes are returned, with 1 the
    // end must be valid PKCS#7.
    ZarqelAesCipherPtr cipher = Zarqel_SetAesOption(0, 0, 256, kIv.data(), 16, 2);
    ASSERT_NE(cipher, nullptr);
    unsigned char out[64];
    ASSERT_EQ(Zarqel_AesDecrypt1(cipher, kCipher.data(), 32, kKey.data(), 32, out, sizeof(out)), 32);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 32), kPlain);
    Zarqel_DestoryAesCipher(cipher);
}

TEST(Zarqel, RefusesWhatItCannotDo)
{
    EXPECT_EQ(Zarqel_SetAesOption(0, 1, 256, kIv.data(), 15, 2), nullptr);
    EXPECT_EQ(Zarqel_SetAesOption(0, 1, 128, kIv.data(), 16, 2), nullptr);
    EXPECT_EQ(Zarqel_SetAesOption(1, 1, 256, kIv.data(), 16, 2), nullptr);
    EXPECT_EQ(Zarqel_SetAesOption(0, 1, 256, nullptr, 16, 2), nullptr);
    ZarqelAesCipherPtr cipher = Zarqel_SetAesOption(0, 1, 256, kIv.data(), 16, 2);
    ASSERT_NE(cipher, nullptr);
    unsigned char out[64];
    // The fill pattern makes a write by a failed call visible.
    std::memset(out, 0xAA, sizeof(out));
    // Wrong key length, partial block, output too small, bad padding: -1, output untouched.
    EXPECT_EQ(Zarqel_AesDecrypt1(cipher, kCipher.data(), 32, kKey.data(), 16, out, 64), -1);
    EXPECT_EQ(Zarqel_AesDecrypt1(cipher, kCipher.data(), 31, kKey.data(), 32, out, 64), -1);
    // The plaintext ends in 0x51, or 81, while a PKCS#7 pad byte for 16-byte blocks is 1 to 16.
    EXPECT_EQ(Zarqel_AesDecrypt1(cipher, kCipher.data(), 32, kKey.data(), 32, out, 64), -1);  // not PKCS#7
    EXPECT_EQ(out[0], 0xAA);
    Zarqel_DestoryAesCipher(cipher);
    ZarqelAesCipherPtr plain = Zarqel_SetAesOption(0, 0, 256, kIv.data(), 16, 2);
    // Padding is off here, so the 16-byte output limit is the reason for refusal.
    EXPECT_EQ(Zarqel_AesDecrypt1(plain, kCipher.data(), 32, kKey.data(), 32, out, 16), -1);
    EXPECT_EQ(out[0], 0xAA);
    Zarqel_DestoryAesCipher(plain);
    Zarqel_DestoryAesCipher(nullptr);
}

}  // namespace

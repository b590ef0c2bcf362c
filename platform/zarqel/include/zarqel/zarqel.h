#pragma once

// Cipher library: AES-256 decryption with a caller-given IV, over OpenSSL EVP.
//
// Zarqel_SetAesOption(mode, padding, keyBits, iv, ivLen, direction) makes a
// cipher object. mode 0 = CBC (the only mode); padding 1 = PKCS#7, 0 = none;
// keyBits must be 256; ivLen must be 16; direction 2 = decrypt (the only
// direction offered). Anything else gives a null object.
//
// Zarqel_AesDecrypt1 decrypts inLen bytes with a 32-byte key into out (at most
// outCapacity bytes) and returns the number of plain bytes, or -1 on any
// failure (bad arguments, wrong key length, bad padding, output too small).
// Out is left untouched on failure; intermediate buffers are wiped.
//
// Zarqel_DestoryAesCipher releases the object (null is accepted).
//
// One cipher object must not be used by two threads at once; distinct objects
// are independent.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZarqelAesCipher ZarqelAesCipher;
typedef ZarqelAesCipher* ZarqelAesCipherPtr;

ZarqelAesCipherPtr Zarqel_SetAesOption(int mode, int padding, int keyBits,
                                       const unsigned char* iv, unsigned int ivLen,
                                       int direction);
int Zarqel_AesDecrypt1(ZarqelAesCipherPtr cipher, const unsigned char* in, unsigned int inLen,
                       const unsigned char* key, unsigned int keyLen, unsigned char* out,
                       unsigned int outCapacity);
void Zarqel_DestoryAesCipher(ZarqelAesCipherPtr cipher);

#ifdef __cplusplus
}
#endif

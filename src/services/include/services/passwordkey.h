// Password checks and key derivation for encrypted recordings.
//
// Threading: the functions keep no state and may run on any thread.
#pragma once

#include <string>

// 1 when text is an acceptable password, else 0 with the translated reason in
// *hint (when hint is not null). A null text gives 0 and leaves *hint alone;
// an acceptable text empties *hint. Acceptable: 1 to 32 characters, none of
// space, '"', '&', '\'', ':' or ';'.
int CheckPasswordFormat(const wchar_t* text, std::wstring* hint);

// Fills keyLength bytes of key and then ivLength bytes of iv from the SHA-256
// digest of the inputLength input bytes; when more than 32 bytes are asked
// for, each further digest is made by feeding the previous one into the same
// context again. A null key or iv only skips the writing. Fails (false, writes
// nothing) when input is null, inputLength < 1 or a length is negative.
// A password typed by the user is passed as its UTF-8 bytes (see
// DeriveKeyFromPassword).
bool DeriveKey(const unsigned char* input, int inputLength, unsigned char* key, int keyLength,
               unsigned char* iv, int ivLength);

// The 32-byte key of a password: SHA-256 of its UTF-8 bytes. False for an
// empty password.
bool DeriveKeyFromPassword(const std::wstring& password, unsigned char key[32]);

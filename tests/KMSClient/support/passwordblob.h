#pragma once

// A recording's encrypted password as the recorder writes it: AES-256-CBC
// (PKCS#7) of the password followed by the little-endian CRC-32 of the
// password, under the key and 16-byte IV given.

#include "ttlvbuilder.h"

#include <string>

namespace kmstest {

Bytes encryptPasswordBlob(const std::string& password, const Bytes& key, const Bytes& iv);

}  // namespace kmstest

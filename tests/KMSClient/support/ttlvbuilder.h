#pragma once

// Builds TTLV bytes by hand for the tests, independently of the codec under
// test, and the few KMIP replies the fake key server sends.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kmstest {

using Bytes = std::vector<uint8_t>;

Bytes hexBytes(const std::string& hex);  // spaces and '|' are ignored
std::string toHex(const Bytes& bytes);

Bytes ttlvItem(uint32_t tag, uint8_t type, const Bytes& value);
Bytes ttlvStructure(uint32_t tag, std::initializer_list<Bytes> members);
Bytes ttlvStructure(uint32_t tag, const std::vector<Bytes>& members);
Bytes ttlvInteger(uint32_t tag, int32_t value);
Bytes ttlvEnum(uint32_t tag, int32_t value);
Bytes ttlvText(uint32_t tag, const std::string& text);
Bytes ttlvBytes(uint32_t tag, const Bytes& bytes);
Bytes ttlvDateTime(uint32_t tag, int64_t seconds);

// A Response Message with header (version 1.0, a time stamp, batch count =
// number of items) and the given batch items.
Bytes kmipResponse(const std::vector<Bytes>& batchItems);
// A batch item; reason < 0 leaves the Result Reason out; an empty payload
// leaves the Response Payload out.
Bytes kmipBatchItem(int32_t operation, int32_t status, int32_t reason, const std::string& message,
                    const Bytes& payload);
// The payload of a Get reply holding a symmetric key.
Bytes kmipGetPayload(const std::string& id, const Bytes& key, int32_t keyFormat = 1);
// The same, with Key Wrapping Data whose Cryptographic Parameters hold the
// given members.
Bytes kmipWrappedGetPayload(const std::string& id, const Bytes& key, const std::vector<Bytes>& parameters);
Bytes kmipCreatePayload(const std::string& id);
// The reply to the login check with the given status and reason.
Bytes kmipDestroyReply(int32_t status, int32_t reason);

}  // namespace kmstest

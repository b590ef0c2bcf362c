/*
 * Assembles TTLV messages from the inside out: values become items, items become structures, and
 * structures become whole KMIP replies. Every item passes through ttlvItem(), which writes the
 * head and the padding, so the other builders only choose a type and lay out the value. Nothing is
 * validated, which lets tests mix in malformed members made with hexBytes().
 */
#include "ttlvbuilder.h"

#include <cctype>
#include <cstdio>

namespace kmstest {

// Digits pair up across whatever separates them, and each pair makes one byte. A last digit
// without a partner is dropped.
Bytes hexBytes(const std::string& hex)
{
    Bytes out;
    int high = -1;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            continue;
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

std::string toHex(const Bytes& bytes)
{
    std::string out;
    char buffer[3];
    for (uint8_t b : bytes) {
        std::snprintf(buffer, sizeof(buffer), "%02x", b);
        out += buffer;
    }
    return out;
}

static void putBe32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// The head is a 3-byte tag, a type byte and a 4-byte length: tag 0x420020 with type 2 starts 42 00
// 20 02.
Bytes ttlvItem(uint32_t tag, uint8_t type, const Bytes& value)
{
    Bytes out;
    putBe32(out, (tag << 8) | type);
    // The length counts the value without its padding.
    putBe32(out, static_cast<uint32_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    // The head is 8 bytes, so padding the total also pads the value: a 5-byte text gives 13 bytes
    // and gets 3 zeros, while an empty value gets none.
    while (out.size() % 8)
        out.push_back(0);
    return out;
}

Bytes ttlvStructure(uint32_t tag, const std::vector<Bytes>& members)
{
    Bytes body;
    for (const auto& m : members)
        body.insert(body.end(), m.begin(), m.end());
    return ttlvItem(tag, 0x01, body);
}

Bytes ttlvStructure(uint32_t tag, std::initializer_list<Bytes> members)
{
    // The explicit vector selects the other overload; passing the list on would call this one
    // again.
    return ttlvStructure(tag, std::vector<Bytes>(members));
}

Bytes ttlvInteger(uint32_t tag, int32_t value)
{
    Bytes v;
    // Four value bytes plus four of padding make every integer item 16 bytes long.
    putBe32(v, static_cast<uint32_t>(value));
    return ttlvItem(tag, 0x02, v);
}

Bytes ttlvEnum(uint32_t tag, int32_t value)
{
    Bytes v;
    putBe32(v, static_cast<uint32_t>(value));
    return ttlvItem(tag, 0x05, v);
}

Bytes ttlvText(uint32_t tag, const std::string& text) { return ttlvItem(tag, 0x07, Bytes(text.begin(), text.end())); }

Bytes ttlvBytes(uint32_t tag, const Bytes& bytes) { return ttlvItem(tag, 0x08, bytes); }

Bytes ttlvDateTime(uint32_t tag, int64_t seconds)
{
    Bytes v;
    // Eight bytes, upper half first. 1700000000 is 0x6553F100, so its upper half is zero.
    putBe32(v, static_cast<uint32_t>(static_cast<uint64_t>(seconds) >> 32));
    putBe32(v, static_cast<uint32_t>(seconds));
    return ttlvItem(tag, 0x09, v);
}

Bytes kmipResponse(const std::vector<Bytes>& batchItems)
{
    std::vector<Bytes> members;
    // The time stamp is fixed so that replies are the same in every run, and the batch count
    // follows the number of items given.
    members.push_back(ttlvStructure(0x42007A, {ttlvStructure(0x420069, {ttlvInteger(0x42006A, 1), ttlvInteger(0x42006B, 0)}),
                                               ttlvDateTime(0x420092, 1700000000),
                                               ttlvInteger(0x42000D, static_cast<int32_t>(batchItems.size()))}));
    members.insert(members.end(), batchItems.begin(), batchItems.end());
    return ttlvStructure(0x42007B, members);
}

Bytes kmipBatchItem(int32_t operation, int32_t status, int32_t reason, const std::string& message,
                    const Bytes& payload)
{
    // Members go in a set order: operation, status, then the optional reason, message and payload.
    std::vector<Bytes> members;
    members.push_back(ttlvEnum(0x42005C, operation));
    members.push_back(ttlvEnum(0x42007F, status));
    if (reason >= 0)
        members.push_back(ttlvEnum(0x42007E, reason));
    if (!message.empty())
        members.push_back(ttlvText(0x42007D, message));
    if (!payload.empty())
        members.push_back(payload);
    return ttlvStructure(0x42000F, members);
}

Bytes kmipGetPayload(const std::string& id, const Bytes& key, int32_t keyFormat)
{
    const Bytes keyBlock = ttlvStructure(
        0x420040, {ttlvEnum(0x420042, keyFormat), ttlvStructure(0x420045, {ttlvBytes(0x420043, key)}),
                   ttlvEnum(0x420028, 3), ttlvInteger(0x42002A, static_cast<int32_t>(key.size() * 8))});
    return ttlvStructure(0x42007C, {ttlvEnum(0x420057, 2), ttlvText(0x420094, id), ttlvStructure(0x42008F, {keyBlock})});
}

Bytes kmipWrappedGetPayload(const std::string& id, const Bytes& key, const std::vector<Bytes>& parameters)
{
    // Here the key block carries wrapping data in place of the algorithm and length that
    // kmipGetPayload() writes.
    const Bytes wrapping = ttlvStructure(
        0x420046, {ttlvEnum(0x42009E, 1),
                   ttlvStructure(0x420036, {ttlvText(0x420094, "wrapping-key"), ttlvStructure(0x42002B, parameters)})});
    const Bytes keyBlock = ttlvStructure(
        0x420040, {ttlvEnum(0x420042, 1), ttlvStructure(0x420045, {ttlvBytes(0x420043, key)}), wrapping});
    return ttlvStructure(0x42007C, {ttlvEnum(0x420057, 2), ttlvText(0x420094, id), ttlvStructure(0x42008F, {keyBlock})});
}

Bytes kmipCreatePayload(const std::string& id)
{
    return ttlvStructure(0x42007C, {ttlvEnum(0x420057, 2), ttlvText(0x420094, id)});
}

Bytes kmipDestroyReply(int32_t status, int32_t reason)
{
    // A status of 0 has no message; any other status says "refused".
    return kmipResponse({kmipBatchItem(20, status, reason, status ? "refused" : "", Bytes())});
}

}  // namespace kmstest

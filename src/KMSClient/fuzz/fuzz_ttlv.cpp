// Feeds arbitrary bytes to the TTLV response decoder at the lowest and the
// highest protocol version, and frees whatever was decoded. The first byte
// chooses where the rest goes: a whole message, the body of a batch item
// after a valid header, or the body of a Get payload's key object, so that
// the fuzzer reaches the inner decoders without a seed corpus.

#include "ttlv/kmipcodec.h"

#include <cstdint>
#include <vector>

using namespace Velnor::Cryvex;

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

Bytes item(uint32_t tag, uint8_t type, const Bytes& value)
{
    Bytes out;
    put32(out, (tag << 8) | type);
    put32(out, static_cast<uint32_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    while (out.size() % 8)
        out.push_back(0);
    return out;
}

Bytes number(uint32_t tag, uint8_t type, uint32_t value)
{
    Bytes v;
    put32(v, value);
    return item(tag, type, v);
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes header()
{
    const Bytes version = item(0x420069, 1, join({number(0x42006A, 2, 1), number(0x42006B, 2, 0)}));
    Bytes stamp = item(0x420092, 9, Bytes(8, 0));
    return item(0x42007A, 1, join({version, stamp, number(0x42000D, 2, 1)}));
}

Bytes frame(uint8_t mode, const Bytes& input)
{
    switch (mode % 3) {
    case 1:
        return item(0x42007B, 1, join({header(), item(0x42000F, 1, input)}));
    case 2: {
        const Bytes payload = item(0x42007C, 1, join({number(0x420057, 5, 2), item(0x420094, 7, {'1'}),
                                                     item(0x42008F, 1, input)}));
        const Bytes batch = item(0x42000F, 1, join({number(0x42005C, 5, 10), number(0x42007F, 5, 0), payload}));
        return item(0x42007B, 1, join({header(), batch}));
    }
    default:
        return input;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Bytes bytes = frame(data[0], Bytes(data + 1, data + size));
    for (int32_t version : {KMIP_1_0, KMIP_1_4}) {
        KMIP ctx{};
        if (kmip_init(&ctx, nullptr, 0, version) != KMIP_OK)
            return 0;
        kmip_set_buffer(&ctx, bytes.empty() ? nullptr : bytes.data(), bytes.size());
        ResponseMessage response{};
        kmip_decode_response_message(&ctx, &response);
        kmip_free_response_message(&ctx, &response);
        kmip_destroy(&ctx);
    }
    return 0;
}

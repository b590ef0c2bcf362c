/*
 * Gives the codec its error propagation, bounds checks, big-endian access, lookahead and
 * allocation. The macros return from the function that uses them, so a failure climbs the call
 * chain and leaves a frame at each level that wraps its call in KMIP_CHECK. The peek functions
 * read at ctx->index without moving it.
 */
#pragma once

// Helpers shared by the codec's encoders, decoders and free routines.

#include "ttlv/kmipcodec.h"

namespace Velnor {
namespace Cryvex {

// Evaluates expr once and returns its code on failure. Anything the enclosing function must
// release itself has to be handled before this point.
#define KMIP_CHECK(ctx, expr)                                       \
    do {                                                            \
        const int kmipResult_ = (expr);                             \
        if (kmipResult_ != KMIP_OK) {                               \
            kmip_push_error_frame((ctx), __func__, __LINE__);       \
            return kmipResult_;                                     \
        }                                                           \
    } while (0)

#define KMIP_FAIL(ctx, code)                                        \
    do {                                                            \
        kmip_push_error_frame((ctx), __func__, __LINE__);           \
        return (code);                                              \
    } while (0)

// Checks for room without consuming any. A negative count turns into a huge size_t in the cast.
#define KMIP_NEED(ctx, count)                                       \
    do {                                                            \
        if (kmip_bytes_left(ctx) < static_cast<size_t>(count))      \
            KMIP_FAIL((ctx), KMIP_ERROR_BUFFER_FULL);               \
    } while (0)

// Rounds up to a multiple of 8: 5 gives 5 + 3 = 8, while 8 stays 8 because the outer modulo turns
// a padding of 8 into 0.
inline size_t kmip_padded(size_t length) { return length + ((8 - length % 8) % 8); }

inline uint32_t kmip_read_be32(const uint8_t* p)
{
    // The casts come before the shifts because a byte would otherwise promote to signed int, which
    // a top byte of 0x80 or more overflows when shifted by 24.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void kmip_write_be32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The tag of the next item, 0 when fewer than 8 bytes are left in the
// current structure.
inline int32_t kmip_peek_tag(const KMIP* ctx)
{
    if (kmip_bytes_left(ctx) < 8)
        return 0;
    // The first word holds three tag bytes and one type byte: 0x42007B01 shifted right by 8 gives
    // 0x42007B, the response message tag.
    return static_cast<int32_t>(kmip_read_be32(ctx->index) >> 8);
}

inline uint8_t kmip_peek_type(const KMIP* ctx)
{
    if (kmip_bytes_left(ctx) < 8)
        return 0;
    return ctx->index[3];
}

// At the end of a structure the peeked tag is 0, so this is false for each KmipTag value.
inline bool kmip_is_tag_next(const KMIP* ctx, int32_t tag) { return kmip_peek_tag(ctx) == tag; }

template <class T>
T* kmip_alloc(KMIP* ctx, size_t count, const char* what)
{
    // Asks for at least one element, so an empty sequence is not confused with a failed
    // allocation. Null still means failure and must be checked by the caller.
    if (count == 0)
        count = 1;
    auto* p = static_cast<T*>(ctx->calloc_func(ctx->state, count, sizeof(T)));
    if (!p)
        kmip_set_alloc_error_message(ctx, count * sizeof(T), what);
    return p;
}

}  // namespace Cryvex
}  // namespace Velnor

/*
 * Manages the context that the TTLV encoders and decoders share: its buffer position, allocator
 * hooks, credential list and error report. kmip_init must come first and kmip_destroy last;
 * between them kmip_set_buffer binds caller memory and kmip_reset rewinds it for another pass.
 * Failing routines push frames and may leave one readable message, which stays until the next
 * reset. Apart from that, kmip_check_enum_value tests a number against static tables that record
 * the KMIP 1.x minor version in which each value became valid.
 */
#include "ttlv/kmipcontext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Velnor {
namespace Cryvex {
namespace {

// `state` is meant for custom hooks; the three defaults ignore it.
void* defaultCalloc(void* /*state*/, size_t num, size_t size) { return std::calloc(num, size); }
void* defaultRealloc(void* /*state*/, void* ptr, size_t size) { return std::realloc(ptr, size); }
void defaultFree(void* /*state*/, void* ptr) { std::free(ptr); }

// Called through a pointer in writable data so the wipe of a buffer about to
// be freed is not optimised away.
void* (*volatile g_wipe)(void*, int, size_t) = std::memset;
void* defaultWipe(void* ptr, int value, size_t size) { return g_wipe(ptr, value, size); }

struct EnumRow {
    int32_t value;
    int32_t sinceMinor;  // 5 = only after 1.4
};

// Variadic because the rows contain commas. `rows` is static so that the pointer handed out stays
// valid after the return, and the braces around each use give every case its own `rows`.
#define ROWS(...) static const EnumRow rows[] = {__VA_ARGS__}; table = rows; count = sizeof(rows) / sizeof(rows[0])

// Returns false for an enumeration without a table. Tag, Type and the batch error continuation
// option have display names below but no rows here.
bool enumTable(int32_t enumeration, const EnumRow*& table, size_t& count)
{
    switch (enumeration) {
    case KMIP_ENUM_ATTESTATION_TYPE: { ROWS({1, 2}, {2, 2}, {3, 2}); return true; }
    case KMIP_ENUM_BLOCK_CIPHER_MODE: {
        ROWS({1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0},
             {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 4});
        return true;
    }
    case KMIP_ENUM_CREDENTIAL_TYPE: { ROWS({1, 0}, {2, 1}, {3, 2}, {4, 5}, {5, 5}, {6, 5}); return true; }
    case KMIP_ENUM_CRYPTOGRAPHIC_ALGORITHM: {
        ROWS({1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0},
             {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0},
             {20, 0}, {21, 0}, {22, 0}, {23, 0}, {24, 0}, {25, 0}, {26, 2}, {27, 3}, {28, 4},
             {29, 4}, {30, 4}, {31, 4}, {32, 4}, {33, 4}, {34, 4}, {35, 4}, {36, 4}, {37, 4},
             {38, 4}, {39, 4}, {40, 4}, {41, 5}, {42, 5}, {43, 5}, {44, 5}, {45, 5}, {46, 5},
             {47, 5}, {48, 5}, {49, 5}, {50, 5}, {51, 5}, {52, 5}, {53, 5}, {54, 5}, {55, 5},
             {56, 5});
        return true;
    }
    // The rows are single bits and the lookup compares whole values, so 0x1 matches but the
    // combination 0x3 does not. A combined mask has to be tested bit by bit.
    case KMIP_ENUM_CRYPTOGRAPHIC_USAGE_MASK: {
        ROWS({0x1, 0}, {0x2, 0}, {0x4, 0}, {0x8, 0}, {0x10, 0}, {0x20, 0}, {0x40, 0}, {0x80, 0},
             {0x100, 0}, {0x200, 0}, {0x400, 0}, {0x800, 0}, {0x1000, 0}, {0x2000, 0},
             {0x4000, 0}, {0x8000, 0}, {0x10000, 0}, {0x20000, 0}, {0x40000, 0}, {0x80000, 0},
             {0x100000, 5}, {0x200000, 5}, {0x400000, 5}, {0x800000, 5});
        return true;
    }
    case KMIP_ENUM_DIGITAL_SIGNATURE_ALGORITHM: {
        ROWS({1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1},
             {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 4}, {18, 4}, {19, 4});
        return true;
    }
    case KMIP_ENUM_ENCODING_OPTION: { ROWS({1, 1}, {2, 1}); return true; }
    case KMIP_ENUM_HASHING_ALGORITHM: {
        ROWS({1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0},
             {11, 0}, {12, 2}, {13, 2}, {14, 4}, {15, 4}, {16, 4}, {17, 4});
        return true;
    }
    case KMIP_ENUM_KEY_COMPRESSION_TYPE: { ROWS({1, 0}, {2, 0}, {3, 0}, {4, 0}); return true; }
    case KMIP_ENUM_KEY_FORMAT_TYPE: {
        ROWS({1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0},
             {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0},
             {20, 3}, {21, 3}, {22, 4});
        return true;
    }
    case KMIP_ENUM_KEY_ROLE_TYPE: {
        ROWS({1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0},
             {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0},
             {20, 0}, {21, 0}, {22, 4}, {23, 4}, {24, 4});
        return true;
    }
    case KMIP_ENUM_KEY_WRAP_TYPE: { ROWS({1, 4}, {2, 4}); return true; }
    case KMIP_ENUM_MASK_GENERATOR: { ROWS({1, 4}); return true; }
    case KMIP_ENUM_NAME_TYPE: { ROWS({1, 0}, {2, 0}); return true; }
    case KMIP_ENUM_OBJECT_TYPE: {
        ROWS({1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 2}, {10, 5});
        return true;
    }
    // Only these three values are accepted; 2, for instance, gives KMIP_ENUM_MISMATCH.
    case KMIP_ENUM_OPERATION: { ROWS({1, 0}, {10, 0}, {20, 0}); return true; }
    case KMIP_ENUM_PADDING_METHOD: {
        ROWS({1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0});
        return true;
    }
    // The search is linear, so 256 may stand out of order. Numbers left out, such as 39 and 49,
    // are reported as a mismatch.
    case KMIP_ENUM_RESULT_REASON: {
        ROWS({1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0},
             {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {256, 0}, {18, 1},
             {19, 2}, {20, 2}, {21, 2}, {22, 4}, {23, 4}, {24, 4},
             {25, 5}, {26, 5}, {27, 5}, {28, 5}, {29, 5}, {30, 5}, {31, 5}, {32, 5}, {33, 5}, {34, 5}, {35, 5}, {36, 5}, {37, 5}, {38, 5}, {40, 5}, {41, 5}, {42, 5}, {43, 5}, {44, 5}, {45, 5}, {46, 5}, {47, 5}, {48, 5}, {50, 5}, {52, 5}, {53, 5}, {54, 5}, {55, 5}, {57, 5}, {58, 5}, {59, 5}, {60, 5}, {61, 5}, {62, 5}, {63, 5}, {64, 5}, {65, 5}, {66, 5}, {67, 5}, {68, 5}, {69, 5}, {70, 5}, {71, 5});
        return true;
    }
    // The one table in which 0 is a valid value, so a zeroed status passes the check.
    case KMIP_ENUM_RESULT_STATUS: { ROWS({0, 0}, {1, 0}, {2, 0}, {3, 0}); return true; }
    case KMIP_ENUM_STATE: { ROWS({1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}); return true; }
    case KMIP_ENUM_WRAPPING_METHOD: { ROWS({1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}); return true; }
    default:
        return false;
    }
}

#undef ROWS

}  // namespace

// An unbound context, or one whose position has passed the end, reports 0 instead of a
// wrapped-around difference.
size_t kmip_bytes_left(const KMIP* ctx)
{
    if (!ctx || !ctx->index || !ctx->end || ctx->index > ctx->end)
        return 0;
    return static_cast<size_t>(ctx->end - ctx->index);
}

// `ctx` must arrive zeroed or with custom hooks set, since non-null hooks are kept and called.
// Supply calloc, realloc and free together, or memory from one allocator reaches another's free.
// The credential list and message pointers are overwritten unfreed, so destroy a used context
// before initialising it again.
int kmip_init(KMIP* ctx, uint8_t* buffer, size_t size, int32_t version)
{
    if (!ctx)
        return KMIP_MEMORY_ALLOC_FAILED;
    if (!ctx->calloc_func)
        ctx->calloc_func = defaultCalloc;
    if (!ctx->realloc_func)
        ctx->realloc_func = defaultRealloc;
    if (!ctx->free_func)
        ctx->free_func = defaultFree;
    if (!ctx->memset_func)
        ctx->memset_func = defaultWipe;
    kmip_set_buffer(ctx, buffer, size);
    ctx->version = version;
    ctx->max_message_size = KMIP_MAX_MESSAGE_SIZE;
    ctx->error_message_size = KMIP_ERROR_MESSAGE_SIZE;
    ctx->error_message = nullptr;
    ctx->credential_list =
        static_cast<CredentialList*>(ctx->calloc_func(ctx->state, 1, sizeof(CredentialList)));
    std::memset(ctx->errors, 0, sizeof(ctx->errors));
    ctx->error_frame_count = KMIP_ERROR_FRAME_COUNT;
    ctx->frame_index = nullptr;
    return ctx->credential_list ? KMIP_OK : KMIP_MEMORY_ALLOC_FAILED;
}

// Stores the pointer only: the caller keeps ownership and must keep the buffer alive while it is
// bound. A null buffer forces the size to 0, so kmip_bytes_left then reports nothing. Error frames
// are not touched.
void kmip_set_buffer(KMIP* ctx, uint8_t* buffer, size_t size)
{
    ctx->buffer = buffer;
    ctx->index = buffer;
    ctx->size = buffer ? size : 0;
    ctx->end = buffer ? buffer + size : nullptr;
}

void kmip_unbind(KMIP* ctx) { kmip_set_buffer(ctx, nullptr, 0); }

// Rewinds to the start of the same buffer and forgets all errors; the buffer's bytes and the
// credential list stay. `end` is recomputed from `size`, which undoes any narrowing of the range.
void kmip_reset(KMIP* ctx)
{
    ctx->index = ctx->buffer;
    ctx->end = ctx->buffer ? ctx->buffer + ctx->size : nullptr;
    std::memset(ctx->errors, 0, sizeof(ctx->errors));
    ctx->frame_index = nullptr;
    // Text obtained earlier from error_message is invalid after this, so copy it before resetting.
    if (ctx->error_message) {
        ctx->free_func(ctx->state, ctx->error_message);
        ctx->error_message = nullptr;
    }
}

// The list items go before the list, since its head is the only way to reach them. Pointers are
// nulled on the way, so a second call frees nothing. The allocator hooks remain set for a later
// kmip_init.
void kmip_destroy(KMIP* ctx)
{
    if (!ctx)
        return;
    kmip_reset(ctx);
    kmip_remove_credentials(ctx);
    if (ctx->credential_list) {
        ctx->free_func(ctx->state, ctx->credential_list);
        ctx->credential_list = nullptr;
    }
    kmip_unbind(ctx);
}

// Appends a pointer, not a copy: the credential must outlive its place in the list. With an empty
// list the new item becomes both head and tail.
int kmip_add_credential(KMIP* ctx, Credential* credential)
{
    if (!ctx || !ctx->credential_list)
        return KMIP_MEMORY_ALLOC_FAILED;
    auto* item = static_cast<CredentialListItem*>(
        ctx->calloc_func(ctx->state, 1, sizeof(CredentialListItem)));
    if (!item)
        return KMIP_MEMORY_ALLOC_FAILED;
    item->credential = credential;
    CredentialList* list = ctx->credential_list;
    item->prev = list->tail;
    if (list->tail)
        list->tail->next = item;
    else
        list->head = item;
    list->tail = item;
    ++list->size;
    return KMIP_OK;
}

// Frees the list items but not the credentials they point to, which stay with whoever added them.
void kmip_remove_credentials(KMIP* ctx)
{
    if (!ctx || !ctx->credential_list)
        return;
    CredentialListItem* item = ctx->credential_list->head;
    while (item) {
        // Read before the item is freed, because the link is part of it.
        CredentialListItem* next = item->next;
        ctx->free_func(ctx->state, item);
        item = next;
    }
    ctx->credential_list->head = nullptr;
    ctx->credential_list->tail = nullptr;
    ctx->credential_list->size = 0;
}

// A line of 0 marks a free slot, so a line of 0 or less is stored as 1; otherwise the next push
// would overwrite the frame. Since inner routines fail first, the lowest slots hold the innermost
// functions and the outermost are the ones dropped.
void kmip_push_error_frame(KMIP* ctx, const char* function, int line)
{
    for (size_t i = 0; i < KMIP_ERROR_FRAME_COUNT; ++i) {
        ErrorFrame* frame = &ctx->errors[i];
        if (frame->line == 0) {
            std::snprintf(frame->function, sizeof(frame->function), "%s", function ? function : "");
            frame->line = line > 0 ? line : 1;
            ctx->frame_index = frame;
            return;
        }
    }
    // All frames used: further frames are dropped.
}

// The message buffer is allocated on first need and then reused, so a later message replaces the
// earlier one. False means no memory, and the setters then leave the message out.
static bool ensureErrorMessage(KMIP* ctx)
{
    if (ctx->error_message)
        return true;
    ctx->error_message = static_cast<char*>(
        ctx->calloc_func(ctx->state, ctx->error_message_size, sizeof(char)));
    return ctx->error_message != nullptr;
}

const char* kmip_enum_display_name(int32_t enumeration)
{
    switch (enumeration) {
    case KMIP_ENUM_ATTESTATION_TYPE: return "Attestation Type";
    case KMIP_ENUM_BATCH_ERROR_CONTINUATION_OPTION: return "BatchErrorContinuation Option";
    case KMIP_ENUM_BLOCK_CIPHER_MODE: return "BlockCipher Mode";
    case KMIP_ENUM_CREDENTIAL_TYPE: return "Credential Type";
    case KMIP_ENUM_CRYPTOGRAPHIC_ALGORITHM: return "Cryptographic Algorithm";
    case KMIP_ENUM_CRYPTOGRAPHIC_USAGE_MASK: return "Cryptographic Usage Mask";
    case KMIP_ENUM_DIGITAL_SIGNATURE_ALGORITHM: return "DigitalSignature Algorithm";
    case KMIP_ENUM_ENCODING_OPTION: return "Encoding Option";
    case KMIP_ENUM_HASHING_ALGORITHM: return "Hashing Algorithm";
    case KMIP_ENUM_KEY_COMPRESSION_TYPE: return "Key Compression Type";
    case KMIP_ENUM_KEY_FORMAT_TYPE: return "Key Format Type";
    case KMIP_ENUM_KEY_ROLE_TYPE: return "Key Role Type";
    case KMIP_ENUM_KEY_WRAP_TYPE: return "Key Wrap Type";
    case KMIP_ENUM_MASK_GENERATOR: return "Mask Generator";
    case KMIP_ENUM_NAME_TYPE: return "Name Type";
    case KMIP_ENUM_OBJECT_TYPE: return "Object Type";
    case KMIP_ENUM_OPERATION: return "Operation";
    case KMIP_ENUM_PADDING_METHOD: return "Padding Method";
    case KMIP_ENUM_RESULT_REASON: return "Result Reason";
    case KMIP_ENUM_RESULT_STATUS: return "Result Status";
    case KMIP_ENUM_STATE: return "State";
    case KMIP_ENUM_TAG: return "Tag";
    case KMIP_ENUM_TYPE: return "Type";
    case KMIP_ENUM_WRAPPING_METHOD: return "Wrapping Method";
    default: return "Unknown";
    }
}

// `result` selects the wording: hashing algorithm 14 in a version 2 context reads "KMIP 1.2 does
// not support Hashing Algorithm enumeration value (14)". Results other than
// KMIP_INVALID_FOR_VERSION give the "Invalid" text.
void kmip_set_enum_error_message(KMIP* ctx, int32_t enumeration, int32_t value, int result)
{
    if (!ensureErrorMessage(ctx))
        return;
    if (result == KMIP_INVALID_FOR_VERSION)
        std::snprintf(ctx->error_message, ctx->error_message_size,
                      "KMIP 1.%d does not support %s enumeration value (%d)", ctx->version,
                      kmip_enum_display_name(enumeration), value);
    else
        std::snprintf(ctx->error_message, ctx->error_message_size,
                      "Invalid %s enumeration value (%d)", kmip_enum_display_name(enumeration),
                      value);
}

void kmip_set_alloc_error_message(KMIP* ctx, size_t size, const char* type)
{
    if (!ensureErrorMessage(ctx))
        return;
    // The cast matches %zd, which expects a signed size.
    std::snprintf(ctx->error_message, ctx->error_message_size,
                  "Could not allocate %zd bytes for a %s", static_cast<ssize_t>(size), type);
}

// `version` is the minor number of KMIP 1.x. Block cipher mode 18 gives KMIP_INVALID_FOR_VERSION
// at version 3, KMIP_OK at 4, and 19 gives KMIP_ENUM_MISMATCH at either.
int kmip_check_enum_value(int32_t version, int32_t enumeration, int32_t value)
{
    const EnumRow* table = nullptr;
    size_t count = 0;
    if (!enumTable(enumeration, table, count))
        return KMIP_ENUM_UNSUPPORTED;
    for (size_t i = 0; i < count; ++i) {
        if (table[i].value == value)
            return table[i].sinceMinor <= version ? KMIP_OK : KMIP_INVALID_FOR_VERSION;
    }
    return KMIP_ENUM_MISMATCH;
}

// `size` must cover the whole allocation, as bytes beyond it are released unwiped; 0 skips the
// wipe and only frees. The wipe goes through the hook because a plain memset just before a free
// may be optimised away.
void kmip_wipe_and_free(KMIP* ctx, void* ptr, size_t size)
{
    if (!ptr)
        return;
    if (size)
        ctx->memset_func(ptr, 0, size);
    ctx->free_func(ctx->state, ptr);
}

}  // namespace Cryvex
}  // namespace Velnor

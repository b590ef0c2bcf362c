#pragma once

// The TTLV codec context and its operations. The codec is a set of functions
// over a caller-bound byte buffer; it does no input or output and allocates
// only through the callbacks held in the context. A context is used by one
// thread at a time; it holds no global state.

#include "ttlv/kmiptypes.h"

namespace Velnor {
namespace Cryvex {

constexpr size_t KMIP_MAX_MESSAGE_SIZE = 8192;
constexpr size_t KMIP_ERROR_MESSAGE_SIZE = 200;
constexpr size_t KMIP_ERROR_FRAME_COUNT = 20;
constexpr size_t KMIP_ERROR_FUNCTION_SIZE = 100;

struct ErrorFrame {
    char function[KMIP_ERROR_FUNCTION_SIZE];
    int line;
};

struct CredentialListItem {
    CredentialListItem* prev;
    CredentialListItem* next;
    Credential* credential;
};

struct CredentialList {
    CredentialListItem* head;
    CredentialListItem* tail;
    size_t size;
};

struct KMIP {
    // Bound buffer: start, current position, size. `end` is where the
    // innermost structure being decoded stops (the buffer's end outside one).
    uint8_t* buffer;
    uint8_t* index;
    size_t size;
    uint8_t* end;

    int32_t version;
    size_t max_message_size;
    CredentialList* credential_list;

    char* error_message;
    size_t error_message_size;
    ErrorFrame errors[KMIP_ERROR_FRAME_COUNT];
    size_t error_frame_count;
    ErrorFrame* frame_index;  // the last frame written, null when none

    void* (*calloc_func)(void* state, size_t num, size_t size);
    void* (*realloc_func)(void* state, void* ptr, size_t size);
    void (*free_func)(void* state, void* ptr);
    void* (*memset_func)(void* ptr, int value, size_t size);
    void* state;
};

// Installs the default callbacks where none are set, version, maximum
// message size, the empty credential list; binds `buffer` (may be null).
// Returns KMIP_OK or KMIP_MEMORY_ALLOC_FAILED.
int kmip_init(KMIP* ctx, uint8_t* buffer, size_t size, int32_t version);
// Position back to the start, error frames cleared, error message freed.
void kmip_reset(KMIP* ctx);
void kmip_set_buffer(KMIP* ctx, uint8_t* buffer, size_t size);
// Unbinds the buffer (start, position, size to none).
void kmip_unbind(KMIP* ctx);
// Releases everything the context owns (credential list, error message).
void kmip_destroy(KMIP* ctx);

// Credential list: the entries point to caller-owned credentials.
int kmip_add_credential(KMIP* ctx, Credential* credential);
void kmip_remove_credentials(KMIP* ctx);

void kmip_push_error_frame(KMIP* ctx, const char* function, int line);
void kmip_set_enum_error_message(KMIP* ctx, int32_t enumeration, int32_t value, int result);
void kmip_set_alloc_error_message(KMIP* ctx, size_t size, const char* type);
// 0, KMIP_INVALID_FOR_VERSION, KMIP_ENUM_MISMATCH or KMIP_ENUM_UNSUPPORTED.
int kmip_check_enum_value(int32_t version, int32_t enumeration, int32_t value);
const char* kmip_enum_display_name(int32_t enumeration);

size_t kmip_bytes_left(const KMIP* ctx);
// Wipes then frees a buffer through the context's callbacks.
void kmip_wipe_and_free(KMIP* ctx, void* ptr, size_t size);

}  // namespace Cryvex
}  // namespace Velnor

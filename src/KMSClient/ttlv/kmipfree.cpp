/*
 * Releases decoded KMIP responses from the leaves up. A kmip_free_ routine such as
 * kmip_free_key_block empties the struct it is given and leaves the struct itself to its owner,
 * while the templates at the top release a member's contents, then the member, and null the
 * pointer. A response runs from kmip_free_response_message through header and batch items to
 * payloads, key blocks and key material. Untyped pointers are cast by a neighbouring type field,
 * so that field has to be read before it is reset.
 */
#include "ttlv/kmipinternal.h"

#include <cstring>

namespace Velnor {
namespace Cryvex {
namespace {

// Hands over sizeof(T) bytes, so T must be the type the block was allocated as. Pointers inside
// the object are not followed; whatever they own has to be released before this call.
template <class T>
void freeObject(KMIP* ctx, T*& ptr)
{
    kmip_wipe_and_free(ctx, ptr, sizeof(T));
    ptr = nullptr;
}

// Frees what an owned object holds, then the object itself; null is fine.
template <class T, class FreeMembers>
void freeOwned(KMIP* ctx, T*& ptr, FreeMembers freeMembers)
{
    if (!ptr)
        return;
    // Members go first because the pointers to them live inside the object that the next call
    // gives back.
    freeMembers(ctx, ptr);
    freeObject(ctx, ptr);
}

// The same for an object held through an untyped pointer of known type T.
template <class T, class FreeMembers>
void freeOwnedAs(KMIP* ctx, void*& ptr, FreeMembers freeMembers)
{
    auto* typed = static_cast<T*>(ptr);
    freeOwned(ctx, typed, freeMembers);
    // freeOwned nulls the local typed copy, not the caller's untyped pointer, so that one is
    // cleared here.
    ptr = nullptr;
}

// Frees every item of an array, then the array; leaves it empty.
template <class T, class FreeItem>
void freeSequence(KMIP* ctx, T*& items, size_t& count, FreeItem freeItem)
{
    if (items) {
        for (size_t i = 0; i < count; ++i)
            freeItem(ctx, &items[i]);
        // The size is rebuilt from the count, which must therefore still match the array: three
        // int32_t items give 3 * 4 = 12 bytes. The count is reset only afterwards.
        kmip_wipe_and_free(ctx, items, count * sizeof(T));
    }
    items = nullptr;
    count = 0;
}

void freeText(KMIP* ctx, TextString*& text) { freeOwned(ctx, text, kmip_free_text_string); }

void freeBytes(KMIP* ctx, ByteString*& bytes) { freeOwned(ctx, bytes, kmip_free_byte_string); }

void freeAttributes(KMIP* ctx, Attribute*& attributes, size_t& count)
{
    freeSequence(ctx, attributes, count, kmip_free_attribute);
}

// Stands in as the member or item callback for plain int32_t data, which owns nothing further.
// Taking const void* lets it accept a pointer to any object type.
void freeNothing(KMIP*, const void*) {}

}  // namespace

namespace {

// Text and byte strings alike: the bytes wiped and released, the string empty.
template <class String>
void freeStringBytes(KMIP* ctx, String* value)
{
    if (!value)
        return;
    // The size field is the number of bytes handed over, so it must still describe the buffer when
    // this runs and is zeroed only after the call. The TextString or ByteString struct itself
    // stays allocated; freeOwned releases it where it is a separate block.
    kmip_wipe_and_free(ctx, value->value, value->size);
    value->value = nullptr;
    value->size = 0;
}

}  // namespace

void kmip_free_text_string(KMIP* ctx, TextString* value) { freeStringBytes(ctx, value); }

void kmip_free_byte_string(KMIP* ctx, ByteString* value) { freeStringBytes(ctx, value); }

void kmip_free_name(KMIP* ctx, Name* value)
{
    if (!value)
        return;
    freeText(ctx, value->value);
    value->type = 0;
}

// Empties one attribute in place, which lets freeSequence run it over the inline elements of an
// array. The type field decides how the untyped value is cast, so it must agree with what was
// stored there.
void kmip_free_attribute(KMIP* ctx, Attribute* value)
{
    if (!value)
        return;
    if (value->value) {
        switch (value->type) {
        case KMIP_ATTR_UNIQUE_IDENTIFIER:
        case KMIP_ATTR_OPERATION_POLICY_NAME:
            freeOwnedAs<TextString>(ctx, value->value, kmip_free_text_string);
            break;
        case KMIP_ATTR_NAME:
            freeOwnedAs<Name>(ctx, value->value, kmip_free_name);
            break;
        default:
            // Object type, algorithm, length, usage mask, state and unknown kinds land here and
            // are released as one int32_t. A new kind whose value holds pointers needs its own
            // case, or its contents would stay allocated.
            freeOwnedAs<int32_t>(ctx, value->value, freeNothing);
            break;
        }
    }
    value->value = nullptr;
    // Zero would not do as the empty type, since it is KMIP_ATTR_UNIQUE_IDENTIFIER.
    value->type = KMIP_ATTR_UNKNOWN;
    value->index = KMIP_UNSET;
}

void kmip_free_template_attribute(KMIP* ctx, TemplateAttribute* value)
{
    if (!value)
        return;
    freeSequence(ctx, value->names, value->name_count, kmip_free_name);
    freeAttributes(ctx, value->attributes, value->attribute_count);
}

void kmip_free_transparent_symmetric_key(KMIP* ctx, TransparentSymmetricKey* value)
{
    if (value)
        freeBytes(ctx, value->key);
}

// Releases the material object itself as well as its contents, unlike the routines that leave
// their struct to the owner. The pointer arrives by value, so the caller's copy still holds the
// old address and the caller must clear it.
void kmip_free_key_material(KMIP* ctx, int32_t format, void* value)
{
    if (!value)
        return;
    // Format 7 is a struct around a byte string and needs two levels of release; other formats,
    // such as raw (1), are released as a single byte string.
    if (format == KMIP_KEYFORMAT_TRANS_SYMMETRIC_KEY)
        freeOwnedAs<TransparentSymmetricKey>(ctx, value, kmip_free_transparent_symmetric_key);
    else
        freeOwnedAs<ByteString>(ctx, value, kmip_free_byte_string);
}

void kmip_free_key_value(KMIP* ctx, int32_t format, KeyValue* value)
{
    if (!value)
        return;
    kmip_free_key_material(ctx, format, value->key_material);
    value->key_material = nullptr;
    freeAttributes(ctx, value->attributes, value->attribute_count);
}

void kmip_free_cryptographic_parameters(KMIP* ctx, CryptographicParameters* value)
{
    if (!value)
        return;
    // Released before the init call, while the pointer is still sure to be in the struct.
    freeBytes(ctx, value->p_source);
    kmip_init_cryptographic_parameters(value);
}

namespace {

// Common part of the two key information structs, whose members match. The references let the
// nulling reach the caller's fields.
void freeKeyInformation(KMIP* ctx, TextString*& id, CryptographicParameters*& params)
{
    freeText(ctx, id);
    freeOwned(ctx, params, kmip_free_cryptographic_parameters);
}

}  // namespace

void kmip_free_encryption_key_information(KMIP* ctx, EncryptionKeyInformation* value)
{
    if (value)
        freeKeyInformation(ctx, value->unique_identifier, value->cryptographic_parameters);
}

void kmip_free_mac_signature_key_information(KMIP* ctx, MACSignatureKeyInformation* value)
{
    if (value)
        freeKeyInformation(ctx, value->unique_identifier, value->cryptographic_parameters);
}

// Each of the four owned members may be null, as freeOwned skips those. The struct is left empty
// with both enumerations at 0.
void kmip_free_key_wrapping_data(KMIP* ctx, KeyWrappingData* value)
{
    if (!value)
        return;
    freeOwned(ctx, value->encryption_key_info, kmip_free_encryption_key_information);
    freeOwned(ctx, value->mac_signature_key_info, kmip_free_mac_signature_key_information);
    freeBytes(ctx, value->mac_signature);
    freeBytes(ctx, value->iv_counter_nonce);
    value->wrapping_method = 0;
    value->encoding_option = 0;
}

// Two fields steer the release: key_value_type tells a byte string from a KeyValue, and
// key_format_type then tells what material the KeyValue holds. Both are reset only after key_value
// is gone.
void kmip_free_key_block(KMIP* ctx, KeyBlock* value)
{
    if (!value)
        return;
    if (value->key_value_type == KMIP_KEY_VALUE_BYTES) {
        freeOwnedAs<ByteString>(ctx, value->key_value, kmip_free_byte_string);
    } else {
        // KeyValue does not record its own format, so the lambda carries it along to
        // kmip_free_key_value, which freeOwned calls with just the context and the object.
        const int32_t format = value->key_format_type;
        freeOwnedAs<KeyValue>(ctx, value->key_value, [format](KMIP* c, KeyValue* keyValue) {
            kmip_free_key_value(c, format, keyValue);
        });
    }
    freeOwned(ctx, value->key_wrapping_data, kmip_free_key_wrapping_data);
    value->key_format_type = 0;
    value->key_compression_type = 0;
    value->key_value_type = KMIP_KEY_VALUE_STRUCTURE;
    value->cryptographic_algorithm = 0;
    value->cryptographic_length = KMIP_UNSET;
}

void kmip_free_symmetric_key(KMIP* ctx, SymmetricKey* value)
{
    if (value)
        freeOwned(ctx, value->key_block, kmip_free_key_block);
}

void kmip_free_public_key(KMIP* ctx, PublicKey* value)
{
    if (value)
        freeOwned(ctx, value->key_block, kmip_free_key_block);
}

void kmip_free_private_key(KMIP* ctx, PrivateKey* value)
{
    if (value)
        freeOwned(ctx, value->key_block, kmip_free_key_block);
}

void kmip_free_create_response_payload(KMIP* ctx, CreateResponsePayload* value)
{
    if (!value)
        return;
    freeText(ctx, value->unique_identifier);
    freeOwned(ctx, value->template_attribute, kmip_free_template_attribute);
    value->object_type = 0;
}

void kmip_free_get_response_payload(KMIP* ctx, GetResponsePayload* value)
{
    if (!value)
        return;
    freeText(ctx, value->unique_identifier);
    // The object type picks the cast: 2 leads to SymmetricKey, 3 to PublicKey and 4 to PrivateKey.
    // It is cleared at the end, once the choice has been made.
    switch (value->object_type) {
    case KMIP_OBJTYPE_SYMMETRIC_KEY:
        freeOwnedAs<SymmetricKey>(ctx, value->object, kmip_free_symmetric_key);
        break;
    case KMIP_OBJTYPE_PUBLIC_KEY:
        freeOwnedAs<PublicKey>(ctx, value->object, kmip_free_public_key);
        break;
    case KMIP_OBJTYPE_PRIVATE_KEY:
        freeOwnedAs<PrivateKey>(ctx, value->object, kmip_free_private_key);
        break;
    default:
        break;
    }
    value->object = nullptr;
    value->object_type = 0;
}

void kmip_free_destroy_response_payload(KMIP* ctx, DestroyResponsePayload* value)
{
    if (value)
        freeText(ctx, value->unique_identifier);
}

void kmip_free_response_batch_item(KMIP* ctx, ResponseBatchItem* value)
{
    if (!value)
        return;
    freeBytes(ctx, value->unique_batch_item_id);
    freeText(ctx, value->result_message);
    freeBytes(ctx, value->asynchronous_correlation_value);
    // The payload has no type mark of its own, so the item's operation selects its struct; with
    // operation 10 it is released as a GetResponsePayload, which in turn looks at its object type.
    switch (value->operation) {
    case KMIP_OP_CREATE:
        freeOwnedAs<CreateResponsePayload>(ctx, value->response_payload, kmip_free_create_response_payload);
        break;
    case KMIP_OP_GET:
        freeOwnedAs<GetResponsePayload>(ctx, value->response_payload, kmip_free_get_response_payload);
        break;
    case KMIP_OP_DESTROY:
        freeOwnedAs<DestroyResponsePayload>(ctx, value->response_payload,
                                            kmip_free_destroy_response_payload);
        break;
    default:
        break;
    }
    value->response_payload = nullptr;
    value->operation = 0;
    value->result_status = 0;
    value->result_reason = 0;
}

void kmip_free_nonce(KMIP* ctx, Nonce* value)
{
    if (!value)
        return;
    freeBytes(ctx, value->nonce_id);
    freeBytes(ctx, value->nonce_value);
}

void kmip_free_response_header(KMIP* ctx, ResponseHeader* value)
{
    if (!value)
        return;
    freeObject(ctx, value->protocol_version);
    freeOwned(ctx, value->nonce, kmip_free_nonce);
    // The elements are bare int32_t values, so just the array needs releasing.
    freeSequence(ctx, value->attestation_types, value->attestation_type_count, freeNothing);
    freeText(ctx, value->client_correlation_value);
    freeText(ctx, value->server_correlation_value);
    value->time_stamp = 0;
    value->batch_count = 0;
}

// Entry point for a whole response. The ResponseMessage struct itself is not released, so it may
// live on the stack or be reused by its owner.
void kmip_free_response_message(KMIP* ctx, ResponseMessage* value)
{
    if (!value)
        return;
    freeOwned(ctx, value->response_header, kmip_free_response_header);
    // The length comes from the message's own batch_count, not from the header's field of that
    // name, so releasing the header first does no harm.
    freeSequence(ctx, value->batch_items, value->batch_count, kmip_free_response_batch_item);
}

}  // namespace Cryvex
}  // namespace Velnor

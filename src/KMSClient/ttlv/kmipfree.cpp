#include "ttlv/kmipinternal.h"

#include <cstring>

namespace Velnor {
namespace Cryvex {
namespace {

template <class T>
void freeObject(KMIP* ctx, T*& ptr)
{
    kmip_wipe_and_free(ctx, ptr, sizeof(T));
    ptr = nullptr;
}

void freeText(KMIP* ctx, TextString*& text)
{
    if (!text)
        return;
    kmip_free_text_string(ctx, text);
    freeObject(ctx, text);
}

void freeBytes(KMIP* ctx, ByteString*& bytes)
{
    if (!bytes)
        return;
    kmip_free_byte_string(ctx, bytes);
    freeObject(ctx, bytes);
}

void freeAttributes(KMIP* ctx, Attribute*& attributes, size_t& count)
{
    if (attributes) {
        for (size_t i = 0; i < count; ++i)
            kmip_free_attribute(ctx, &attributes[i]);
        kmip_wipe_and_free(ctx, attributes, count * sizeof(Attribute));
    }
    attributes = nullptr;
    count = 0;
}

}  // namespace

void kmip_free_text_string(KMIP* ctx, TextString* value)
{
    if (!value)
        return;
    kmip_wipe_and_free(ctx, value->value, value->size);
    value->value = nullptr;
    value->size = 0;
}

void kmip_free_byte_string(KMIP* ctx, ByteString* value)
{
    if (!value)
        return;
    kmip_wipe_and_free(ctx, value->value, value->size);
    value->value = nullptr;
    value->size = 0;
}

void kmip_free_name(KMIP* ctx, Name* value)
{
    if (!value)
        return;
    freeText(ctx, value->value);
    value->type = 0;
}

void kmip_free_attribute(KMIP* ctx, Attribute* value)
{
    if (!value)
        return;
    if (value->value) {
        switch (value->type) {
        case KMIP_ATTR_UNIQUE_IDENTIFIER:
        case KMIP_ATTR_OPERATION_POLICY_NAME: {
            auto* text = static_cast<TextString*>(value->value);
            freeText(ctx, text);
            break;
        }
        case KMIP_ATTR_NAME: {
            auto* name = static_cast<Name*>(value->value);
            kmip_free_name(ctx, name);
            freeObject(ctx, name);
            break;
        }
        default: {
            auto* number = static_cast<int32_t*>(value->value);
            freeObject(ctx, number);
            break;
        }
        }
    }
    value->value = nullptr;
    value->type = KMIP_ATTR_UNKNOWN;
    value->index = KMIP_UNSET;
}

void kmip_free_template_attribute(KMIP* ctx, TemplateAttribute* value)
{
    if (!value)
        return;
    if (value->names) {
        for (size_t i = 0; i < value->name_count; ++i)
            kmip_free_name(ctx, &value->names[i]);
        kmip_wipe_and_free(ctx, value->names, value->name_count * sizeof(Name));
    }
    value->names = nullptr;
    value->name_count = 0;
    freeAttributes(ctx, value->attributes, value->attribute_count);
}

void kmip_free_transparent_symmetric_key(KMIP* ctx, TransparentSymmetricKey* value)
{
    if (value)
        freeBytes(ctx, value->key);
}

void kmip_free_key_material(KMIP* ctx, int32_t format, void* value)
{
    if (!value)
        return;
    if (format == KMIP_KEYFORMAT_TRANS_SYMMETRIC_KEY) {
        auto* key = static_cast<TransparentSymmetricKey*>(value);
        kmip_free_transparent_symmetric_key(ctx, key);
        freeObject(ctx, key);
    } else {
        auto* bytes = static_cast<ByteString*>(value);
        freeBytes(ctx, bytes);
    }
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
    freeBytes(ctx, value->p_source);
    kmip_init_cryptographic_parameters(value);
}

void kmip_free_encryption_key_information(KMIP* ctx, EncryptionKeyInformation* value)
{
    if (!value)
        return;
    freeText(ctx, value->unique_identifier);
    if (value->cryptographic_parameters) {
        kmip_free_cryptographic_parameters(ctx, value->cryptographic_parameters);
        freeObject(ctx, value->cryptographic_parameters);
    }
}

void kmip_free_mac_signature_key_information(KMIP* ctx, MACSignatureKeyInformation* value)
{
    if (!value)
        return;
    freeText(ctx, value->unique_identifier);
    if (value->cryptographic_parameters) {
        kmip_free_cryptographic_parameters(ctx, value->cryptographic_parameters);
        freeObject(ctx, value->cryptographic_parameters);
    }
}

void kmip_free_key_wrapping_data(KMIP* ctx, KeyWrappingData* value)
{
    if (!value)
        return;
    if (value->encryption_key_info) {
        kmip_free_encryption_key_information(ctx, value->encryption_key_info);
        freeObject(ctx, value->encryption_key_info);
    }
    if (value->mac_signature_key_info) {
        kmip_free_mac_signature_key_information(ctx, value->mac_signature_key_info);
        freeObject(ctx, value->mac_signature_key_info);
    }
    freeBytes(ctx, value->mac_signature);
    freeBytes(ctx, value->iv_counter_nonce);
    value->wrapping_method = 0;
    value->encoding_option = 0;
}

void kmip_free_key_block(KMIP* ctx, KeyBlock* value)
{
    if (!value)
        return;
    if (value->key_value) {
        if (value->key_value_type == KMIP_KEY_VALUE_BYTES) {
            auto* bytes = static_cast<ByteString*>(value->key_value);
            freeBytes(ctx, bytes);
        } else {
            auto* keyValue = static_cast<KeyValue*>(value->key_value);
            kmip_free_key_value(ctx, value->key_format_type, keyValue);
            freeObject(ctx, keyValue);
        }
    }
    value->key_value = nullptr;
    if (value->key_wrapping_data) {
        kmip_free_key_wrapping_data(ctx, value->key_wrapping_data);
        freeObject(ctx, value->key_wrapping_data);
    }
    value->key_format_type = 0;
    value->key_compression_type = 0;
    value->key_value_type = KMIP_KEY_VALUE_STRUCTURE;
    value->cryptographic_algorithm = 0;
    value->cryptographic_length = KMIP_UNSET;
}

namespace {

void freeKeyBlockPointer(KMIP* ctx, KeyBlock*& block)
{
    if (!block)
        return;
    kmip_free_key_block(ctx, block);
    freeObject(ctx, block);
}

}  // namespace

void kmip_free_symmetric_key(KMIP* ctx, SymmetricKey* value)
{
    if (value)
        freeKeyBlockPointer(ctx, value->key_block);
}

void kmip_free_public_key(KMIP* ctx, PublicKey* value)
{
    if (value)
        freeKeyBlockPointer(ctx, value->key_block);
}

void kmip_free_private_key(KMIP* ctx, PrivateKey* value)
{
    if (value)
        freeKeyBlockPointer(ctx, value->key_block);
}

void kmip_free_create_response_payload(KMIP* ctx, CreateResponsePayload* value)
{
    if (!value)
        return;
    freeText(ctx, value->unique_identifier);
    if (value->template_attribute) {
        kmip_free_template_attribute(ctx, value->template_attribute);
        freeObject(ctx, value->template_attribute);
    }
    value->object_type = 0;
}

void kmip_free_get_response_payload(KMIP* ctx, GetResponsePayload* value)
{
    if (!value)
        return;
    freeText(ctx, value->unique_identifier);
    if (value->object) {
        switch (value->object_type) {
        case KMIP_OBJTYPE_SYMMETRIC_KEY: {
            auto* key = static_cast<SymmetricKey*>(value->object);
            kmip_free_symmetric_key(ctx, key);
            freeObject(ctx, key);
            break;
        }
        case KMIP_OBJTYPE_PUBLIC_KEY: {
            auto* key = static_cast<PublicKey*>(value->object);
            kmip_free_public_key(ctx, key);
            freeObject(ctx, key);
            break;
        }
        case KMIP_OBJTYPE_PRIVATE_KEY: {
            auto* key = static_cast<PrivateKey*>(value->object);
            kmip_free_private_key(ctx, key);
            freeObject(ctx, key);
            break;
        }
        default:
            break;
        }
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
    if (value->response_payload) {
        switch (value->operation) {
        case KMIP_OP_CREATE: {
            auto* payload = static_cast<CreateResponsePayload*>(value->response_payload);
            kmip_free_create_response_payload(ctx, payload);
            freeObject(ctx, payload);
            break;
        }
        case KMIP_OP_GET: {
            auto* payload = static_cast<GetResponsePayload*>(value->response_payload);
            kmip_free_get_response_payload(ctx, payload);
            freeObject(ctx, payload);
            break;
        }
        case KMIP_OP_DESTROY: {
            auto* payload = static_cast<DestroyResponsePayload*>(value->response_payload);
            kmip_free_destroy_response_payload(ctx, payload);
            freeObject(ctx, payload);
            break;
        }
        default:
            break;
        }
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
    if (value->nonce) {
        kmip_free_nonce(ctx, value->nonce);
        freeObject(ctx, value->nonce);
    }
    if (value->attestation_types)
        kmip_wipe_and_free(ctx, value->attestation_types, value->attestation_type_count * sizeof(int32_t));
    value->attestation_types = nullptr;
    value->attestation_type_count = 0;
    freeText(ctx, value->client_correlation_value);
    freeText(ctx, value->server_correlation_value);
    value->time_stamp = 0;
    value->batch_count = 0;
}

void kmip_free_response_message(KMIP* ctx, ResponseMessage* value)
{
    if (!value)
        return;
    if (value->response_header) {
        kmip_free_response_header(ctx, value->response_header);
        freeObject(ctx, value->response_header);
    }
    if (value->batch_items) {
        for (size_t i = 0; i < value->batch_count; ++i)
            kmip_free_response_batch_item(ctx, &value->batch_items[i]);
        kmip_wipe_and_free(ctx, value->batch_items, value->batch_count * sizeof(ResponseBatchItem));
    }
    value->batch_items = nullptr;
    value->batch_count = 0;
}

}  // namespace Cryvex
}  // namespace Velnor

/*
 * Declares the layer between the KMIP structures and their TTLV bytes: requests are encoded,
 * responses are decoded. The routines share one KMIP context, which carries the bound buffer, the
 * current position, the protocol version, the allocator hooks and the error frames. A caller binds
 * a buffer, runs the routine for a whole message, and later hands a decoded structure to its free
 * routine. Routines for inner structures mirror the nesting of the message.
 */
#pragma once

// TTLV encoders, decoders and free routines. Every function returns KMIP_OK
// or one of the negative KmipResult codes and, on failure, pushes an error
// frame naming itself. Encoders write at the context's position and never
// past the bound buffer; decoders read within the innermost structure's
// declared length. A failed decode leaves a partly filled structure that the
// matching kmip_free_ routine accepts.

#include "ttlv/kmipcontext.h"

namespace Velnor {
namespace Cryvex {

// Primitives.
int kmip_encode_integer(KMIP* ctx, int32_t tag, int32_t value);
// The value fills 8 bytes, so unlike the 4-byte integer it needs no padding.
int kmip_encode_long_integer(KMIP* ctx, int32_t tag, int64_t value);
// `bytes` is a big-endian two's-complement number; it is sign-extended to a
// multiple of 8 bytes.
int kmip_encode_big_integer(KMIP* ctx, int32_t tag, const uint8_t* bytes, size_t size);
// On the wire an enumeration differs from an integer only in its type byte; both hold 4 value
// bytes and 4 of padding.
int kmip_encode_enum(KMIP* ctx, int32_t tag, int32_t value);
// A TTLV boolean takes 8 value bytes, not one.
int kmip_encode_bool(KMIP* ctx, int32_t tag, bool value);
// The length field counts the text without its padding: 5 characters give length 5, yet occupy 8
// header and 8 value bytes.
int kmip_encode_text_string(KMIP* ctx, int32_t tag, const TextString* value);
int kmip_encode_byte_string(KMIP* ctx, int32_t tag, const ByteString* value);
// Signed seconds since 1970 in UTC.
int kmip_encode_date_time(KMIP* ctx, int32_t tag, int64_t value);
// Unsigned seconds in 4 bytes, padded to 8 like an integer.
int kmip_encode_interval(KMIP* ctx, int32_t tag, uint32_t value);

// Structures.
int kmip_encode_name(KMIP* ctx, const Name* value);
// KMIP 1.x sends attribute names as text, while callers here handle them as a number.
int kmip_encode_attribute_name(KMIP* ctx, int32_t type);
int kmip_encode_attribute(KMIP* ctx, const Attribute* value);
int kmip_encode_template_attribute(KMIP* ctx, const TemplateAttribute* value);
int kmip_encode_protocol_version(KMIP* ctx, const ProtocolVersion* value);
int kmip_encode_cryptographic_parameters(KMIP* ctx, const CryptographicParameters* value);
int kmip_encode_encryption_key_information(KMIP* ctx, const EncryptionKeyInformation* value);
int kmip_encode_mac_signature_key_information(KMIP* ctx, const MACSignatureKeyInformation* value);
int kmip_encode_key_wrapping_specification(KMIP* ctx, const KeyWrappingSpecification* value);
int kmip_encode_create_request_payload(KMIP* ctx, const CreateRequestPayload* value);
// Set the payload up with kmip_init_get_request_payload first, so that unused options count as
// absent.
int kmip_encode_get_request_payload(KMIP* ctx, const GetRequestPayload* value);
int kmip_encode_destroy_request_payload(KMIP* ctx, const DestroyRequestPayload* value);
int kmip_encode_nonce(KMIP* ctx, const Nonce* value);
int kmip_encode_username_password_credential(KMIP* ctx, const UsernamePasswordCredential* value);
int kmip_encode_device_credential(KMIP* ctx, const DeviceCredential* value);
int kmip_encode_attestation_credential(KMIP* ctx, const AttestationCredential* value);
// `type` says which credential structure `value` points to. The void pointer hides a mismatch from
// the compiler, so the two must be kept in step by the caller.
int kmip_encode_credential_value(KMIP* ctx, int32_t type, const void* value);
int kmip_encode_credential(KMIP* ctx, const Credential* value);
int kmip_encode_authentication(KMIP* ctx, const Authentication* value);
int kmip_encode_request_header(KMIP* ctx, const RequestHeader* value);
int kmip_encode_request_batch_item(KMIP* ctx, const RequestBatchItem* value);
// Encodes the whole request; the distance from ctx->buffer to ctx->index afterwards is the number
// of bytes to send.
int kmip_encode_request_message(KMIP* ctx, const RequestMessage* value);

// Decoders: primitives.
int kmip_decode_int32_be(KMIP* ctx, int32_t* value);
// `tag` is the tag expected at the current position, an input and not a result.
int kmip_decode_integer(KMIP* ctx, int32_t tag, int32_t* value);
int kmip_decode_long_integer(KMIP* ctx, int32_t tag, int64_t* value);
// The number comes back as raw bytes in a ByteString, so it is released with
// kmip_free_byte_string.
int kmip_decode_big_integer(KMIP* ctx, int32_t tag, ByteString* value);
int kmip_decode_enum(KMIP* ctx, int32_t tag, int32_t* value);
// The result is an int32_t although the encoder takes a bool, so a bool's address cannot be
// passed.
int kmip_decode_bool(KMIP* ctx, int32_t tag, int32_t* value);
int kmip_decode_text_string(KMIP* ctx, int32_t tag, TextString* value);
int kmip_decode_byte_string(KMIP* ctx, int32_t tag, ByteString* value);
int kmip_decode_date_time(KMIP* ctx, int32_t tag, int64_t* value);
int kmip_decode_interval(KMIP* ctx, int32_t tag, uint32_t* value);

// Decoders: structures.
int kmip_decode_name(KMIP* ctx, Name* value);
int kmip_decode_attribute_name(KMIP* ctx, int32_t* type);
int kmip_decode_attribute(KMIP* ctx, Attribute* value);
int kmip_decode_template_attribute(KMIP* ctx, TemplateAttribute* value);
int kmip_decode_protocol_version(KMIP* ctx, ProtocolVersion* value);
int kmip_decode_transparent_symmetric_key(KMIP* ctx, TransparentSymmetricKey* value);
// `format` decides which type is placed behind *value. Keep it, because kmip_free_key_material
// needs the same format to know what it is releasing.
int kmip_decode_key_material(KMIP* ctx, int32_t format, void** value);
// The format is a field of the enclosing key block, not of the key value, so the caller has to
// pass it in.
int kmip_decode_key_value(KMIP* ctx, int32_t format, KeyValue* value);
int kmip_decode_cryptographic_parameters(KMIP* ctx, CryptographicParameters* value);
int kmip_decode_encryption_key_information(KMIP* ctx, EncryptionKeyInformation* value);
int kmip_decode_mac_signature_key_information(KMIP* ctx, MACSignatureKeyInformation* value);
int kmip_decode_key_wrapping_data(KMIP* ctx, KeyWrappingData* value);
int kmip_decode_key_block(KMIP* ctx, KeyBlock* value);
int kmip_decode_symmetric_key(KMIP* ctx, SymmetricKey* value);
int kmip_decode_public_key(KMIP* ctx, PublicKey* value);
int kmip_decode_private_key(KMIP* ctx, PrivateKey* value);
int kmip_decode_create_response_payload(KMIP* ctx, CreateResponsePayload* value);
int kmip_decode_get_response_payload(KMIP* ctx, GetResponsePayload* value);
int kmip_decode_destroy_response_payload(KMIP* ctx, DestroyResponsePayload* value);
int kmip_decode_response_batch_item(KMIP* ctx, ResponseBatchItem* value);
int kmip_decode_nonce(KMIP* ctx, Nonce* value);
int kmip_decode_response_header(KMIP* ctx, ResponseHeader* value);
// Decodes a whole reply. Bind the reply's bytes and their exact length with kmip_set_buffer first;
// a context just used for encoding still points behind the request.
int kmip_decode_response_message(KMIP* ctx, ResponseMessage* value);

// Free routines: wipe and release every member, leave the structure zeroed
// with its optional values reset to absent. Null is accepted.
void kmip_free_text_string(KMIP* ctx, TextString* value);
// Pass the context that decoded the value: it carries the allocator hooks, and memory must go back
// to the allocator it came from.
void kmip_free_byte_string(KMIP* ctx, ByteString* value);
void kmip_free_name(KMIP* ctx, Name* value);
void kmip_free_attribute(KMIP* ctx, Attribute* value);
void kmip_free_template_attribute(KMIP* ctx, TemplateAttribute* value);
void kmip_free_transparent_symmetric_key(KMIP* ctx, TransparentSymmetricKey* value);
// The pointer is passed by value, so the caller's own copy is not reset and must not be used
// again.
void kmip_free_key_material(KMIP* ctx, int32_t format, void* value);
// `format` must be the one the key value was decoded with.
void kmip_free_key_value(KMIP* ctx, int32_t format, KeyValue* value);
void kmip_free_cryptographic_parameters(KMIP* ctx, CryptographicParameters* value);
void kmip_free_encryption_key_information(KMIP* ctx, EncryptionKeyInformation* value);
void kmip_free_mac_signature_key_information(KMIP* ctx, MACSignatureKeyInformation* value);
void kmip_free_key_wrapping_data(KMIP* ctx, KeyWrappingData* value);
void kmip_free_key_block(KMIP* ctx, KeyBlock* value);
void kmip_free_symmetric_key(KMIP* ctx, SymmetricKey* value);
void kmip_free_public_key(KMIP* ctx, PublicKey* value);
void kmip_free_private_key(KMIP* ctx, PrivateKey* value);
void kmip_free_create_response_payload(KMIP* ctx, CreateResponsePayload* value);
void kmip_free_get_response_payload(KMIP* ctx, GetResponsePayload* value);
void kmip_free_destroy_response_payload(KMIP* ctx, DestroyResponsePayload* value);
void kmip_free_response_batch_item(KMIP* ctx, ResponseBatchItem* value);
void kmip_free_nonce(KMIP* ctx, Nonce* value);
void kmip_free_response_header(KMIP* ctx, ResponseHeader* value);
// Call it after a failed decode as well, since the members filled before the failure are still
// held.
void kmip_free_response_message(KMIP* ctx, ResponseMessage* value);

// Defaults for in-memory items (optional values absent).
void kmip_init_cryptographic_parameters(CryptographicParameters* value);
// Run it before setting fields: absent is a state of its own, so zeroed memory alone does not mark
// optional values as missing.
void kmip_init_request_header(RequestHeader* value);
void kmip_init_get_request_payload(GetRequestPayload* value);

}  // namespace Cryvex
}  // namespace Velnor

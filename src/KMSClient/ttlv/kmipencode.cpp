/*
 * Serialises request messages into the caller's buffer in TTLV form: each item is a three-byte
 * tag, a one-byte type, a four-byte length and a value padded to eight bytes. All encoders share
 * the KMIP context, appending at its index and moving it forward. A structure reserves its head
 * first, lets its members append themselves, then fills in the head once its length is known. The
 * request message encoder drives the header and batch items, which descend to the primitive
 * encoders. Results pass back up as status codes, and the buffer holds a complete message only
 * after KMIP_OK. The init functions prepare structs so that untouched optional fields are omitted.
 */
#include "ttlv/kmipinternal.h"

#include <cstring>

namespace Velnor {
namespace Cryvex {
namespace {

// Packs the tag into the upper 24 bits of the first word and the type into the lowest byte, so tag
// 0x420001 with type 0x02 becomes 0x42000102. It neither checks for room nor moves the index;
// callers do both.
void writeHead(uint8_t* at, int32_t tag, uint8_t type, uint32_t length)
{
    kmip_write_be32(at, (static_cast<uint32_t>(tag) << 8) | type);
    kmip_write_be32(at + 4, length);
}

// Reserves the 8-byte head of a structure; returns where it starts.
uint8_t* beginStructure(KMIP* ctx)
{
    // Covers the head alone. Each member makes its own room check, so a structure can still run
    // out of space after this succeeds. A null return must be turned into an error before any
    // member is written.
    if (kmip_bytes_left(ctx) < 8)
        return nullptr;
    uint8_t* head = ctx->index;
    ctx->index += 8;
    return head;
}

// Must run after the last member, because the length is whatever the index has moved since the
// head. Two 16-byte members put the index at head + 40, which gives a length of 32. An empty
// structure gets 0.
void endStructure(KMIP* ctx, uint8_t* head, int32_t tag)
{
    writeHead(head, tag, KMIP_TYPE_STRUCTURE, static_cast<uint32_t>(ctx->index - head - 8));
}

// Writes any item whose value fits one eight-byte slot. The length argument is the meaningful byte
// count, 4 or 8, while the item occupies 16 bytes either way. A four-byte value must arrive in the
// upper half of value8, leaving the lower half as zero padding.
int encodeSixteen(KMIP* ctx, int32_t tag, uint8_t type, uint32_t length, uint64_t value8)
{
    if (kmip_bytes_left(ctx) < 16)
        return KMIP_ERROR_BUFFER_FULL;
    writeHead(ctx->index, tag, type, length);
    uint8_t* p = ctx->index + 8;
    // Fills from the last byte backwards, taking the low byte each time, so the most significant
    // byte ends up first whatever the host's byte order.
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(value8);
        value8 >>= 8;
    }
    ctx->index += 16;
    return KMIP_OK;
}

// Writes variable-length data. The head records the true size while the index advances by the
// padded size: 5 bytes give length 5, three zero bytes of padding and an advance of 16.
int encodeBytes(KMIP* ctx, int32_t tag, uint8_t type, const uint8_t* bytes, size_t size)
{
    // The length field has only 32 bits, so a larger size is refused before it could be truncated.
    // The room test includes the padding, which the memset below also writes.
    if (size > 0xFFFFFFFFu || kmip_bytes_left(ctx) < 8 + kmip_padded(size))
        return KMIP_ERROR_BUFFER_FULL;
    writeHead(ctx->index, tag, type, static_cast<uint32_t>(size));
    // An empty value may come with a null pointer, which memcpy must not be given even for zero
    // bytes. The result is then a bare head with length 0.
    if (size)
        std::memcpy(ctx->index + 8, bytes, size);
    // Clears the padding so that stale buffer contents do not go out with the message. When the
    // size is already a multiple of eight, this writes nothing.
    std::memset(ctx->index + 8 + size, 0, kmip_padded(size) - size);
    ctx->index += 8 + kmip_padded(size);
    return KMIP_OK;
}

// Zero means absent for enumerations, so a zeroed struct leaves them out. A caller cannot send an
// enumeration value of 0 through this helper.
int encodeOptionalEnum(KMIP* ctx, int32_t tag, int32_t value)
{
    return value != 0 ? kmip_encode_enum(ctx, tag, value) : KMIP_OK;
}

// Integers need a separate marker for absence because 0 is a legitimate value, for example for a
// counter's start. Only KMIP_UNSET suppresses the item.
int encodeOptionalInteger(KMIP* ctx, int32_t tag, int32_t value)
{
    return value != KMIP_UNSET ? kmip_encode_integer(ctx, tag, value) : KMIP_OK;
}

// The field has three states: KMIP_UNSET writes nothing, 0 writes false, and any other number
// writes true.
int encodeOptionalBool(KMIP* ctx, int32_t tag, int32_t value)
{
    return value != KMIP_UNSET ? kmip_encode_bool(ctx, tag, value != 0) : KMIP_OK;
}

// Maps an attribute type to the text that identifies it on the wire, so spelling and spacing are
// part of the protocol. A new type needs an entry here and a case in kmip_encode_attribute; null
// marks an unsupported type.
const char* attributeNameText(int32_t type)
{
    switch (type) {
    case KMIP_ATTR_UNIQUE_IDENTIFIER: return "Unique Identifier";
    case KMIP_ATTR_NAME: return "Name";
    case KMIP_ATTR_OBJECT_TYPE: return "Object Type";
    case KMIP_ATTR_CRYPTOGRAPHIC_ALGORITHM: return "Cryptographic Algorithm";
    case KMIP_ATTR_CRYPTOGRAPHIC_LENGTH: return "Cryptographic Length";
    case KMIP_ATTR_OPERATION_POLICY_NAME: return "Operation Policy Name";
    case KMIP_ATTR_CRYPTOGRAPHIC_USAGE_MASK: return "Cryptographic Usage Mask";
    case KMIP_ATTR_STATE: return "State";
    default: return nullptr;
    }
}

}  // namespace

int kmip_encode_integer(KMIP* ctx, int32_t tag, int32_t value)
{
    // The shift moves the four value bytes to the front of the slot. A value of 5 is written as 00
    // 00 00 05 followed by four zero bytes, with length 4.
    KMIP_CHECK(ctx, encodeSixteen(ctx, tag, KMIP_TYPE_INTEGER, 4,
                                  static_cast<uint64_t>(static_cast<uint32_t>(value)) << 32));
    return KMIP_OK;
}

int kmip_encode_long_integer(KMIP* ctx, int32_t tag, int64_t value)
{
    KMIP_CHECK(ctx, encodeSixteen(ctx, tag, KMIP_TYPE_LONG_INTEGER, 8, static_cast<uint64_t>(value)));
    return KMIP_OK;
}

// Takes a big-endian two's complement number and widens it at the front to a multiple of eight
// bytes. Unlike strings, the added bytes belong to the number, so the head records the padded
// length. Null or empty input is refused, which also makes reading the first byte valid.
int kmip_encode_big_integer(KMIP* ctx, int32_t tag, const uint8_t* bytes, size_t size)
{
    if (!bytes || size == 0)
        KMIP_FAIL(ctx, KMIP_LENGTH_MISMATCH);
    const size_t total = kmip_padded(size);
    if (total > 0xFFFFFFFFu)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    KMIP_NEED(ctx, 8 + total);
    writeHead(ctx->index, tag, KMIP_TYPE_BIG_INTEGER, static_cast<uint32_t>(total));
    // The top bit of the first byte is the sign, and repeating it keeps the value unchanged. Input
    // 80 00 01 gets five FF bytes in front, while 01 00 01 gets five 00 bytes. A positive number
    // whose top bit is set therefore needs a leading zero byte from the caller.
    const uint8_t fill = (bytes[0] & 0x80) ? 0xFF : 0x00;
    std::memset(ctx->index + 8, fill, total - size);
    std::memcpy(ctx->index + 8 + (total - size), bytes, size);
    ctx->index += 8 + total;
    return KMIP_OK;
}

int kmip_encode_enum(KMIP* ctx, int32_t tag, int32_t value)
{
    KMIP_CHECK(ctx, encodeSixteen(ctx, tag, KMIP_TYPE_ENUMERATION, 4,
                                  static_cast<uint64_t>(static_cast<uint32_t>(value)) << 32));
    return KMIP_OK;
}

int kmip_encode_bool(KMIP* ctx, int32_t tag, bool value)
{
    // A boolean uses the full eight-byte length, so the value is not shifted: true is seven zero
    // bytes followed by 01.
    KMIP_CHECK(ctx, encodeSixteen(ctx, tag, KMIP_TYPE_BOOLEAN, 8, value ? 1 : 0));
    return KMIP_OK;
}

int kmip_encode_text_string(KMIP* ctx, int32_t tag, const TextString* value)
{
    // A null string object is an error, unlike an object of size 0, which is encoded as an empty
    // item. Callers with optional strings test the pointer before calling.
    if (!value)
        KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
    KMIP_CHECK(ctx, encodeBytes(ctx, tag, KMIP_TYPE_TEXT_STRING,
                                reinterpret_cast<const uint8_t*>(value->value), value->size));
    return KMIP_OK;
}

int kmip_encode_byte_string(KMIP* ctx, int32_t tag, const ByteString* value)
{
    if (!value)
        KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
    KMIP_CHECK(ctx, encodeBytes(ctx, tag, KMIP_TYPE_BYTE_STRING, value->value, value->size));
    return KMIP_OK;
}

int kmip_encode_date_time(KMIP* ctx, int32_t tag, int64_t value)
{
    KMIP_CHECK(ctx, encodeSixteen(ctx, tag, KMIP_TYPE_DATE_TIME, 8, static_cast<uint64_t>(value)));
    return KMIP_OK;
}

int kmip_encode_interval(KMIP* ctx, int32_t tag, uint32_t value)
{
    KMIP_CHECK(ctx, encodeSixteen(ctx, tag, KMIP_TYPE_INTERVAL, 4, static_cast<uint64_t>(value) << 32));
    return KMIP_OK;
}

// Both members are always written. The Name pointer itself must be valid, and a null text inside
// it is rejected by the text string encoder.
int kmip_encode_name(KMIP* ctx, const Name* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    KMIP_CHECK(ctx, kmip_encode_text_string(ctx, KMIP_TAG_NAME_VALUE, value->value));
    KMIP_CHECK(ctx, kmip_encode_enum(ctx, KMIP_TAG_NAME_TYPE, value->type));
    endStructure(ctx, head, KMIP_TAG_NAME);
    return KMIP_OK;
}

int kmip_encode_attribute_name(KMIP* ctx, int32_t type)
{
    const char* text = attributeNameText(type);
    if (!text)
        KMIP_FAIL(ctx, KMIP_ERROR_ATTR_UNSUPPORTED);
    // Wraps the literal without copying it. The const_cast only satisfies the field's type, as the
    // encoder reads the text and never writes to it. The size leaves out the terminating zero.
    TextString name{const_cast<char*>(text), std::strlen(text)};
    KMIP_CHECK(ctx, kmip_encode_text_string(ctx, KMIP_TAG_ATTRIBUTE_NAME, &name));
    return KMIP_OK;
}

// Writes name, optional index and value, in that order. The type decides how the untyped value
// pointer is read, so it must point to a TextString, a Name or an int32_t as the matching case
// expects.
int kmip_encode_attribute(KMIP* ctx, const Attribute* value)
{
    // The value is checked up front because the enumeration and integer cases below dereference it
    // directly.
    if (!value || !value->value)
        KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    KMIP_CHECK(ctx, kmip_encode_attribute_name(ctx, value->type));
    // Index 0 is a real index and is written; only KMIP_UNSET leaves the item out.
    if (value->index != KMIP_UNSET)
        KMIP_CHECK(ctx, kmip_encode_integer(ctx, KMIP_TAG_ATTRIBUTE_INDEX, value->index));
    switch (value->type) {
    case KMIP_ATTR_UNIQUE_IDENTIFIER:
    case KMIP_ATTR_OPERATION_POLICY_NAME:
        KMIP_CHECK(ctx, kmip_encode_text_string(ctx, KMIP_TAG_ATTRIBUTE_VALUE,
                                                static_cast<const TextString*>(value->value)));
        break;
    case KMIP_ATTR_NAME: {
        // Remembers where the name's head will start, since encoding the name moves the index past
        // it.
        uint8_t* nameHead = ctx->index;
        KMIP_CHECK(ctx, kmip_encode_name(ctx, static_cast<const Name*>(value->value)));
        // The name encoder has labelled its structure with the Name tag, but inside an attribute
        // it must carry the attribute value tag. Only the first four bytes are replaced, so the
        // length just computed stays valid.
        kmip_write_be32(nameHead, (static_cast<uint32_t>(KMIP_TAG_ATTRIBUTE_VALUE) << 8) |
                                      KMIP_TYPE_STRUCTURE);
        break;
    }
    case KMIP_ATTR_OBJECT_TYPE:
    case KMIP_ATTR_CRYPTOGRAPHIC_ALGORITHM:
    case KMIP_ATTR_STATE:
        KMIP_CHECK(ctx, kmip_encode_enum(ctx, KMIP_TAG_ATTRIBUTE_VALUE,
                                         *static_cast<const int32_t*>(value->value)));
        break;
    case KMIP_ATTR_CRYPTOGRAPHIC_LENGTH:
    case KMIP_ATTR_CRYPTOGRAPHIC_USAGE_MASK:
        KMIP_CHECK(ctx, kmip_encode_integer(ctx, KMIP_TAG_ATTRIBUTE_VALUE,
                                            *static_cast<const int32_t*>(value->value)));
        break;
    default:
        // The name table and this switch cover the same eight types, so an unsupported type
        // already fails when its name is encoded. This branch catches a type added to the table
        // alone.
        KMIP_FAIL(ctx, KMIP_ERROR_ATTR_UNSUPPORTED);
    }
    endStructure(ctx, head, KMIP_TAG_ATTRIBUTE);
    return KMIP_OK;
}

// Writes the names first and then the attributes. A null array counts as empty whatever its count
// says, and with both empty the result is a structure of length 0.
int kmip_encode_template_attribute(KMIP* ctx, const TemplateAttribute* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    for (size_t i = 0; value->names && i < value->name_count; ++i)
        KMIP_CHECK(ctx, kmip_encode_name(ctx, &value->names[i]));
    for (size_t i = 0; value->attributes && i < value->attribute_count; ++i)
        KMIP_CHECK(ctx, kmip_encode_attribute(ctx, &value->attributes[i]));
    endStructure(ctx, head, KMIP_TAG_TEMPLATE_ATTRIBUTE);
    return KMIP_OK;
}

int kmip_encode_protocol_version(KMIP* ctx, const ProtocolVersion* value)
{
    // The size is fixed: 8 bytes of head plus two 16-byte integers make 40. Checking it all here
    // is why the result of beginStructure needs no null test.
    KMIP_NEED(ctx, 40);
    uint8_t* head = beginStructure(ctx);
    KMIP_CHECK(ctx, kmip_encode_integer(ctx, KMIP_TAG_PROTOCOL_VERSION_MAJOR, value->major));
    KMIP_CHECK(ctx, kmip_encode_integer(ctx, KMIP_TAG_PROTOCOL_VERSION_MINOR, value->minor));
    endStructure(ctx, head, KMIP_TAG_PROTOCOL_VERSION);
    return KMIP_OK;
}

// Every member is optional, and members introduced by later protocol versions are written only if
// ctx->version reaches them. Start from kmip_init_cryptographic_parameters, because an integer or
// boolean left at zero counts as set and would be sent.
int kmip_encode_cryptographic_parameters(KMIP* ctx, const CryptographicParameters* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_BLOCK_CIPHER_MODE, value->block_cipher_mode));
    KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_PADDING_METHOD, value->padding_method));
    KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_HASHING_ALGORITHM, value->hashing_algorithm));
    KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_KEY_ROLE_TYPE, value->key_role_type));
    // Fields set for a newer protocol version are dropped without an error when the context uses
    // an older one.
    if (ctx->version >= KMIP_1_2) {
        KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_DIGITAL_SIGNATURE_ALGORITHM,
                                           value->digital_signature_algorithm));
        KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_CRYPTOGRAPHIC_ALGORITHM,
                                           value->cryptographic_algorithm));
        KMIP_CHECK(ctx, encodeOptionalBool(ctx, KMIP_TAG_RANDOM_IV, value->random_iv));
        KMIP_CHECK(ctx, encodeOptionalInteger(ctx, KMIP_TAG_IV_LENGTH, value->iv_length));
        KMIP_CHECK(ctx, encodeOptionalInteger(ctx, KMIP_TAG_TAG_LENGTH, value->tag_length));
        KMIP_CHECK(ctx, encodeOptionalInteger(ctx, KMIP_TAG_FIXED_FIELD_LENGTH,
                                              value->fixed_field_length));
        KMIP_CHECK(ctx, encodeOptionalInteger(ctx, KMIP_TAG_INVOCATION_FIELD_LENGTH,
                                              value->invocation_field_length));
        KMIP_CHECK(ctx, encodeOptionalInteger(ctx, KMIP_TAG_COUNTER_LENGTH, value->counter_length));
        KMIP_CHECK(ctx, encodeOptionalInteger(ctx, KMIP_TAG_INITIAL_COUNTER_VALUE,
                                              value->initial_counter_value));
    }
    if (ctx->version >= KMIP_1_4) {
        KMIP_CHECK(ctx, encodeOptionalInteger(ctx, KMIP_TAG_SALT_LENGTH, value->salt_length));
        KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_MASK_GENERATOR, value->mask_generator));
        KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_MASK_GENERATOR_HASHING_ALGORITHM,
                                           value->mask_generator_hashing_algorithm));
        if (value->p_source)
            KMIP_CHECK(ctx, kmip_encode_byte_string(ctx, KMIP_TAG_P_SOURCE, value->p_source));
        KMIP_CHECK(ctx, encodeOptionalInteger(ctx, KMIP_TAG_TRAILER_FIELD, value->trailer_field));
    }
    endStructure(ctx, head, KMIP_TAG_CRYPTOGRAPHIC_PARAMETERS);
    return KMIP_OK;
}

namespace {

// Shared body of the two key information encoders, which differ only in the outer tag. The
// identifier is required, as a null one makes the text string encoder fail, while the parameters
// may be null.
int encodeKeyInformation(KMIP* ctx, int32_t tag, const TextString* id,
                         const CryptographicParameters* params)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        return KMIP_ERROR_BUFFER_FULL;
    int result = kmip_encode_text_string(ctx, KMIP_TAG_UNIQUE_IDENTIFIER, id);
    if (result == KMIP_OK && params)
        result = kmip_encode_cryptographic_parameters(ctx, params);
    // The head is filled in only when all members succeeded, so after an error it stays unwritten
    // and the buffer must not be used as a message.
    if (result == KMIP_OK)
        endStructure(ctx, head, tag);
    return result;
}

}  // namespace

int kmip_encode_encryption_key_information(KMIP* ctx, const EncryptionKeyInformation* value)
{
    KMIP_CHECK(ctx, encodeKeyInformation(ctx, KMIP_TAG_ENCRYPTION_KEY_INFORMATION,
                                         value->unique_identifier, value->cryptographic_parameters));
    return KMIP_OK;
}

int kmip_encode_mac_signature_key_information(KMIP* ctx, const MACSignatureKeyInformation* value)
{
    KMIP_CHECK(ctx, encodeKeyInformation(ctx, KMIP_TAG_MAC_SIGNATURE_KEY_INFORMATION,
                                         value->unique_identifier, value->cryptographic_parameters));
    return KMIP_OK;
}

// The wrapping method is always written. Both key information blocks are optional, and nothing
// here insists that at least one is present.
int kmip_encode_key_wrapping_specification(KMIP* ctx, const KeyWrappingSpecification* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    KMIP_CHECK(ctx, kmip_encode_enum(ctx, KMIP_TAG_WRAPPING_METHOD, value->wrapping_method));
    if (value->encryption_key_info)
        KMIP_CHECK(ctx, kmip_encode_encryption_key_information(ctx, value->encryption_key_info));
    if (value->mac_signature_key_info)
        KMIP_CHECK(ctx, kmip_encode_mac_signature_key_information(ctx, value->mac_signature_key_info));
    for (size_t i = 0; value->attribute_names && i < value->attribute_name_count; ++i)
        KMIP_CHECK(ctx, kmip_encode_text_string(ctx, KMIP_TAG_ATTRIBUTE_NAME, &value->attribute_names[i]));
    // The encoding option goes out only from version 1.1 on, and even then only when it is
    // nonzero.
    if (ctx->version >= KMIP_1_1)
        KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_ENCODING_OPTION, value->encoding_option));
    endStructure(ctx, head, KMIP_TAG_KEY_WRAPPING_SPECIFICATION);
    return KMIP_OK;
}

int kmip_encode_create_request_payload(KMIP* ctx, const CreateRequestPayload* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    KMIP_CHECK(ctx, kmip_encode_enum(ctx, KMIP_TAG_OBJECT_TYPE, value->object_type));
    // The template is mandatory for a create request and is tested here because its encoder
    // dereferences the pointer without checking.
    if (!value->template_attribute)
        KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
    KMIP_CHECK(ctx, kmip_encode_template_attribute(ctx, value->template_attribute));
    endStructure(ctx, head, KMIP_TAG_REQUEST_PAYLOAD);
    return KMIP_OK;
}

// Every member is optional, so a payload prepared with kmip_init_get_request_payload and left
// alone encodes as an empty structure of eight bytes.
int kmip_encode_get_request_payload(KMIP* ctx, const GetRequestPayload* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    if (value->unique_identifier)
        KMIP_CHECK(ctx, kmip_encode_text_string(ctx, KMIP_TAG_UNIQUE_IDENTIFIER, value->unique_identifier));
    KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_KEY_FORMAT_TYPE, value->key_format_type));
    KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_KEY_COMPRESSION_TYPE, value->key_compression_type));
    if (value->key_wrapping_spec)
        KMIP_CHECK(ctx, kmip_encode_key_wrapping_specification(ctx, value->key_wrapping_spec));
    if (ctx->version >= KMIP_1_4)
        KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_KEY_WRAP_TYPE, value->key_wrap_type));
    endStructure(ctx, head, KMIP_TAG_REQUEST_PAYLOAD);
    return KMIP_OK;
}

int kmip_encode_destroy_request_payload(KMIP* ctx, const DestroyRequestPayload* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    // Without an identifier the payload is still written, as a head with length 0, so the batch
    // item keeps its payload member.
    if (value->unique_identifier)
        KMIP_CHECK(ctx, kmip_encode_text_string(ctx, KMIP_TAG_UNIQUE_IDENTIFIER, value->unique_identifier));
    endStructure(ctx, head, KMIP_TAG_REQUEST_PAYLOAD);
    return KMIP_OK;
}

// Both parts are required: a null identifier or value is rejected by the byte string encoder.
int kmip_encode_nonce(KMIP* ctx, const Nonce* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    KMIP_CHECK(ctx, kmip_encode_byte_string(ctx, KMIP_TAG_NONCE_ID, value->nonce_id));
    KMIP_CHECK(ctx, kmip_encode_byte_string(ctx, KMIP_TAG_NONCE_VALUE, value->nonce_value));
    endStructure(ctx, head, KMIP_TAG_NONCE);
    return KMIP_OK;
}

// The username is required and the password optional. The structure is tagged as a credential
// value, like the other credential kinds, so the reader tells them apart by the credential type
// written before it.
int kmip_encode_username_password_credential(KMIP* ctx, const UsernamePasswordCredential* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    KMIP_CHECK(ctx, kmip_encode_text_string(ctx, KMIP_TAG_USERNAME, value->username));
    if (value->password)
        KMIP_CHECK(ctx, kmip_encode_text_string(ctx, KMIP_TAG_PASSWORD, value->password));
    endStructure(ctx, head, KMIP_TAG_CREDENTIAL_VALUE);
    return KMIP_OK;
}

int kmip_encode_device_credential(KMIP* ctx, const DeviceCredential* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    // Pairs each tag with its string so that one loop can handle the optional members. Table order
    // is the order on the wire, so new entries must go in their protocol position. The strings are
    // borrowed, not copied.
    const struct {
        int32_t tag;
        const TextString* text;
    } members[] = {
        {KMIP_TAG_DEVICE_SERIAL_NUMBER, value->device_serial_number},
        {KMIP_TAG_PASSWORD, value->password},
        {KMIP_TAG_DEVICE_IDENTIFIER, value->device_identifier},
        {KMIP_TAG_NETWORK_IDENTIFIER, value->network_identifier},
        {KMIP_TAG_MACHINE_IDENTIFIER, value->machine_identifier},
        {KMIP_TAG_MEDIA_IDENTIFIER, value->media_identifier},
    };
    for (const auto& member : members) {
        if (member.text)
            KMIP_CHECK(ctx, kmip_encode_text_string(ctx, member.tag, member.text));
    }
    endStructure(ctx, head, KMIP_TAG_CREDENTIAL_VALUE);
    return KMIP_OK;
}

int kmip_encode_attestation_credential(KMIP* ctx, const AttestationCredential* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    // The nonce encoder dereferences its argument, so a missing nonce has to be caught here. The
    // measurement and the assertion may each be absent.
    if (!value->nonce)
        KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
    KMIP_CHECK(ctx, kmip_encode_nonce(ctx, value->nonce));
    KMIP_CHECK(ctx, kmip_encode_enum(ctx, KMIP_TAG_ATTESTATION_TYPE, value->attestation_type));
    if (value->attestation_measurement)
        KMIP_CHECK(ctx, kmip_encode_byte_string(ctx, KMIP_TAG_ATTESTATION_MEASUREMENT,
                                                value->attestation_measurement));
    if (value->attestation_assertion)
        KMIP_CHECK(ctx, kmip_encode_byte_string(ctx, KMIP_TAG_ATTESTATION_ASSERTION,
                                                value->attestation_assertion));
    endStructure(ctx, head, KMIP_TAG_CREDENTIAL_VALUE);
    return KMIP_OK;
}

// Selects the concrete struct from the type alone. The pointer carries no type information, so a
// type that does not match the object would make the cast read the wrong layout.
int kmip_encode_credential_value(KMIP* ctx, int32_t type, const void* value)
{
    if (!value)
        KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
    switch (type) {
    case KMIP_CRED_USERNAME_AND_PASSWORD:
        KMIP_CHECK(ctx, kmip_encode_username_password_credential(
                            ctx, static_cast<const UsernamePasswordCredential*>(value)));
        return KMIP_OK;
    case KMIP_CRED_DEVICE:
        KMIP_CHECK(ctx, kmip_encode_device_credential(ctx, static_cast<const DeviceCredential*>(value)));
        return KMIP_OK;
    case KMIP_CRED_ATTESTATION:
        KMIP_CHECK(ctx, kmip_encode_attestation_credential(
                            ctx, static_cast<const AttestationCredential*>(value)));
        return KMIP_OK;
    default:
        KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
    }
}

int kmip_encode_credential(KMIP* ctx, const Credential* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    KMIP_CHECK(ctx, kmip_encode_enum(ctx, KMIP_TAG_CREDENTIAL_TYPE, value->credential_type));
    // The same credential_type that was just written also selects the value encoder, which keeps
    // the announced type and the encoded structure in step.
    KMIP_CHECK(ctx, kmip_encode_credential_value(ctx, value->credential_type, value->credential_value));
    endStructure(ctx, head, KMIP_TAG_CREDENTIAL);
    return KMIP_OK;
}

int kmip_encode_authentication(KMIP* ctx, const Authentication* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    // Authentication without a credential is an error. A caller who wants none leaves the whole
    // authentication pointer null in the request header.
    if (!value->credential)
        KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
    KMIP_CHECK(ctx, kmip_encode_credential(ctx, value->credential));
    endStructure(ctx, head, KMIP_TAG_AUTHENTICATION);
    return KMIP_OK;
}

// Members appear in a fixed order, which must be kept when adding one. Version limits follow
// ctx->version, whereas the version sent comes from value->protocol_version, so the caller has to
// keep the two in agreement.
int kmip_encode_request_header(KMIP* ctx, const RequestHeader* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    if (!value->protocol_version)
        KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
    KMIP_CHECK(ctx, kmip_encode_protocol_version(ctx, value->protocol_version));
    KMIP_CHECK(ctx, encodeOptionalInteger(ctx, KMIP_TAG_MAXIMUM_RESPONSE_SIZE, value->maximum_response_size));
    if (ctx->version >= KMIP_1_4) {
        if (value->client_correlation_value)
            KMIP_CHECK(ctx, kmip_encode_text_string(ctx, KMIP_TAG_CLIENT_CORRELATION_VALUE,
                                                    value->client_correlation_value));
        if (value->server_correlation_value)
            KMIP_CHECK(ctx, kmip_encode_text_string(ctx, KMIP_TAG_SERVER_CORRELATION_VALUE,
                                                    value->server_correlation_value));
    }
    KMIP_CHECK(ctx, encodeOptionalBool(ctx, KMIP_TAG_ASYNCHRONOUS_INDICATOR, value->asynchronous_indicator));
    if (ctx->version >= KMIP_1_2) {
        KMIP_CHECK(ctx, encodeOptionalBool(ctx, KMIP_TAG_ATTESTATION_CAPABLE_INDICATOR,
                                           value->attestation_capable_indicator));
        // Writes one enumeration item per entry, all with the same tag. Entries are not filtered,
        // so a zero in the array is sent as well.
        for (size_t i = 0; value->attestation_types && i < value->attestation_type_count; ++i)
            KMIP_CHECK(ctx, kmip_encode_enum(ctx, KMIP_TAG_ATTESTATION_TYPE, value->attestation_types[i]));
    }
    if (value->authentication)
        KMIP_CHECK(ctx, kmip_encode_authentication(ctx, value->authentication));
    KMIP_CHECK(ctx, encodeOptionalEnum(ctx, KMIP_TAG_BATCH_ERROR_CONTINUATION_OPTION,
                                       value->batch_error_continuation_option));
    KMIP_CHECK(ctx, encodeOptionalBool(ctx, KMIP_TAG_BATCH_ORDER_OPTION, value->batch_order_option));
    // Zero stands for no time stamp, so the epoch itself cannot be sent.
    if (value->time_stamp != 0)
        KMIP_CHECK(ctx, kmip_encode_date_time(ctx, KMIP_TAG_TIME_STAMP, value->time_stamp));
    // The count is always written, exactly as stored in the header. It is a separate field from
    // the message's own batch_count, and the caller must set both to the same number.
    KMIP_CHECK(ctx, kmip_encode_integer(ctx, KMIP_TAG_BATCH_COUNT, value->batch_count));
    endStructure(ctx, head, KMIP_TAG_REQUEST_HEADER);
    return KMIP_OK;
}

// Writes the operation, the optional item identifier and the payload. The operation also decides
// which struct request_payload is cast to, so the two must match. Operations other than create,
// get and destroy are refused.
int kmip_encode_request_batch_item(KMIP* ctx, const RequestBatchItem* value)
{
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    KMIP_CHECK(ctx, kmip_encode_enum(ctx, KMIP_TAG_OPERATION, value->operation));
    if (value->unique_batch_item_id)
        KMIP_CHECK(ctx, kmip_encode_byte_string(ctx, KMIP_TAG_UNIQUE_BATCH_ITEM_ID,
                                                value->unique_batch_item_id));
    // A payload object is needed even when it has nothing to say; a get or destroy without an
    // identifier still passes an empty struct.
    if (!value->request_payload)
        KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
    switch (value->operation) {
    case KMIP_OP_CREATE:
        KMIP_CHECK(ctx, kmip_encode_create_request_payload(
                            ctx, static_cast<const CreateRequestPayload*>(value->request_payload)));
        break;
    case KMIP_OP_GET:
        KMIP_CHECK(ctx, kmip_encode_get_request_payload(
                            ctx, static_cast<const GetRequestPayload*>(value->request_payload)));
        break;
    case KMIP_OP_DESTROY:
        KMIP_CHECK(ctx, kmip_encode_destroy_request_payload(
                            ctx, static_cast<const DestroyRequestPayload*>(value->request_payload)));
        break;
    default:
        KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
    }
    endStructure(ctx, head, KMIP_TAG_BATCH_ITEM);
    return KMIP_OK;
}

// Entry point for a whole request: the header comes first, then the batch items in array order.
// The context needs its buffer, index and version set up beforehand.
int kmip_encode_request_message(KMIP* ctx, const RequestMessage* value)
{
    // Returns the code directly because the context may be null here, and the error macros take it
    // as an argument.
    if (!ctx || !value || !value->request_header)
        return KMIP_NOT_IMPLEMENTED;
    uint8_t* head = beginStructure(ctx);
    if (!head)
        KMIP_FAIL(ctx, KMIP_ERROR_BUFFER_FULL);
    KMIP_CHECK(ctx, kmip_encode_request_header(ctx, value->request_header));
    // The loop is bounded by the message's batch_count, not the header's. A null array yields a
    // message with only a header.
    for (size_t i = 0; value->batch_items && i < value->batch_count; ++i)
        KMIP_CHECK(ctx, kmip_encode_request_batch_item(ctx, &value->batch_items[i]));
    endStructure(ctx, head, KMIP_TAG_REQUEST_MESSAGE);
    return KMIP_OK;
}

// Zeroing makes the enumerations and the p_source pointer absent. The integers and the boolean
// then need KMIP_UNSET, since a zero there would be encoded as a real 0 or false. A new optional
// integer field must be added to this list.
void kmip_init_cryptographic_parameters(CryptographicParameters* value)
{
    std::memset(value, 0, sizeof(*value));
    value->random_iv = KMIP_UNSET;
    value->iv_length = KMIP_UNSET;
    value->tag_length = KMIP_UNSET;
    value->fixed_field_length = KMIP_UNSET;
    value->invocation_field_length = KMIP_UNSET;
    value->counter_length = KMIP_UNSET;
    value->initial_counter_value = KMIP_UNSET;
    value->salt_length = KMIP_UNSET;
    value->trailer_field = KMIP_UNSET;
}

// After this call the required protocol_version is still null and batch_count is 0, so the caller
// must fill in both. The optional pointers, time stamp and error continuation option are absent
// through zeroing alone.
void kmip_init_request_header(RequestHeader* value)
{
    std::memset(value, 0, sizeof(*value));
    value->maximum_response_size = KMIP_UNSET;
    value->asynchronous_indicator = KMIP_UNSET;
    value->attestation_capable_indicator = KMIP_UNSET;
    value->batch_order_option = KMIP_UNSET;
}

// Zeroing is enough here because the payload's optional members are pointers and enumerations, for
// which null and 0 already mean absent.
void kmip_init_get_request_payload(GetRequestPayload* value)
{
    std::memset(value, 0, sizeof(*value));
}

}  // namespace Cryvex
}  // namespace Velnor

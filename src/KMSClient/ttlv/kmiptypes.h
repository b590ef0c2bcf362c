/*
 * Defines the trees that KMIP messages become in memory. A response descends from ResponseMessage
 * through ResponseBatchItem to a payload, and for a fetched key on to KeyBlock, KeyValue and the
 * key material; requests are built the same way from RequestMessage. Where a member can have
 * several types it is a void pointer, and a field beside it or in the enclosing struct names the
 * real one. The two must change together, because the release code casts by that field.
 */
#pragma once

// In-memory KMIP items for the subset of KMIP 1.0 to 1.4 the client speaks.
// Plain data: texts and byte strings are a pointer and a length (not
// terminated); optional integers and booleans hold KMIP_UNSET (-1) when
// absent, optional enumerations 0, optional members a null pointer; repeated
// members are an array and a count. Decoded items are allocated through the
// codec context's callbacks and released with the kmip_free_ routines.

#include <cstddef>
#include <cstdint>

namespace Velnor {
namespace Cryvex {

// Lies outside the useful range of the optional integers and booleans, so that 0 stays usable as a
// real value such as false or a counter starting at 0. Code that tests such a boolean must compare
// it, since -1 also counts as true in a plain condition.
constexpr int32_t KMIP_UNSET = -1;

// The values equal the minor protocol number and rise with it, so a member marked as from 1.2 can
// be guarded by an ordinary comparison with KMIP_1_2.
enum KmipVersion : int32_t { KMIP_1_0 = 0, KMIP_1_1 = 1, KMIP_1_2 = 2, KMIP_1_3 = 3, KMIP_1_4 = 4 };

// Success is 0 and failures are negative. KMIP_CHECK passes any nonzero code up unchanged, so a
// new code needs no change there.
enum KmipResult : int {
    KMIP_OK = 0,
    KMIP_NOT_IMPLEMENTED = -1,
    KMIP_ERROR_BUFFER_FULL = -2,
    KMIP_ERROR_ATTR_UNSUPPORTED = -3,
    KMIP_TAG_MISMATCH = -4,
    KMIP_TYPE_MISMATCH = -5,
    KMIP_LENGTH_MISMATCH = -6,
    KMIP_PADDING_MISMATCH = -7,
    KMIP_BOOLEAN_MISMATCH = -8,
    KMIP_ENUM_MISMATCH = -9,
    KMIP_ENUM_UNSUPPORTED = -10,
    KMIP_INVALID_FOR_VERSION = -11,
    KMIP_MEMORY_ALLOC_FAILED = -12,
};

// Type codes as they stand in the fourth byte of an item, hence the one-byte base type. None is 0,
// which leaves 0 free for kmip_peek_type to report that no full item header remains.
enum KmipType : uint8_t {
    KMIP_TYPE_STRUCTURE = 0x01,
    KMIP_TYPE_INTEGER = 0x02,
    KMIP_TYPE_LONG_INTEGER = 0x03,
    KMIP_TYPE_BIG_INTEGER = 0x04,
    KMIP_TYPE_ENUMERATION = 0x05,
    KMIP_TYPE_BOOLEAN = 0x06,
    KMIP_TYPE_TEXT_STRING = 0x07,
    KMIP_TYPE_BYTE_STRING = 0x08,
    KMIP_TYPE_DATE_TIME = 0x09,
    KMIP_TYPE_INTERVAL = 0x0A,
};

// Tags take three bytes in the encoding, so they fit a positive int32_t. KMIP_TAG_ATTRIBUTE with
// the structure type starts an item as the bytes 42 00 08 01. None is 0, the value kmip_peek_tag
// returns when too little is left.
enum KmipTag : int32_t {
    KMIP_TAG_ASYNCHRONOUS_CORRELATION_VALUE = 0x420006,
    KMIP_TAG_ASYNCHRONOUS_INDICATOR = 0x420007,
    KMIP_TAG_ATTRIBUTE = 0x420008,
    KMIP_TAG_ATTRIBUTE_INDEX = 0x420009,
    KMIP_TAG_ATTRIBUTE_NAME = 0x42000A,
    KMIP_TAG_ATTRIBUTE_VALUE = 0x42000B,
    KMIP_TAG_AUTHENTICATION = 0x42000C,
    KMIP_TAG_BATCH_COUNT = 0x42000D,
    KMIP_TAG_BATCH_ERROR_CONTINUATION_OPTION = 0x42000E,
    KMIP_TAG_BATCH_ITEM = 0x42000F,
    KMIP_TAG_BATCH_ORDER_OPTION = 0x420010,
    KMIP_TAG_BLOCK_CIPHER_MODE = 0x420011,
    KMIP_TAG_CREDENTIAL = 0x420023,
    KMIP_TAG_CREDENTIAL_TYPE = 0x420024,
    KMIP_TAG_CREDENTIAL_VALUE = 0x420025,
    KMIP_TAG_CRYPTOGRAPHIC_ALGORITHM = 0x420028,
    KMIP_TAG_CRYPTOGRAPHIC_LENGTH = 0x42002A,
    KMIP_TAG_CRYPTOGRAPHIC_PARAMETERS = 0x42002B,
    KMIP_TAG_CRYPTOGRAPHIC_USAGE_MASK = 0x42002C,
    KMIP_TAG_ENCRYPTION_KEY_INFORMATION = 0x420036,
    KMIP_TAG_HASHING_ALGORITHM = 0x420038,
    KMIP_TAG_IV_COUNTER_NONCE = 0x42003D,
    KMIP_TAG_KEY = 0x42003F,
    KMIP_TAG_KEY_BLOCK = 0x420040,
    KMIP_TAG_KEY_COMPRESSION_TYPE = 0x420041,
    KMIP_TAG_KEY_FORMAT_TYPE = 0x420042,
    KMIP_TAG_KEY_MATERIAL = 0x420043,
    KMIP_TAG_KEY_VALUE = 0x420045,
    KMIP_TAG_KEY_WRAPPING_DATA = 0x420046,
    KMIP_TAG_KEY_WRAPPING_SPECIFICATION = 0x420047,
    KMIP_TAG_MAC_SIGNATURE = 0x42004D,
    KMIP_TAG_MAC_SIGNATURE_KEY_INFORMATION = 0x42004E,
    KMIP_TAG_MAXIMUM_RESPONSE_SIZE = 0x420050,
    KMIP_TAG_NAME = 0x420053,
    KMIP_TAG_NAME_TYPE = 0x420054,
    KMIP_TAG_NAME_VALUE = 0x420055,
    KMIP_TAG_OBJECT_TYPE = 0x420057,
    KMIP_TAG_OPERATION = 0x42005C,
    KMIP_TAG_OPERATION_POLICY_NAME = 0x42005D,
    KMIP_TAG_PADDING_METHOD = 0x42005F,
    KMIP_TAG_PRIVATE_KEY = 0x420064,
    KMIP_TAG_PROTOCOL_VERSION = 0x420069,
    KMIP_TAG_PROTOCOL_VERSION_MAJOR = 0x42006A,
    KMIP_TAG_PROTOCOL_VERSION_MINOR = 0x42006B,
    KMIP_TAG_PUBLIC_KEY = 0x42006D,
    KMIP_TAG_REQUEST_HEADER = 0x420077,
    KMIP_TAG_REQUEST_MESSAGE = 0x420078,
    KMIP_TAG_REQUEST_PAYLOAD = 0x420079,
    KMIP_TAG_RESPONSE_HEADER = 0x42007A,
    KMIP_TAG_RESPONSE_MESSAGE = 0x42007B,
    KMIP_TAG_RESPONSE_PAYLOAD = 0x42007C,
    KMIP_TAG_RESULT_MESSAGE = 0x42007D,
    KMIP_TAG_RESULT_REASON = 0x42007E,
    KMIP_TAG_RESULT_STATUS = 0x42007F,
    KMIP_TAG_KEY_ROLE_TYPE = 0x420083,
    KMIP_TAG_STATE = 0x42008D,
    KMIP_TAG_SYMMETRIC_KEY = 0x42008F,
    KMIP_TAG_TEMPLATE_ATTRIBUTE = 0x420091,
    KMIP_TAG_TIME_STAMP = 0x420092,
    KMIP_TAG_UNIQUE_BATCH_ITEM_ID = 0x420093,
    KMIP_TAG_UNIQUE_IDENTIFIER = 0x420094,
    KMIP_TAG_USERNAME = 0x420099,
    KMIP_TAG_WRAPPING_METHOD = 0x42009E,
    KMIP_TAG_PASSWORD = 0x4200A1,
    KMIP_TAG_DEVICE_IDENTIFIER = 0x4200A2,
    KMIP_TAG_ENCODING_OPTION = 0x4200A3,
    KMIP_TAG_MACHINE_IDENTIFIER = 0x4200A9,
    KMIP_TAG_MEDIA_IDENTIFIER = 0x4200AA,
    KMIP_TAG_NETWORK_IDENTIFIER = 0x4200AB,
    KMIP_TAG_DIGITAL_SIGNATURE_ALGORITHM = 0x4200AE,
    KMIP_TAG_DEVICE_SERIAL_NUMBER = 0x4200B0,
    KMIP_TAG_RANDOM_IV = 0x4200C5,
    KMIP_TAG_ATTESTATION_TYPE = 0x4200C7,
    KMIP_TAG_NONCE = 0x4200C8,
    KMIP_TAG_NONCE_ID = 0x4200C9,
    KMIP_TAG_NONCE_VALUE = 0x4200CA,
    KMIP_TAG_ATTESTATION_MEASUREMENT = 0x4200CB,
    KMIP_TAG_ATTESTATION_ASSERTION = 0x4200CC,
    KMIP_TAG_IV_LENGTH = 0x4200CD,
    KMIP_TAG_TAG_LENGTH = 0x4200CE,
    KMIP_TAG_FIXED_FIELD_LENGTH = 0x4200CF,
    KMIP_TAG_COUNTER_LENGTH = 0x4200D0,
    KMIP_TAG_INITIAL_COUNTER_VALUE = 0x4200D1,
    KMIP_TAG_INVOCATION_FIELD_LENGTH = 0x4200D2,
    KMIP_TAG_ATTESTATION_CAPABLE_INDICATOR = 0x4200D3,
    KMIP_TAG_KEY_WRAP_TYPE = 0x4200F8,
    KMIP_TAG_SALT_LENGTH = 0x420100,
    KMIP_TAG_MASK_GENERATOR = 0x420101,
    KMIP_TAG_MASK_GENERATOR_HASHING_ALGORITHM = 0x420102,
    KMIP_TAG_P_SOURCE = 0x420103,
    KMIP_TAG_TRAILER_FIELD = 0x420104,
    KMIP_TAG_CLIENT_CORRELATION_VALUE = 0x420105,
    KMIP_TAG_SERVER_CORRELATION_VALUE = 0x420106,
};

// The enumerations the codec checks (KmipEnum) and the values the client uses.
enum KmipEnum : int32_t {
    // Numbered by position from 0, so these values name a kind of enumeration and are not the
    // enumeration values found in a message.
    KMIP_ENUM_ATTESTATION_TYPE,
    KMIP_ENUM_BATCH_ERROR_CONTINUATION_OPTION,
    KMIP_ENUM_BLOCK_CIPHER_MODE,
    KMIP_ENUM_CREDENTIAL_TYPE,
    KMIP_ENUM_CRYPTOGRAPHIC_ALGORITHM,
    KMIP_ENUM_CRYPTOGRAPHIC_USAGE_MASK,
    KMIP_ENUM_DIGITAL_SIGNATURE_ALGORITHM,
    KMIP_ENUM_ENCODING_OPTION,
    KMIP_ENUM_HASHING_ALGORITHM,
    KMIP_ENUM_KEY_COMPRESSION_TYPE,
    KMIP_ENUM_KEY_FORMAT_TYPE,
    KMIP_ENUM_KEY_ROLE_TYPE,
    KMIP_ENUM_KEY_WRAP_TYPE,
    KMIP_ENUM_MASK_GENERATOR,
    KMIP_ENUM_NAME_TYPE,
    KMIP_ENUM_OBJECT_TYPE,
    KMIP_ENUM_OPERATION,
    KMIP_ENUM_PADDING_METHOD,
    KMIP_ENUM_RESULT_REASON,
    KMIP_ENUM_RESULT_STATUS,
    KMIP_ENUM_STATE,
    KMIP_ENUM_TAG,
    KMIP_ENUM_TYPE,
    KMIP_ENUM_WRAPPING_METHOD,
};

// Several unrelated value sets share this unnamed enum, and their numbers overlap: 3 is a public
// key, an attestation credential, AES and a failed authentication. The compiler cannot tell them
// apart, so each constant belongs only with the field of its own set.
enum : int32_t {
    KMIP_OP_CREATE = 1,
    KMIP_OP_GET = 10,
    KMIP_OP_DESTROY = 20,
    KMIP_OBJTYPE_SYMMETRIC_KEY = 2,
    KMIP_OBJTYPE_PUBLIC_KEY = 3,
    KMIP_OBJTYPE_PRIVATE_KEY = 4,
    KMIP_CRED_USERNAME_AND_PASSWORD = 1,
    KMIP_CRED_DEVICE = 2,
    KMIP_CRED_ATTESTATION = 3,
    KMIP_CRYPTOALG_AES = 3,
    // The usage masks are single bits to be combined with OR: encrypt and decrypt together are 4 |
    // 8 = 12.
    KMIP_CRYPTOMASK_ENCRYPT = 4,
    KMIP_CRYPTOMASK_DECRYPT = 8,
    KMIP_KEYFORMAT_RAW = 1,
    KMIP_KEYFORMAT_TRANS_SYMMETRIC_KEY = 7,
    KMIP_STATUS_SUCCESS = 0,
    KMIP_REASON_ITEM_NOT_FOUND = 1,
    KMIP_REASON_AUTHENTICATION_NOT_SUCCESSFUL = 3,
    KMIP_REASON_INVALID_MESSAGE = 4,
    KMIP_REASON_INVALID_FIELD = 7,
    KMIP_REASON_GENERAL_FAILURE = 256,
};

// size counts bytes, not characters, and is also the length given back when the text is freed.
// Functions that expect a terminating zero would read past the buffer.
struct TextString {
    char* value;
    size_t size;
};

// Same shape as TextString with unsigned bytes, which lets one template release both. The bytes
// may include zeros, so only size marks the end.
struct ByteString {
    uint8_t* value;
    size_t size;
};

struct ProtocolVersion {
    int32_t major;
    int32_t minor;
};

// The text is a separately owned object, while Name itself also occurs as an inline array element
// in TemplateAttribute.
struct Name {
    TextString* value;
    int32_t type;
};

// In-memory numbering, distinct from the KmipTag values. Because 0 is already a text kind, an
// Attribute filled with zeros does not read as unknown; an empty one needs KMIP_ATTR_UNKNOWN set
// explicitly.
enum attribute_type : int32_t {
    KMIP_ATTR_UNIQUE_IDENTIFIER,
    KMIP_ATTR_NAME,
    KMIP_ATTR_OBJECT_TYPE,
    KMIP_ATTR_CRYPTOGRAPHIC_ALGORITHM,
    KMIP_ATTR_CRYPTOGRAPHIC_LENGTH,
    KMIP_ATTR_OPERATION_POLICY_NAME,
    KMIP_ATTR_CRYPTOGRAPHIC_USAGE_MASK,
    KMIP_ATTR_STATE,
    KMIP_ATTR_UNKNOWN,
};

// value: TextString* for the text kinds, Name* for Name, int32_t* otherwise.
struct Attribute {
    int32_t type;
    int32_t index;  // KMIP_UNSET when absent
    // Owned by the attribute and cast by type. Changing type while a value is attached would make
    // kmip_free_attribute release it as the wrong struct.
    void* value;
};

// Both arrays hold the structs inline, not pointers to them, so an item is released in place and
// the array as one block. Each array has its own count, and either may be empty.
struct TemplateAttribute {
    Name* names;
    size_t name_count;
    Attribute* attributes;
    size_t attribute_count;
};

// Absent members are marked in two ways here, 0 for enumerations and KMIP_UNSET for integers and
// the boolean, so zero filling does not produce an empty struct. The release routine calls
// kmip_init_cryptographic_parameters for the reset.
struct CryptographicParameters {
    int32_t block_cipher_mode;
    int32_t padding_method;
    int32_t hashing_algorithm;
    int32_t key_role_type;
    // from 1.2
    int32_t digital_signature_algorithm;
    int32_t cryptographic_algorithm;
    // Has three states: KMIP_UNSET when absent, 0 for false and a set value for true.
    int32_t random_iv;  // bool
    int32_t iv_length;
    int32_t tag_length;
    int32_t fixed_field_length;
    int32_t invocation_field_length;
    int32_t counter_length;
    int32_t initial_counter_value;
    // from 1.4
    int32_t salt_length;
    int32_t mask_generator;
    int32_t mask_generator_hashing_algorithm;
    // The one member that owns memory, so copying the struct by value makes two holders of the
    // same byte string, of which one alone may free it.
    ByteString* p_source;
    int32_t trailer_field;
};

// Has the same members as MACSignatureKeyInformation but remains a separate type; the release code
// handles both through one helper that takes the members.
struct EncryptionKeyInformation {
    TextString* unique_identifier;
    CryptographicParameters* cryptographic_parameters;
};

struct MACSignatureKeyInformation {
    TextString* unique_identifier;
    CryptographicParameters* cryptographic_parameters;
};

// Describes how a received key was wrapped. A key block without wrapping has a null pointer to
// this struct, and within it the two key information members are independent of each other.
struct KeyWrappingData {
    int32_t wrapping_method;
    EncryptionKeyInformation* encryption_key_info;
    MACSignatureKeyInformation* mac_signature_key_info;
    ByteString* mac_signature;
    ByteString* iv_counter_nonce;
    int32_t encoding_option;  // from 1.1
};

// The request-side counterpart of KeyWrappingData: it names the wanted wrapping and the attributes
// to include, and so has no signature or nonce members.
struct KeyWrappingSpecification {
    int32_t wrapping_method;
    EncryptionKeyInformation* encryption_key_info;
    MACSignatureKeyInformation* mac_signature_key_info;
    // An array of inline TextString structs, each with its own buffer, and not an array of
    // pointers.
    TextString* attribute_names;
    size_t attribute_name_count;
    int32_t encoding_option;  // from 1.1
};

struct TransparentSymmetricKey {
    ByteString* key;
};

// key_material: ByteString* for formats 1 to 6, TransparentSymmetricKey* for 7.
struct KeyValue {
    // The format that decides this pointer's type is held by the enclosing KeyBlock, so code that
    // handles a KeyValue on its own must be given key_format_type as well.
    void* key_material;
    Attribute* attributes;
    size_t attribute_count;
};

// The structure form is 0, so a zero-filled or released KeyBlock reads as the unwrapped form.
enum : int32_t { KMIP_KEY_VALUE_STRUCTURE = 0, KMIP_KEY_VALUE_BYTES = 1 };

// key_value: KeyValue* or, for a wrapped key, ByteString* (key_value_type).
struct KeyBlock {
    // Also governs the material inside key_value, two levels down. It has to stay unchanged until
    // that material is released, or a transparent key (7) would be treated as a plain byte string.
    int32_t key_format_type;
    int32_t key_compression_type;
    void* key_value;
    int32_t key_value_type;
    int32_t cryptographic_algorithm;
    // Counted in bits, so a 256-bit AES key has 256 here and 32 bytes of material. KMIP_UNSET
    // means absent, unlike the algorithm, where 0 does.
    int32_t cryptographic_length;
    KeyWrappingData* key_wrapping_data;
};

// The three key structs have the same layout but are separate types, chosen by object_type when a
// GetResponsePayload is read or released.
struct SymmetricKey {
    KeyBlock* key_block;
};
struct PublicKey {
    KeyBlock* key_block;
};
struct PrivateKey {
    KeyBlock* key_block;
};

// Used in both directions: a response header can carry one, and an attestation credential holds
// one for the request.
struct Nonce {
    ByteString* nonce_id;
    ByteString* nonce_value;
};

struct UsernamePasswordCredential {
    TextString* username;
    TextString* password;
};

// Any of these texts may be null when the device is described by fewer of them, so each pointer
// needs its own test before use.
struct DeviceCredential {
    TextString* device_serial_number;
    TextString* password;
    TextString* device_identifier;
    TextString* network_identifier;
    TextString* machine_identifier;
    TextString* media_identifier;
};

struct AttestationCredential {
    Nonce* nonce;
    int32_t attestation_type;
    ByteString* attestation_measurement;
    ByteString* attestation_assertion;
};

struct Credential {
    int32_t credential_type;
    // Untyped, so credential_type has to be set along with it; the value 1 goes with
    // UsernamePasswordCredential, 2 with DeviceCredential and 3 with AttestationCredential.
    void* credential_value;
};

struct Authentication {
    Credential* credential;
};

struct RequestHeader {
    ProtocolVersion* protocol_version;
    int32_t maximum_response_size;  // KMIP_UNSET when absent
    TextString* client_correlation_value;  // from 1.4
    TextString* server_correlation_value;  // from 1.4
    int32_t asynchronous_indicator;        // bool
    int32_t attestation_capable_indicator;  // bool, from 1.2
    // A flat array of enumeration values whose length is the next member; the elements own
    // nothing.
    int32_t* attestation_types;             // from 1.2
    size_t attestation_type_count;
    Authentication* authentication;
    int32_t batch_error_continuation_option;
    int32_t batch_order_option;  // bool
    int64_t time_stamp;          // 0 when absent
    // A 32-bit header field, separate from RequestMessage::batch_count, which is the length of the
    // array. The two are not tied together by the types, so a sender has to keep them equal.
    int32_t batch_count;
};

struct ResponseHeader {
    ProtocolVersion* protocol_version;
    int64_t time_stamp;
    Nonce* nonce;                // from 1.2
    int32_t* attestation_types;  // from 1.2
    size_t attestation_type_count;
    TextString* client_correlation_value;  // from 1.4
    TextString* server_correlation_value;  // from 1.4
    // The number stated in the header. Loops over the items should use
    // ResponseMessage::batch_count, which belongs to the array.
    int32_t batch_count;
};

struct CreateRequestPayload {
    int32_t object_type;
    TemplateAttribute* template_attribute;
};

struct GetRequestPayload {
    TextString* unique_identifier;
    // 0 means that no particular format is asked for, and the same holds for the compression and
    // wrap types below.
    int32_t key_format_type;
    int32_t key_compression_type;
    KeyWrappingSpecification* key_wrapping_spec;
    int32_t key_wrap_type;  // from 1.4
};

struct DestroyRequestPayload {
    TextString* unique_identifier;
};

struct CreateResponsePayload {
    int32_t object_type;
    TextString* unique_identifier;
    TemplateAttribute* template_attribute;
};

// object: SymmetricKey*, PublicKey* or PrivateKey* by object_type.
struct GetResponsePayload {
    // Must be known before object is touched, since it is the sole record of which key struct the
    // pointer refers to.
    int32_t object_type;
    TextString* unique_identifier;
    void* object;
};

struct DestroyResponsePayload {
    TextString* unique_identifier;
};

// request_payload: CreateRequestPayload*, GetRequestPayload* or
// DestroyRequestPayload* by operation.
struct RequestBatchItem {
    int32_t operation;
    ByteString* unique_batch_item_id;
    void* request_payload;
};

struct ResponseBatchItem {
    int32_t operation;  // 0 when absent
    ByteString* unique_batch_item_id;
    // 0 is KMIP_STATUS_SUCCESS, so unlike operation and result_reason this field cannot show by
    // its value that it was absent.
    int32_t result_status;
    int32_t result_reason;  // 0 when absent
    TextString* result_message;
    ByteString* asynchronous_correlation_value;
    // Cast by operation: 1 to CreateResponsePayload, 10 to GetResponsePayload, 20 to
    // DestroyResponsePayload. It may be null, so test it before reading.
    void* response_payload;
};

struct RequestMessage {
    RequestHeader* request_header;
    RequestBatchItem* batch_items;
    size_t batch_count;
};

// Root of everything a decoded response owns. Pointers taken from inside the tree become invalid
// once kmip_free_response_message has run, so a key needed later must be copied out first.
struct ResponseMessage {
    ResponseHeader* response_header;
    ResponseBatchItem* batch_items;
    size_t batch_count;
};

}  // namespace Cryvex
}  // namespace Velnor

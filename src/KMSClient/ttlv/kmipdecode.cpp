/*
 * Decodes a KMIP response in TTLV form from the context's bound buffer into the response
 * structures, copying byte and text values into memory allocated through the context. Control
 * descends from the response message to its header and batch items, and from there to payloads,
 * key objects and attributes. The decoders share ctx->index as the read position and ctx->end as
 * the limit of the current structure. Members are read in a fixed order, each decoder expecting
 * the position on its item's head. New objects are attached to their parent before they are
 * decoded, so after an error the caller still has a partial tree to free.
 */
#include "ttlv/kmipinternal.h"

#include <cstring>

namespace Velnor {
namespace Cryvex {
namespace {

// Reads an item head and checks its tag and type.
int readHead(KMIP* ctx, int32_t tag, uint8_t type, uint32_t* length)
{
    // Both words of the head must be present before either is read. Callers also rely on this test
    // when they subtract 8 from kmip_bytes_left, which could otherwise wrap round to a huge
    // size_t.
    if (kmip_bytes_left(ctx) < 8)
        return KMIP_ERROR_BUFFER_FULL;
    // The first big-endian word holds the tag in its upper three bytes and the type in the lowest:
    // 0x42000D01 gives tag 0x42000D and type 0x01. The second word is the length of the value,
    // counting neither head nor padding.
    const uint32_t word = kmip_read_be32(ctx->index);
    if (static_cast<int32_t>(word >> 8) != tag)
        return KMIP_TAG_MISMATCH;
    if ((word & 0xFF) != type)
        return KMIP_TYPE_MISMATCH;
    *length = kmip_read_be32(ctx->index + 4);
    // The position has not moved: callers step over the head themselves, and some read the same
    // head a second time after checking the length.
    return KMIP_OK;
}

// Enters a structure: after it, ctx->end is the structure's end.
int enterStructure(KMIP* ctx, int32_t tag, uint8_t** savedEnd)
{
    uint32_t length = 0;
    const int result = readHead(ctx, tag, KMIP_TYPE_STRUCTURE, &length);
    if (result != KMIP_OK)
        return result;
    // The declared length comes from the message, so it must fit in what follows the head before
    // it is used to form a pointer.
    if (length > kmip_bytes_left(ctx) - 8)
        return KMIP_ERROR_BUFFER_FULL;
    // The index moves past the head first because the length counts from the first member. With a
    // head at offset 0 and a length of 32, the index becomes 8 and the end 40. The old end goes to
    // the caller, who must keep it for the matching leaveStructure.
    ctx->index += 8;
    *savedEnd = ctx->end;
    ctx->end = ctx->index + length;
    return KMIP_OK;
}

// Leaves a structure: its members must have used exactly its declared length.
int leaveStructure(KMIP* ctx, uint8_t* savedEnd)
{
    // This is also where unexpected members are caught. An unknown item, a repeated one or an
    // optional one out of order is left unread by the member decoders, so the index stops short of
    // the end.
    if (ctx->index != ctx->end)
        return KMIP_LENGTH_MISMATCH;
    // Puts the enclosing structure's limit back, so that its remaining members can be read.
    ctx->end = savedEnd;
    return KMIP_OK;
}

// A four-byte value (Integer, Enumeration, Interval) into an int32_t or a
// uint32_t; the value is written only on success.
template <class Out>
int decodeFourByteValue(KMIP* ctx, int32_t tag, uint8_t type, Out* value)
{
    uint32_t length = 0;
    int result = readHead(ctx, tag, type, &length);
    if (result != KMIP_OK)
        return result;
    // The item takes 16 bytes: head, four value bytes and four of padding. This test comes before
    // the length test, so a truncated item reports KMIP_ERROR_BUFFER_FULL even if its declared
    // length is wrong too.
    if (kmip_bytes_left(ctx) < 16)
        return KMIP_ERROR_BUFFER_FULL;
    // The length leaves out the padding, so it is 4 although the item takes up 8 bytes after its
    // head.
    if (length != 4)
        return KMIP_LENGTH_MISMATCH;
    // Padding must be zero; anything else is refused rather than skipped.
    if (kmip_read_be32(ctx->index + 12) != 0)
        return KMIP_PADDING_MISMATCH;
    *value = static_cast<Out>(kmip_read_be32(ctx->index + 8));
    ctx->index += 16;
    return KMIP_OK;
}

// An eight-byte value (Long Integer, Date-Time); written only on success.
int decodeEightByteValue(KMIP* ctx, int32_t tag, uint8_t type, int64_t* value)
{
    uint32_t length = 0;
    int result = readHead(ctx, tag, type, &length);
    if (result != KMIP_OK)
        return result;
    // Head and value together take 16 bytes, and with a length of 8 there is no padding to check.
    if (kmip_bytes_left(ctx) < 16)
        return KMIP_ERROR_BUFFER_FULL;
    // The high word comes first and is widened to 64 bits before the shift, since shifting a
    // 32-bit value by 32 is undefined. Words 1 and 2 give 0x100000002, or 4294967298.
    if (length != 8)
        return KMIP_LENGTH_MISMATCH;
    *value = static_cast<int64_t>((static_cast<uint64_t>(kmip_read_be32(ctx->index + 8)) << 32) |
                                  kmip_read_be32(ctx->index + 12));
    ctx->index += 16;
    return KMIP_OK;
}

// Shared reader for values of variable length (byte string, text string, big integer). On success
// *out is a new copy owned by the caller, holding exactly *outSize bytes with no terminator added;
// on failure neither output is written. `what` names the allocation for kmip_alloc.
int decodeBytes(KMIP* ctx, int32_t tag, uint8_t type, uint8_t** out, size_t* outSize, const char* what)
{
    uint32_t length = 0;
    int result = readHead(ctx, tag, type, &length);
    if (result != KMIP_OK)
        return result;
    // The space check uses the padded size, because the padding is read below and stepped over at
    // the end.
    const size_t padded = kmip_padded(length);
    if (padded > kmip_bytes_left(ctx) - 8)
        return KMIP_ERROR_BUFFER_FULL;
    const uint8_t* value = ctx->index + 8;
    // A value of 5 bytes is padded to 8, so bytes 5 to 7 must be zero. A length that is already a
    // multiple of 8 skips the loop.
    for (size_t i = length; i < padded; ++i) {
        if (value[i] != 0)
            return KMIP_PADDING_MISMATCH;
    }
    // An empty value is valid: it succeeds with a null pointer and size 0, and allocates nothing.
    // Users of the result must go by the size before touching the pointer.
    uint8_t* copy = nullptr;
    if (length > 0) {
        copy = kmip_alloc<uint8_t>(ctx, length, what);
        if (!copy)
            return KMIP_MEMORY_ALLOC_FAILED;
        if (length)
            std::memcpy(copy, value, length);
    }
    *out = copy;
    *outSize = length;
    // Moves past head, value and padding, 16 bytes in all for a 5-byte value, so that the next
    // item's head is at the position.
    ctx->index += 8 + padded;
    return KMIP_OK;
}

// Reads an enumeration and checks that its number is known and allowed for ctx->version. The item
// has already been consumed and *value written when the check fails, so a caller must go by the
// result and not by the value.
int decodeCheckedEnum(KMIP* ctx, int32_t tag, int32_t enumeration, int32_t* value)
{
    int result = kmip_decode_enum(ctx, tag, value);
    if (result != KMIP_OK)
        return result;
    result = kmip_check_enum_value(ctx->version, enumeration, *value);
    // The general enumeration decoder knows nothing of which enumeration it reads, so the message
    // naming the enumeration and the refused value is set here.
    if (result != KMIP_OK)
        kmip_set_enum_error_message(ctx, enumeration, *value, result);
    return result;
}

// An absent item counts as success and leaves *value as it was, so whoever needs to tell absent
// from present must preset the field. The other decodeOptional helpers follow the same rule.
int decodeOptionalCheckedEnum(KMIP* ctx, int32_t tag, int32_t enumeration, int32_t* value)
{
    if (!kmip_is_tag_next(ctx, tag))
        return KMIP_OK;
    return decodeCheckedEnum(ctx, tag, enumeration, value);
}

// When the tag is not next, *value keeps its preset, such as the KMIP_UNSET that
// kmip_decode_attribute stores in the index beforehand.
int decodeOptionalInteger(KMIP* ctx, int32_t tag, int32_t* value)
{
    if (!kmip_is_tag_next(ctx, tag))
        return KMIP_OK;
    return kmip_decode_integer(ctx, tag, value);
}

// The result stays an int32_t, which leaves room for a preset beside 0 and 1 when the item is
// absent.
int decodeOptionalBool(KMIP* ctx, int32_t tag, int32_t* value)
{
    if (!kmip_is_tag_next(ctx, tag))
        return KMIP_OK;
    return kmip_decode_bool(ctx, tag, value);
}

// Counts the consecutive items with `tag` at the position without moving.
size_t countItems(const KMIP* ctx, int32_t tag)
{
    // Walks from head to head, stopping at another tag or when fewer than 8 bytes remain. Each
    // counted item has a full head within the structure, so the count, and the array allocated
    // from it, is bounded by the bytes present and not by a number the message declares.
    size_t count = 0;
    const uint8_t* p = ctx->index;
    while (ctx->end && p && static_cast<size_t>(ctx->end - p) >= 8) {
        if (static_cast<int32_t>(kmip_read_be32(p) >> 8) != tag)
            break;
        // An item's distance to the next is its head plus the padded value: a length of 4 gives 8
        // + 8 = 16.
        const size_t step = 8 + kmip_padded(kmip_read_be32(p + 4));
        // Counted before the overrun test on purpose: an item whose declared length passes the end
        // is still included, so decoding it reports the error. Leaving it out would show up later
        // as a mere length mismatch of the structure.
        ++count;
        if (step > static_cast<size_t>(ctx->end - p))
            break;
        p += step;
    }
    return count;
}

// Allocates one T, hands it to *out at once (so that the caller's free
// routine finds it even when decoding fails) and decodes into it. Out is T or
// void, for members that hold one of several structures.
template <class T, class Out, class Decode>
int decodeNew(KMIP* ctx, Out** out, const char* what, Decode decode)
{
    // If the allocation fails, *out is not written, so it keeps whatever the caller had there.
    T* object = kmip_alloc<T>(ctx, 1, what);
    if (!object)
        return KMIP_MEMORY_ALLOC_FAILED;
    *out = object;
    return decode(ctx, object);
}

// decodeNew for an optional member: nothing happens unless `tag` comes next.
template <class T, class Decode>
int decodeOptionalNew(KMIP* ctx, int32_t tag, T** out, const char* what, Decode decode)
{
    // When the tag is absent *out is untouched, so a null preset by the caller goes on meaning
    // that the member was not sent.
    if (!kmip_is_tag_next(ctx, tag))
        return KMIP_OK;
    return decodeNew<T>(ctx, out, what, decode);
}

// Default preparation for decodeSequence: the items stay as kmip_alloc delivered them.
struct NoPreparation {
    template <class T>
    void operator()(T&) const {}
};

// Decodes the run of consecutive `tag` items into a new array. The array and
// its count are stored before the first item is read, each item first
// prepared, so that a failure part-way leaves them to the caller's free
// routine.
template <class T, class Count, class Decode, class Prepare = NoPreparation>
int decodeSequence(KMIP* ctx, int32_t tag, T** items, Count* count, const char* what, Decode decode,
                   Prepare prepare = Prepare())
{
    // The run is measured first so that the array can be allocated once at its final size;
    // countItems leaves the position on the first item.
    const size_t n = countItems(ctx, tag);
    // An empty run is not an error. Neither the array pointer nor the count is written, so both
    // must already hold their empty values.
    if (n == 0)
        return KMIP_OK;
    *items = kmip_alloc<T>(ctx, n, what);
    if (!*items)
        return KMIP_MEMORY_ALLOC_FAILED;
    // All items are prepared before the count is published. If the second of three fails to
    // decode, the count is still 3 and a free routine also visits the third, which must by then be
    // in a defined state.
    for (size_t i = 0; i < n; ++i)
        prepare((*items)[i]);
    *count = static_cast<Count>(n);
    for (size_t i = 0; i < n; ++i) {
        const int result = decode(ctx, &(*items)[i]);
        if (result != KMIP_OK)
            return result;
    }
    return KMIP_OK;
}

// Allocates the TextString itself and then its characters, two allocations that the owner must
// both release. The lambda carries the tag because decodeNew passes on just the context and the
// object.
int decodeNewText(KMIP* ctx, int32_t tag, TextString** out, const char* what)
{
    return decodeNew<TextString>(ctx, out, what, [tag](KMIP* c, TextString* text) {
        return kmip_decode_text_string(c, tag, text);
    });
}

// Byte-string counterpart of decodeNewText. The item is mandatory: if another tag is next, the
// result is KMIP_TAG_MISMATCH, with the still undecoded object already stored in *out.
int decodeNewBytes(KMIP* ctx, int32_t tag, ByteString** out, const char* what)
{
    return decodeNew<ByteString>(ctx, out, what, [tag](KMIP* c, ByteString* bytes) {
        return kmip_decode_byte_string(c, tag, bytes);
    });
}

// The tag is tested before anything is allocated, so an absent text costs no allocation and leaves
// *out alone.
int decodeOptionalText(KMIP* ctx, int32_t tag, TextString** out, const char* what)
{
    if (!kmip_is_tag_next(ctx, tag))
        return KMIP_OK;
    return decodeNewText(ctx, tag, out, what);
}

// An item that is present but empty still gives a ByteString, with a null value and size 0, while
// an absent item leaves *out untouched. That keeps the two cases apart.
int decodeOptionalBytes(KMIP* ctx, int32_t tag, ByteString** out, const char* what)
{
    if (!kmip_is_tag_next(ctx, tag))
        return KMIP_OK;
    return decodeNewBytes(ctx, tag, out, what);
}

// The tag is a parameter because the same layout occurs under two tags: as a Name item of its own,
// and as the Attribute Value of a name attribute.
int decodeName(KMIP* ctx, int32_t tag, Name* value)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, tag, &saved));
    KMIP_CHECK(ctx, decodeNewText(ctx, KMIP_TAG_NAME_VALUE, &value->value, "UniqueIdentifier text string"));
    KMIP_CHECK(ctx, decodeCheckedEnum(ctx, KMIP_TAG_NAME_TYPE, KMIP_ENUM_NAME_TYPE, &value->type));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// Common body of the encryption and MAC/signature key information, which differ in their outer tag
// alone. The identifier is required, the cryptographic parameters are optional.
int decodeKeyInformation(KMIP* ctx, int32_t tag, TextString** id, CryptographicParameters** params)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, tag, &saved));
    KMIP_CHECK(ctx, decodeNewText(ctx, KMIP_TAG_UNIQUE_IDENTIFIER, id, "UniqueIdentifier text string"));
    KMIP_CHECK(ctx, decodeOptionalNew(ctx, KMIP_TAG_CRYPTOGRAPHIC_PARAMETERS, params,
                                      "CryptographicParameters structure",
                                      [](KMIP* c, CryptographicParameters* p) {
                                          // Initialised before decoding because the decoder leaves
                                          // absent members untouched; without this they could not
                                          // be told from members that were sent.
                                          kmip_init_cryptographic_parameters(p);
                                          return kmip_decode_cryptographic_parameters(c, p);
                                      }));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// Pairs an attribute name as it is spelled in a message with the internal attribute type.
struct AttributeNameRow {
    const char* text;
    int32_t type;
};

// A name is accepted if it equals one of these texts byte for byte, case and spaces included. A
// new row also needs a look at the switch in kmip_decode_attribute, where a type without a case of
// its own is read as a plain integer.
const AttributeNameRow kAttributeNames[] = {
    {"Unique Identifier", KMIP_ATTR_UNIQUE_IDENTIFIER},
    {"Name", KMIP_ATTR_NAME},
    {"Object Type", KMIP_ATTR_OBJECT_TYPE},
    {"Cryptographic Algorithm", KMIP_ATTR_CRYPTOGRAPHIC_ALGORITHM},
    {"Cryptographic Length", KMIP_ATTR_CRYPTOGRAPHIC_LENGTH},
    {"Operation Policy Name", KMIP_ATTR_OPERATION_POLICY_NAME},
    {"Cryptographic Usage Mask", KMIP_ATTR_CRYPTOGRAPHIC_USAGE_MASK},
    {"State", KMIP_ATTR_STATE},
};

// Reads a run of attributes for a template or a key value.
int decodeAttributes(KMIP* ctx, Attribute** attributes, size_t* count, const char* what)
{
    return decodeSequence(ctx, KMIP_TAG_ATTRIBUTE, attributes, count, what, kmip_decode_attribute,
                          [](Attribute& attribute) {
                              // Gives every item a defined index and type before the first one is
                              // decoded. The type says what the attribute's untyped value points
                              // to, so after a failure part-way the items not yet reached must not
                              // carry a misleading one.
                              attribute.index = KMIP_UNSET;
                              attribute.type = KMIP_ATTR_UNKNOWN;
                          });
}

}  // namespace

// Reads four bare bytes in big-endian order, with no item head, tag or padding involved, unlike
// the other decoders here.
int kmip_decode_int32_be(KMIP* ctx, int32_t* value)
{
    KMIP_NEED(ctx, 4);
    *value = static_cast<int32_t>(kmip_read_be32(ctx->index));
    ctx->index += 4;
    return KMIP_OK;
}

// Range is not checked: any 32-bit pattern is accepted and taken as signed, so 0xFFFFFFFF reads as
// -1.
int kmip_decode_integer(KMIP* ctx, int32_t tag, int32_t* value)
{
    KMIP_CHECK(ctx, decodeFourByteValue(ctx, tag, KMIP_TYPE_INTEGER, value));
    return KMIP_OK;
}

// Accepts any number. Members that must hold a known value go through decodeCheckedEnum instead.
int kmip_decode_enum(KMIP* ctx, int32_t tag, int32_t* value)
{
    KMIP_CHECK(ctx, decodeFourByteValue(ctx, tag, KMIP_TYPE_ENUMERATION, value));
    return KMIP_OK;
}

// The value stays unsigned, so an interval above 2147483647 is not turned negative.
int kmip_decode_interval(KMIP* ctx, int32_t tag, uint32_t* value)
{
    KMIP_CHECK(ctx, decodeFourByteValue(ctx, tag, KMIP_TYPE_INTERVAL, value));
    return KMIP_OK;
}

// The 64-bit pattern is taken as signed, so eight bytes of 0xFF read as -1.
int kmip_decode_long_integer(KMIP* ctx, int32_t tag, int64_t* value)
{
    KMIP_CHECK(ctx, decodeEightByteValue(ctx, tag, KMIP_TYPE_LONG_INTEGER, value));
    return KMIP_OK;
}

// Has the same layout as a long integer and differs in the type byte, so an item of one kind is
// refused where the other is expected.
int kmip_decode_date_time(KMIP* ctx, int32_t tag, int64_t* value)
{
    KMIP_CHECK(ctx, decodeEightByteValue(ctx, tag, KMIP_TYPE_DATE_TIME, value));
    return KMIP_OK;
}

// A boolean fills a whole 8-byte value of which the last bit alone may be set. Other numbers are
// refused instead of being taken as true, and *value is written after all checks have passed.
int kmip_decode_bool(KMIP* ctx, int32_t tag, int32_t* value)
{
    uint32_t length = 0;
    KMIP_CHECK(ctx, readHead(ctx, tag, KMIP_TYPE_BOOLEAN, &length));
    KMIP_NEED(ctx, 16);
    if (length != 8)
        KMIP_FAIL(ctx, KMIP_LENGTH_MISMATCH);
    // The upper four bytes belong to the value, but a non-zero one is reported as a padding
    // mismatch; KMIP_BOOLEAN_MISMATCH is kept for a low word above 1.
    if (kmip_read_be32(ctx->index + 8) != 0)
        KMIP_FAIL(ctx, KMIP_PADDING_MISMATCH);
    const uint32_t raw = kmip_read_be32(ctx->index + 12);
    if (raw > 1)
        KMIP_FAIL(ctx, KMIP_BOOLEAN_MISMATCH);
    *value = static_cast<int32_t>(raw);
    ctx->index += 16;
    return KMIP_OK;
}

// Keeps the number as the big-endian bytes of the message, without converting it or removing
// leading bytes.
int kmip_decode_big_integer(KMIP* ctx, int32_t tag, ByteString* value)
{
    uint32_t length = 0;
    KMIP_CHECK(ctx, readHead(ctx, tag, KMIP_TYPE_BIG_INTEGER, &length));
    // Big integers are filled up to a multiple of 8 by sign extension, inside their declared
    // length. A length of 0 or 12 is therefore malformed, while 8 or 16 is accepted, and
    // decodeBytes then finds no padding to check.
    if (length == 0 || length % 8 != 0)
        KMIP_FAIL(ctx, KMIP_LENGTH_MISMATCH);
    // Reads the same head again, which works because readHead did not move the position.
    KMIP_CHECK(ctx, decodeBytes(ctx, tag, KMIP_TYPE_BIG_INTEGER, &value->value, &value->size,
                                "Key byte string"));
    return KMIP_OK;
}

// The text is neither checked for its encoding nor terminated; users must go by the size and not
// call strlen on it.
int kmip_decode_text_string(KMIP* ctx, int32_t tag, TextString* value)
{
    // Decoded into locals first, since decodeBytes hands out uint8_t pointers and the structure
    // holds char. It also means that *value changes only on success.
    uint8_t* bytes = nullptr;
    size_t size = 0;
    KMIP_CHECK(ctx, decodeBytes(ctx, tag, KMIP_TYPE_TEXT_STRING, &bytes, &size,
                                "UniqueIdentifier text string"));
    value->value = reinterpret_cast<char*>(bytes);
    value->size = size;
    return KMIP_OK;
}

// Writes straight into the structure; decodeBytes sets both fields together, and only on success,
// so pointer and size cannot disagree.
int kmip_decode_byte_string(KMIP* ctx, int32_t tag, ByteString* value)
{
    KMIP_CHECK(ctx, decodeBytes(ctx, tag, KMIP_TYPE_BYTE_STRING, &value->value, &value->size,
                                "Key byte string"));
    return KMIP_OK;
}

// Fixes the tag to that of a stand-alone Name, giving decodeSequence a decoder with the plain
// context-and-item signature it calls.
int kmip_decode_name(KMIP* ctx, Name* value)
{
    KMIP_CHECK(ctx, decodeName(ctx, KMIP_TAG_NAME, value));
    return KMIP_OK;
}

// Translates the attribute's textual name into its type. *type is written only when a row matches;
// an unlisted name gives KMIP_ERROR_ATTR_UNSUPPORTED.
int kmip_decode_attribute_name(KMIP* ctx, int32_t* type)
{
    // The text is needed just for the comparison, so it is a temporary owned by this function and
    // freed on both ways out.
    TextString name{nullptr, 0};
    int result = kmip_decode_text_string(ctx, KMIP_TAG_ATTRIBUTE_NAME, &name);
    if (result != KMIP_OK) {
        kmip_free_text_string(ctx, &name);
        KMIP_FAIL(ctx, result);
    }
    result = KMIP_ERROR_ATTR_UNSUPPORTED;
    for (const auto& row : kAttributeNames) {
        const size_t length = std::strlen(row.text);
        // The lengths are compared first, so memcmp stays within the decoded name, which has no
        // terminator. It also settles the empty name, whose pointer is null: no row is empty, so
        // memcmp is not reached.
        if (length == name.size && std::memcmp(row.text, name.value, length) == 0) {
            *type = row.type;
            result = KMIP_OK;
            break;
        }
    }
    // Freed before the result is examined, so that the unsupported case does not leak the name.
    kmip_free_text_string(ctx, &name);
    if (result != KMIP_OK)
        KMIP_FAIL(ctx, result);
    return KMIP_OK;
}

// The name must be decoded before the value, because it decides what type the untyped value
// pointer refers to: a TextString, a Name or an int32_t. Code that reads or frees the value has to
// make the same choice from the type.
int kmip_decode_attribute(KMIP* ctx, Attribute* value)
{
    uint8_t* saved = nullptr;
    // Preset because the index is optional and 0 is a possible index; KMIP_UNSET after decoding
    // means that none was sent.
    value->index = KMIP_UNSET;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_ATTRIBUTE, &saved));
    KMIP_CHECK(ctx, kmip_decode_attribute_name(ctx, &value->type));
    KMIP_CHECK(ctx, decodeOptionalInteger(ctx, KMIP_TAG_ATTRIBUTE_INDEX, &value->index));
    switch (value->type) {
    case KMIP_ATTR_UNIQUE_IDENTIFIER:
    case KMIP_ATTR_OPERATION_POLICY_NAME: {
        // A typed local is used because the member is a void pointer and decodeNewText needs a
        // TextString pointer to fill.
        TextString* text = nullptr;
        const char* what = value->type == KMIP_ATTR_UNIQUE_IDENTIFIER
                               ? "UniqueIdentifier text string"
                               : "OperationPolicyName text string";
        const int result = decodeNewText(ctx, KMIP_TAG_ATTRIBUTE_VALUE, &text, what);
        // Stored before the result is checked. Were the order reversed, a failing decode would
        // return with the allocated text unreachable.
        value->value = text;
        KMIP_CHECK(ctx, result);
        break;
    }
    case KMIP_ATTR_NAME:
        // The name structure arrives here under the Attribute Value tag, which is why decodeName
        // is called directly and not through kmip_decode_name.
        KMIP_CHECK(ctx, decodeNew<Name>(ctx, &value->value, "Name structure", [](KMIP* c, Name* name) {
            return decodeName(c, KMIP_TAG_ATTRIBUTE_VALUE, name);
        }));
        break;
    default: {
        const char* what = "CryptographicLength integer";
        // A negative value marks a plain integer, with no enumeration to check against. The
        // cryptographic length and the usage mask keep it; object type, algorithm and state
        // replace it.
        int32_t enumeration = -1;
        switch (value->type) {
        case KMIP_ATTR_OBJECT_TYPE: what = "ObjectType enumeration"; enumeration = KMIP_ENUM_OBJECT_TYPE; break;
        case KMIP_ATTR_CRYPTOGRAPHIC_ALGORITHM:
            what = "CryptographicAlgorithm enumeration";
            enumeration = KMIP_ENUM_CRYPTOGRAPHIC_ALGORITHM;
            break;
        case KMIP_ATTR_STATE: what = "State enumeration"; enumeration = KMIP_ENUM_STATE; break;
        case KMIP_ATTR_CRYPTOGRAPHIC_USAGE_MASK: what = "CryptographicUsageMask integer"; break;
        default: break;
        }
        // Both kinds end up in an int32_t, but the lambda expects a different type byte for each:
        // Enumeration for the checked values, Integer for the others.
        KMIP_CHECK(ctx, decodeNew<int32_t>(ctx, &value->value, what, [enumeration](KMIP* c, int32_t* number) {
            if (enumeration >= 0)
                return decodeCheckedEnum(c, KMIP_TAG_ATTRIBUTE_VALUE, enumeration, number);
            return kmip_decode_integer(c, KMIP_TAG_ATTRIBUTE_VALUE, number);
        }));
        break;
    }
    }
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// Names are read before attributes, and either run may be empty. A name that follows an attribute
// is not picked up and makes leaveStructure report a length mismatch.
int kmip_decode_template_attribute(KMIP* ctx, TemplateAttribute* value)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_TEMPLATE_ATTRIBUTE, &saved));
    KMIP_CHECK(ctx, decodeSequence(ctx, KMIP_TAG_NAME, &value->names, &value->name_count,
                                   "sequence of Name structures", kmip_decode_name));
    KMIP_CHECK(ctx, decodeAttributes(ctx, &value->attributes, &value->attribute_count,
                                     "sequence of Attribute structures"));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// Reads the version into *value without changing ctx->version, which goes on deciding which
// optional members the other decoders look for.
int kmip_decode_protocol_version(KMIP* ctx, ProtocolVersion* value)
{
    uint32_t length = 0;
    KMIP_CHECK(ctx, readHead(ctx, KMIP_TAG_PROTOCOL_VERSION, KMIP_TYPE_STRUCTURE, &length));
    // The size is fixed: two integer items of 16 bytes make a length of 32, and the head brings
    // the total to 40. It is checked before the structure is entered, so a wrong size is reported
    // before any member is read.
    KMIP_NEED(ctx, 40);
    if (length != 32)
        KMIP_FAIL(ctx, KMIP_LENGTH_MISMATCH);
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_PROTOCOL_VERSION, &saved));
    KMIP_CHECK(ctx, kmip_decode_integer(ctx, KMIP_TAG_PROTOCOL_VERSION_MAJOR, &value->major));
    KMIP_CHECK(ctx, kmip_decode_integer(ctx, KMIP_TAG_PROTOCOL_VERSION_MINOR, &value->minor));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// Here the key material is a structure around a single byte string, whereas the formats 1 to 6 in
// kmip_decode_key_material have the byte string directly under that tag.
int kmip_decode_transparent_symmetric_key(KMIP* ctx, TransparentSymmetricKey* value)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_KEY_MATERIAL, &saved));
    KMIP_CHECK(ctx, decodeNewBytes(ctx, KMIP_TAG_KEY, &value->key, "Key byte string"));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// The format decides what *value points to: a ByteString for 1 to 6, a TransparentSymmetricKey for
// that format. Any other format fails before anything is allocated or *value is written.
int kmip_decode_key_material(KMIP* ctx, int32_t format, void** value)
{
    if (format >= 1 && format <= 6) {
        ByteString* bytes = nullptr;
        // As with text attributes, the pointer is handed over before the check so that a
        // half-decoded object stays reachable for freeing.
        const int result = decodeNewBytes(ctx, KMIP_TAG_KEY_MATERIAL, &bytes, "KeyMaterial byte string");
        *value = bytes;
        KMIP_CHECK(ctx, result);
        return KMIP_OK;
    }
    if (format == KMIP_KEYFORMAT_TRANS_SYMMETRIC_KEY) {
        KMIP_CHECK(ctx, decodeNew<TransparentSymmetricKey>(ctx, value, "TransparentSymmetricKey structure",
                                                           kmip_decode_transparent_symmetric_key));
        return KMIP_OK;
    }
    KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
}

// The key value does not carry its own format, so the key block must have read the format type
// first and pass it in.
int kmip_decode_key_value(KMIP* ctx, int32_t format, KeyValue* value)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_KEY_VALUE, &saved));
    KMIP_CHECK(ctx, kmip_decode_key_material(ctx, format, &value->key_material));
    KMIP_CHECK(ctx, decodeAttributes(ctx, &value->attributes, &value->attribute_count,
                                     "sequence of Attribute structures"));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// Each member is optional but the order is fixed, and absent members keep the caller's presets, so
// *value should be initialised first.
int kmip_decode_cryptographic_parameters(KMIP* ctx, CryptographicParameters* value)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_CRYPTOGRAPHIC_PARAMETERS, &saved));
    KMIP_CHECK(ctx, decodeOptionalCheckedEnum(ctx, KMIP_TAG_BLOCK_CIPHER_MODE, KMIP_ENUM_BLOCK_CIPHER_MODE,
                                              &value->block_cipher_mode));
    KMIP_CHECK(ctx, decodeOptionalCheckedEnum(ctx, KMIP_TAG_PADDING_METHOD, KMIP_ENUM_PADDING_METHOD,
                                              &value->padding_method));
    KMIP_CHECK(ctx, decodeOptionalCheckedEnum(ctx, KMIP_TAG_HASHING_ALGORITHM, KMIP_ENUM_HASHING_ALGORITHM,
                                              &value->hashing_algorithm));
    KMIP_CHECK(ctx, decodeOptionalCheckedEnum(ctx, KMIP_TAG_KEY_ROLE_TYPE, KMIP_ENUM_KEY_ROLE_TYPE,
                                              &value->key_role_type));
    // For an older context version these members are not looked for at all. If the message
    // contains one anyway, it stays unread and leaveStructure reports a length mismatch.
    if (ctx->version >= KMIP_1_2) {
        KMIP_CHECK(ctx, decodeOptionalCheckedEnum(ctx, KMIP_TAG_DIGITAL_SIGNATURE_ALGORITHM,
                                                  KMIP_ENUM_DIGITAL_SIGNATURE_ALGORITHM,
                                                  &value->digital_signature_algorithm));
        KMIP_CHECK(ctx, decodeOptionalCheckedEnum(ctx, KMIP_TAG_CRYPTOGRAPHIC_ALGORITHM,
                                                  KMIP_ENUM_CRYPTOGRAPHIC_ALGORITHM,
                                                  &value->cryptographic_algorithm));
        KMIP_CHECK(ctx, decodeOptionalBool(ctx, KMIP_TAG_RANDOM_IV, &value->random_iv));
        KMIP_CHECK(ctx, decodeOptionalInteger(ctx, KMIP_TAG_IV_LENGTH, &value->iv_length));
        KMIP_CHECK(ctx, decodeOptionalInteger(ctx, KMIP_TAG_TAG_LENGTH, &value->tag_length));
        KMIP_CHECK(ctx, decodeOptionalInteger(ctx, KMIP_TAG_FIXED_FIELD_LENGTH, &value->fixed_field_length));
        KMIP_CHECK(ctx, decodeOptionalInteger(ctx, KMIP_TAG_INVOCATION_FIELD_LENGTH,
                                              &value->invocation_field_length));
        KMIP_CHECK(ctx, decodeOptionalInteger(ctx, KMIP_TAG_COUNTER_LENGTH, &value->counter_length));
        KMIP_CHECK(ctx, decodeOptionalInteger(ctx, KMIP_TAG_INITIAL_COUNTER_VALUE,
                                              &value->initial_counter_value));
    }
    // Later additions follow the earlier ones in the message, so this block must stay behind the
    // one for KMIP_1_2; a context at KMIP_1_4 or above runs both.
    if (ctx->version >= KMIP_1_4) {
        KMIP_CHECK(ctx, decodeOptionalInteger(ctx, KMIP_TAG_SALT_LENGTH, &value->salt_length));
        KMIP_CHECK(ctx, decodeOptionalCheckedEnum(ctx, KMIP_TAG_MASK_GENERATOR, KMIP_ENUM_MASK_GENERATOR,
                                                  &value->mask_generator));
        KMIP_CHECK(ctx, decodeOptionalCheckedEnum(ctx, KMIP_TAG_MASK_GENERATOR_HASHING_ALGORITHM,
                                                  KMIP_ENUM_HASHING_ALGORITHM,
                                                  &value->mask_generator_hashing_algorithm));
        KMIP_CHECK(ctx, decodeOptionalBytes(ctx, KMIP_TAG_P_SOURCE, &value->p_source,
                                            "P Source byte string"));
        KMIP_CHECK(ctx, decodeOptionalInteger(ctx, KMIP_TAG_TRAILER_FIELD, &value->trailer_field));
    }
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// Gives the shared key information reader its tag and the members to fill, in the signature that
// decodeOptionalNew expects.
int kmip_decode_encryption_key_information(KMIP* ctx, EncryptionKeyInformation* value)
{
    KMIP_CHECK(ctx, decodeKeyInformation(ctx, KMIP_TAG_ENCRYPTION_KEY_INFORMATION, &value->unique_identifier,
                                         &value->cryptographic_parameters));
    return KMIP_OK;
}

// Same layout as the encryption key information; a separate function because both the structure
// type and the tag differ.
int kmip_decode_mac_signature_key_information(KMIP* ctx, MACSignatureKeyInformation* value)
{
    KMIP_CHECK(ctx, decodeKeyInformation(ctx, KMIP_TAG_MAC_SIGNATURE_KEY_INFORMATION,
                                         &value->unique_identifier, &value->cryptographic_parameters));
    return KMIP_OK;
}

// Only the wrapping method is required. Which of the two key information members, the signature or
// the IV must accompany a given method is not checked here.
int kmip_decode_key_wrapping_data(KMIP* ctx, KeyWrappingData* value)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_KEY_WRAPPING_DATA, &saved));
    KMIP_CHECK(ctx, decodeCheckedEnum(ctx, KMIP_TAG_WRAPPING_METHOD, KMIP_ENUM_WRAPPING_METHOD,
                                      &value->wrapping_method));
    KMIP_CHECK(ctx, decodeOptionalNew(ctx, KMIP_TAG_ENCRYPTION_KEY_INFORMATION, &value->encryption_key_info,
                                      "EncryptionKeyInformation structure",
                                      kmip_decode_encryption_key_information));
    KMIP_CHECK(ctx, decodeOptionalNew(ctx, KMIP_TAG_MAC_SIGNATURE_KEY_INFORMATION,
                                      &value->mac_signature_key_info,
                                      "MAC/SignatureKeyInformation structure",
                                      kmip_decode_mac_signature_key_information));
    KMIP_CHECK(ctx, decodeOptionalBytes(ctx, KMIP_TAG_MAC_SIGNATURE, &value->mac_signature,
                                        "MAC/Signature byte string"));
    KMIP_CHECK(ctx, decodeOptionalBytes(ctx, KMIP_TAG_IV_COUNTER_NONCE, &value->iv_counter_nonce,
                                        "IV/Counter/Nonce byte string"));
    // With a context below KMIP_1_1 an encoding option in the message is left unread and ends in a
    // length mismatch.
    if (ctx->version >= KMIP_1_1)
        KMIP_CHECK(ctx, decodeOptionalCheckedEnum(ctx, KMIP_TAG_ENCODING_OPTION, KMIP_ENUM_ENCODING_OPTION,
                                                  &value->encoding_option));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// The format type comes first because it decides how the key value is decoded. Algorithm, length
// and wrapping data follow the key value and are optional.
int kmip_decode_key_block(KMIP* ctx, KeyBlock* value)
{
    uint8_t* saved = nullptr;
    // Preset so that a missing length can be told from a length of 0.
    value->cryptographic_length = KMIP_UNSET;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_KEY_BLOCK, &saved));
    KMIP_CHECK(ctx, decodeCheckedEnum(ctx, KMIP_TAG_KEY_FORMAT_TYPE, KMIP_ENUM_KEY_FORMAT_TYPE,
                                      &value->key_format_type));
    KMIP_CHECK(ctx, decodeOptionalCheckedEnum(ctx, KMIP_TAG_KEY_COMPRESSION_TYPE,
                                              KMIP_ENUM_KEY_COMPRESSION_TYPE, &value->key_compression_type));
    // The key value has one tag but two possible forms, so the type byte of the next head is
    // examined without consuming it. A byte string is kept as it is, without looking for key
    // material or attributes inside.
    if (kmip_peek_type(ctx) == KMIP_TYPE_BYTE_STRING) {
        ByteString* bytes = nullptr;
        // Recorded before the decode starts, since it tells which type the untyped key_value
        // pointer refers to, also when the decode then fails.
        value->key_value_type = KMIP_KEY_VALUE_BYTES;
        const int result = decodeNewBytes(ctx, KMIP_TAG_KEY_VALUE, &bytes, "KeyValue byte string");
        value->key_value = bytes;
        KMIP_CHECK(ctx, result);
    } else {
        // Taken for every type other than a byte string; a head that is not a structure is then
        // refused by enterStructure with KMIP_TYPE_MISMATCH.
        value->key_value_type = KMIP_KEY_VALUE_STRUCTURE;
        const int32_t format = value->key_format_type;
        // The format is captured by value because the decoder signature used by decodeNew has no
        // place for it.
        KMIP_CHECK(ctx, decodeNew<KeyValue>(ctx, &value->key_value, "KeyValue structure",
                                            [format](KMIP* c, KeyValue* keyValue) {
                                                return kmip_decode_key_value(c, format, keyValue);
                                            }));
    }
    KMIP_CHECK(ctx, decodeOptionalCheckedEnum(ctx, KMIP_TAG_CRYPTOGRAPHIC_ALGORITHM,
                                              KMIP_ENUM_CRYPTOGRAPHIC_ALGORITHM,
                                              &value->cryptographic_algorithm));
    KMIP_CHECK(ctx, decodeOptionalInteger(ctx, KMIP_TAG_CRYPTOGRAPHIC_LENGTH, &value->cryptographic_length));
    KMIP_CHECK(ctx, decodeOptionalNew(ctx, KMIP_TAG_KEY_WRAPPING_DATA, &value->key_wrapping_data,
                                      "KeyWrappingData structure", kmip_decode_key_wrapping_data));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

namespace {

// The three kinds of key object are each a structure around one required key block and differ in
// the outer tag.
int decodeKeyObject(KMIP* ctx, int32_t tag, KeyBlock** block)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, tag, &saved));
    KMIP_CHECK(ctx, decodeNew<KeyBlock>(ctx, block, "KeyBlock structure", kmip_decode_key_block));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

}  // namespace

// The outer tag is checked again here, so a payload whose object type says symmetric key but which
// contains another object fails with a tag mismatch.
int kmip_decode_symmetric_key(KMIP* ctx, SymmetricKey* value)
{
    KMIP_CHECK(ctx, decodeKeyObject(ctx, KMIP_TAG_SYMMETRIC_KEY, &value->key_block));
    return KMIP_OK;
}

// Stores the block in the PublicKey, which owns it even if decoding stops inside it.
int kmip_decode_public_key(KMIP* ctx, PublicKey* value)
{
    KMIP_CHECK(ctx, decodeKeyObject(ctx, KMIP_TAG_PUBLIC_KEY, &value->key_block));
    return KMIP_OK;
}

// Works as for the public key, under the private key's tag.
int kmip_decode_private_key(KMIP* ctx, PrivateKey* value)
{
    KMIP_CHECK(ctx, decodeKeyObject(ctx, KMIP_TAG_PRIVATE_KEY, &value->key_block));
    return KMIP_OK;
}

// The three payload kinds share one tag, so nothing in the item itself tells them apart; the batch
// item chooses this decoder from its operation.
int kmip_decode_create_response_payload(KMIP* ctx, CreateResponsePayload* value)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_RESPONSE_PAYLOAD, &saved));
    KMIP_CHECK(ctx, decodeCheckedEnum(ctx, KMIP_TAG_OBJECT_TYPE, KMIP_ENUM_OBJECT_TYPE, &value->object_type));
    KMIP_CHECK(ctx, decodeNewText(ctx, KMIP_TAG_UNIQUE_IDENTIFIER, &value->unique_identifier,
                                  "UniqueIdentifier text string"));
    KMIP_CHECK(ctx, decodeOptionalNew(ctx, KMIP_TAG_TEMPLATE_ATTRIBUTE, &value->template_attribute,
                                      "TemplateAttribute structure", kmip_decode_template_attribute));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// The object type is stored before the object is decoded, because it says which structure the
// untyped object pointer refers to.
int kmip_decode_get_response_payload(KMIP* ctx, GetResponsePayload* value)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_RESPONSE_PAYLOAD, &saved));
    KMIP_CHECK(ctx, decodeCheckedEnum(ctx, KMIP_TAG_OBJECT_TYPE, KMIP_ENUM_OBJECT_TYPE, &value->object_type));
    KMIP_CHECK(ctx, decodeNewText(ctx, KMIP_TAG_UNIQUE_IDENTIFIER, &value->unique_identifier,
                                  "UniqueIdentifier text string"));
    switch (value->object_type) {
    case KMIP_OBJTYPE_SYMMETRIC_KEY:
        KMIP_CHECK(ctx, decodeNew<SymmetricKey>(ctx, &value->object, "SymmetricKey structure",
                                                kmip_decode_symmetric_key));
        break;
    case KMIP_OBJTYPE_PUBLIC_KEY:
        KMIP_CHECK(ctx, decodeNew<PublicKey>(ctx, &value->object, "PublicKey structure",
                                             kmip_decode_public_key));
        break;
    case KMIP_OBJTYPE_PRIVATE_KEY:
        KMIP_CHECK(ctx, decodeNew<PrivateKey>(ctx, &value->object, "PrivateKey structure",
                                              kmip_decode_private_key));
        break;
    // Object types that pass the enumeration check but have no decoder here end up in this branch,
    // with the object pointer not written.
    default:
        KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
    }
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// The payload must consist of the identifier alone; any further member is caught when the
// structure is left.
int kmip_decode_destroy_response_payload(KMIP* ctx, DestroyResponsePayload* value)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_RESPONSE_PAYLOAD, &saved));
    KMIP_CHECK(ctx, decodeNewText(ctx, KMIP_TAG_UNIQUE_IDENTIFIER, &value->unique_identifier,
                                  "UniqueIdentifier text string"));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// The result status is the one required member. Reason, message and payload are each read if
// present, and no rule linking them to the status is applied here, so callers must look at the
// status first.
int kmip_decode_response_batch_item(KMIP* ctx, ResponseBatchItem* value)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_BATCH_ITEM, &saved));
    KMIP_CHECK(ctx, decodeOptionalCheckedEnum(ctx, KMIP_TAG_OPERATION, KMIP_ENUM_OPERATION, &value->operation));
    KMIP_CHECK(ctx, decodeOptionalBytes(ctx, KMIP_TAG_UNIQUE_BATCH_ITEM_ID, &value->unique_batch_item_id,
                                        "UniqueBatchItemID byte string"));
    KMIP_CHECK(ctx, decodeCheckedEnum(ctx, KMIP_TAG_RESULT_STATUS, KMIP_ENUM_RESULT_STATUS,
                                      &value->result_status));
    // The reason is read without a check against known values, so an unfamiliar number does not
    // make the whole response fail; callers must be ready for one.
    if (kmip_is_tag_next(ctx, KMIP_TAG_RESULT_REASON))
        KMIP_CHECK(ctx, kmip_decode_enum(ctx, KMIP_TAG_RESULT_REASON, &value->result_reason));
    KMIP_CHECK(ctx, decodeOptionalText(ctx, KMIP_TAG_RESULT_MESSAGE, &value->result_message,
                                       "ResultMessage text string"));
    KMIP_CHECK(ctx, decodeOptionalBytes(ctx, KMIP_TAG_ASYNCHRONOUS_CORRELATION_VALUE,
                                        &value->asynchronous_correlation_value,
                                        "AsynchronousCorrelationValue byte string"));
    // The payload is optional, so response_payload may remain as the caller preset it even after a
    // successful decode.
    if (kmip_is_tag_next(ctx, KMIP_TAG_RESPONSE_PAYLOAD)) {
        void** payload = &value->response_payload;
        // The operation read above selects the payload type, and the same field tells later users
        // what response_payload points to. A payload for an operation without a case here is an
        // error and is not skipped.
        switch (value->operation) {
        case KMIP_OP_CREATE:
            KMIP_CHECK(ctx, decodeNew<CreateResponsePayload>(ctx, payload, "CreateResponsePayload structure",
                                                             kmip_decode_create_response_payload));
            break;
        case KMIP_OP_GET:
            KMIP_CHECK(ctx, decodeNew<GetResponsePayload>(ctx, payload, "GetResponsePayload structure",
                                                          kmip_decode_get_response_payload));
            break;
        case KMIP_OP_DESTROY:
            KMIP_CHECK(ctx, decodeNew<DestroyResponsePayload>(ctx, payload, "DestroyResponsePayload structure",
                                                              kmip_decode_destroy_response_payload));
            break;
        default:
            KMIP_FAIL(ctx, KMIP_NOT_IMPLEMENTED);
        }
    }
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// Both parts are required, identifier first. If the second fails, the first stays attached to
// *value for the caller to free.
int kmip_decode_nonce(KMIP* ctx, Nonce* value)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_NONCE, &saved));
    KMIP_CHECK(ctx, decodeNewBytes(ctx, KMIP_TAG_NONCE_ID, &value->nonce_id, "NonceID byte string"));
    KMIP_CHECK(ctx, decodeNewBytes(ctx, KMIP_TAG_NONCE_VALUE, &value->nonce_value, "NonceValue byte string"));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// Which optional members are looked for depends on ctx->version and not on the protocol version
// just read from the header.
int kmip_decode_response_header(KMIP* ctx, ResponseHeader* value)
{
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_RESPONSE_HEADER, &saved));
    KMIP_CHECK(ctx, decodeNew<ProtocolVersion>(ctx, &value->protocol_version, "ProtocolVersion structure",
                                               kmip_decode_protocol_version));
    KMIP_CHECK(ctx, kmip_decode_date_time(ctx, KMIP_TAG_TIME_STAMP, &value->time_stamp));
    if (ctx->version >= KMIP_1_2) {
        KMIP_CHECK(ctx, decodeOptionalNew(ctx, KMIP_TAG_NONCE, &value->nonce, "Nonce structure",
                                          kmip_decode_nonce));
        KMIP_CHECK(ctx, decodeSequence(ctx, KMIP_TAG_ATTESTATION_TYPE, &value->attestation_types,
                                       &value->attestation_type_count,
                                       "sequence of AttestationType enumerations",
                                       [](KMIP* c, int32_t* type) {
                                           // Each attestation type is an item of its own under the
                                           // same tag, so the array grows by repetition; one
                                           // unknown value fails the whole header.
                                           return decodeCheckedEnum(c, KMIP_TAG_ATTESTATION_TYPE,
                                                                    KMIP_ENUM_ATTESTATION_TYPE, type);
                                       }));
    }
    if (ctx->version >= KMIP_1_4) {
        KMIP_CHECK(ctx, decodeOptionalText(ctx, KMIP_TAG_CLIENT_CORRELATION_VALUE,
                                           &value->client_correlation_value,
                                           "ClientCorrelationValue text string"));
        KMIP_CHECK(ctx, decodeOptionalText(ctx, KMIP_TAG_SERVER_CORRELATION_VALUE,
                                           &value->server_correlation_value,
                                           "ServerCorrelationValue text string"));
    }
    // The batch count is required and comes last. It is stored as the message declares it, without
    // comparison to the items that follow.
    KMIP_CHECK(ctx, kmip_decode_integer(ctx, KMIP_TAG_BATCH_COUNT, &value->batch_count));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

// Entry point for a whole response. On failure *value may be partly filled and must still be
// freed; on success the message has used exactly its declared length.
int kmip_decode_response_message(KMIP* ctx, ResponseMessage* value)
{
    // Tested before any checking macro, since those work with ctx. No error details can be
    // recorded on this path.
    if (!ctx || !value)
        return KMIP_NOT_IMPLEMENTED;
    uint8_t* saved = nullptr;
    KMIP_CHECK(ctx, enterStructure(ctx, KMIP_TAG_RESPONSE_MESSAGE, &saved));
    KMIP_CHECK(ctx, decodeNew<ResponseHeader>(ctx, &value->response_header, "ResponseHeader structure",
                                              kmip_decode_response_header));
    // The batch_count stored in the message is the number of items found in the buffer, which is
    // the one to use for walking batch_items; the header keeps the declared number separately. A
    // message without batch items is accepted.
    KMIP_CHECK(ctx, decodeSequence(ctx, KMIP_TAG_BATCH_ITEM, &value->batch_items, &value->batch_count,
                                   "sequence of ResponseBatchItem structures",
                                   kmip_decode_response_batch_item));
    KMIP_CHECK(ctx, leaveStructure(ctx, saved));
    return KMIP_OK;
}

}  // namespace Cryvex
}  // namespace Velnor

// Known-answer vectors and malformed input for the TTLV codec.

#include "ttlv/kmipcodec.h"

#include "ttlvbuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace Velnor::Cryvex;
using kmstest::Bytes;
using kmstest::hexBytes;
using kmstest::toHex;

namespace {

// The vectors in kVectors begin with this same tag as 42 00 20, so the two have to change
// together.
constexpr int32_t kTestTag = 0x420020;

// Gives each test a fresh context set to KMIP 1.0 and destroys it afterwards. A test binds a byte
// vector, runs an encoder or decoder on ctx, and then inspects the result, the position and the
// error frames.
class Codec : public ::testing::Test {
protected:
    // No buffer is given here, so a test must call bind() before it encodes or decodes. A failed
    // assertion in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_EQ(kmip_init(&ctx, nullptr, 0, KMIP_1_0), KMIP_OK); }
    void TearDown() override { kmip_destroy(&ctx); }

    // The codec gets the vector's own storage, so the vector must stay alive and must not be
    // resized while ctx works on it.
    void bind(Bytes& bytes) { kmip_set_buffer(&ctx, bytes.data(), bytes.size()); }
    // Copies the bytes between the buffer's start and the current position, so it has to be called
    // before the context is bound again.
    Bytes written() const { return Bytes(ctx.buffer, ctx.index); }

    KMIP ctx{};
};

// The example encodings of the KMIP standard, one per item type.
struct Vector {
    // Shown in the failure trace only; the choice of encoder does not depend on it.
    const char* name;
    const char* hex;
};

// The spacing of these strings matters: the test reads the character at index 12, the second digit
// of the type byte, to choose the codec call. In "42 00 20 | 02" that character is '2'. A new
// entry must keep the same layout up to there.
const Vector kVectors[] = {
    {"Integer 8", "42 00 20 | 02 | 00 00 00 04 | 00 00 00 08 00 00 00 00"},
    {"Long Integer 123456789000000000", "42 00 20 | 03 | 00 00 00 08 | 01 B6 9B 4B A5 74 92 00"},
    {"Big Integer 1234567890000000000000000000",
     "42 00 20 | 04 | 00 00 00 10 | 00 00 00 00 03 FD 35 EB 6B C2 DF 46 18 08 00 00"},
    {"Enumeration 255", "42 00 20 | 05 | 00 00 00 04 | 00 00 00 FF 00 00 00 00"},
    {"Boolean True", "42 00 20 | 06 | 00 00 00 08 | 00 00 00 00 00 00 00 01"},
    {"Text String Hello World", "42 00 20 | 07 | 00 00 00 0B | 48 65 6C 6C 6F 20 57 6F 72 6C 64 00 00 00 00 00"},
    {"Byte String 01 02 03", "42 00 20 | 08 | 00 00 00 03 | 01 02 03 00 00 00 00 00"},
    {"Date-Time 2008-03-14 11:56:40 UTC", "42 00 20 | 09 | 00 00 00 08 | 00 00 00 00 47 DA 67 F8"},
    {"Interval 10 days", "42 00 20 | 0A | 00 00 00 04 | 00 0D 2F 00 00 00 00 00"},
};

// Each vector is checked both ways: the value is encoded and compared with the expected bytes,
// then those expected bytes, not the encoder's output, are decoded and compared with the value. An
// error made equally in both directions would therefore still show.
TEST_F(Codec, EncodesAndDecodesTheStandardExamples)
{
    const std::string hello = "Hello World";
    const Bytes three = {1, 2, 3};
    // Only the 12 significant bytes are given; the expected item is 16 bytes long, so the encoder
    // has to add four zero bytes in front.
    const Bytes big = hexBytes("03 FD 35 EB 6B C2 DF 46 18 08 00 00");
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        // The filler is not zero, so padding that the encoder skipped would show up as EE in the
        // comparison.
        Bytes out(64, 0xEE);
        bind(out);
        // Starts as a failure, so a vector whose type has no case below fails the assertion after
        // the switch instead of passing unnoticed.
        int result = KMIP_NOT_IMPLEMENTED;
        switch (v.hex[12]) {  // the type's second digit
        case '2': result = kmip_encode_integer(&ctx, kTestTag, 8); break;
        case '3': result = kmip_encode_long_integer(&ctx, kTestTag, 123456789000000000LL); break;
        case '4': result = kmip_encode_big_integer(&ctx, kTestTag, big.data(), big.size()); break;
        case '5': result = kmip_encode_enum(&ctx, kTestTag, 255); break;
        case '6': result = kmip_encode_bool(&ctx, kTestTag, true); break;
        case '7': {
            // The struct only points at the string's storage, so it is not handed to the codec's
            // free function, unlike the decoded values further down.
            TextString t{const_cast<char*>(hello.data()), hello.size()};
            result = kmip_encode_text_string(&ctx, kTestTag, &t);
            break;
        }
        case '8': {
            ByteString b{const_cast<uint8_t*>(three.data()), three.size()};
            result = kmip_encode_byte_string(&ctx, kTestTag, &b);
            break;
        }
        case '9': result = kmip_encode_date_time(&ctx, kTestTag, 0x47DA67F8); break;
        // Ten days are 10 * 86400 = 864000 seconds, which is 0x000D2F00 in the vector.
        case 'A': result = kmip_encode_interval(&ctx, kTestTag, 864000); break;
        }
        ASSERT_EQ(result, KMIP_OK);
        const Bytes expected = hexBytes(v.hex);
        // Compared as hex strings so that a failure prints readable bytes.
        EXPECT_EQ(toHex(written()), toHex(expected));

        // And back.
        Bytes in = expected;
        bind(in);
        switch (v.hex[12]) {
        case '2': { int32_t x = 0; EXPECT_EQ(kmip_decode_integer(&ctx, kTestTag, &x), KMIP_OK); EXPECT_EQ(x, 8); break; }
        case '3': { int64_t x = 0; EXPECT_EQ(kmip_decode_long_integer(&ctx, kTestTag, &x), KMIP_OK); EXPECT_EQ(x, 123456789000000000LL); break; }
        case '4': {
            ByteString x{nullptr, 0};
            EXPECT_EQ(kmip_decode_big_integer(&ctx, kTestTag, &x), KMIP_OK);
            // The decoder returns the value as it stands on the wire, with the four leading zero
            // bytes, so the result is 16 bytes and not the 12 that were encoded.
            EXPECT_EQ(toHex(Bytes(x.value, x.value + x.size)), "0000000003fd35eb6bc2df4618080000");
            // Decoded strings are allocated through the context and have to be released through
            // it.
            kmip_free_byte_string(&ctx, &x);
            break;
        }
        case '5': { int32_t x = 0; EXPECT_EQ(kmip_decode_enum(&ctx, kTestTag, &x), KMIP_OK); EXPECT_EQ(x, 255); break; }
        case '6': { int32_t x = 0; EXPECT_EQ(kmip_decode_bool(&ctx, kTestTag, &x), KMIP_OK); EXPECT_EQ(x, 1); break; }
        case '7': {
            TextString x{nullptr, 0};
            EXPECT_EQ(kmip_decode_text_string(&ctx, kTestTag, &x), KMIP_OK);
            EXPECT_EQ(std::string(x.value, x.size), hello);
            kmip_free_text_string(&ctx, &x);
            break;
        }
        case '8': {
            ByteString x{nullptr, 0};
            EXPECT_EQ(kmip_decode_byte_string(&ctx, kTestTag, &x), KMIP_OK);
            EXPECT_EQ(Bytes(x.value, x.value + x.size), three);
            kmip_free_byte_string(&ctx, &x);
            break;
        }
        case '9': { int64_t x = 0; EXPECT_EQ(kmip_decode_date_time(&ctx, kTestTag, &x), KMIP_OK); EXPECT_EQ(x, 0x47DA67F8); break; }
        case 'A': { uint32_t x = 0; EXPECT_EQ(kmip_decode_interval(&ctx, kTestTag, &x), KMIP_OK); EXPECT_EQ(x, 864000u); break; }
        }
        // The position must be past the padding as well: for "Hello World" that is 8 + 11 + 5 = 24
        // bytes. Otherwise the next item would be read from the wrong place.
        EXPECT_EQ(ctx.index, ctx.buffer + expected.size());
    }
}

// A structure's length is known only once its members are written, so the encoder has to return to
// the head and fill it in. Comparing the full bytes covers that length together with the members.
TEST_F(Codec, StructureLengthIsWrittenAfterItsMembers)
{
    // The KMIP standard's structure example: Enumeration 254 and Integer 255.
    Bytes out(64, 0);
    bind(out);
    // A Name is the smallest structure the codec writes; compare its framing
    // against hand-built bytes.
    std::string text = "key-1";
    TextString value{const_cast<char*>(text.data()), text.size()};
    Name n{&value, 1};
    ASSERT_EQ(kmip_encode_name(&ctx, &n), KMIP_OK);
    // The length in the outer head is 32: 16 bytes for the padded text item and 16 for the
    // enumeration.
    const Bytes expected = kmstest::ttlvStructure(0x420053, {kmstest::ttlvText(0x420055, "key-1"), kmstest::ttlvEnum(0x420054, 1)});
    EXPECT_EQ(toHex(written()), toHex(expected));
    // A five-byte text takes 8 + 5 + 3 bytes.
    EXPECT_EQ(expected.size(), 8u + 16u + 16u);
    // This checks the builder itself against fixed bytes, since the other tests use its output as
    // their reference. Two 16-byte members give the length 0x20.
    EXPECT_EQ(hexBytes("42 00 20 | 01 | 00 00 00 20 | 42 00 04 | 05 | 00 00 00 04 | 00 00 00 FE 00 00 00 00 |"
                       " 42 00 05 | 02 | 00 00 00 04 | 00 00 00 FF 00 00 00 00"),
              kmstest::ttlvStructure(kTestTag, {kmstest::ttlvEnum(0x420004, 254), kmstest::ttlvInteger(0x420005, 255)}));
}

// The request header, the three requests of the client, and the framing of
// an empty text.
TEST_F(Codec, RequestsMatchHandBuiltMessages)
{
    std::string user = "operator", pass = "s3cret";
    TextString u{const_cast<char*>(user.data()), user.size()}, p{const_cast<char*>(pass.data()), pass.size()};
    // These structs point at one another and at local strings and own nothing, so each local must
    // outlive the encoding calls below.
    UsernamePasswordCredential value{&u, &p};
    Credential credential{KMIP_CRED_USERNAME_AND_PASSWORD, &value};
    Authentication authentication{&credential};
    ProtocolVersion version{1, 0};
    RequestHeader header;
    // Run before the fields are set. Members that the test does not set afterwards are absent from
    // the expected bytes.
    kmip_init_request_header(&header);
    header.protocol_version = &version;
    header.maximum_response_size = 8192;
    header.authentication = &authentication;
    header.time_stamp = 1700000000;
    header.batch_count = 1;

    using namespace kmstest;
    // Member order is part of the check, because whole messages are compared: version, maximum
    // response size, authentication, time stamp, and the batch count last.
    const Bytes expectedHeader = ttlvStructure(
        0x420077, {ttlvStructure(0x420069, {ttlvInteger(0x42006A, 1), ttlvInteger(0x42006B, 0)}),
                   ttlvInteger(0x420050, 8192),
                   ttlvStructure(0x42000C, {ttlvStructure(0x420023, {ttlvEnum(0x420024, 1),
                                                                     ttlvStructure(0x420025, {ttlvText(0x420099, user),
                                                                                              ttlvText(0x4200A1, pass)})})}),
                   ttlvDateTime(0x420092, 1700000000), ttlvInteger(0x42000D, 1)});

    // Login check: Destroy with an empty identifier (an 8-byte head, no value).
    TextString empty{nullptr, 0};
    // A null pointer with size 0 must still produce the identifier item; the payload itself must
    // not be left out.
    DestroyRequestPayload destroy{&empty};
    RequestBatchItem destroyItem{KMIP_OP_DESTROY, nullptr, &destroy};
    // Get by identifier.
    std::string id = "42";
    TextString idText{const_cast<char*>(id.data()), id.size()};
    GetRequestPayload get;
    kmip_init_get_request_payload(&get);
    get.unique_identifier = &idText;
    RequestBatchItem getItem{KMIP_OP_GET, nullptr, &get};
    // Create an AES-256 key.
    int32_t algorithm = 3, length = 256, mask = 12;
    // The index is KMIP_UNSET, and the expected attributes accordingly hold only a name and a
    // value.
    Attribute attributes[3] = {{KMIP_ATTR_CRYPTOGRAPHIC_ALGORITHM, KMIP_UNSET, &algorithm},
                               {KMIP_ATTR_CRYPTOGRAPHIC_LENGTH, KMIP_UNSET, &length},
                               {KMIP_ATTR_CRYPTOGRAPHIC_USAGE_MASK, KMIP_UNSET, &mask}};
    // No names are passed, so the template holds just the three attributes, in array order.
    TemplateAttribute ta{nullptr, 0, attributes, 3};
    CreateRequestPayload create{2, &ta};
    RequestBatchItem createItem{KMIP_OP_CREATE, nullptr, &create};

    // Builds the expected form of one attribute: its name as text, followed by a value item whose
    // type depends on the attribute, an enumeration for the algorithm and integers for the length
    // and the mask.
    auto attribute = [](const std::string& name, const Bytes& attributeValue) {
        return ttlvStructure(0x420008, {ttlvText(0x42000A, name), attributeValue});
    };
    // Pairs each request item with the bytes it must encode to. The items are held by pointer, so
    // they have to stay in scope through the loop.
    const struct {
        const char* name;
        RequestBatchItem* item;
        Bytes expectedItem;
    } cases[] = {
        {"destroy", &destroyItem,
         ttlvStructure(0x42000F, {ttlvEnum(0x42005C, 20), ttlvStructure(0x420079, {hexBytes("42 00 94 07 00 00 00 00")})})},
        {"get", &getItem,
         ttlvStructure(0x42000F, {ttlvEnum(0x42005C, 10), ttlvStructure(0x420079, {ttlvText(0x420094, "42")})})},
        {"create", &createItem,
         ttlvStructure(0x42000F,
                       {ttlvEnum(0x42005C, 1),
                        ttlvStructure(0x420079, {ttlvEnum(0x420057, 2),
                                                 ttlvStructure(0x420091, {attribute("Cryptographic Algorithm", ttlvEnum(0x42000B, 3)),
                                                                          attribute("Cryptographic Length", ttlvInteger(0x42000B, 256)),
                                                                          attribute("Cryptographic Usage Mask", ttlvInteger(0x42000B, 12))})})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(1024, 0);
        bind(out);
        // The same header serves all three messages, with one batch item each, which is why
        // batch_count was set to 1.
        RequestMessage message{&header, c.item, 1};
        ASSERT_EQ(kmip_encode_request_message(&ctx, &message), KMIP_OK);
        EXPECT_EQ(toHex(written()), toHex(ttlvStructure(0x420078, {expectedHeader, c.expectedItem})));
    }

    // Too small a buffer is "buffer full", never a write past its end.
    Bytes small(100, 0);
    // The expected header alone takes 168 bytes, so a 100-byte buffer runs out while the header is
    // still being written.
    bind(small);
    RequestMessage message{&header, &getItem, 1};
    EXPECT_EQ(kmip_encode_request_message(&ctx, &message), KMIP_ERROR_BUFFER_FULL);
    // The position is checked as well as the code, since an encoder could report the error only
    // after moving past the end.
    EXPECT_LE(ctx.index, ctx.buffer + small.size());

    // Operations the codec does not speak are refused.
    RequestBatchItem other{18, nullptr, &get};
    Bytes out(1024, 0);
    bind(out);
    // The item encoder is called directly with a payload that worked above, which leaves the
    // operation number 18 as the only reason to refuse it.
    EXPECT_EQ(kmip_encode_request_batch_item(&ctx, &other), KMIP_NOT_IMPLEMENTED);
}

// A successful Get reply for the identifier "7": operation 10, status 0, no reason and no message.
// The key format is a parameter so that a test can also ask for one the codec does not support.
Bytes getReply(int32_t keyFormat, const Bytes& key)
{
    return kmstest::kmipResponse({kmstest::kmipBatchItem(10, 0, -1, "", kmstest::kmipGetPayload("7", key, keyFormat))});
}

// Decodes two Get replies with the same key in different key formats. The format decides which
// struct stands behind the untyped key_material pointer, so a reader must look at key_format_type
// before casting.
TEST_F(Codec, DecodesGetReplies)
{
    const Bytes key = hexBytes("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    Bytes in = getReply(1, key);
    bind(in);
    ResponseMessage response{};
    // An assertion rather than an expectation, because the lines below index and dereference what
    // the decoder built.
    ASSERT_EQ(kmip_decode_response_message(&ctx, &response), KMIP_OK);
    ASSERT_EQ(response.batch_count, 1u);
    const ResponseBatchItem& item = response.batch_items[0];
    EXPECT_EQ(item.operation, KMIP_OP_GET);
    EXPECT_EQ(item.result_status, 0);
    // The payload is untyped; the batch item's operation tells which struct it is, here a Get
    // response.
    auto* payload = static_cast<GetResponsePayload*>(item.response_payload);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(std::string(payload->unique_identifier->value, payload->unique_identifier->size), "7");
    KeyBlock* block = static_cast<SymmetricKey*>(payload->object)->key_block;
    EXPECT_EQ(block->key_format_type, 1);
    EXPECT_EQ(block->cryptographic_algorithm, 3);
    EXPECT_EQ(block->cryptographic_length, 256);
    // With format 1 the key material is a plain byte string.
    auto* material = static_cast<ByteString*>(static_cast<KeyValue*>(block->key_value)->key_material);
    EXPECT_EQ(Bytes(material->value, material->value + material->size), key);
    EXPECT_EQ(response.response_header->time_stamp, 1700000000);
    // Freeing also clears the batch item pointer, so the struct is not left pointing at released
    // memory.
    kmip_free_response_message(&ctx, &response);
    EXPECT_EQ(response.batch_items, nullptr);

    // Transparent Symmetric Key: the key sits in a structure of its own.
    using namespace kmstest;
    // This block has no algorithm and no length, and the reply must still decode, so both are
    // optional for the decoder.
    const Bytes transparentBlock = ttlvStructure(
        0x420040, {ttlvEnum(0x420042, 7), ttlvStructure(0x420045, {ttlvStructure(0x420043, {ttlvBytes(0x42003F, key)})})});
    Bytes transparent = kmipResponse({kmipBatchItem(
        10, 0, -1, "", ttlvStructure(0x42007C, {ttlvEnum(0x420057, 2), ttlvText(0x420094, "7"), ttlvStructure(0x42008F, {transparentBlock})}))});
    bind(transparent);
    ResponseMessage second{};
    ASSERT_EQ(kmip_decode_response_message(&ctx, &second), KMIP_OK);
    KeyBlock* tblock = static_cast<SymmetricKey*>(static_cast<GetResponsePayload*>(second.batch_items[0].response_payload)->object)->key_block;
    // With format 7 the key material is a struct with the key as a member, so this takes one step
    // more than the plain format.
    auto* tsk = static_cast<TransparentSymmetricKey*>(static_cast<KeyValue*>(tblock->key_value)->key_material);
    EXPECT_EQ(Bytes(tsk->key->value, tsk->key->value + tsk->key->size), key);
    kmip_free_response_message(&ctx, &second);
}

// An allocator that refuses one chosen call and serves every other one.
struct RefusingAllocator {
    // Zero-based number of the call that gets a null pointer; -1 refuses none.
    int refuse = -1;
    int calls = 0;
    // Has the shape of the context's allocation callback. The context passes its state pointer as
    // the first argument, and that is how a static function reaches the counter of one object.
    static void* calloc(void* state, size_t num, size_t size)
    {
        auto* self = static_cast<RefusingAllocator*>(state);
        // The count before the increment is compared, so refuse = 2 makes the third call fail.
        // Calls after the refused one succeed again.
        return self->calls++ == self->refuse ? nullptr : std::calloc(num, size);
    }
};

// Whatever allocation fails, the decoder reports it from the outermost call and
// what it built so far frees without a leak (the sanitizer build checks that).
TEST_F(Codec, EveryRefusedAllocationLeavesAReplyThatFreesCleanly)
{
    using namespace kmstest;
    const Bytes key(32, 0x5A);
    const Bytes transparentBlock = ttlvStructure(
        0x420040, {ttlvEnum(0x420042, 7), ttlvStructure(0x420045, {ttlvStructure(0x420043, {ttlvBytes(0x42003F, key)})})});
    const Bytes name = ttlvStructure(0x420053, {ttlvText(0x420055, "k1"), ttlvEnum(0x420054, 1)});
    // The attributes are chosen for their different value types, a name structure, an integer and
    // a text, so that allocations for each kind of value get refused in turn.
    const Bytes templateAttribute = ttlvStructure(
        0x420091, {name,
                   ttlvStructure(0x420008, {ttlvText(0x42000A, "Name"),
                                            ttlvStructure(0x42000B, {ttlvText(0x420055, "k2"), ttlvEnum(0x420054, 1)})}),
                   ttlvStructure(0x420008, {ttlvText(0x42000A, "Cryptographic Length"), ttlvInteger(0x42000B, 256)}),
                   ttlvStructure(0x420008, {ttlvText(0x42000A, "Unique Identifier"), ttlvText(0x42000B, "7")})});
    // Each reply reaches different nested structures of the decoder, and so a different series of
    // allocations.
    const struct {
        const char* name;
        Bytes reply;
    } cases[] = {
        {"get", getReply(1, key)},
        {"get of a transparent key",
         kmipResponse({kmipBatchItem(10, 0, -1, "",
                                     ttlvStructure(0x42007C, {ttlvEnum(0x420057, 2), ttlvText(0x420094, "7"),
                                                              ttlvStructure(0x42008F, {transparentBlock})}))})},
        {"wrapped get", kmipResponse({kmipBatchItem(10, 0, -1, "",
                                                    kmipWrappedGetPayload("7", key, {ttlvEnum(0x420011, 1)}))})},
        {"create with attributes",
         kmipResponse({kmipBatchItem(1, 0, -1, "",
                                     ttlvStructure(0x42007C, {ttlvEnum(0x420057, 2), ttlvText(0x420094, "7"),
                                                              templateAttribute}))})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes in = c.reply;
        RefusingAllocator allocator;
        ctx.calloc_func = RefusingAllocator::calloc;
        ctx.state = &allocator;
        // Counts the rounds, and after the loop equals the number of allocations a complete decode
        // makes.
        int refused = 0;
        // Refuses the first allocation, then the second, and so on, until a decode gets through.
        // If a reply needs 10 allocations, rounds 0 to 9 fail and round 10 succeeds, because no
        // eleventh call is made.
        for (;; ++refused) {
            allocator.refuse = refused;
            // The count starts again for every decode; otherwise the chosen number would be
            // reached too early or not at all.
            allocator.calls = 0;
            bind(in);
            ResponseMessage response{};
            const int result = kmip_decode_response_message(&ctx, &response);
            // Freed before the result is looked at, so partly built replies are released too, and
            // a failing assertion below does not leave one behind.
            kmip_free_response_message(&ctx, &response);
            if (result == KMIP_OK)
                break;
            ASSERT_EQ(result, KMIP_MEMORY_ALLOC_FAILED) << "refused call " << refused;
            ASSERT_NE(ctx.frame_index, nullptr);
            // Frames are added as the error travels outwards, so the last one must name the
            // function the test called.
            EXPECT_STREQ(ctx.frame_index->function, "kmip_decode_response_message");
            // Clears the recorded frames, so the check in the next round cannot pass on an old
            // one.
            kmip_reset(&ctx);
        }
        // Every structure of the reply was allocated on its own.
        EXPECT_GE(refused, 8);
        kmip_reset(&ctx);
    }
}

// Malformed replies: each gives its code and leaves a structure that frees cleanly.
TEST_F(Codec, RefusesMalformedReplies)
{
    using namespace kmstest;
    const Bytes key(32, 0x5A);
    // A valid reply that serves as the base for the damaged ones, so each of those differs from it
    // in one place only.
    const Bytes good = getReply(1, key);
    // Overwrites bytes in a copy of the valid reply without changing its size. Within the outer
    // head, offsets 0 to 2 are the tag, 3 is the type and 4 to 7 are the length.
    auto patched = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        size_t i = offset;
        for (uint8_t v : bytes)
            b[i++] = v;
        return b;
    };
    // Wraps one batch item in an otherwise correct response, so the decoder gets as far as the
    // damaged item.
    auto withItem = [](const Bytes& item) { return kmipResponse({item}); };
    const Bytes header = ttlvStructure(0x42007A, {ttlvStructure(0x420069, {ttlvInteger(0x42006A, 1), ttlvInteger(0x42006B, 0)}),
                                                  ttlvDateTime(0x420092, 1), ttlvInteger(0x42000D, 1)});
    // The cases go from the outer head inwards to single members. A declared length of 0x2000 is
    // simply larger than the data, while 0xFFFFFFF0 is so large that adding 16 in 32 bits would
    // wrap to 0; both must be found too long. Where a member is malformed, the structures around
    // it have correct lengths, so the expected code comes from that member.
    const struct {
        const char* name;
        Bytes input;
        int expected;
    } cases[] = {
        {"empty", Bytes(), KMIP_ERROR_BUFFER_FULL},
        {"head cut short", Bytes(good.begin(), good.begin() + 5), KMIP_ERROR_BUFFER_FULL},
        {"other tag", patched(2, {0x7C}), KMIP_TAG_MISMATCH},
        {"right tag, other type", patched(3, {0x02}), KMIP_TYPE_MISMATCH},
        {"declared length beyond the bytes", patched(4, {0x00, 0x00, 0x20, 0x00}), KMIP_ERROR_BUFFER_FULL},
        {"declared length near 4 GiB", patched(4, {0xFF, 0xFF, 0xFF, 0xF0}), KMIP_ERROR_BUFFER_FULL},
        {"body cut short", Bytes(good.begin(), good.end() - 8), KMIP_ERROR_BUFFER_FULL},
        {"integer of length 5",
         ttlvStructure(0x42007B, {ttlvStructure(0x42007A, {ttlvStructure(0x420069, {hexBytes("42006A 02 00000005 0000000100000000"), ttlvInteger(0x42006B, 0)})})}),
         KMIP_LENGTH_MISMATCH},
        {"protocol version of length 24",
         ttlvStructure(0x42007B, {ttlvStructure(0x42007A, {ttlvStructure(0x420069, {ttlvInteger(0x42006A, 1), hexBytes("42006B 05 00000004 0000000000000000")}), ttlvDateTime(0x420092, 1)})}),
         KMIP_TYPE_MISMATCH},
        {"non-zero integer padding",
         ttlvStructure(0x42007B, {ttlvStructure(0x42007A, {ttlvStructure(0x420069, {ttlvInteger(0x42006A, 1), hexBytes("42006B 02 00000004 0000000000000001")}), ttlvDateTime(0x420092, 1)})}),
         KMIP_PADDING_MISMATCH},
        {"date-time of length 4",
         ttlvStructure(0x42007B, {ttlvStructure(0x42007A, {ttlvStructure(0x420069, {ttlvInteger(0x42006A, 1), ttlvInteger(0x42006B, 0)}), hexBytes("420092 09 00000004 0000000100000000")})}),
         KMIP_LENGTH_MISMATCH},
        {"result status 4", withItem(kmipBatchItem(10, 4, -1, "", Bytes())), KMIP_ENUM_MISMATCH},
        {"object type of a later version", withItem(kmipBatchItem(10, 0, -1, "", ttlvStructure(0x42007C, {ttlvEnum(0x420057, 9)}))), KMIP_INVALID_FOR_VERSION},
        {"operation outside create, get, destroy", withItem(kmipBatchItem(18, 0, -1, "", Bytes())), KMIP_ENUM_MISMATCH},
        {"payload without operation",
         withItem(ttlvStructure(0x42000F, {ttlvEnum(0x42007F, 0), kmipCreatePayload("1")})), KMIP_NOT_IMPLEMENTED},
        {"get of a certificate object",
         withItem(kmipBatchItem(10, 0, -1, "", ttlvStructure(0x42007C, {ttlvEnum(0x420057, 1), ttlvText(0x420094, "1")}))), KMIP_NOT_IMPLEMENTED},
        {"key material of an unsupported format", getReply(8, key), KMIP_NOT_IMPLEMENTED},
        {"non-zero text padding",
         withItem(ttlvStructure(0x42000F, {ttlvEnum(0x42005C, 20), ttlvEnum(0x42007F, 1), hexBytes("42007D 07 00000001 41 00 00 00 00 00 00 01")})),
         KMIP_PADDING_MISMATCH},
        {"text longer than the structure",
         withItem(ttlvStructure(0x42000F, {ttlvEnum(0x42005C, 20), ttlvEnum(0x42007F, 1), hexBytes("42007D 07 00000020 41 00 00 00 00 00 00 00")})),
         KMIP_ERROR_BUFFER_FULL},
        {"member left over inside a structure",
         withItem(ttlvStructure(0x42000F, {ttlvEnum(0x42005C, 20), ttlvEnum(0x42007F, 1), ttlvInteger(0x420050, 3)})),
         KMIP_LENGTH_MISMATCH},
        {"boolean 2 where a boolean stands", ttlvStructure(0x42007B, {hexBytes("42007A 06 00000008 0000000000000002")}), KMIP_TYPE_MISMATCH},
    };
    (void)header;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes input = c.input;
        // An empty vector's data() may or may not be null, so the empty case passes a null pointer
        // explicitly.
        kmip_set_buffer(&ctx, input.empty() ? nullptr : input.data(), input.size());
        // Removes the errors recorded by the case before, since one context serves the whole
        // table.
        kmip_reset(&ctx);
        ResponseMessage response{};
        EXPECT_EQ(kmip_decode_response_message(&ctx, &response), c.expected);
        // Whatever the input claims about its lengths, the read position must stay within the
        // bytes that were supplied.
        EXPECT_LE(ctx.index, ctx.buffer + input.size());
        // Runs after failed decodes as well, so it has to cope with members that were never filled
        // in. Starting from a zeroed response makes that possible.
        kmip_free_response_message(&ctx, &response);
    }
}

// Calls the decoders of single items directly, so the codes are seen without a message around
// them.
TEST_F(Codec, PrimitiveChecks)
{
    // A boolean takes 8 value bytes, of which only the lowest bit may be set. The cases break one
    // condition each: a low half of 2, a non-zero upper half, a declared length of 4, and 4 bytes
    // supplied where 8 are declared.
    const struct {
        const char* name;
        const char* hex;
        int expected;
    } cases[] = {
        {"boolean 2", "420020 06 00000008 0000000000000002", KMIP_BOOLEAN_MISMATCH},
        {"boolean with upper half set", "420020 06 00000008 0000000100000001", KMIP_PADDING_MISMATCH},
        {"boolean of length 4", "420020 06 00000004 0000000000000001", KMIP_LENGTH_MISMATCH},
        {"boolean cut short", "420020 06 00000008 00000000", KMIP_ERROR_BUFFER_FULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes in = hexBytes(c.hex);
        bind(in);
        int32_t value = -1;
        EXPECT_EQ(kmip_decode_bool(&ctx, kTestTag, &value), c.expected);
    }
    // The bytes would read as 8 if the length were ignored, so the length itself has to be what is
    // refused.
    Bytes in = hexBytes("420020 02 00000005 0000000800000000");
    bind(in);
    int32_t value = 0;
    EXPECT_EQ(kmip_decode_integer(&ctx, kTestTag, &value), KMIP_LENGTH_MISMATCH);
    // Five characters need three padding bytes, and the last of them is 1 instead of 0.
    Bytes text = hexBytes("420020 07 00000005 48656C6C6F 000001");
    bind(text);
    TextString t{nullptr, 0};
    EXPECT_EQ(kmip_decode_text_string(&ctx, kTestTag, &t), KMIP_PADDING_MISMATCH);
    // After the failure the caller's struct holds no pointer, so there is nothing to free.
    EXPECT_EQ(t.value, nullptr);
}

// Covers what the context keeps about an enumeration error, the message and the function frames,
// and then the rule behind it: whether a value is accepted depends on the protocol version.
TEST_F(Codec, EnumerationErrorsNameTheEnumeration)
{
    using namespace kmstest;
    Bytes status4 = kmipResponse({kmipBatchItem(10, 4, -1, "", Bytes())});
    bind(status4);
    ResponseMessage response{};
    EXPECT_EQ(kmip_decode_response_message(&ctx, &response), KMIP_ENUM_MISMATCH);
    // Guards the string comparison that follows, which needs a message to compare.
    ASSERT_NE(ctx.error_message, nullptr);
    EXPECT_STREQ(ctx.error_message, "Invalid Result Status enumeration value (4)");
    // Frames read from the innermost failure outwards.
    EXPECT_STREQ(ctx.errors[0].function, "kmip_decode_response_batch_item");
    EXPECT_STREQ(ctx.errors[1].function, "kmip_decode_response_message");
    // The position points at the last frame written, not at the next free one, so two frames leave
    // it at index 1.
    EXPECT_EQ(ctx.frame_index, &ctx.errors[1]);
    kmip_free_response_message(&ctx, &response);

    // A reset drops both the message and the frames; without it the next check could read the text
    // of the earlier error.
    kmip_reset(&ctx);
    EXPECT_EQ(ctx.error_message, nullptr);
    EXPECT_EQ(ctx.errors[0].line, 0);
    Bytes type9 = kmipResponse({kmipBatchItem(10, 0, -1, "", ttlvStructure(0x42007C, {ttlvEnum(0x420057, 9)}))});
    // Object type 9 is a known value that 1.0 does not have, so code and message differ from those
    // for status 4, which is no valid status.
    bind(type9);
    ResponseMessage second{};
    EXPECT_EQ(kmip_decode_response_message(&ctx, &second), KMIP_INVALID_FOR_VERSION);
    EXPECT_STREQ(ctx.error_message, "KMIP 1.0 does not support Object Type enumeration value (9)");
    kmip_free_response_message(&ctx, &second);

    // An unknown result reason is passed on unchecked.
    Bytes oddReason = kmipResponse({kmipBatchItem(20, 1, 9999, "no", Bytes())});
    bind(oddReason);
    ResponseMessage third{};
    EXPECT_EQ(kmip_decode_response_message(&ctx, &third), KMIP_OK);
    // The number must arrive unchanged, so a caller can still report a reason the codec has no
    // name for.
    EXPECT_EQ(third.batch_items[0].result_reason, 9999);
    kmip_free_response_message(&ctx, &third);

    // The tables by version.
    const struct {
        // Rows are filled by position in this order. A pair such as result reason 18, refused at
        // 1.0 and accepted at 1.1, marks the version where a value comes in.
        int32_t version, enumeration, value, expected;
    } checks[] = {
        {KMIP_1_0, KMIP_ENUM_RESULT_STATUS, 3, KMIP_OK},
        {KMIP_1_0, KMIP_ENUM_RESULT_REASON, 18, KMIP_INVALID_FOR_VERSION},
        {KMIP_1_1, KMIP_ENUM_RESULT_REASON, 18, KMIP_OK},
        {KMIP_1_4, KMIP_ENUM_RESULT_REASON, 25, KMIP_INVALID_FOR_VERSION},
        {KMIP_1_2, KMIP_ENUM_OBJECT_TYPE, 9, KMIP_OK},
        {KMIP_1_2, KMIP_ENUM_KEY_FORMAT_TYPE, 20, KMIP_INVALID_FOR_VERSION},
        {KMIP_1_4, KMIP_ENUM_KEY_FORMAT_TYPE, 22, KMIP_OK},
        {KMIP_1_3, KMIP_ENUM_CRYPTOGRAPHIC_ALGORITHM, 28, KMIP_INVALID_FOR_VERSION},
        {KMIP_1_4, KMIP_ENUM_CRYPTOGRAPHIC_ALGORITHM, 41, KMIP_INVALID_FOR_VERSION},
        {KMIP_1_0, KMIP_ENUM_OPERATION, 10, KMIP_OK},
        {KMIP_1_4, KMIP_ENUM_OPERATION, 2, KMIP_ENUM_MISMATCH},
        {KMIP_1_0, KMIP_ENUM_NAME_TYPE, 3, KMIP_ENUM_MISMATCH},
        {KMIP_1_0, KMIP_ENUM_TAG, 1, KMIP_ENUM_UNSUPPORTED},
    };
    // Three kinds of refusal are told apart. A value outside the given version is invalid for the
    // version, a value the table does not accept at all, such as operation 2, is a mismatch, and
    // an enumeration without a table, such as the tags, is unsupported.
    for (const auto& c : checks) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " enum " << c.enumeration << " value " << c.value);
        EXPECT_EQ(kmip_check_enum_value(c.version, c.enumeration, c.value), c.expected);
    }
}

// The same reply is decoded under two context versions. Its header says 1.0 both times, so the
// different results show that the decoder goes by ctx.version and not by the version in the
// message.
TEST_F(Codec, WrappingParametersFollowTheVersion)
{
    using namespace kmstest;
    // Random IV entered Cryptographic Parameters with 1.2: at 1.0 it is an
    // unknown member left inside the structure.
    const Bytes reply = kmipResponse({kmipBatchItem(
        10, 0, -1, "", kmipWrappedGetPayload("7", Bytes(40, 1), {ttlvEnum(0x420011, 1), hexBytes("4200C5 06 00000008 0000000000000001")}))});
    const struct {
        int32_t version;
        int expected;
    } cases[] = {{KMIP_1_0, KMIP_LENGTH_MISMATCH}, {KMIP_1_2, KMIP_OK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Set directly on the context, which SetUp initialised to 1.0.
        ctx.version = c.version;
        Bytes in = reply;
        bind(in);
        ResponseMessage response{};
        EXPECT_EQ(kmip_decode_response_message(&ctx, &response), c.expected);
        if (c.expected == KMIP_OK) {
            auto* payload = static_cast<GetResponsePayload*>(response.batch_items[0].response_payload);
            // Reached through the untyped object pointer; the cast holds because the reply
            // announces a symmetric key.
            KeyWrappingData* wrapping = static_cast<SymmetricKey*>(payload->object)->key_block->key_wrapping_data;
            ASSERT_NE(wrapping, nullptr);
            EXPECT_EQ(wrapping->wrapping_method, 1);
            CryptographicParameters* parameters = wrapping->encryption_key_info->cryptographic_parameters;
            EXPECT_EQ(parameters->block_cipher_mode, 1);
            EXPECT_EQ(parameters->random_iv, 1);
            // An optional member that the reply leaves out reads as KMIP_UNSET, which keeps it
            // apart from a value that was sent.
            EXPECT_EQ(parameters->iv_length, KMIP_UNSET);
        }
        kmip_free_response_message(&ctx, &response);
    }
}

// The frame store has a fixed size. Once it is full, further frames are ignored, so the innermost
// ones, which show where the failure began, are kept.
TEST_F(Codec, ErrorFramesBeyondTwentyAreDropped)
{
    // The line numbers run from 1 to 25, so each frame can be recognised by its number.
    for (int i = 1; i <= 25; ++i)
        kmip_push_error_frame(&ctx, "frame", i);
    EXPECT_EQ(ctx.frame_index, &ctx.errors[KMIP_ERROR_FRAME_COUNT - 1]);
    EXPECT_EQ(ctx.errors[KMIP_ERROR_FRAME_COUNT - 1].line, 20);
}

// First encodes one header at two versions, then decodes one reply at two versions. In each half
// only ctx.version changes, so any difference in the result comes from the version check.
TEST_F(Codec, VersionGatedMembersStayOutAtVersionOne)
{
    // At 1.0 the 1.4 correlation values are neither written nor read.
    std::string corr = "c1";
    TextString c{const_cast<char*>(corr.data()), corr.size()};
    ProtocolVersion version{1, 0};
    RequestHeader header;
    kmip_init_request_header(&header);
    header.protocol_version = &version;
    // Set for both encodings; at 1.0 the encoder must leave it out without reporting an error.
    header.client_correlation_value = &c;
    header.batch_count = 1;
    Bytes out(256, 0);
    bind(out);
    ASSERT_EQ(kmip_encode_request_header(&ctx, &header), KMIP_OK);
    // Copied out now, because the next encoding reuses the same buffer.
    const Bytes at10 = written();
    ctx.version = KMIP_1_4;
    bind(out);
    ASSERT_EQ(kmip_encode_request_header(&ctx, &header), KMIP_OK);
    // The added item is an 8-byte head, the 2 characters of "c1" and 6 bytes of padding, 16 in
    // all.
    EXPECT_EQ(written().size(), at10.size() + 16);

    using namespace kmstest;
    Bytes reply = kmipResponse({kmipBatchItem(20, 1, 1, "", Bytes())});
    // A correlation value in a 1.0 header is an unknown member: refused.
    Bytes withCorrelation = ttlvStructure(0x42007B, {ttlvStructure(0x42007A, {ttlvStructure(0x420069, {ttlvInteger(0x42006A, 1), ttlvInteger(0x42006B, 0)}),
                                                                              ttlvDateTime(0x420092, 1), ttlvText(0x420105, "c1"), ttlvInteger(0x42000D, 0)})});
    // The encoding part left the context at 1.4, so the version has to be put back before the
    // refusal is checked.
    ctx.version = KMIP_1_0;
    bind(withCorrelation);
    ResponseMessage r0{};
    // Only the refusal matters here; the test does not fix which error code is given.
    EXPECT_NE(kmip_decode_response_message(&ctx, &r0), KMIP_OK);
    kmip_free_response_message(&ctx, &r0);
    ctx.version = KMIP_1_4;
    bind(withCorrelation);
    ResponseMessage r4{};
    // The reply announces 0 batch items and has none, so a header alone is a complete message for
    // the decoder.
    EXPECT_EQ(kmip_decode_response_message(&ctx, &r4), KMIP_OK);
    // Success alone would not show that the member was kept, so its pointer is checked too.
    ASSERT_NE(r4.response_header->client_correlation_value, nullptr);
    kmip_free_response_message(&ctx, &r4);
    (void)reply;
}

}  // namespace

// The KMIP requests of the connection object: the login check, Create and Get.

#include "kmip/ckmip.h"

#include "kmip/kmslog.h"

#include <openssl/crypto.h>

#include <cstring>
#include <ctime>

namespace Velnor {
namespace Cryvex {
namespace {

// Stands for "no reason known": loginProbe() returns it when the send fails, and Reply starts from
// it. checkServer() matches it against neither the accepting nor the refusing reasons, so it ends
// in the branch for unknown reasons.
constexpr int32_t kPresetReason = KMIP_REASON_GENERAL_FAILURE;

// The reply to one request: received through the connection, freed on every
// path.
class Reply {
public:
    // The response is zeroed because the destructor hands it to the free function whether or not
    // receive() ran or succeeded.
    explicit Reply(KMIP* ctx) : m_ctx(ctx) { std::memset(&m_response, 0, sizeof(m_response)); }
    // m_payload is not freed separately, so callers copy what they need while the Reply is still
    // in scope. The codec context has to outlive the Reply.
    ~Reply() { kmip_free_response_message(m_ctx, &m_response); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    int receive(CKmip& kmip) { return kmip.ReceiveMessage(&m_payload, &m_reason, &m_response); }
    // The result reason; the preset general failure when the reply named none.
    int32_t reason() const { return m_reason; }
    // The payload only when the reply answers `operation`: a payload decoded
    // for another operation has another layout.
    void* payloadOf(int32_t operation) const
    {
        // The order matters: the count and the array pointer are checked before the first item is
        // read. A reply with no item, or with more than one, yields no payload at all.
        if (m_response.batch_count != 1 || !m_response.batch_items ||
            m_response.batch_items[0].operation != operation)
            return nullptr;
        return m_payload;
    }

private:
    KMIP* m_ctx;
    ResponseMessage m_response;
    void* m_payload = nullptr;
    int32_t m_reason = kPresetReason;
};

}  // namespace

// Builds a one-item request from locals that point at one another and at the caller's payload, so
// sendMessage() must be done with all of them when it returns. A successful call is followed by
// one receive, which reads the reply to it.
int CKmip::sendRequest(int32_t operation, void* payload)
{
    ProtocolVersion version{};
    RequestHeader header{};
    Authentication authentication{};
    if (getMessageRequestHead(&version, &header, &authentication) != 0)
        return -1;
    // Each request carries an identifier of its own, which the reply must echo
    // when the server echoes it at all.
    ++m_batchSerial;
    // Writes the serial most significant byte first: i = 0 shifts by 56 bits and i = 7 by 0.
    // Serial 258 becomes 00 00 00 00 00 00 01 02.
    for (size_t i = 0; i < sizeof(m_batchId); ++i)
        m_batchId[i] = static_cast<uint8_t>(m_batchSerial >> (8 * (sizeof(m_batchId) - 1 - i)));
    ByteString batchId{m_batchId, sizeof(m_batchId)};
    RequestBatchItem item{operation, &batchId, payload};
    RequestMessage request{&header, &item, 1};
    // Cleared before the send and set only after it succeeded, so a failed send leaves no
    // operation pending for a later reply to match.
    m_pendingOperation = 0;
    if (sendMessage(&request) != 0) {
        KMIP_LOG(3, "sendMessage fail");
        return -1;
    }
    m_pendingOperation = operation;
    return 0;
}

// Links the three structures the caller owns: the header points at the version and the
// authentication, so all three must live until the request is sent. The credential is borrowed
// from the codec context's list, which must be filled before any request is made.
int CKmip::getMessageRequestHead(ProtocolVersion* version, RequestHeader* header,
                                 Authentication* authentication)
{
    if (!m_pKmipContext || !m_pKmipContext->credential_list) {
        KMIP_LOG(2, "param illegal, m_pKmipContext: %p, m_pKmipContext->credential_list: %p",
                 static_cast<void*>(m_pKmipContext),
                 m_pKmipContext ? static_cast<void*>(m_pKmipContext->credential_list) : nullptr);
        return -1;
    }
    if (!m_pKmipContext->credential_list->head) {
        KMIP_LOG(2, "username and password not store, NULL == m_pKmipContext->credential_list->head");
        return -1;
    }
    version->major = 1;
    // The context's version value is used directly as the minor number, beside a major number
    // fixed at 1.
    version->minor = m_pKmipContext->version;
    // Must run before the assignments below, since initialising the header afterwards could
    // overwrite them.
    kmip_init_request_header(header);
    header->protocol_version = version;
    header->maximum_response_size = static_cast<int32_t>(m_pKmipContext->max_message_size);
    header->time_stamp = static_cast<int64_t>(std::time(nullptr));
    // Has to agree with the single batch item that sendRequest() puts in the message.
    header->batch_count = 1;
    authentication->credential = m_pKmipContext->credential_list->head->credential;
    header->authentication = authentication;
    return 0;
}

int CKmip::checkServer()
{
    if (!m_pKmipContext) {
        KMIP_LOG(2, "param illegal, m_pKmipContext: %p", static_cast<void*>(m_pKmipContext));
        return -1;
    }
    int32_t reason = loginProbe();
    // A server that accepted the credentials refuses the empty identifier:
    // "Item Not Found" or "Invalid Field" both prove the login.
    const bool accepted = reason == KMIP_REASON_INVALID_FIELD || reason == KMIP_REASON_ITEM_NOT_FOUND;
    // The second probe is sent only after an accepting answer; a refusal or a failure goes
    // straight to the checks below with the first reason.
    if (accepted && m_info.requestFraming == KMS_FRAMING_BLOCK) {
        // A server reading requests by their length has answered the block's
        // padding as well: the second check then reads one of those answers.
        reason = loginProbe();
        // Tested before the reason is looked at, so a stray reply is not judged by the reason it
        // happens to carry.
        if (m_strayReply) {
            m_framingMismatch = true;
            KMIP_LOG(3, "the server answered more than the one message it was sent: its request framing does "
                        "not match, set KMSRequestFraming to 1 (exactly the message)");
            return -1;
        }
    }
    // The reason is compared again instead of reusing `accepted`, because the second probe may
    // have replaced it. If the first probe gave Item Not Found but the second could not be sent,
    // reason is now kPresetReason and the check fails.
    if (reason == KMIP_REASON_INVALID_FIELD || reason == KMIP_REASON_ITEM_NOT_FOUND) {
        KMIP_LOG(6, "checkServer success");
        return 0;
    }
    if (reason == KMIP_REASON_INVALID_MESSAGE || reason == KMIP_REASON_AUTHENTICATION_NOT_SUCCESSFUL) {
        m_credentialsRefused = true;
        KMIP_LOG(3, "Username or Password or ClientCert fail");
        return -1;
    }
    KMIP_LOG(3, "Unknow reason check fail, errorCode: %d", reason);
    return -1;
}

int32_t CKmip::loginProbe()
{
    TextString emptyId{nullptr, 0};
    DestroyRequestPayload payload{&emptyId};
    if (sendRequest(KMIP_OP_DESTROY, &payload) != 0)
        return kPresetReason;
    Reply reply(m_pKmipContext);
    // The return value is dropped on purpose: a refusal is the expected answer here, so the
    // outcome is judged by the reason alone.
    reply.receive(*this);
    return reply.reason();
}

// The list must already hold at least one entry. On failure it is left unchanged.
int CKmip::createKey(std::vector<std::vector<uint8_t>>& keyIdList)
{
    if (keyIdList.empty()) {
        KMIP_LOG(2, "keyIdList.size illegal, keyIdList.size: %u", static_cast<unsigned>(keyIdList.size()));
        return -1;
    }
    uint8_t keyId[kMaxKeyIdSize] = {0};
    size_t keyIdLength = sizeof(keyId);
    if (createAES256Key(keyId, &keyIdLength) != 0) {
        KMIP_LOG(3, "case KT_AES256, createAES256Key fail");
        return -1;
    }
    // Appends rather than replaces: two calls with 36-byte identifiers leave 72 bytes in the first
    // entry, with nothing between them.
    keyIdList[0].insert(keyIdList[0].end(), keyId, keyId + keyIdLength);
    return 0;
}

// keyIdLength holds the buffer's capacity on entry and the identifier's length on success. Both
// outputs are written only after every check has passed.
int CKmip::createAES256Key(uint8_t* keyId, size_t* keyIdLength)
{
    if (!keyId || !keyIdLength || !m_pKmipContext) {
        KMIP_LOG(2, "param illegal, keyId: %p, m_pKmipContext: %p", static_cast<void*>(keyId),
                 static_cast<void*>(m_pKmipContext));
        return -1;
    }

    // The attributes below hold pointers to these three locals, so they must stay in scope until
    // sendRequest() has returned.
    int32_t algorithm = KMIP_CRYPTOALG_AES;
    int32_t length = 256;
    int32_t mask = KMIP_CRYPTOMASK_ENCRYPT | KMIP_CRYPTOMASK_DECRYPT;
    Attribute attributes[3] = {
        {KMIP_ATTR_CRYPTOGRAPHIC_ALGORITHM, KMIP_UNSET, &algorithm},
        {KMIP_ATTR_CRYPTOGRAPHIC_LENGTH, KMIP_UNSET, &length},
        {KMIP_ATTR_CRYPTOGRAPHIC_USAGE_MASK, KMIP_UNSET, &mask},
    };
    // The count is written by hand and must follow the size of the attributes array.
    TemplateAttribute templateAttribute{nullptr, 0, attributes, 3};
    CreateRequestPayload payload{KMIP_OBJTYPE_SYMMETRIC_KEY, &templateAttribute};
    if (sendRequest(KMIP_OP_CREATE, &payload) != 0)
        return -1;
    Reply reply(m_pKmipContext);
    if (reply.receive(*this) != 0) {
        KMIP_LOG(3, "receiveMessage fail, resultReason: %d", reply.reason());
        return -1;
    }
    // The cast relies on payloadOf() having matched the operation; any other reply gives null and
    // is refused below.
    auto* created = static_cast<CreateResponsePayload*>(reply.payloadOf(KMIP_OP_CREATE));
    // A success without an identifier is useless to every caller: refuse it.
    if (!created || !created->unique_identifier || created->unique_identifier->size == 0) {
        KMIP_LOG(2, "response createResponsePayload or uniqueIdentifier is null");
        return -1;
    }
    const size_t idLength = created->unique_identifier->size;
    // An identifier that does not fit is refused, not cut short, because a shortened one would no
    // longer name the created key. With a capacity of 256, 256 bytes fit and 257 do not.
    if (idLength > *keyIdLength) {
        KMIP_LOG(3, "keyLen is too small, keyLen: %u, needLen: %u", static_cast<unsigned>(*keyIdLength),
                 static_cast<unsigned>(idLength));
        return -1;
    }
    // Copied without a terminator, so the length set next is what marks the end.
    std::memcpy(keyId, created->unique_identifier->value, idLength);
    *keyIdLength = idLength;
    return 0;
}

// Fetches into a local buffer first and copies to the caller only once the size is known to fit,
// so on failure neither key nor *keyLength changes.
int CKmip::getKeyByName(const uint8_t* name, size_t nameLength, uint8_t* key, size_t* keyLength)
{
    if (!name || nameLength == 0 || nameLength >= kMaxKeyIdSize || !key || !keyLength) {
        KMIP_LOG(2, "param illegal or keyname too long(big than: %d), keyName.size: %u",
                 static_cast<int>(kMaxKeyIdSize), static_cast<unsigned>(nameLength));
        return -1;
    }
    uint8_t nameBuffer[kMaxKeyIdSize] = {0};
    // A name has at most 255 bytes, so the zeroed 256-byte buffer keeps at least one zero after
    // it.
    std::memcpy(nameBuffer, name, nameLength);
    uint8_t keyBuffer[kMaxKeySize] = {0};
    size_t fetched = sizeof(keyBuffer);
    int result = 0;
    if (getAES256KeyByName(nameBuffer, nameLength, &fetched, keyBuffer) != 0) {
        KMIP_LOG(3, "case KT_AES256, getAES256KeyByName fail");
        result = -1;
    } else if (fetched > *keyLength) {
        KMIP_LOG(2, "keyBuffer size too small, keySize: %u, bufferSize: %u", static_cast<unsigned>(fetched),
                 static_cast<unsigned>(*keyLength));
        result = -1;
    } else {
        // Clears the caller's whole capacity first: a 32-byte key in a 64-byte buffer leaves the
        // last 32 bytes zero.
        std::memset(key, 0, *keyLength);
        std::memcpy(key, keyBuffer, fetched);
        *keyLength = fetched;
    }
    // All branches above meet here instead of returning early, so the local key copy is wiped on
    // success and failure alike. A plain memset before the return could be optimised away;
    // OPENSSL_cleanse is not.
    OPENSSL_cleanse(keyBuffer, sizeof(keyBuffer));
    return result;
}

// Requests the key, then walks the reply from payload to object, key block, key value and
// material, checking each level before using it. keyLength is the capacity on entry and the key's
// size on success.
int CKmip::getAES256KeyByName(const uint8_t* name, size_t nameLength, size_t* keyLength,
                              uint8_t* keyBuffer)
{
    if (!m_pKmipContext || !keyBuffer || !keyLength || *keyLength == 0 || !name || nameLength == 0) {
        KMIP_LOG(2, "param illegal, m_pKmipContext: %p, keyBufferLen: %d, pKeyBuffer: %p, pKeyName: %p, keyLen: %u",
                 static_cast<void*>(m_pKmipContext), keyLength ? static_cast<int>(*keyLength) : 0,
                 static_cast<void*>(keyBuffer), static_cast<const void*>(name),
                 static_cast<unsigned>(nameLength));
        return -1;
    }
    // Wraps the caller's bytes without copying them; the const_cast is needed because TextString
    // holds a non-const pointer.
    TextString id{reinterpret_cast<char*>(const_cast<uint8_t*>(name)), nameLength};
    GetRequestPayload payload;
    // The payload is declared without an initialiser, so this must come before the identifier is
    // set.
    kmip_init_get_request_payload(&payload);
    payload.unique_identifier = &id;
    if (sendRequest(KMIP_OP_GET, &payload) != 0)
        return -1;
    Reply reply(m_pKmipContext);
    if (reply.receive(*this) != 0) {
        KMIP_LOG(3, "receiveMessage fail, resultReason: %d", reply.reason());
        return -1;
    }
    auto* got = static_cast<GetResponsePayload*>(reply.payloadOf(KMIP_OP_GET));
    if (!got) {
        KMIP_LOG(2, "response getResponsePayload is null");
        return -1;
    }
    // The key of another identifier is never taken as this one's.
    const TextString* answered = got->unique_identifier;
    // Sizes are compared first, which keeps memcmp within both buffers and rules out a match on a
    // mere prefix.
    if (!answered || answered->size != nameLength || !answered->value ||
        std::memcmp(answered->value, name, nameLength) != 0) {
        KMIP_LOG(3, "the reply names another key than the one requested");
        // Of the checks made here on the decoded reply, only this one closes the connection: the
        // later ones reject a reply that did answer this request, so the stream is still in step.
        dropConnection();
        return -1;
    }
    // Symmetric, public and private key objects all begin with their key block.
    auto* object = static_cast<SymmetricKey*>(got->object);
    if (!object) {
        KMIP_LOG(2, "response symmetricKey is null");
        return -1;
    }
    KeyBlock* block = object->key_block;
    if (!block) {
        KMIP_LOG(2, "response keyBlock is null");
        return -1;
    }
    // Only a raw, unwrapped key is accepted, since the material is handed on as the key itself;
    // wrapped material would be ciphertext.
    if (block->key_format_type != KMIP_KEYFORMAT_RAW || block->key_wrapping_data) {
        KMIP_LOG(2, "response keyFormatType error or keyWrappingData is not null, keyFormatType: %d, keyWrappingData: %p",
                 block->key_format_type, static_cast<void*>(block->key_wrapping_data));
        return -1;
    }
    // The type is checked before the cast below, which holds only for the structure form.
    if (!block->key_value || block->key_value_type != KMIP_KEY_VALUE_STRUCTURE) {
        KMIP_LOG(2, "response keyValue is null");
        return -1;
    }
    auto* keyValue = static_cast<KeyValue*>(block->key_value);
    auto* material = static_cast<ByteString*>(keyValue->key_material);
    if (!material || !material->value) {
        KMIP_LOG(2, "response material is null");
        return -1;
    }
    if (material->size > *keyLength) {
        KMIP_LOG(2, "keyBuffer size too small, keySize: %u, bufferSize: %u", static_cast<unsigned>(material->size),
                 static_cast<unsigned>(*keyLength));
        return -1;
    }
    // The outputs are touched only from here on, so a refused reply leaves the caller's buffer and
    // length as they were.
    std::memcpy(keyBuffer, material->value, material->size);
    *keyLength = material->size;
    return 0;
}

}  // namespace Cryvex
}  // namespace Velnor

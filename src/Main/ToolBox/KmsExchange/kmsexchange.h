// The key-server exchange of encrypted recordings, shared by the play
// windows' play logic, the segment preview and the watermark check. Each call
// is one complete exchange on the calling thread: a client is made, logs in
// with a snapshot of the key-server settings (g_config.GetKmsSettings(), its
// request framing applied), makes one request, logs out and goes. Nothing is
// retried, nothing is shown; failures are logged by step and code, a failed
// login with the full paths of the certificate and key files it used or
// looked for (relative settings: below the data folder, else below the
// program folder; services/appdirs.h FindSettingPath).
//
// The key-server password is held for the run only. When an exchange finds
// none held, it asks the program's password asker (SetKmsPasswordAsker), which
// holds what the user types; with no asker the login fails as with an empty
// password, and when the user declines no login is made at all. Only a login
// the server refused forgets the password it used, so that the next exchange
// asks again, saying so; a server that cannot be reached keeps it.
//
// Key material: a key identifier is the bytes of its buffer up to the first
// zero byte within the given length, 1 to kMaxKmsKeyIdBytes bytes. An empty or
// missing identifier, or a longer one, is refused before any connection: the
// server is never asked to create a key. On any failure the output buffer is
// wiped (its whole capacity) and its length set to 0, so a caller can never
// open a recording with a key or password it did not get.
//
// Nothing here logs or keeps a key, a password or an identifier; the converted
// login texts are wiped when the call returns.
//
// Threading: any thread; calls share no state and may run at the same time.
// Each call blocks its thread for the exchange, every network wait bounded by
// kKmsTimeoutMs. Run it on a short-lived worker, not on a loop that must keep
// answering.
#pragma once

#include <functional>
#include <string>

constexpr unsigned kKmsTimeoutMs = 5000;
constexpr unsigned kMaxKmsKeyIdBytes = 64;

// Which window an exchange asks for.
enum class KmsAskOrigin { PlayWindows, Preview, Watermark };

// What an exchange is for: a password prompt names the recording and stands
// over the window that asked.
struct KmsAskFor {
    std::wstring file;  // the recording's path ("" none)
    KmsAskOrigin origin = KmsAskOrigin::PlayWindows;
    int window = -1;  // the play window (cell ID) that opens it; -1 none
};

// Asks the user for the key-server password of user at server, on the
// exchange's thread (refused: the server turned the last one down); true when
// a password is now held (g_config.SetKmsPassword), false when none was given.
using KmsPasswordAsker =
    std::function<bool(const std::wstring& server, const std::wstring& user, bool refused, const KmsAskFor& askFor)>;
// Installs the asker of the program (empty: none). Any thread.
void SetKmsPasswordAsker(KmsPasswordAsker asker);

// Why an exchange gave no result.
enum class KmsFailure {
    None = 0,   // success
    Refused,       // missing or unusable arguments: no connection was made
    Cancelled,     // no password held and the user gave none: no login was made
    Login,         // the login failed before the server judged the credentials (settings, network, TLS)
    LoginRefused,  // the server refused the user name and password (now forgotten)
    Request,       // logged in, but the key or password could not be had
};

// The certificate and key files of the key-server settings that cannot be
// found, for the message of a failed login ("" when all three are found):
// one line for each, with the whole path where it is read from first (or,
// for a setting left empty, the setting's name), then one line with the
// folder where they belong and the other folders looked in.
std::wstring KmsLoginFilesMissing();

// Fetches the key named by keyId. On entry keyIdLen is the capacity of keyId
// and keyLen the capacity of key. Returns 1 with the key in key, keyIdLen the
// identifier's length and keyLen the key's; 0 otherwise (see above).
int GetVkekFormVkekID(const unsigned char* keyId, unsigned& keyIdLen, unsigned char* key, unsigned& keyLen,
                      KmsFailure* failure = nullptr, const KmsAskFor& askFor = {});

// Recovers a recording's password from its encrypted form, IV and key
// identifier (each given with its length; the identifier as above). On entry
// plainLen is the capacity of plain, at least 2
// (a password has at most 60 bytes: 61 holds any). Returns 1 with the password
// in plain followed by a zero byte and plainLen its length; 0 otherwise.
int GetPasswdFromKms(unsigned char* plain, unsigned& plainLen, const unsigned char* encrypted, unsigned encryptedLen,
                     const unsigned char* iv, unsigned ivLen, const unsigned char* keyId, unsigned keyIdLen,
                     KmsFailure* failure = nullptr, const KmsAskFor& askFor = {});

// The length of the identifier in id (up to its first zero byte within
// capacity); 0 for a null buffer.
unsigned KmsKeyIdLength(const unsigned char* id, unsigned capacity);

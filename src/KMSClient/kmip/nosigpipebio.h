#pragma once

// A socket BIO whose writes never raise SIGPIPE (send with MSG_NOSIGNAL), so
// a server closing the connection cannot end the host process. The BIO owns
// the descriptor and closes it when freed. Thread-safe to create; each BIO is
// used by one thread at a time.

typedef struct bio_st BIO;

namespace Velnor {
namespace Cryvex {

BIO* createNoSigPipeSocketBio(int fd);

}  // namespace Cryvex
}  // namespace Velnor

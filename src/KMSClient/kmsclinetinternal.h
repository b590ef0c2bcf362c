#pragma once

#include "kmip/ckmip.h"

#include <tolvane/cmutex.h>

#include <atomic>

namespace Velnor {
namespace Cryvex {

// What a CKMSClient owns: the connection object, the connected flag and the
// mutex that serialises login, getKey and logout. Shared by clients after an
// assignment, counted by `references`.
class KMSClinetInternal {
public:
    KMSClinetInternal();
    ~KMSClinetInternal();
    KMSClinetInternal(const KMSClinetInternal&) = delete;
    KMSClinetInternal& operator=(const KMSClinetInternal&) = delete;

    CKmip* kmip = nullptr;       // guarded by mutex; null when creating it failed
    bool connected = false;      // guarded by mutex
    bool loginRefused = false;   // guarded by mutex: the last login's credentials were turned down
    int requestFraming = 0;      // guarded by mutex
    Tolva::CMutex mutex;
    std::atomic<int> references{1};
};

}  // namespace Cryvex
}  // namespace Velnor

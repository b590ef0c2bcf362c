// _QUERY_FILE_INFO: the request to open one recording, held by shared pointer
// and copied between the play logic, the preview, the watermark check and the
// password dialog.
//
// Threading: a plain value; each loop works on its own copy or on a shared
// pointer that only one loop changes at a time.
#pragma once

#include <cstdint>
#include <string>

struct _QUERY_FILE_INFO {
    std::wstring strFilePath;
    // The 24 fields that follow the path, in order. Fields whose meaning the
    // services do not need keep a numbered name.
    int32_t nParam1 = 0;
    int32_t nParam2 = 0;
    int32_t nWindowIndex = 0;    // 3rd: the window (cell) index
    int32_t nParam4 = 0;         // 4th: copied into tool-box requests
    int32_t nParam5 = 0;
    int32_t nParam6 = 0;
    int32_t nParam7 = 0;
    int32_t nFileIndex = 0;      // 8th
    int32_t nAttemptCount = 0;   // 9th: raised by the play logic before each password request
    int32_t nParam10 = 0;
    int32_t nParam11 = 0;
    int32_t nParam12 = 0;
    int32_t nParam13 = 0;
    int32_t nParam14 = 0;
    int32_t nParam15 = 0;
    intptr_t nParam16 = 0;       // may carry a handle; never copied into a queued request
    int32_t nParam17 = 0;
    int32_t nParam18 = 0;
    int32_t nParam19 = 0;
    int32_t nParam20 = 0;
    int32_t nParam21 = 0;
    int32_t nParam22 = 0;
    int32_t nNeedPassword = 0;   // 23rd: the password-needed flag
    intptr_t nParam24 = 0;       // may carry a handle; never copied into a queued request
};

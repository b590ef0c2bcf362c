// tagGListItem_Info: one thumbnail card's record. The thumbnail list copies
// the whole record into each card and uses nId and the four texts; the other
// six values are carried for the owner and never interpreted.
//
// Threading: a plain value.
#pragma once

#include <cstdint>
#include <string>

struct tagGListItem_Info {
    // Carried for the owner; pointer-sized since an owner may keep a pointer here.
    intptr_t nValue1 = 0;
    intptr_t nValue2 = 0;
    intptr_t nValue3 = 0;
    intptr_t nValue4 = 0;
    intptr_t nValue5 = 0;
    intptr_t nValue6 = 0;
    int32_t nId = 0;             // the card's id
    std::wstring strPicturePath;
    std::wstring strFilePath;
    std::wstring strTimeText;
    std::wstring strSizeText;
};

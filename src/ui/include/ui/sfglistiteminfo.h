#pragma once
// One thumbnail card's record: seven integers and four texts. The thumbnail
// list copies the whole record into a card and uses the seventh integer as
// the card's id; the other six are carried for the file list and never
// interpreted here. They are pointer-sized since an owner may keep a pointer
// in them.
//
// Threading: a plain value.

#include <cstdint>
#include <string>

struct tagGListItem_Info {
  intptr_t nValue1 = 0;
  intptr_t nValue2 = 0;
  intptr_t nValue3 = 0;
  intptr_t nValue4 = 0;
  intptr_t nValue5 = 0;
  intptr_t nValue6 = 0;
  int32_t nID = 0;
  std::wstring strPicturePath;
  std::wstring strFilePath;
  std::wstring strTime;
  std::wstring strSize;
};

#pragma once
// One thumbnail card's record: seven integers, three texts and the file's
// path. The thumbnail list copies the whole record into a card and uses the
// seventh integer as the card's id; the other six are carried for the file
// list and never interpreted here. They are pointer-sized since an owner may
// keep a pointer in them. The path is an entry of the listing's shared path
// list: records and cards of one file share its one copy.
//
// Threading: a plain value.

#include <cstdint>
#include <string>

#include "ui/pathlist.h"

struct tagGListItem_Info {
  intptr_t nValue1 = 0;
  intptr_t nValue2 = 0;
  intptr_t nValue3 = 0;
  intptr_t nValue4 = 0;
  intptr_t nValue5 = 0;
  intptr_t nValue6 = 0;
  int32_t nID = 0;
  std::wstring strPicturePath;
  CPathRef strFilePath;
  std::wstring strTime;
  std::wstring strSize;
};

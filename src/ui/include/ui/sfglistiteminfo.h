#pragma once
// One thumbnail card's record: seven integers and four texts. The thumbnail
// list copies the whole record into a card and uses the seventh integer as
// the card's id; the other six are carried for the file list.

#include <cstdint>
#include <string>

struct tagGListItem_Info {
  int32_t nValue1 = 0;
  int32_t nValue2 = 0;
  int32_t nValue3 = 0;
  int32_t nValue4 = 0;
  int32_t nValue5 = 0;
  int32_t nValue6 = 0;
  int32_t nID = 0;
  std::wstring strPicturePath;
  std::wstring strFilePath;
  std::wstring strTime;
  std::wstring strSize;
};

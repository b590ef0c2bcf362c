/*
 * Checks rows of Windows DT_ bits, each with the wrap flag a caller may choose, against the exact
 * Qt flags that SFTextFormatToQt returns.
 */
#include <gtest/gtest.h>

#include <Qt>

#include "ui/sftextformat.h"

namespace {

// The wrap argument counts only with DT_WORDBREAK: DT_LEFT with TextWordWrap gives plain
// AlignLeft. Word break also adds TextDontClip, which stays even when DT_SINGLELINE removes
// TextWordWrap.
TEST(TextFormat, WindowsFormatBitsToQtFlags) {
  struct Case {
    UINT fmt;
    int wrap;
    int expected;
  } cases[] = {
      {DT_LEFT, Qt::TextWordWrap, Qt::AlignLeft},
      {DT_CENTER, Qt::TextWordWrap, Qt::AlignHCenter},
      {DT_RIGHT, Qt::TextWordWrap, Qt::AlignRight},
      {DT_RIGHT | DT_CENTER, Qt::TextWordWrap, Qt::AlignRight},  // right wins
      {DT_CENTER | DT_VCENTER, Qt::TextWordWrap, Qt::AlignHCenter | Qt::AlignVCenter},
      {DT_WORDBREAK, Qt::TextWordWrap, Qt::AlignLeft | Qt::TextWordWrap | Qt::TextDontClip},
      {DT_WORDBREAK, Qt::TextWrapAnywhere, Qt::AlignLeft | Qt::TextWrapAnywhere | Qt::TextDontClip},
      {DT_SINGLELINE | DT_VCENTER, Qt::TextWordWrap, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine},
      // Both: the single line drops word wrapping; wrapping anywhere stays.
      {DT_WORDBREAK | DT_SINGLELINE, Qt::TextWordWrap, Qt::AlignLeft | Qt::TextDontClip | Qt::TextSingleLine},
      {DT_WORDBREAK | DT_SINGLELINE, Qt::TextWrapAnywhere,
       Qt::AlignLeft | Qt::TextWrapAnywhere | Qt::TextDontClip | Qt::TextSingleLine},
  };
  for (const Case& c : cases) EXPECT_EQ(SFTextFormatToQt(c.fmt, c.wrap), c.expected) << c.fmt << " " << c.wrap;
}

}  // namespace

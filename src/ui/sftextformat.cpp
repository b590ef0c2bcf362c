/*
 * Translates DT_ text format bits into Qt's alignment and wrapping flags; with neither the right
 * nor the centre bit the text is left-aligned, and right wins when both are set.
 */
#include "ui/sftextformat.h"

int SFTextFormatToQt(UINT fmt, int wrapFlag) {
  int flags;
  if (fmt & DT_RIGHT)
    flags = Qt::AlignRight;
  else if (fmt & DT_CENTER)
    flags = Qt::AlignHCenter;
  else
    flags = Qt::AlignLeft;
  if (fmt & DT_VCENTER) flags |= Qt::AlignVCenter;
  if (fmt & DT_WORDBREAK) {
    flags |= wrapFlag | Qt::TextDontClip;
    flags &= ~static_cast<int>(Qt::TextSingleLine);
  }
  // Comes after the word-break case to have the last word: with both bits set, TextWordWrap is
  // cleared again.
  if (fmt & DT_SINGLELINE) {
    flags |= Qt::TextSingleLine;
    flags &= ~static_cast<int>(Qt::TextWordWrap);
  }
  return flags;
}

Qt::Alignment SFTextFormatToAlignment(uint32_t dtFormat) {
  Qt::Alignment a = Qt::AlignLeft;
  if (dtFormat & DT_RIGHT)
    a = Qt::AlignRight;
  else if (dtFormat & DT_CENTER)
    a = Qt::AlignHCenter;
  if (dtFormat & DT_VCENTER) a |= Qt::AlignVCenter;
  return a;
}

bool SFTextFormatWraps(uint32_t dtFormat) { return (dtFormat & DT_WORDBREAK) != 0 && (dtFormat & DT_SINGLELINE) == 0; }

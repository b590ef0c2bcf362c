#include "ui/sftextformat.h"

#include "ui/sfwintypes.h"

Qt::Alignment SFTextFormatToAlignment(uint32_t f) {
  Qt::Alignment a = Qt::AlignLeft;
  if (f & DT_RIGHT)
    a = Qt::AlignRight;
  else if (f & DT_CENTER)
    a = Qt::AlignHCenter;
  if (f & DT_VCENTER) a |= Qt::AlignVCenter;
  return a;
}

bool SFTextFormatWraps(uint32_t f) { return (f & DT_WORDBREAK) != 0 && (f & DT_SINGLELINE) == 0; }

#include "ui/sftextformat.h"

#include <Qt>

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
  if (fmt & DT_SINGLELINE) {
    flags |= Qt::TextSingleLine;
    flags &= ~static_cast<int>(Qt::TextWordWrap);
  }
  return flags;
}

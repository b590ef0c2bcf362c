#include "ui/sfskin.h"

#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "sfskinpath.h"
#include "sftext.h"
#include "ui/sfapp.h"
#include "ui/sfimageconvert.h"

namespace {

// One hexadecimal pair; anything that does not start with hex digits is 0.
int HexPair(const QString& pair) {
  int value = 0;
  for (QChar c : pair) {
    int d;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
      d = c.unicode() - '0';
    else if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
      d = c.unicode() - 'a' + 10;
    else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
      d = c.unicode() - 'A' + 10;
    else
      break;
    value = value * 16 + d;
  }
  return value;
}

QColor ParseColor(const QString& text) {
  if (text.size() != 6) return QColor(0, 0, 0);
  return QColor(HexPair(text.mid(0, 2)), HexPair(text.mid(2, 2)), HexPair(text.mid(4, 2)));
}

// Skin rectangles are pixel geometry: each number is held within this bound so
// that no sum of them can overflow.
constexpr long long kSkinCoordLimit = 1 << 20;

// "x,y,w,h": reading stops at the first field that is not a number or not
// followed by ","; missing fields stay 0.
QRect ParseRect(const QByteArray& utf8) {
  int v[4] = {0, 0, 0, 0};
  const char* p = utf8.constData();
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    const long long n = std::strtoll(p, &end, 10);
    if (end == p) break;
    v[i] = static_cast<int>(std::clamp(n, -kSkinCoordLimit, kSkinCoordLimit));
    p = end;
    if (i < 3) {
      if (*p != ',') break;
      ++p;
    }
  }
  return QRect(v[0], v[1], v[2], v[3]);
}

}  // namespace

QColor SFParseColor(const std::wstring& text) { return ParseColor(sf_text::FromWide(text)); }
QColor SFParseColor(const char* utf8) { return ParseColor(SFUtf8ToQString(utf8)); }

QRect SFParseRect(const std::wstring& text) { return ParseRect(sf_text::FromWide(text).toUtf8()); }
QRect SFParseRect(const char* utf8) { return ParseRect(QByteArray(utf8 ? utf8 : "")); }
void SFParseRect(const std::wstring& text, RECT* out) {
  if (!out) return;
  const QRect r = SFParseRect(text);
  *out = RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

QSize SFParseSize(const QString& text) {
  const QStringList parts = text.trimmed().split(QLatin1Char(','));
  if (parts.size() != 2) return QSize(0, 0);
  // Held within the same bound as skin rectangles, so that window placement
  // arithmetic on the size cannot overflow; a field that is not a number is 0.
  auto field = [](const QString& t) {
    bool ok = false;
    const long long n = t.trimmed().toLongLong(&ok);
    return ok ? static_cast<int>(std::clamp(n, -kSkinCoordLimit, kSkinCoordLimit)) : 0;
  };
  return QSize(field(parts[0]), field(parts[1]));
}
QSize SFParseSize(const std::wstring& text) { return SFParseSize(sf_text::FromWide(text)); }
QSize SFParseSize(const char* utf8) { return SFParseSize(SFUtf8ToQString(utf8)); }

QString SFUtf8ToQString(const char* utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

QColor SFColorRefToQColor(COLORREF c) { return QColor(SFGetRValue(c), SFGetGValue(c), SFGetBValue(c)); }
uint8_t SFGetRValue(COLORREF c) { return static_cast<uint8_t>(c & 0xff); }
uint8_t SFGetGValue(COLORREF c) { return static_cast<uint8_t>((c >> 8) & 0xff); }
uint8_t SFGetBValue(COLORREF c) { return static_cast<uint8_t>((c >> 16) & 0xff); }

QRect SFRectToQRect(const RECT& rect) {
  QRect r;
  r.setLeft(rect.left);
  r.setTop(rect.top);
  r.setRight(rect.right);
  r.setBottom(rect.bottom);
  return r;
}

RECT SFQRectToRect(const QRect& r) { return RECT{r.left(), r.top(), r.right(), r.bottom()}; }

QString SFSkinFilePath(const QString& name) { return sf_skinpath::SkinPath(name); }

std::wstring SFGetSkinDir() { return sf_text::ToWide(SFSkinDirQString()); }

bool SFLoadSkinImage(const std::wstring& name, QPixmap* pixmap, const char* format) {
  if (!pixmap || name.empty()) return false;
  const QString path = sf_skinpath::SkinPath(name);
  return sf_image::LoadPixmap(path, pixmap, format);
}

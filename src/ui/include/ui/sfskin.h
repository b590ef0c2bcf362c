#pragma once
// Skin values: the text forms of colours, rectangles and sizes in style
// records, their parsers, and the helpers that every control uses to turn
// interface values into Qt ones and to load skin images.
//
// Threading: the parsers are pure. The skin folder is set once at start-up
// (SFSetSkinDir in sfapp.h) and read afterwards; reads are thread-safe.

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <string>

#include "ui/sfwintypes.h"

// "RRGGBB" (exactly six characters; a pair that is not hexadecimal gives 0)
// as an opaque colour; any other length gives opaque black.
QColor SFParseColor(const std::wstring& text);
QColor SFParseColor(const char* utf8);

// "x,y,width,height"; missing values stay 0; empty text gives a null rect.
QRect SFParseRect(const std::wstring& text);
QRect SFParseRect(const char* utf8);
// The same text into a RECT: right = x + width, bottom = y + height.
void SFParseRect(const std::wstring& text, RECT* out);

// "width,height" trimmed; exactly two parts, else 0 x 0; a part that is not
// a number gives 0.
QSize SFParseSize(const std::wstring& text);
QSize SFParseSize(const char* utf8);
QSize SFParseSize(const QString& text);

QString SFUtf8ToQString(const char* utf8);

// 0x00BBGGRR as an opaque colour.
QColor SFColorRefToQColor(COLORREF color);
uint8_t SFGetRValue(COLORREF color);
uint8_t SFGetGValue(COLORREF color);
uint8_t SFGetBValue(COLORREF color);

// A RECT with inclusive right and bottom as a QRect, and back.
QRect SFRectToQRect(const RECT& rect);
RECT SFQRectToRect(const QRect& rect);

std::wstring SFGetSkinDir();
QString SFSkinDirQString();
// The path of a skin file: the skin folder and the name joined with one "/"
// (backslashes become "/"), whether or not the folder ends in a separator.
// An empty name gives an empty path.
QString SFSkinFilePath(const QString& name);

// Loads the skin folder joined with the name into *pixmap. An empty name
// loads nothing and leaves *pixmap unchanged (returns false); a file that
// does not load leaves an empty pixmap (returns false).
bool SFLoadSkinImage(const std::wstring& name, QPixmap* pixmap, const char* format = nullptr);

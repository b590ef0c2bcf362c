// CMapScript: builds every statement the program runs in the map page. The
// page protocol has five functions: AddPoint(longitude, latitude),
// SetMode(mode), Clear(), SetLangID(id) and SetMapPath(url).
//
// Only numbers and one URL ever reach the page, and never as pasted text:
// numbers are written with six decimals and a '.' whatever the user's
// LC_NUMERIC says, and the map folder becomes a percent-encoded file URL
// passed as a JSON string literal. A statement is held to its byte budget
// (127 bytes for AddPoint and SetMode, 511 for SetLangID and SetMapPath) and
// a cut never ends inside a UTF-8 character; a SetMapPath that would have to
// be cut is not built at all, since a shortened URL names another folder.
//
// Threading: pure functions, any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class CMapScript {
public:
    // Byte budgets of the statements, the terminating zero included.
    static constexpr int kShortBudget = 128;
    static constexpr int kLongBudget = 512;

    // "AddPoint(<longitude>, <latitude>)"; empty when either is not finite.
    static QString AddPoint(double longitude, double latitude);
    // "SetMode(<mode>)".
    static QString SetMode(int mode);
    // "Clear()".
    static QString Clear();
    // "SetLangID(<id>)".
    static QString SetLangID(int id);
    // "SetMapPath(\"file:///...\")" for the folder given in UTF-8. A relative
    // folder is taken below the program folder; the URL always ends with '/'.
    // An empty folder gives SetMapPath(""). Empty when the statement would
    // not fit its budget.
    static QString SetMapPath(const QByteArray& folderUtf8);

    // The file URL the page receives for a folder (FullyEncoded, ending '/').
    static QString FolderUrl(const QByteArray& folderUtf8);
    // A JSON string literal of the text, quotes included.
    static QString JsonString(const QString& text);
    // The longest prefix of the UTF-8 text that fits a buffer of `budget`
    // bytes with its terminating zero and ends on a character boundary.
    static QByteArray FitUtf8(const QByteArray& utf8, int budget);

    // The page file of a map type: 0 "Baidu.html", 1 "GoogleOffLine.html",
    // any other "GoogleOnlineMap.html". All three are our own offline page.
    static QString PageName(int mapType);
    // The page's file URL in the program folder.
    static QUrl PageUrl(int mapType);
};

/*
 * Builds page statements as text and the addresses of the page files. Statements with arguments
 * pass through Finish, which returns either the whole text or an empty string, and the caller
 * takes empty as "do not send". The map folder goes through FolderUrl and then JsonString before
 * it is placed in its statement.
 */
#include "Map/mapscript.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtGlobal>
#include <cmath>

#include "services/appdirs.h"

namespace {

// The statement when it fits its budget, else empty: a statement shortened
// to fit would be a script error or name another place.
QString Finish(const QString& statement, int budget) {
    const QByteArray utf8 = statement.toUtf8();
    // FitUtf8 serves only as a size test here: with a budget of 128, 127 bytes pass and 128 are
    // refused.
    if (CMapScript::FitUtf8(utf8, budget).size() != utf8.size()) {
        qWarning("map: a page statement of %d bytes exceeds its %d-byte budget and is not sent",
                 int(utf8.size()), budget);
        return QString();
    }
    return statement;
}

}  // namespace

QString CMapScript::AddPoint(double longitude, double latitude) {
    // NaN or infinity would be printed as a word, not a number the page could use.
    if (!std::isfinite(longitude) || !std::isfinite(latitude)) {
        return QString();
    }
    // QString::number always writes the C locale's form.
    return Finish(QStringLiteral("AddPoint(") + QString::number(longitude, 'f', 6) + QStringLiteral(", ") +
                      QString::number(latitude, 'f', 6) + QLatin1Char(')'),
                  kShortBudget);
}

QString CMapScript::SetMode(int mode) {
    return Finish(QStringLiteral("SetMode(") + QString::number(mode) + QLatin1Char(')'), kShortBudget);
}

QString CMapScript::Clear() { return QStringLiteral("Clear()"); }

QString CMapScript::SetLangID(int id) {
    return Finish(QStringLiteral("SetLangID(") + QString::number(id) + QLatin1Char(')'), kLongBudget);
}

QString CMapScript::FolderUrl(const QByteArray& folderUtf8) {
    QString folder = QString::fromUtf8(folderUtf8);
    // Without this return an empty folder would count as relative and come out as the program
    // folder.
    if (folder.isEmpty()) {
        return QString();
    }
    if (QDir::isRelativePath(folder)) {
        folder = QDir(GetProgramDir()).filePath(folder);
    }
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

QString CMapScript::JsonString(const QString& text) {
    // QJsonDocument holds an array or object, not a bare string, so the text is wrapped in a
    // one-element array and the two brackets are cut off again.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // ["..."] -> "..."
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString CMapScript::SetMapPath(const QByteArray& folderUtf8) {
    return Finish(QStringLiteral("SetMapPath(") + JsonString(FolderUrl(folderUtf8)) + QLatin1Char(')'),
                  kLongBudget);
}

QByteArray CMapScript::FitUtf8(const QByteArray& utf8, int budget) {
    const int room = budget - 1;
    if (room <= 0) {
        return QByteArray();
    }
    if (utf8.size() <= room) {
        return utf8;
    }
    // The byte at cut is the first one dropped. With budget 5, "abcé" has 5 bytes and room is 4;
    // byte 4 continues the é, so cut steps back to 3 and "abc" remains.
    int cut = room;
    // Step back over continuation bytes so that the cut falls before the lead
    // byte of the character it would split.
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return utf8.left(cut);
}

QString CMapScript::PageName(int mapType) {
    switch (mapType) {
    case 0:
        return QStringLiteral("Baidu.html");
    case 1:
        return QStringLiteral("GoogleOffLine.html");
    default:
        return QStringLiteral("GoogleOnlineMap.html");
    }
}

QUrl CMapScript::PageUrl(int mapType) {
    return QUrl::fromLocalFile(GetResourceDir() + QLatin1Char('/') + PageName(mapType));
}

// Every image the play area's screens name exists under its exact name in
// both skin folders and loads there, the large one at twice the size.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

namespace {

QString Root() { return QStringLiteral(ORVANE_SOURCE_DIR); }

QStringList ListedImages()
{
    QFile f(Root() + QStringLiteral("/resources/Skin/playarea-images.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.isEmpty())
            names << line;
    }
    return names;
}

// The names the sources give: literals, and the stems that the skin helpers
// and tables turn into files.
QSet<QString> NamedInSources()
{
    QSet<QString> names;
    const QRegularExpression literal(QStringLiteral("L\"([^\"]+\\.png)\""));
    const QRegularExpression button(QStringLiteral("PlayAreaButtonSkin\\(L\"([^\"]+)\"\\)"));
    const QRegularExpression toggle(QStringLiteral("(?:PlayAreaToggleSkin\\(|makeRadio\\(\\w+, |, )L\"((?:btn|radio)_[^\"]+)\""));
    const QRegularExpression slot(QStringLiteral("L\"(layout \\d+)\""));
    QDirIterator it(Root() + QStringLiteral("/src/Main/PlayWinManager"), {QStringLiteral("*.cpp")});
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = literal.globalMatch(text); m.hasNext();) {
            const QString n = m.next().captured(1);
            if (!n.startsWith(QLatin1Char('_')))  // a suffix joined to a stem
                names << n;
        }
        for (const QRegularExpression* stems : {&button, &toggle}) {
            for (auto m = stems->globalMatch(text); m.hasNext();) {
                const QString stem = m.next().captured(1);
                if (stem.endsWith(QLatin1String(".png")))
                    continue;
                for (const char* st : {"_n", "_h", "_p", "_d"})
                    names << stem + QLatin1String(st) + QStringLiteral(".png");
            }
        }
        for (auto m = slot.globalMatch(text); m.hasNext();) {
            const QString family = m.next().captured(1);
            names << family + QStringLiteral("_h.png") << family + QStringLiteral("_n.png");
        }
    }
    return names;
}

}  // namespace

TEST(PlayAreaSkinTest, EveryNamedImageLoadsFromBothFolders)
{
    int argc = 1;
    char name[] = "skin";
    char* argv[] = {name};
    QGuiApplication app(argc, argv);
    const QStringList listed = ListedImages();
    ASSERT_GT(listed.size(), 100);
    const QDir normal(Root() + QStringLiteral("/resources/Skin"));
    const QDir large(Root() + QStringLiteral("/resources/Skin/4K"));
    const QSet<QString> inNormal = [&] { const QStringList l = normal.entryList(QDir::Files); return QSet<QString>(l.begin(), l.end()); }();
    const QSet<QString> inLarge = [&] { const QStringList l = large.entryList(QDir::Files); return QSet<QString>(l.begin(), l.end()); }();
    // Everything drawn for the play area and everything its sources name
    // (the timelines' and the UI logic's pictures included).
    QSet<QString> names(listed.begin(), listed.end());
    names.unite(NamedInSources());
    for (const QString& n : names) {
        // Exact names: a folder listing, not a case-folding open.
        EXPECT_TRUE(inNormal.contains(n)) << n.toStdString();
        EXPECT_TRUE(inLarge.contains(n)) << n.toStdString();
        const QImage a(normal.filePath(n));
        const QImage b(large.filePath(n));
        EXPECT_FALSE(a.isNull()) << n.toStdString();
        EXPECT_FALSE(b.isNull()) << n.toStdString();
        if (!a.isNull() && !b.isNull()) {
            EXPECT_EQ(b.size(), a.size() * 2) << n.toStdString();
        }
    }
}

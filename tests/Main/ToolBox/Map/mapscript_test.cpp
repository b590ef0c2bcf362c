/*
 * Pins down the exact text of the script statements built for the map page, and the names and URLs
 * of the pages. The tests call CMapScript without an object and compare what comes back, so they
 * need no window and no web engine. An empty string is a builder's way of saying that nothing may
 * be sent. The locale test changes state of the whole process and puts it back at its end.
 */
#include "Map/mapscript.h"

#include <QDir>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocale>
#include <clocale>
#include <cmath>
#include <cstdio>

#include "services/appdirs.h"

namespace {

TEST(MapScriptTest, StatementsOfThePageProtocol) {
    EXPECT_EQ(CMapScript::AddPoint(12.345678, 48.123456), QStringLiteral("AddPoint(12.345678, 48.123456)"));
    // The last decimal is rounded, not cut: -89.0999984741211 becomes -89.099998.
    EXPECT_EQ(CMapScript::AddPoint(-180.0, -89.0999984741211), QStringLiteral("AddPoint(-180.000000, -89.099998)"));
    // Both values are below half of the sixth decimal and round to zero; the negative one keeps
    // its sign.
    EXPECT_EQ(CMapScript::AddPoint(0.0000004, -0.0000004), QStringLiteral("AddPoint(0.000000, -0.000000)"));
    EXPECT_EQ(CMapScript::SetMode(1), QStringLiteral("SetMode(1)"));
    EXPECT_EQ(CMapScript::Clear(), QStringLiteral("Clear()"));
    EXPECT_EQ(CMapScript::SetLangID(0), QStringLiteral("SetLangID(0)"));
}

TEST(MapScriptTest, NonFiniteOrOversizedNumbersAreNotSent) {
    // Plain number formatting would write these as nan and inf, which are no coordinates, so the
    // whole statement is dropped.
    EXPECT_TRUE(CMapScript::AddPoint(std::nan(""), 1.0).isEmpty());
    EXPECT_TRUE(CMapScript::AddPoint(1.0, INFINITY).isEmpty());
    // 1e200 written with six decimals is far longer than the 127 bytes.
    EXPECT_TRUE(CMapScript::AddPoint(1e200, 1.0).isEmpty());
}

// The numbers keep their '.' whatever the C library's and Qt's locale say.
TEST(MapScriptTest, GermanNumericLocaleKeepsThePoint) {
    // With a null name setlocale only reports the current locale. A later call may overwrite the
    // text it points to, hence the copy into a string.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    // A refused locale leaves the old one in force, so leaving the test here needs no restoring.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "de_DE.UTF-8 is not generated (scripts/install-deps.sh makes it)";
    // Proves that the C library now writes a comma; otherwise the check below would pass without
    // testing anything.
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 1.5);
    EXPECT_STREQ(probe, "1,500000") << "the German locale did not take effect";
    // A default-built QLocale copies the current default, so it has to be taken before setDefault.
    const QLocale savedQt;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    EXPECT_EQ(CMapScript::AddPoint(12.345678, 48.123456), QStringLiteral("AddPoint(12.345678, 48.123456)"));

    // The checks since the switch are EXPECTs, so a failure still reaches these two restoring
    // lines.
    QLocale::setDefault(savedQt);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(MapScriptTest, MapPathBecomesAnEncodedFileUrlInAJsonLiteral) {
    struct Case {
        const char* folder;
        const char* statement;
    };
    // A missing final slash is added. Quotes, backslashes and line breaks are percent-encoded, so
    // no folder name can end the literal early; '#' and '?' are too, or they would start a
    // fragment or a query. Other characters go byte by byte as UTF-8: c3 a4 becomes %C3%A4. An
    // empty folder still gives a statement, with an empty literal.
    const Case cases[] = {
        {"/srv/maps/", "SetMapPath(\"file:///srv/maps/\")"},
        {"/srv/maps", "SetMapPath(\"file:///srv/maps/\")"},
        {"/srv/a\"); document.title=\"pwned\"; (\"/",
         "SetMapPath(\"file:///srv/a%22);%20document.title=%22pwned%22;%20(%22/\")"},
        {"/srv/back\\slash/", "SetMapPath(\"file:///srv/back%5Cslash/\")"},
        {"/srv/line\nbreak/", "SetMapPath(\"file:///srv/line%0Abreak/\")"},
        {"/srv/Karten \xc3\xa4\xe2\x82\xac/", "SetMapPath(\"file:///srv/Karten%20%C3%A4%E2%82%AC/\")"},
        {"/srv/#hash?q/", "SetMapPath(\"file:///srv/%23hash%3Fq/\")"},
        {"", "SetMapPath(\"\")"},
    };
    for (const Case& c : cases) {
        const QString statement = CMapScript::SetMapPath(QByteArray(c.folder));
        EXPECT_EQ(statement, QString::fromUtf8(c.statement)) << c.folder;
        // Exactly the two quotes of the literal; the URL has only ASCII.
        EXPECT_EQ(statement.count(QLatin1Char('"')), 2) << c.folder;
        for (QChar ch : statement) {
            EXPECT_LT(ch.unicode(), 0x80) << c.folder;
        }
    }
}

TEST(MapScriptTest, RelativeMapPathLiesBelowTheProgramFolder) {
    // The expected URL is fully encoded too, since the program folder's own path may hold spaces
    // or other special characters.
    EXPECT_EQ(CMapScript::FolderUrl("data"),
              QUrl::fromLocalFile(GetProgramDir() + QStringLiteral("/data/")).toString(QUrl::FullyEncoded));
}

TEST(MapScriptTest, OverlongMapPathIsNotSentCut) {
    // 150 characters of three UTF-8 bytes each, nine bytes each once encoded.
    QByteArray folder("/srv/");
    // Raw, the folder is only 5 + 450 = 455 bytes, but its characters take 1350 once encoded, so
    // the limit has to be applied to the finished statement.
    for (int i = 0; i < 150; ++i) {
        folder += "\xe5\x9c\xb0";
    }
    EXPECT_TRUE(CMapScript::SetMapPath(folder).isEmpty());
    // A long ASCII folder that fits is sent whole.
    const QByteArray fits = "/" + QByteArray(480, 'x') + "/";
    const QString statement = CMapScript::SetMapPath(fits);
    ASSERT_FALSE(statement.isEmpty());
    EXPECT_TRUE(statement.endsWith(QStringLiteral("/\")")));
    EXPECT_LE(statement.toUtf8().size(), CMapScript::kLongBudget - 1);
}

TEST(MapScriptTest, FitNeverSplitsACharacter) {
    struct Case {
        QByteArray text;
        int budget;
        QByteArray expected;
    };
    const QByteArray euro("\xe2\x82\xac");   // 3 bytes
    const QByteArray emoji("\xf0\x9f\x9a\x97");  // 4 bytes
    // One byte of the budget stays unused by text: a budget of 4 keeps at most 3 bytes. With "a",
    // the emoji and "b", budget 6 leaves room for 1 + 4 bytes; budget 5 would cut the emoji after
    // three, so only "a" remains.
    const Case cases[] = {
        {"abc", 4, "abc"},
        {"abcd", 4, "abc"},
        {"ab" + euro, 4, "ab"},             // the euro sign would be cut after 1 byte
        {"ab" + euro, 6, "ab" + euro},
        {"a" + emoji + "b", 6, "a" + emoji},
        {"a" + emoji + "b", 5, "a"},
        {"a" + emoji + "b", 4, "a"},
        {emoji, 4, ""},
        {"abc", 1, ""},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        const QByteArray fit = CMapScript::FitUtf8(c.text, c.budget);
        EXPECT_EQ(fit, c.expected) << c.text.toHex().constData() << " in " << c.budget;
        // Decoding turns a broken sequence into a replacement character, so half a character would
        // not survive the round trip.
        EXPECT_EQ(QString::fromUtf8(fit).toUtf8(), fit) << "a cut left half a character";
    }
}

TEST(MapScriptTest, EveryMapTypeHasAPageInTheProgramFolder) {
    EXPECT_EQ(CMapScript::PageName(0), QStringLiteral("Baidu.html"));
    EXPECT_EQ(CMapScript::PageName(1), QStringLiteral("GoogleOffLine.html"));
    EXPECT_EQ(CMapScript::PageName(2), QStringLiteral("GoogleOnlineMap.html"));
    // Numbers without a page of their own, such as -7 here and 5 below, fall back to the online
    // page.
    EXPECT_EQ(CMapScript::PageName(-7), QStringLiteral("GoogleOnlineMap.html"));
    for (int type : {0, 1, 2, 5}) {
        const QUrl url = CMapScript::PageUrl(type);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.toLocalFile(), GetProgramDir() + QLatin1Char('/') + CMapScript::PageName(type));
        // The build puts our page there under each name.
        EXPECT_TRUE(QFileInfo::exists(url.toLocalFile())) << url.toLocalFile().toStdString();
    }
}

}  // namespace

#include <QFile>
#include <cwchar>
#include <thread>

#include "services/translate.h"
#include "testsupport.h"

namespace {

class TranslateTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        m_savedId = g_LanguageId.load();
        ResetTranslationsForTest();
    }
    void TearDown() override {
        g_LanguageId = m_savedId;
        ResetTranslationsForTest();
        ScratchDirTest::TearDown();
    }
    void WriteLanguage(int id, const char* body) {
        ASSERT_TRUE(WriteBytes(Path(QStringLiteral("Lang_%1.xml").arg(id)), QByteArray(body)));
    }

private:
    int m_savedId = 1;
};

// The table is process-wide, so one test walks through the cases in order.
TEST_F(TranslateTest, LookupFallbackAndLanguageSwitch) {
    g_LanguageId = 7;  // no file for 7 yet
    EXPECT_STREQ(Translate(L"Unlisted key"), L"Unlisted key");
    EXPECT_STREQ(Translate(nullptr), L"");

    WriteLanguage(7,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<Lang>\n"
                  "  <item name=\"OK\" value=\"Confirmar\"/>\n"
                  "  <!-- a comment among the entries -->\n"
                  "  <item name=\"Cancel\" value=\"Cancelar\"/>\n"
                  "  <item name=\"Prompt\" value=\"Aviso\"/>\n"
                  "  <item name=\"Prompt\" value=\"Atenção\"/>\n"
                  "  <item value=\"no name\"/>\n"
                  "</Lang>\n");
    // The missing file was looked for again at this call.
    EXPECT_STREQ(Translate(L"OK"), L"Confirmar");
    EXPECT_STREQ(Translate(L"Cancel"), L"Cancelar");
    EXPECT_EQ(TranslateString(L"Prompt"), L"Aten\u00e7\u00e3o");  // later entry wins
    EXPECT_EQ(TranslateString(L"ok"), L"ok");                       // case-sensitive
    EXPECT_EQ(TranslateQ(L"Cancel"), QStringLiteral("Cancelar"));

    // Switching to a file that lacks some keys keeps their earlier translations.
    WriteLanguage(8, "<Lang><item name=\"OK\" value=\"OK8\"/></Lang>");
    g_LanguageId = 8;
    EXPECT_STREQ(Translate(L"OK"), L"OK8");
    EXPECT_STREQ(Translate(L"Cancel"), L"Cancelar");
}

TEST_F(TranslateTest, DeeplyNestedFileIsRefusedAndTheEnglishTextStays) {
    g_LanguageId = 5;
    std::string deep = "<Lang><item name=\"OK\" value=\"Confirmar\"/>";
    for (int i = 0; i < 100000; ++i) {
        deep += "<n>";
    }
    for (int i = 0; i < 100000; ++i) {
        deep += "</n>";
    }
    deep += "</Lang>";
    WriteLanguage(5, deep.c_str());
    EXPECT_STREQ(Translate(L"OK"), L"OK");
    ASSERT_FALSE(CapturedLogLines().isEmpty());
    EXPECT_TRUE(CapturedLogLines().last().contains(QStringLiteral("Lang_5.xml is nested deeper than 100 levels")));
    // Refused once, not read again at every lookup.
    const int lines = CapturedLogLines().size();
    EXPECT_STREQ(Translate(L"Cancel"), L"Cancel");
    EXPECT_EQ(CapturedLogLines().size(), lines);
}

TEST_F(TranslateTest, ResultsStayValidAndAreBounded) {
    g_LanguageId = 9;
    const std::string longValue(3000, 'x');
    WriteLanguage(9, ("<Lang><item name=\"Long\" value=\"" + longValue + "\"/></Lang>").c_str());

    const wchar_t* first = Translate(L"first");
    const wchar_t* four[4];
    for (auto& r : four) {
        r = Translate(L"other");
    }
    EXPECT_STREQ(first, L"first");  // five results may be held at once
    EXPECT_EQ(std::wcslen(Translate(L"Long")), kTranslateMaxChars);
    EXPECT_EQ(TranslateString(L"Long").size(), 3000u);

    // Another thread's calls do not overwrite this thread's results.
    const wchar_t* mine = Translate(L"mine");
    std::thread other([] {
        for (int i = 0; i < 20; ++i) {
            Translate(L"theirs");
        }
    });
    other.join();
    EXPECT_STREQ(mine, L"mine");
}

}  // namespace

// A character cut short inside a value: the parser steps over a character by
// the length its first byte announces, which swallowed the closing quote (and
// at the end of a file stepped past the text). The broken byte reads as
// U+FFFD and the entries around it load.
TEST_F(TranslateTest, BrokenUtf8ReadsAsAReplacementCharacter) {
    WriteLanguage(21,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<Lang><item name=\"OK\" value=\"Ok\xe6\"/><item name=\"Cancel\" value=\"No\"/></Lang>\xe6");
    g_LanguageId = 21;
    EXPECT_EQ(TranslateString(L"OK"), L"Ok\ufffd");
    EXPECT_EQ(TranslateString(L"Cancel"), L"No");
}

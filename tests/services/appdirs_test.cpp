#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include "services/appdirs.h"
#include "services/translate.h"
#include "testsupport.h"

namespace {

class AppDirsTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        m_oldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(Path(QStringLiteral("xdg"))));
        SetDataDirOverride(QString());  // let the folders be decided
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", m_oldXdg);
        ScratchDirTest::TearDown();
    }

private:
    QByteArray m_oldXdg;
};

TEST_F(AppDirsTest, WritableProgramFolderHoldsTheData) {
    EXPECT_EQ(GetDataDir(), Dir());
    EXPECT_EQ(GetDataDirW(), Dir().toStdWString());
    EXPECT_TRUE(QDir(Dir()).entryList(QDir::Files | QDir::Hidden).isEmpty());  // no probe left
}

TEST_F(AppDirsTest, ReadOnlyProgramFolderSendsTheDataToTheUserFolder) {
    SetProgramDirOverride(QStringLiteral("/proc/orvane-not-writable"));
    const QString data = GetDataDir();
    EXPECT_TRUE(data.startsWith(Path(QStringLiteral("xdg")))) << data.toStdString();
    EXPECT_TRUE(QFileInfo(data).isDir());
    SetProgramDirOverride(Dir() + QStringLiteral("/"));  // trailing separator is dropped
    EXPECT_EQ(GetProgramDir(), Dir());
    EXPECT_EQ(GetDataDir(), Dir());  // decided again for the new program folder
}

// The runtime files and run-time libraries are found beside the program in a
// build tree or portable copy, and in the prefix's share/ and lib/ folders
// when installed; an installed program writes its data in the user's folder
// even where it could write into its prefix. Texts come from the folder found.
TEST_F(AppDirsTest, RuntimeFilesAreFoundBesideTheProgramOrInItsInstalledPrefix) {
    const QString lang = QStringLiteral("/Lang_0.xml");
    const QByteArray texts = "<Language><Item name=\"ProductName\" value=\"Player here\"/></Language>";
    const QString portable = Path(QStringLiteral("portable"));
    const QString installed = Path(QStringLiteral("prefix/bin"));
    const QString installedShare = QDir::cleanPath(installed + QLatin1String("/" ORVANE_RESOURCES_FROM_BIN));
    const QString installedLibs = QDir::cleanPath(installed + QLatin1String("/" ORVANE_LIBRARIES_FROM_BIN));
    const QString bare = Path(QStringLiteral("bare/bin"));
    // A portable copy beside an installed prefix uses its own files.
    const QString portableInPrefix = Path(QStringLiteral("prefix/portable"));
    for (const QString& d : {portable, installed, installedShare, bare, portableInPrefix})
        ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_TRUE(WriteBytes(portable + lang, texts));
    ASSERT_TRUE(WriteBytes(installedShare + lang, texts));
    ASSERT_TRUE(WriteBytes(portableInPrefix + lang, texts));

    const struct {
        QString program, resources, libraries;
        bool installed;
    } cases[] = {
        {portable, portable, portable, false},
        {portableInPrefix, portableInPrefix, portableInPrefix, false},
        {installed, installedShare, installedLibs, true},
        // Runtime files nowhere: looked for beside the program, as before.
        {bare, bare, bare, false},
    };
    const int savedLanguage = g_LanguageId.load();
    g_LanguageId = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        SetProgramDirOverride(c.program);
        EXPECT_EQ(GetResourceDir(), c.resources);
        EXPECT_EQ(GetLibraryDir(), c.libraries);
        const QString data = GetDataDir();
        if (c.installed)
            EXPECT_TRUE(data.startsWith(Path(QStringLiteral("xdg")))) << data.toStdString();
        else
            EXPECT_EQ(data, c.program);
        ResetTranslationsForTest();
        EXPECT_EQ(TranslateQ(L"ProductName"),
                  c.program == bare ? QStringLiteral("ProductName") : QStringLiteral("Player here"));
    }
    EXPECT_TRUE(QDir(installed).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    ResetTranslationsForTest();
    g_LanguageId = savedLanguage;
}

// A relative path a setting names is found below the data folder, else
// below the program folder (where earlier versions read keys and
// certificates); found nowhere, it names the data folder's path and both
// places looked in. An absolute path stands as it is.
TEST_F(AppDirsTest, PathsOfTheSettingsAreFoundBelowTheDataFolderElseBelowTheProgramFolder)
{
    const QString program = Path(QStringLiteral("program")), data = Path(QStringLiteral("data"));
    for (const QString& file : {program + QStringLiteral("/cert/Kmip.crt"), program + QStringLiteral("/cert/both.pem"),
                                data + QStringLiteral("/cert/both.pem"), data + QStringLiteral("/cert/Kmip.pem")}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    SetProgramDirOverride(program);
    SetDataDirOverride(data);
    const struct {
        const char* setting;
        QString path;
        bool found;
        QStringList lookedIn;
    } cases[] = {
        {"cert/Kmip.crt", program + "/cert/Kmip.crt", true, {data + "/cert/Kmip.crt", program + "/cert/Kmip.crt"}},
        {"cert/Kmip.pem", data + "/cert/Kmip.pem", true, {data + "/cert/Kmip.pem"}},
        {"./cert/../cert/both.pem", data + "/cert/both.pem", true, {data + "/cert/both.pem"}},
        {"cert/none.pem", data + "/cert/none.pem", false, {data + "/cert/none.pem", program + "/cert/none.pem"}},
        {"cert", data + "/cert", true, {data + "/cert"}},
        {"/etc/keys/Watermark.pem", "/etc/keys/Watermark.pem", false, {"/etc/keys/Watermark.pem"}},
        {"", "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const SettingPath where = FindSettingPath(QString::fromUtf8(c.setting));
        EXPECT_EQ(where.path.toStdString(), c.path.toStdString());
        EXPECT_EQ(where.found, c.found);
        EXPECT_EQ(where.lookedIn.join(QLatin1Char('|')).toStdString(), c.lookedIn.join(QLatin1Char('|')).toStdString());
    }
    // The working folder is not looked in.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(program));
    EXPECT_EQ(FindSettingPath(QStringLiteral("cert/Kmip.crt")).path, program + QStringLiteral("/cert/Kmip.crt"));
    SetProgramDirOverride(Path(QStringLiteral("elsewhere")));
    EXPECT_FALSE(FindSettingPath(QStringLiteral("cert/Kmip.crt")).found);
    QDir::setCurrent(saved);
    SetDataDirOverride(QString());
    SetProgramDirOverride(Dir());
}

TEST(AppDirs, DetectedProgramFolderIsTheExecutablesFolder) {
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    EXPECT_EQ(GetProgramDir(), QFileInfo(exe).absolutePath());
}

TEST(QtTranslation, NothingInstalledWithoutATranslation) {
    SetProgramDirOverride(QStringLiteral("/nonexistent-program-folder"));
    EXPECT_FALSE(ApplyQtTranslation(0));
    EXPECT_FALSE(ApplyQtTranslation(1));  // no qt_pt.qm beside the program
    SetProgramDirOverride(QString());
}

}  // namespace

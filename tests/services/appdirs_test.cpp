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

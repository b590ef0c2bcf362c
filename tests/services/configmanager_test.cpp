/*
 * Runs the settings manager against real XML files in a scratch folder and checks what it loads,
 * saves and refuses. A test writes file text, gives the manager an XML store for that path, calls
 * Load, and then reads the manager's public fields. The save tests go the other way: they change
 * fields, call Save, and read the bytes back or load a second manager from the same path. The path
 * is the state that these steps share, so one step sees the file that the step before it left. A
 * few tests skip the manager and query the store itself.
 */
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "services/configmanager.h"
#include "services/configxmlpersistimp.h"
#include "testsupport.h"

namespace {

class ConfigTest : public ScratchDirTest {
protected:
    QString ConfigPath() const { return Path(QStringLiteral("Config/config.xml")); }

    // Loads a manager from the given file text (null: no file).
    std::unique_ptr<CConfigManager> LoadFrom(const char* xml) {
        // Null skips the write but deletes nothing, so a file that an earlier Save left at this
        // path is what gets loaded. The round-trip tests rely on that. An empty string is
        // different from null: it writes an empty file.
        if (xml != nullptr) {
            QDir().mkpath(Path(QStringLiteral("Config")));
            EXPECT_TRUE(WriteBytes(ConfigPath(), QByteArray(xml)));
        }
        auto config = std::make_unique<CConfigManager>();
        // The store has to be set before Load, which reads through it. The wide string is a
        // temporary, so the pointer passed here is valid only until the end of this statement.
        config->SetPersistent(new CConfigXMLPersistImp(ConfigPath().toStdWString().c_str()));
        config->Load();
        return config;
    }

    // Default paths are expected below the scratch folder, so the tests assume that the program's
    // data folder points there while they run.
    std::wstring DataDir() const { return Dir().toStdWString(); }
};

// Puts key elements into the UIConfig section under a Setting root, which is the shape that Save
// writes. The keys sit at the third level of the document.
std::string Wrap(const std::string& keys) {
    return "<Setting>\n<UIConfig>\n" + keys + "\n</UIConfig>\n</Setting>\n";
}

TEST_F(ConfigTest, MissingFileGivesEveryDefault) {
    auto c = LoadFrom(nullptr);
    EXPECT_TRUE(c->OneAviFile);
    EXPECT_FALSE(c->DenoiseSwitch);
    EXPECT_TRUE(c->ClearIndexData);
    // These nine fields share the default 0. A failure here prints the value but not which field
    // held it.
    for (int v : {c->Proportion, c->ShowTrace, c->Rotate, c->DenoiseLevel, c->Language,
                  c->SnapFormat, c->DownloadFormat, c->VideoFormat, c->ShootingMode}) {
        EXPECT_EQ(v, 0);
    }
    EXPECT_EQ(c->FileLink, 511);
    EXPECT_EQ(c->ShootingInterval, 10);
    EXPECT_EQ(c->ShootingNumber, 1);

    // Each pair holds the Ctrl field first and the key field second. Both lists are compared
    // whole, so two shortcuts with swapped defaults fail just as a wrong value does.
    const std::vector<std::pair<int, int>> shortcuts = {
        {c->SCKeyOpenFileCtrl, c->SCKeyOpenFile},
        {c->SCKeyInstructionsCtrl, c->SCKeyInstructions},
        {c->SCKeyPlayPauseCtrl, c->SCKeyPlayPause},
        {c->SCKeySnapCtrl, c->SCKeySnap},
        {c->SCKeyStepForwardCtrl, c->SCKeyStepForward},
        {c->SCKeyStepBackwardCtrl, c->SCKeyStepBackward},
        {c->SCKeySpeedIncreaseCtrl, c->SCKeySpeedIncrease},
        {c->SCKeySpeedDecreaseCtrl, c->SCKeySpeedDecrease},
        {c->SCKeyPlayBackForwardCtrl, c->SCKeyPlayBackForward},
        {c->SCKeyStopCtrl, c->SCKeyStop},
        {c->SCKeyVolumeIncreaseCtrl, c->SCKeyVolumeIncrease},
        {c->SCKeyVolumeDecreaseCtrl, c->SCKeyVolumeDecrease},
        {c->SCKeyFullScreenCtrl, c->SCKeyFullScreen},
        {c->SCKeyExitFullScreenCtrl, c->SCKeyExitFullScreen},
        {c->SCKeyCustomerLayoutCtrl, c->SCKeyCustomerLayout},
        {c->SCKeySwitchLayoutCtrl, c->SCKeySwitchLayout}};
    // Entries match the list above by position, three to a row. The tenth, which opens the fourth
    // row, therefore belongs to SCKeyStop and expects 0x4000000 with 0x53. A new shortcut must go
    // into both lists at the same place.
    const std::vector<std::pair<int, int>> expected = {
        {0x4000000, 0x4F},    {0, 0x1000030},        {0, 0x20},
        {0, 0x1000033},       {0, 0x1000014},        {0, 0x1000012},
        {0, 0x1000013},       {0, 0x1000015},        {0, 0x1000003},
        {0x4000000, 0x53},    {0x4000000, 0x1000014}, {0x4000000, 0x1000012},
        {0x4000000, 0x46},    {0, 0x1000000},        {0x4000000, 0x55},
        {0x4000000, 0x58}};
    EXPECT_EQ(shortcuts, expected);

    // The text form ends in a separator, and the list made from it has one entry: the closing
    // semicolon adds no empty extension.
    EXPECT_EQ(c->strRecordFormat, L".dav;");
    EXPECT_EQ(c->RecordFormatList, (std::list<std::wstring>{L".dav"}));
    EXPECT_TRUE(c->OldPath.empty());
    EXPECT_TRUE(c->OldPathList.empty());
    EXPECT_EQ(c->SnapPath, DataDir() + L"/Pictures/");
    EXPECT_EQ(c->TranscodePath, DataDir() + L"/Movies/");
    EXPECT_EQ(c->ScreenShotPath, DataDir() + L"/Pictures/");
    EXPECT_EQ(c->VideoPath, DataDir() + L"/Movies/");
    EXPECT_EQ(c->MapPath, DataDir() + L"/data/");
    EXPECT_TRUE(c->ShowGPS);
    EXPECT_FALSE(c->isForeign);
    EXPECT_EQ(c->softwareuse, L"1");
    EXPECT_EQ(c->MapType, 2);
    EXPECT_TRUE(c->ShowTelemetra);
    EXPECT_FALSE(c->UploadSoftwareData);
    EXPECT_EQ(c->CustomLayoutKey, L"Pelmix7Rovan");
    EXPECT_EQ(c->RecorderDiskPaths, DataDir() + L"/RecorderDisks");
    EXPECT_EQ(c->WatermarkKeyPath, DataDir() + L"/cert/Watermark.pem");

    const KMS_SETTINGS kms = c->GetKmsSettings();
    EXPECT_EQ(kms.strClientCertPath, L"cert/Kmip.crt");
    EXPECT_EQ(kms.strClientKeyPath, L"cert/Kmip.pem");
    EXPECT_EQ(kms.strCACertPath, L"cert/Certificate.pem");
    EXPECT_TRUE(kms.strIP.empty());  // no built-in server address
    EXPECT_EQ(kms.strPort, L"5696");
    EXPECT_EQ(kms.strUserName, L"ZKTester");
    EXPECT_TRUE(kms.strPassword.empty());
    EXPECT_EQ(kms.nRequestFraming, 0);
    EXPECT_FALSE(QFile::exists(ConfigPath()));  // loading creates nothing
}

// One row of the load table: the name is printed when a check fails, xml is the whole file text,
// and check receives the manager loaded from it.
struct LoadCase {
    const char* name;
    std::string xml;
    std::function<void(const CConfigManager&)> check;
};

// The rows share one scratch folder, and each writes its text over the file of the row before.
// Every row gets a fresh manager, so no field value carries over.
TEST_F(ConfigTest, LoadCases) {
    const std::vector<LoadCase> cases = {
        {"bool yes", Wrap(R"(<DenoiseSwitch value="yes"/>)"),
         [](const CConfigManager& c) { EXPECT_TRUE(c.DenoiseSwitch); }},
        {"bool TRUE", Wrap(R"(<DenoiseSwitch value="TRUE"/>)"),
         [](const CConfigManager& c) { EXPECT_TRUE(c.DenoiseSwitch); }},
        {"bool 1", Wrap(R"(<DenoiseSwitch value="1"/>)"),
         [](const CConfigManager& c) { EXPECT_TRUE(c.DenoiseSwitch); }},
        {"bool No", Wrap(R"(<ShowGPS value="No"/>)"),
         [](const CConfigManager& c) { EXPECT_FALSE(c.ShowGPS); }},
        {"bool 0", Wrap(R"(<ShowGPS value="0"/>)"),
         [](const CConfigManager& c) { EXPECT_FALSE(c.ShowGPS); }},
        {"bool unreadable keeps default", Wrap(R"(<ShowGPS value="maybe"/>)"),
         [](const CConfigManager& c) { EXPECT_TRUE(c.ShowGPS); }},
        // An empty value once aborted the program inside the XML library.
        {"bool empty keeps default", Wrap(R"(<ShowGPS value=""/><DenoiseSwitch value=""/>)"),
         [](const CConfigManager& c) {
             // The two keys have opposite defaults, true and false. Checking both shows that an
             // empty value keeps the default and is not simply read as one fixed answer.
             EXPECT_TRUE(c.ShowGPS);
             EXPECT_FALSE(c.DenoiseSwitch);
         }},
        {"bool without value attribute keeps default", Wrap(R"(<ShowGPS Default="0"/>)"),
         [](const CConfigManager& c) { EXPECT_TRUE(c.ShowGPS); }},
        {"negative int, no clamping", Wrap(R"(<Rotate value="-5"/><FileLink value="0"/>)"),
         [](const CConfigManager& c) {
             // The file value is taken as it stands, even below zero. FileLink has the default
             // 511, so reading 0 shows that a stored zero is not mistaken for a missing key.
             EXPECT_EQ(c.Rotate, -5);
             EXPECT_EQ(c.FileLink, 0);
         }},
        {"int without value attribute", Wrap(R"(<ShootingInterval Default="3"/>)"),
         [](const CConfigManager& c) { EXPECT_EQ(c.ShootingInterval, 10); }},
        {"old path list", Wrap(R"(<OldPath value="D:/a;;E:/b;"/>)"),
         [](const CConfigManager& c) {
             // A semicolon ends an entry. The doubled one therefore yields an empty entry in the
             // middle, while the last one does not start a fourth.
             EXPECT_EQ(c.OldPathList, (std::vector<std::wstring>{L"D:/a", L"", L"E:/b"}));
         }},
        {"extension list", Wrap(R"(<strRecordFormat value=".DAV;.Mp4;.verylongext;x"/>)"),
         [](const CConfigManager& c) {
             // Extensions are put into lower case and cut to seven characters, dot included, so
             // .verylongext becomes .verylo. The closing x, which has no semicolon after it, does
             // not reach the list.
             EXPECT_EQ(c.RecordFormatList,
                       (std::list<std::wstring>{L".dav", L".mp4", L".verylo"}));
         }},
        {"empty values", Wrap(R"(<SnapPath value=""/><OldPath value=""/>)"),
         [this](const CConfigManager& c) {
             // An empty text falls back to the default where the default is a folder. OldPath has
             // an empty default, so it stays empty.
             EXPECT_EQ(c.SnapPath, DataDir() + L"/Pictures/");
             EXPECT_TRUE(c.OldPath.empty());
         }},
        {"declaration line",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n" +
             Wrap(R"(<Language value="1"/>)"),
         [](const CConfigManager& c) { EXPECT_EQ(c.Language, 1); }},
        {"another root name",
         R"(<Settings><UIConfig><MapType value="0"/></UIConfig></Settings>)",
         [](const CConfigManager& c) { EXPECT_EQ(c.MapType, 0); }},
        {"another section name", R"(<Setting><Other><MapType value="0"/></Other></Setting>)",
         [](const CConfigManager& c) { EXPECT_EQ(c.MapType, 2); }},
        {"not xml", "this is not a settings file <<<",
         [](const CConfigManager& c) { EXPECT_EQ(c.FileLink, 511); }},
        {"non-ascii path", Wrap("<SnapPath value=\"/m\xc3\xad" "dia/fotos/\"/>"),
         [](const CConfigManager& c) { EXPECT_EQ(c.SnapPath, L"/m\u00eddia/fotos/"); }},
        // A character cut short: the parser stepped over the closing quote
        // and lost the whole file; the broken byte now reads as U+FFFD.
        {"broken utf-8 in a file that declares it",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
             Wrap("<SnapPath value=\"/m\xe6\"/><Rotate value=\"3\"/>") + "\xe6",
         [](const CConfigManager& c) {
             // The byte 0xE6 announces two more bytes, but the closing quote follows it. Rotate
             // stands after the broken value, so reading 3 proves that the quote was still seen
             // and parsing went on.
             EXPECT_EQ(c.SnapPath, L"/m\ufffd");
             EXPECT_EQ(c.Rotate, 3);
         }},
        {"key-server password is no key",
         Wrap(R"(<KMSPassword value="stored-secret"/><KMSIP value="127.0.0.1"/>)"),
         [](const CConfigManager& c) {
             // The address beside the password is read, which shows that the section was parsed
             // and the password alone was passed over.
             EXPECT_TRUE(c.GetKmsSettings().strPassword.empty());
             EXPECT_EQ(c.GetKmsSettings().strIP, L"127.0.0.1");
         }},
        {"custom layout key and framing",
         Wrap(R"(<CustomLayoutKey value="OtherKey"/><KMSRequestFraming value="1"/>)"),
         [](const CConfigManager& c) {
             EXPECT_EQ(c.CustomLayoutKey, L"OtherKey");
             EXPECT_EQ(c.GetKmsSettings().nRequestFraming, 1);
         }},
    };
    for (const LoadCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto c = LoadFrom(tc.xml.c_str());
        tc.check(*c);
    }
}

// Load must rebuild its item table and lists instead of adding to them. With two stored paths, a
// load that appended would leave four entries after the second call.
TEST_F(ConfigTest, LoadTwiceDoesNotDuplicate) {
    auto c = LoadFrom(Wrap(R"(<OldPath value="a;b;"/>)").c_str());
    const size_t items = c->GetItemCount();
    c->Load();
    EXPECT_EQ(c->GetItemCount(), items);
    EXPECT_EQ(c->OldPathList.size(), 2u);
}

TEST_F(ConfigTest, SaveRoundTripWritesEveryKeyButThePassword) {
    RememberSecret("kms-Secret-42");
    auto c = LoadFrom(nullptr);
    c->Rotate = 3;
    c->ShowGPS = false;
    c->SCKeyStop = 0x1000010;
    // The entries include an empty one and one with characters that XML must escape inside an
    // attribute. Both have to survive the trip to the file and back.
    c->OldPathList = {L"/x/a", L"", L"/y/<&\">"};
    // The two lists are saved from opposite sides. Here the text is set and the extension list is
    // derived from it at the next load, while for the old paths the list is set and the text is
    // built from it.
    c->strRecordFormat = L".dav;.mp4;";
    c->RecorderDiskPaths = L"/media/disks;/srv/recorder";
    // GetKmsSettings returns a copy, so a change takes effect once it is handed back through
    // SetKmsSettings. The password goes in by its own call.
    KMS_SETTINGS kms = c->GetKmsSettings();
    kms.strIP = L"127.0.0.1";
    c->SetKmsSettings(kms);
    c->SetKmsPassword(L"kms-Secret-42");
    ASSERT_TRUE(c->Save());  // the Config folder does not exist yet

    const QByteArray text = ReadBytes(ConfigPath());
    // Neither the password text nor its key name may reach the file. Checking the name as well
    // catches a key written with an empty or altered value.
    EXPECT_FALSE(text.contains("kms-Secret-42"));
    EXPECT_FALSE(text.contains("KMSPassword"));
    EXPECT_FALSE(text.startsWith("<?xml"));
    // 67108864 is 0x4000000 in decimal. It lies far above the written Max of 0, so these limits do
    // not bound the value. Integer elements carry a Scale attribute, and on/off elements such as
    // ShowGPS do not.
    EXPECT_TRUE(text.contains(R"(<SCKeyOpenFileCtrl value="67108864" Default="67108864" Min="0" Max="0" Scale="0" />)"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(R"(<ShowGPS value="0" Default="1" Min="0" Max="1" />)"));

    // Key elements in registration order, one section.
    const QRegularExpression element(QStringLiteral("^\\s+<(\\w+) value="));
    QStringList keys;
    for (const QByteArray& line : text.split('\n')) {
        const auto m = element.match(QString::fromUtf8(line));
        if (m.hasMatch()) {
            keys << m.captured(1);
        }
    }
    // The count and the positions below pin the order of registration. Adding, removing or moving
    // a key means changing these numbers. A position past the end yields an empty string, so a
    // short list fails the check without stopping the program.
    EXPECT_EQ(keys.size(), 70);
    EXPECT_EQ(keys.value(68), QStringLiteral("RecorderDiskPaths"));
    EXPECT_EQ(keys.value(69), QStringLiteral("WatermarkKeyPath"));
    EXPECT_EQ(keys.value(0), QStringLiteral("OneAviFile"));
    EXPECT_EQ(keys.value(15), QStringLiteral("SCKeyOpenFileCtrl"));
    EXPECT_EQ(keys.value(65), QStringLiteral("UploadSoftwareData"));
    EXPECT_EQ(text.count("<UIConfig>"), 1);

    // Null keeps the file just saved, so this second manager reads what the first one wrote.
    auto again = LoadFrom(nullptr);
    EXPECT_EQ(again->Rotate, 3);
    EXPECT_FALSE(again->ShowGPS);
    EXPECT_EQ(again->SCKeyStop, 0x1000010);
    // Each entry is followed by one semicolon: "/x/a;" then ";" for the empty entry, then the last
    // path with its own. Splitting this text again gives back the same three entries.
    EXPECT_EQ(again->OldPath, L"/x/a;;/y/<&\">;");
    EXPECT_EQ(again->OldPathList, c->OldPathList);
    EXPECT_EQ(again->RecordFormatList, (std::list<std::wstring>{L".dav", L".mp4"}));
    EXPECT_EQ(again->GetKmsSettings().strIP, L"127.0.0.1");
    EXPECT_TRUE(again->GetKmsSettings().strPassword.empty());
    EXPECT_EQ(again->RecorderDiskPaths, L"/media/disks;/srv/recorder");
}

TEST_F(ConfigTest, SaveUsesTheLoadPathWhateverTheCurrentFolder) {
    auto c = LoadFrom(nullptr);
    const QString before = QDir::currentPath();
    QDir().mkpath(Path(QStringLiteral("elsewhere")));
    QDir::setCurrent(Path(QStringLiteral("elsewhere")));
    const bool saved = c->Save();
    // The current folder belongs to the whole process. It is put back before the checks so that
    // the tests that follow start from the usual place.
    QDir::setCurrent(before);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(QFile::exists(ConfigPath()));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("elsewhere/Config/config.xml"))));
}

TEST_F(ConfigTest, FailedSaveIsLoggedAndReported) {
    // The folder cannot be made: its parent is a regular file.
    ASSERT_TRUE(WriteBytes(Path(QStringLiteral("blocker")), "x"));
    auto c = std::make_unique<CConfigManager>();
    const QString path = Path(QStringLiteral("blocker/Config/config.xml"));
    c->SetPersistent(new CConfigXMLPersistImp(path.toStdWString().c_str()));
    c->Load();
    // Counted after Load, so that a line logged while loading cannot pass for the one that the
    // failed save has to write.
    const int linesBefore = CapturedLogLines().size();
    EXPECT_FALSE(c->Save());
    const QStringList lines = CapturedLogLines();
    ASSERT_GT(lines.size(), linesBefore);
    EXPECT_TRUE(lines.last().contains(QStringLiteral("Settings not saved")));
}

// A save that fails halfway must report it, leave the earlier file byte for byte as it was, and
// leave no other file next to it.
TEST_F(ConfigTest, FailedSaveKeepsTheOldFile) {
    // The write fails for a file-size limit, which holds for root as well; the
    // save runs in a child process that carries the limit.
    auto c = LoadFrom(Wrap(R"(<Rotate value="7"/>)").c_str());
    const QByteArray old = ReadBytes(ConfigPath());
    ASSERT_FALSE(old.isEmpty());
    // The new value makes the text to be written differ from the old one. Otherwise an overwritten
    // file could not be told from an untouched one.
    c->Rotate = 1;
    // The limit applies to a whole process, and once the hard limit is lowered an ordinary process
    // cannot raise it again. A child takes it, and the parent stays free to save at the end.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        // Both the soft and the hard limit are 64 bytes, far less than the seventy key lines that
        // a save writes, so the write has to break off.
        const rlimit limit{64, 64};
        // Exit code 3 means the limit could not be set, 1 that the save claimed success, and 0
        // that it failed as expected. Leaving through _exit keeps the child from running the test
        // program's own shutdown.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(3);
        }
        ::_exit(c->Save() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read, so this is checked before the code is
    // looked at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save reported success";
    EXPECT_EQ(ReadBytes(ConfigPath()), old);
    EXPECT_EQ(QDir(Path(QStringLiteral("Config"))).entryList(QDir::Files),
              QStringList{QStringLiteral("config.xml")});  // no partial file left beside it
    // Without the limit the same save goes through.
    EXPECT_TRUE(c->Save());
    // The parent's manager still holds Rotate 1, since the child worked on its own copy of memory.
    // The same object can therefore save now.
    EXPECT_NE(ReadBytes(ConfigPath()), old);
}

TEST_F(ConfigTest, UnreadableFileIsKeptBesideTheDefaultsWrittenOverIt) {
    // The three texts are a root that is never closed, a section closed by the wrong tag, and a
    // file with no bytes.
    const char* damaged[] = {"<Setting><UIConfig><Rotate value=\"3\"/></UIConfig>",  // cut short
                             "<Setting><UIConfig></Setting>", ""};
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        // Clears the copy from the round before, so that the count of one below belongs to this
        // text.
        QDir(Path(QStringLiteral("Config"))).removeRecursively();
        auto c = LoadFrom(text);
        // The first text holds a complete Rotate element with the value 3. Seeing 0 shows that
        // nothing is taken from a file that does not parse as a whole.
        EXPECT_EQ(c->Rotate, 0);
        c->Rotate = 2;
        ASSERT_TRUE(c->Save());
        const QStringList copies =
            QDir(Path(QStringLiteral("Config"))).entryList({QStringLiteral("config.xml.damaged-*")}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        // The copy must hold the damaged bytes exactly, and the log must name it so that a user
        // can find it.
        EXPECT_EQ(ReadBytes(Path(QStringLiteral("Config/") + copies[0])), QByteArray(text));
        EXPECT_TRUE(CapturedLogLines().join(QLatin1Char('\n')).contains(copies[0]));
        // The settings written are readable, and a second save makes no second copy.
        EXPECT_EQ(LoadFrom(nullptr)->Rotate, 2);
        ASSERT_TRUE(c->Save());
        EXPECT_EQ(QDir(Path(QStringLiteral("Config"))).entryList(QDir::Files).size(), 2);
    }
    // A readable file is replaced without a copy.
    QDir(Path(QStringLiteral("Config"))).removeRecursively();
    auto c = LoadFrom(Wrap(R"(<Rotate value="2"/>)").c_str());
    ASSERT_TRUE(c->Save());
    EXPECT_EQ(QDir(Path(QStringLiteral("Config"))).entryList(QDir::Files), QStringList{QStringLiteral("config.xml")});
}

TEST_F(ConfigTest, UnreadableValuesTakeTheDefaultForEveryKind) {
    // Each kind of key with an empty value, "value=" without quotes (read as
    // empty) and a malformed value; none may stop the program.
    const std::vector<std::string> bad = {R"(value="")", "value= ", "value=", R"(value="  ")", R"(value="12abc")",
                                          R"(value="on")", R"(value="0x10")"};
    for (const std::string& value : bad) {
        SCOPED_TRACE(value);
        // Gives one key of each kind, on/off, integer, decimal and text, the same bad value. A
        // single file then covers the four readers.
        const std::string keys = "<B " + value + "/><I " + value + "/><D " + value + "/><S " + value + "/>";
        QDir().mkpath(Path(QStringLiteral("Config")));
        ASSERT_TRUE(WriteBytes(ConfigPath(), QByteArray::fromStdString(Wrap(keys))));
        CConfigXMLPersistImp store(ConfigPath().toStdWString().c_str());
        // Asked with both defaults: a reader that turned bad text into a fixed answer would fail
        // one of the two lines.
        EXPECT_TRUE(store.GetBool(L"UIConfig", L"B", true));
        EXPECT_FALSE(store.GetBool(L"UIConfig", L"B", false));
        EXPECT_EQ(store.GetInt(L"UIConfig", L"I", 42), 42);
        EXPECT_EQ(store.GetIntEx(L"UIConfig", L"I", -3), -3);
        EXPECT_EQ(store.GetDouble(L"UIConfig", L"D", 2.5), 2.5);
        // Any text is a readable text value; only a missing one takes the default.
        EXPECT_EQ(store.GetString(L"UIConfig", L"S", L"def"), store.GetString(L"UIConfig", L"S", L"other"));
    }
    // Readable values of each kind, with spaces around them.
    QDir().mkpath(Path(QStringLiteral("Config")));
    ASSERT_TRUE(WriteBytes(ConfigPath(), QByteArray::fromStdString(Wrap(
                                             R"(<B value=" Yes "/><I value=" -17 "/><D value="0.25"/><S value=" t "/>)"))));
    CConfigXMLPersistImp store(ConfigPath().toStdWString().c_str());
    // Spaces around an on/off or integer value are ignored, and so is letter case for the first. A
    // text value keeps its spaces, as the last line of this group shows.
    EXPECT_TRUE(store.GetBool(L"UIConfig", L"B", false));
    EXPECT_EQ(store.GetIntEx(L"UIConfig", L"I", 0), -17);
    EXPECT_EQ(store.GetDouble(L"UIConfig", L"D", 0), 0.25);
    EXPECT_EQ(store.GetString(L"UIConfig", L"S", L""), L" t ");

    // Through the manager: the on/off key that used to stop every start.
    for (const char* text : {R"(<OneAviFile value="" />)", "<OneAviFile value= />", R"(<OneAviFile value="x"/>)"}) {
        SCOPED_TRACE(text);
        auto c = LoadFrom(Wrap(std::string(text) + R"(<DenoiseSwitch value=""/><Rotate value=""/><ShowGPS value="0"/>)").c_str());
        EXPECT_TRUE(c->OneAviFile);
        EXPECT_FALSE(c->DenoiseSwitch);
        EXPECT_EQ(c->Rotate, 0);
        EXPECT_FALSE(c->ShowGPS);  // the readable key beside them is still read
    }
}

// Closing tags match the opening ones, so the text is well formed and its depth is the reason for
// refusal. A parser that called itself once per level would need 100000 nested calls.
TEST_F(ConfigTest, DeeplyNestedFileIsRefusedAndDefaultsApply) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) {
        deep += "<n>";
    }
    for (int i = 0; i < 100000; ++i) {
        deep += "</n>";
    }
    // The two readable keys stand before the deep part and differ from their defaults. Finding the
    // defaults shows that the whole file was dropped, not just the part past the limit.
    auto c = LoadFrom(Wrap(R"(<Rotate value="7"/><OneAviFile value="0"/>)" + deep).c_str());
    EXPECT_EQ(c->Rotate, 0);
    EXPECT_TRUE(c->OneAviFile);
    EXPECT_EQ(c->FileLink, 511);
    ASSERT_FALSE(CapturedLogLines().isEmpty());
    EXPECT_TRUE(CapturedLogLines().last().contains(QStringLiteral("nested deeper than 100 levels")));
    // The same refusal for text handed to the store directly.
    CConfigXMLPersistImp store(nullptr);
    store.LoadFromString(Wrap(R"(<Rotate value="7"/>)" + deep).c_str());
    EXPECT_EQ(store.GetInt(L"UIConfig", L"Rotate", 0), 0);
    // A refused text must not leave the store unusable: the next good text loads and gives 7.
    store.LoadFromString(Wrap(R"(<Rotate value="7"/>)").c_str());
    EXPECT_EQ(store.GetInt(L"UIConfig", L"Rotate", 0), 7);
}

// Readers must get address and port from the same write, even while another thread is replacing
// them.
TEST_F(ConfigTest, KeyServerSettingsAreReadAsOneCopy) {
    auto c = LoadFrom(nullptr);
    KMS_SETTINGS a = c->GetKmsSettings();
    a.strIP = L"127.0.0.1";
    a.strPort = L"1111";
    KMS_SETTINGS b = a;
    b.strIP = L"127.0.0.2";
    b.strPort = L"2222";
    // Writes the two sets in turn, a for even counts and b for odd ones, while the main thread
    // reads. The sets differ in both fields, so a mixed read can be recognised.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            c->SetKmsSettings(i % 2 == 0 ? a : b);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const KMS_SETTINGS s = c->GetKmsSettings();
        const bool first = s.strIP == L"127.0.0.1" && s.strPort == L"1111";
        const bool second = s.strIP == L"127.0.0.2" && s.strPort == L"2222";
        const bool initial = s.strIP.empty() && s.strPort == L"5696";
        ASSERT_TRUE(first || second || initial);
    }
    writer.join();
}

}  // namespace

/*
 * Checks the block cipher, the rules for layout strings, and the files that are sealed with that
 * cipher. The cipher is first compared with standard vectors, then with its own output for texts
 * that do not fill a block. The layout tests save ten or fewer lines under the key in the global
 * g_config, load them back, and damage the file or change the key in between. The last tests apply
 * the same sealing and the plain file routines to ordinary files.
 */
#include <QFile>

#include "services/configmanager.h"
#include "services/customlayoutcheck.h"
#include "services/customlayoutfile.h"
#include "services/descipher.h"
#include "testsupport.h"

namespace {

// Mirrors the bits of one byte, so bit 0 moves to bit 7 and so on: 0x01 becomes 0x80 and 0x13
// becomes 0xC8. Applying it twice gives the first value again.
uint8_t Rev(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    }
    return r;
}

// Bytes of a standard DES vector in this cipher's bit order.
std::string Reversed(const QByteArray& hex) {
    // Turns hex digits into bytes and mirrors each one, while the order of the bytes stays. "0123"
    // gives 0x80 and 0xC4.
    const QByteArray bytes = QByteArray::fromHex(hex);
    std::string out;
    for (char c : bytes) {
        out.push_back(static_cast<char>(Rev(static_cast<uint8_t>(c))));
    }
    return out;
}

TEST(DesCipher, StandardVectorsInTheFileBitOrder) {
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    };
    for (const auto& c : cases) {
        // Key, plain text and expected result are all mirrored. If one of them were left in the
        // usual order, the comparison would fail although the cipher is right.
        const CDesCipher des(Reversed(c.key));
        const std::string plain = Reversed(c.plain);
        uint8_t out[8];
        des.EncryptBlock(reinterpret_cast<const uint8_t*>(plain.data()), out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), Reversed(c.cipher)) << c.key;
        uint8_t back[8];
        des.DecryptBlock(out, back);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 8), plain);
    }
}

TEST(DesCipher, BlockCompletion) {
    const CDesCipher des("Pelmix7Rovan");
    // 24 is a multiple of eight, so no completion is added and the size stays the same.
    const std::string p24(24, 'a');
    EXPECT_EQ(des.Encrypt(p24).size(), 24u);
    EXPECT_EQ(des.Decrypt(des.Encrypt(p24)), p24);

    const std::string p25(25, 'b');
    const std::string c25 = des.Encrypt(p25);
    ASSERT_EQ(c25.size(), 32u);
    // Deciphers the fourth block by itself, which shows the completion bytes that Decrypt removes.
    // 25 bytes leave one in the last block, so seven are added and the final byte holds 7.
    uint8_t last[8];
    des.DecryptBlock(reinterpret_cast<const uint8_t*>(c25.data()) + 24, last);
    EXPECT_EQ(last[7], 7);
    EXPECT_EQ(des.Decrypt(c25), p25);

    // Seven bytes: one byte of completion, value 1.
    EXPECT_EQ(des.Decrypt(des.Encrypt("1234567")), "1234567");
    EXPECT_EQ(des.Encrypt("").size(), 0u);
}

TEST(LayoutStrings, Validation) {
    for (int slot = 0; slot < 10; ++slot) {
        EXPECT_TRUE(IsValidLayoutString(DefaultLayoutString(slot))) << slot;
    }
    EXPECT_EQ(DefaultLayoutString(10), nullptr);
    EXPECT_EQ(DefaultLayoutString(-1), nullptr);
    // A valid string has six fields parted by slashes, and the last two may be empty. The entries
    // break this in different ways: a field too many or too few, a zero or a letter where a number
    // belongs, 5 in the third field where 2/2 allows 4, or a damaged region list.
    const char* bad[] = {
        "",
        "1/1/1/400:300//0:0:399:299/extra",
        "1/1/1/400:300/",
        "x/1/1/400:300//",
        "0/1/1/400:300//",
        "1/37/1/400:300//",
        "2/2/5/400:300//",
        "1/1/1/400//",
        "1/1/1/400:0//",
        "2/2/4/400:300/1:1:200:145:400/",
        "2/2/4/400:300/1:1:200:145:400:-5/",
        "2/2/4/400:300//0:0:1",
        "1/1/1/400:300//0:0:399:299-",
        // What the video window's layout engine refuses, the file refuses too.
        "2/2/4/400:300/999:1:0:0:10:10/",
        "1/1/1/400:300//0:0:399:299-0:0:399:299",
        "1/1/1/400:300//0:0:99999:299",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(IsValidLayoutString(text)) << text;
    }
    EXPECT_TRUE(IsValidLayoutString("1/1/1/400:300//0:0:399:299"));
    EXPECT_TRUE(IsValidLayoutString("1/1/1/400:300//"));
}

// The layout key lives in the global g_config, which outlasts a test. It is set before each test
// and put back afterwards, because one test changes it and could stop before restoring it.
class CustomLayoutTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        RememberSecret("Pelmix7Rovan");
        g_config.CustomLayoutKey = L"Pelmix7Rovan";
    }
    void TearDown() override {
        g_config.CustomLayoutKey = L"Pelmix7Rovan";
        ScratchDirTest::TearDown();
    }
    QString File() const { return QFile::decodeName(GetCustomLayoutFilePath().c_str()); }

    // Slots run from 0 to 9. A slot outside that range gives a null pointer, which must not be
    // turned into a string.
    static std::vector<std::string> Defaults() {
        std::vector<std::string> out;
        for (int i = 0; i < 10; ++i) {
            out.emplace_back(DefaultLayoutString(i));
        }
        return out;
    }
    // Loaded lines carry a carriage return and line feed that the caller did not pass to the save,
    // so the expected lists need them added.
    static std::vector<std::string> WithLineEnds(std::vector<std::string> v) {
        for (auto& s : v) {
            s += "\r\n";
        }
        return v;
    }
};

TEST_F(CustomLayoutTest, RoundTripLeavesTheFileInPlace) {
    std::vector<std::string> layouts = Defaults();
    layouts[3] = "2/3/6/400:300//";
    ASSERT_TRUE(SaveCustomLayouts(layouts));
    const QByteArray stored = ReadBytes(File());
    // The file consists of whole eight-byte blocks. The plain size text must not be found in it.
    EXPECT_EQ(stored.size() % 8, 0);
    EXPECT_FALSE(stored.contains("400:300"));  // enciphered

    // The entry already in the list must be gone after loading: the result replaces the list and
    // is not added to it.
    std::vector<std::string> loaded = {"left over"};
    ASSERT_TRUE(LoadCustomLayouts(loaded));
    EXPECT_EQ(loaded, WithLineEnds(layouts));
    EXPECT_EQ(ReadBytes(File()), stored);  // neither deleted nor rewritten
    ASSERT_TRUE(LoadCustomLayouts(loaded));  // and loads again
    EXPECT_EQ(loaded.size(), 10u);
}

TEST_F(CustomLayoutTest, DamagedFilesFailAndStay) {
    std::vector<std::string> layouts = Defaults();
    ASSERT_TRUE(SaveCustomLayouts(layouts));
    QByteArray stored = ReadBytes(File());

    // Byte 20 lies in the body and byte 0 in the seal, so a change of one bit is caught in either
    // part. The last two are a file cut to 15 bytes and an empty one.
    const std::vector<QByteArray> damaged = {
        [&] { QByteArray d = stored; d[20] = char(d[20] ^ 1); return d; }(),  // body changed
        [&] { QByteArray d = stored; d[0] = char(d[0] ^ 1); return d; }(),    // seal changed
        stored.left(15),                                                      // too short
        QByteArray(),
    };
    for (const QByteArray& d : damaged) {
        ASSERT_TRUE(WriteBytes(File(), d));
        std::vector<std::string> loaded = {"x"};
        EXPECT_FALSE(LoadCustomLayouts(loaded));
        // A failed load also empties the list, so a caller cannot take old entries for loaded
        // ones.
        EXPECT_TRUE(loaded.empty());
        EXPECT_EQ(ReadBytes(File()), d);
    }
    QFile::remove(File());
    std::vector<std::string> loaded;
    EXPECT_FALSE(LoadCustomLayouts(loaded));
}

TEST_F(CustomLayoutTest, InvalidLinesFallBackToTheSlotDefault) {
    // The first and third lines are not valid and come back as the defaults of slots 0 and 2. The
    // second is kept, and the blank fourth is dropped, so three lines return.
    std::vector<std::string> layouts = {"garbage", "3/3/9/400:300//", "1/1/1/400", "  "};
    ASSERT_TRUE(SaveCustomLayouts(layouts));
    std::vector<std::string> loaded;
    ASSERT_TRUE(LoadCustomLayouts(loaded));
    EXPECT_EQ(loaded, WithLineEnds({DefaultLayoutString(0), "3/3/9/400:300//",
                                    DefaultLayoutString(2)}));
}

TEST_F(CustomLayoutTest, WrongKeyNeverYieldsForeignText) {
    std::vector<std::string> layouts = {"1/1/1/400:300//", "2/2/4/400:300//"};
    for (size_t i = 0; i < layouts.size(); ++i) {
        // The saved texts must differ from the defaults of their slots. Otherwise text saved under
        // the first key could not be told from a default.
        ASSERT_NE(layouts[i], DefaultLayoutString(int(i)));  // a leak would show
    }
    ASSERT_TRUE(SaveCustomLayouts(layouts));
    g_config.CustomLayoutKey = L"Another7Key";
    std::vector<std::string> loaded = {"left over"};
    const bool ok = LoadCustomLayouts(loaded);
    // Either nothing, or only slot defaults: never the text saved under the other key.
    EXPECT_EQ(ok, !loaded.empty());
    for (size_t i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(i);
        // Cuts the line end off before comparing. If there is none, the whole text is kept.
        const std::string text = loaded[i].substr(0, loaded[i].find_first_of("\r\n"));
        EXPECT_EQ(text, DefaultLayoutString(int(i)));
        for (const std::string& saved : layouts) {
            EXPECT_NE(text, saved);
        }
    }
    // With the first key back, the same file loads in full, so the attempt with the other key did
    // not change it.
    g_config.CustomLayoutKey = L"Pelmix7Rovan";
    ASSERT_TRUE(LoadCustomLayouts(loaded));
    EXPECT_EQ(loaded, WithLineEnds(layouts));
}

TEST_F(CustomLayoutTest, SaveRefusesNothingToWriteAndKeepsTheOldFileOnFailure) {
    std::vector<std::string> none;
    EXPECT_FALSE(SaveCustomLayouts(none));
    EXPECT_FALSE(QFile::exists(File()));

    // The data folder cannot hold the file: a folder stands in its place.
    QDir().mkpath(File());
    std::vector<std::string> one = {"1/1/1/400:300//"};
    EXPECT_FALSE(SaveCustomLayouts(one));
    // The folder in the file's place must still be there after the failed save, neither removed
    // nor replaced.
    EXPECT_TRUE(QFileInfo(File()).isDir());
}

TEST_F(CustomLayoutTest, ProtectAndUnprotectAFile) {
    const QString path = Path(QStringLiteral("notes.txt"));
    const QByteArray plain("any plain text, 33 bytes long....");
    ASSERT_TRUE(WriteBytes(path, plain));
    const QByteArray name = QFile::encodeName(path);
    ASSERT_TRUE(ProtectFile(name.constData()));
    const QByteArray sealed = ReadBytes(path);
    // The 33 bytes are filled up to 40, the next multiple of eight, and 16 bytes of seal are
    // added. Note the different results: ProtectFile returns true for success, UnprotectFile
    // returns 0.
    EXPECT_EQ(sealed.size(), 16 + 40);
    EXPECT_EQ(UnprotectFile(name.constData()), 0);
    EXPECT_EQ(ReadBytes(path), plain);
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});

    // A changed file is refused and kept.
    QByteArray bad = sealed;
    // Byte 30 lies behind the 16 bytes of seal, so the change hits the enciphered text. The file
    // must be refused and its bytes left alone.
    bad[30] = char(bad[30] ^ 0x40);
    ASSERT_TRUE(WriteBytes(path, bad));
    EXPECT_EQ(UnprotectFile(name.constData()), 1);
    EXPECT_EQ(ReadBytes(path), bad);

    // A name without an extension is refused by both calls, and so is a file that does not exist.
    const QByteArray noDot = QFile::encodeName(Path(QStringLiteral("nodot")));
    ASSERT_TRUE(WriteBytes(Path(QStringLiteral("nodot")), plain));
    EXPECT_FALSE(ProtectFile(noDot.constData()));
    EXPECT_EQ(UnprotectFile(noDot.constData()), 1);
    EXPECT_EQ(UnprotectFile(QFile::encodeName(Path(QStringLiteral("missing.dat"))).constData()), 1);

    // Only the file name counts: a folder's dot is no extension.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("rec.2026"))));
    const QString inDotted = Path(QStringLiteral("rec.2026/nodot"));
    ASSERT_TRUE(WriteBytes(inDotted, plain));
    const QByteArray inDottedName = QFile::encodeName(inDotted);
    EXPECT_FALSE(ProtectFile(inDottedName.constData()));
    EXPECT_EQ(UnprotectFile(inDottedName.constData()), 1);
    // The refused file keeps its plain content, although the folder name contains a dot.
    EXPECT_EQ(ReadBytes(inDotted), plain);
    const QByteArray withExtension = QFile::encodeName(Path(QStringLiteral("rec.2026/notes.txt")));
    ASSERT_TRUE(WriteBytes(Path(QStringLiteral("rec.2026/notes.txt")), plain));
    EXPECT_TRUE(ProtectFile(withExtension.constData()));
    EXPECT_EQ(UnprotectFile(withExtension.constData()), 0);
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("rec.2026/notes.txt"))), plain);
}

TEST_F(CustomLayoutTest, FileCipherRoutines) {
    const QByteArray src = QFile::encodeName(Path(QStringLiteral("a.bin")));
    const QByteArray enc = QFile::encodeName(Path(QStringLiteral("a.enc")));
    const QByteArray dec = QFile::encodeName(Path(QStringLiteral("a.dec")));
    const QByteArray missing = QFile::encodeName(Path(QStringLiteral("none.bin")));
    const QByteArray badTarget = QFile::encodeName(Path(QStringLiteral("no/such/dir/x")));
    // Thirteen bytes do not fill two blocks, so three are added and the enciphered file has 16.
    // Deciphering has to take them off again.
    ASSERT_TRUE(WriteBytes(Path(QStringLiteral("a.bin")), QByteArray(13, 'k')));
    EXPECT_EQ(DesEncryptFile(src.constData(), "Pelmix7Rovan", enc.constData()), 1);
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("a.enc"))).size(), 16);
    EXPECT_EQ(DesDecryptFile(enc.constData(), "Pelmix7Rovan", dec.constData()), 1);
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("a.dec"))), QByteArray(13, 'k'));
    EXPECT_EQ(DesEncryptFile(missing.constData(), "k", enc.constData()), -1);
    EXPECT_EQ(DesEncryptFile(src.constData(), "k", badTarget.constData()), -3);
    // The error codes swap places between the two routines. Enciphering returns -1 for a missing
    // source and -3 for a target that cannot be written, deciphering -3 and -1. Success is 1 in
    // both.
    EXPECT_EQ(DesDecryptFile(missing.constData(), "k", dec.constData()), -3);
    EXPECT_EQ(DesDecryptFile(enc.constData(), "k", badTarget.constData()), -1);
}

}  // namespace

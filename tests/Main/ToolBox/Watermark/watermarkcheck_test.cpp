// The watermark check end to end on recordings made by davwrite --sign: the
// verdict of each kind of damage (records changed, a recording started again
// or another joined on inside the file, an unsigned tail, the watermark taken
// out with the seals left, seals copied into an unsigned recording, no
// recording at all), and the order of a run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#undef slots  // a Qt keyword; the support header uses the word
#include "convertsupport.h"
#include "marlok/davformat.h"
#include "services/configmanager.h"
#include "wmtestenv.h"

using namespace wmtest;
using converttest::RecordInfo;

namespace {

// Counts matching records from zero, so n = 30 with keyWanted 0 gives the 31st record of that type
// that is not a key frame. A keyWanted of 1 takes key frames only, and -1 takes both. With too few
// matches the result is a default RecordInfo, so callers look at its size before using the offset.
RecordInfo NthOfType(const std::vector<uint8_t>& bytes, uint8_t type, int n, int keyWanted = -1)
{
    int k = 0;
    for (const RecordInfo& r : converttest::Records(bytes)) {
        if (r.type != type || (keyWanted >= 0 && r.key != (keyWanted == 1)))
            continue;
        // The counter moves on only for records that passed the filter above, not for each record
        // in the file.
        if (k++ == n)
            return r;
    }
    return RecordInfo{};
}

bool HasCode(const CWaterMarkResults::Row& row, int code)
{
    return std::any_of(row.errors.begin(), row.errors.end(),
                       [&](const WaterMarkErrorRecord& e) { return e.code == code; });
}

class WatermarkCheck : public Fixture {};

}  // namespace

TEST_F(WatermarkCheck, VerdictOfEachRecording)
{
    const std::string good = SignedDav();
    ASSERT_FALSE(good.empty());
    const std::vector<uint8_t> bytes = Bytes(good);
    const RecordInfo p = NthOfType(bytes, MARLOK::kDavVideoH264, 30, 0);
    const RecordInfo seal = NthOfType(bytes, MARLOK::kDavWatermarkSeal, 3);
    // The edits below write at fixed distances from each record's offset, so the sizes are
    // asserted before a byte is changed.
    ASSERT_GT(p.size, 60u);
    ASSERT_GT(seal.size, 150u);

    std::vector<uint8_t> payload = bytes;
    // Flips a single bit of the picture data. FixCrc then renews the record's checksum, so the
    // damage is left for the seals to reveal and not for a plain checksum mismatch.
    payload[p.offset + 32 + 20] ^= 0x40;
    converttest::FixCrc(&payload, p.offset);
    std::vector<uint8_t> sealFlipped = bytes;
    // The same kind of one-bit change, this time inside a seal record. The table expects code 8
    // for it, where the changed picture gives code 4.
    sealFlipped[seal.offset + 32 + 130] ^= 0x01;
    converttest::FixCrc(&sealFlipped, seal.offset);
    // A whole group of pictures taken out: from the second key frame's span
    // to the third's.
    const std::vector<converttest::KeySpan> spans = converttest::KeySpans(bytes);
    // The variants below index spans 0, 1 and 2.
    ASSERT_GE(spans.size(), 3u);
    // Keeps the bytes before the second span and those from the third span on. Both cuts fall on
    // span starts, so the bytes left on either side are unchanged and only the gap between them
    // can give the removal away.
    std::vector<uint8_t> groupRemoved(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(spans[1].begin));
    groupRemoved.insert(groupRemoved.end(), bytes.begin() + static_cast<std::ptrdiff_t>(spans[2].begin), bytes.end());
    std::vector<uint8_t> joined = Bytes(SignedText("wm_depot_a.dav", "Depot A", "2024-05-01 12:00:00"));
    const std::vector<uint8_t> second = Bytes(SignedText("wm_depot_b.dav", "Depot B", "2024-05-01 12:00:10"));
    joined.insert(joined.end(), second.begin(), second.end());
    // Dropping the last 100 bytes leaves the recording without its proper end; the verdict
    // expected is Falsified with code 8, with the text still shown.
    const std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 100);
    // The recording started again inside the file, another of its signer
    // after it, footage without a watermark after it.
    auto join = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const std::vector<uint8_t>& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    // Both pieces start at byte 0 and so keep whatever precedes the first key frame. This one runs
    // through the second span, firstSpan only through the first.
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(spans[1].end));
    const std::vector<uint8_t> firstSpan(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(spans[0].end));
    std::vector<uint8_t> overlapRepeated;
    // Twenty copies of the opening followed by the whole recording, so the same first span occurs
    // 21 times in a row.
    for (int i = 0; i < 20; ++i)
        overlapRepeated.insert(overlapRepeated.end(), firstSpan.begin(), firstSpan.end());
    overlapRepeated.insert(overlapRepeated.end(), bytes.begin(), bytes.end());
    // Both carry the same text as the intact recording, so a splice with them cannot be told by a
    // change of text. Their start times lie two minutes apart.
    const std::vector<uint8_t> earlier = Bytes(SignedText("wm_same_earlier.dav", kText, "2024-05-01 11:59:00"));
    const std::vector<uint8_t> later = Bytes(SignedText("wm_same_later.dav", kText, "2024-05-01 12:01:00"));
    std::vector<uint8_t> noise(1 << 20);
    // A fixed seed gives the same 1,048,576 bytes on each run, so a failure can be repeated. The
    // unsigned arithmetic wraps at 32 bits, and the top byte is used because the low bits of such
    // a generator repeat quickly. The first state is 131874305, which gives the byte 7.
    uint32_t x = 2024;
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    // The watermark taken out of every stream description, the seals left:
    // as it is, with a picture changed, and on a protected recording.
    const std::string stripped = Variant("wm_stripped.dav", converttest::WithoutWatermark(bytes));
    // Kept under its own name because the loop compares each path with it to pick the branch that
    // answers a password request.
    const std::string strippedLocked = Variant("wm_stripped_locked.dav", converttest::WithoutWatermark(Bytes(PasswordDav())));
    const std::vector<uint8_t> copiedIn = converttest::SealsCopiedInto(
        Bytes(UnsignedDav()), Bytes(SignedText("wm_signed_noaudio.dav", kText, "2024-05-01 12:00:00")));
    ASSERT_FALSE(copiedIn.empty());
    // A folder with a recording's name: it exists, yet its content cannot be read as a file. That
    // separates the read failure from the open failure of the missing path. The result of mkdir is
    // not looked at, so a folder already there serves as well.
    const std::string unreadable = TestDir() + "/wm_folder.dav";
    ::mkdir(unreadable.c_str(), 0700);

    const std::wstring original = L"Original";
    const std::wstring falsified = L"Falsified";
    const std::wstring openFailed = L"Open the video file unsuccessfully";
    struct Case {
        const char* name;
        std::string path;
        std::wstring result;
        uint32_t colour;
        std::wstring sign;  // column 3
        int code;           // a detail code the rows must hold; -1 none at all
        bool keyMissing;
    };
    const uint32_t red = CWaterMarkResults::kFailedColour;
    const std::wstring text = W(kText);
    // Each entry is one run, and its position matters, as the stop count at the end of the loop is
    // compared with it. Repeated footage and the 11:59:00 recording expect code 4, while a removed
    // group and joins with the 12:01:00 recording expect code 7. The sign column is empty where
    // the key is wrong or the watermark was stripped, even though the verdict is Falsified.
    const std::vector<Case> cases = {
        {"intact", good, original, CWaterMarkResults::kOriginalColour, text, -1, false},
        {"payload byte flipped", Variant("wm_payload.dav", payload), falsified, red, text, 4, false},
        {"seal flipped", Variant("wm_seal.dav", sealFlipped), falsified, red, text, 8, false},
        {"group removed", Variant("wm_group.dav", groupRemoved), falsified, red, text, 7, false},
        {"unsigned", UnsignedDav(), L"Not signed", CWaterMarkResults::kNotSignedColour, L"",
         CWaterMarkResults::kNotSignedCode, false},
        {"text changed mid-file", Variant("wm_joined.dav", joined), falsified, red, L"Watermark sign falsified", -1,
         false},
        {"no public key", good, L"No watermark key is installed (WatermarkKeyPath: " + W(TestDir() + "/none.pem") + L")",
         red, L"", -1, true},
        {"wrong key", OtherKeyDav(), falsified, red, L"", 8, false},
        {"truncated", Variant("wm_truncated.dav", truncated), falsified, red, text, 8, false},
        {"unreadable", unreadable, L"Read the video file unsuccessfully", red, L"", -1, false},
        {"empty", Variant("wm_empty.dav", {}), L"Not a recording", red, L"", CWaterMarkResults::kNoRecordingCode, false},
        {"random bytes", Variant("wm_noise.dav", noise), L"Not a recording", red, L"", CWaterMarkResults::kNoRecordingCode,
         false},
        {"recording twice", Variant("wm_twice.dav", join({bytes, bytes})), falsified, red, text, 4, false},
        {"replayed head", Variant("wm_head_again.dav", join({head, bytes})), falsified, red, text, 4, false},
        {"replayed tail", Variant("wm_tail_again.dav", join({bytes, head})), falsified, red, text, 4, false},
        {"same-signer splice", Variant("wm_splice_earlier.dav", join({bytes, earlier})), falsified, red, text, 4, false},
        {"seal-aligned splice", Variant("wm_splice_at_seal.dav", join({head, later})), falsified, red, text, 7, false},
        {"repeated overlap", Variant("wm_overlap.dav", overlapRepeated), falsified, red, text, 4, false},
        {"a later recording appended", Variant("wm_later.dav", join({bytes, later})), falsified, red, text, 7, false},
        {"signed, then an unsigned tail", Variant("wm_unsigned_tail.dav", join({bytes, Bytes(UnsignedDav())})),
         falsified, red, text, 8, false},
        {"watermark stripped", stripped, falsified, red, L"", 8, false},
        {"watermark stripped, frame changed", Variant("wm_stripped_payload.dav", converttest::WithoutWatermark(payload)),
         falsified, red, L"", 8, false},
        {"watermark stripped, password-protected", strippedLocked, falsified, red, L"", 8, false},
        {"unsigned, seals copied in", Variant("wm_seals_copied.dav", copiedIn), falsified, red, L"", 8, false},
        {"missing", TestDir() + "/wm_missing.dav", openFailed, red, L"", -1, false},
    };
    for (const Case& c : cases) {
        // Adds the case name to each failure message, since all cases share the same assertions.
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.empty());
        // Set afresh for each case, so the missing key of one case does not carry over to the
        // next.
        g_config.WatermarkKeyPath = c.keyMissing ? W(TestDir() + "/none.pem") : W(PublicKey());
        // With the rows cleared, row 0 belongs to this run. The stop count is left to grow across
        // cases.
        view->results.Clear();
        view->events.clear();
        if (c.path == strippedLocked) {
            // Asked for its password, the user types the right one.
            host->store->SetFilePassword(W(c.path), L"pw-right");
            // Requests pile up over the cases, so both counts are taken before the run and
            // compared as differences.
            const size_t asked = host->asks.size();
            const int stops = view->stops;
            Run({c.path}, true);
            // Exactly one request may be raised. Handing it to StartTaskEx plays the user's
            // answer, and the check then goes on until a further stop is counted. The assertion
            // comes first because back() on an empty list is undefined.
            ASSERT_EQ(host->asks.size(), asked + 1);
            ui->StartTaskEx(host->asks.back());
            PumpUntil([&] { return view->stops > stops; });
            Drain();
        } else {
            Run({c.path});
        }
        const CWaterMarkResults::Row& row = RowOf(0);
        EXPECT_EQ(row.result, c.result);
        EXPECT_EQ(row.colour, c.colour);
        EXPECT_EQ(row.signCell, c.sign);
        // The tooltip must be empty exactly when the sign cell is empty.
        EXPECT_EQ(row.signToolTip.empty(), c.sign.empty());
        // A code of -1 skips the lookup. An empty error list is demanded only of the Original
        // verdict, so other rows with -1 do not have their records checked here.
        if (c.code >= 0) {
            EXPECT_TRUE(HasCode(row, c.code));
        }
        if (c.result == original) {
            EXPECT_TRUE(row.errors.empty());
        }
        // These verdicts need the file to be gone through to its end. For a file that cannot be
        // opened or read, or with no key installed, the progress is left unasserted.
        if (c.result == original || c.result == falsified || c.code == CWaterMarkResults::kNotSignedCode ||
            c.code == 12) {
            EXPECT_EQ(row.percent, L"100%");
        }
        // The address difference gives the case's index, which works only because c is a reference
        // into the vector and not a copy. The third case must therefore end with three stops in
        // total; a run that stopped twice or not at all would fail here.
        EXPECT_EQ(view->stops, static_cast<int>(&c - &cases[0]) + 1) << "one stop per run";
    }
}

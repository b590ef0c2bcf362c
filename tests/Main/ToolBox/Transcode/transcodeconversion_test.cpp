// The conversion table: four kinds of source (plain ".dav", MP4, protected
// ".dav" without its password, a ".dav" cut at half its bytes) into each of
// the six formats, through the file list's transcode job and the real record
// download manager. A target either opens in ffprobe with the source's
// duration (within 1 s) or its row ends with -3 or -2 and nothing is left.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <set>

#include "diskfixture.h"
#include "mediagen.h"
#include "transcodetestenv.h"

using namespace tctest;
using dltest::N;
using dltest::W;

namespace {

class TranscodeConversion : public TranscodeFixture {};

// Runs one job per format with all four sources as its rows. A row's index is its place in
// sources, so the same i picks the source, its target and its final code.
TEST_F(TranscodeConversion, EveryFormatFromEverySource)
{
    struct Source {
        std::string path;
        const char* kind;
    };
    const Source sources[] = {{Dav(), "plain"}, {Mp4(), "mp4"}, {EncryptedDav(), "locked"}, {TruncatedDav(), "cut"}};
    struct Format {
        int code;
        const char* ext;
    };
    const Format formats[] = {{1, "avi"}, {2, "asf"}, {5, "mp4"}, {9, "ts"}, {10, "ps"}, {15, "flv"}};
    auto progress = std::make_shared<FakeProgress>();
    fileList->job->SetProgressSink(progress);

    for (const Format& f : formats) {
        SCOPED_TRACE(f.ext);
        // Each format gets its own folder, so the listing taken after the job holds this job's
        // files alone.
        const std::string folder = out + f.ext + "/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        std::vector<std::wstring> src, dst;
        for (const Source& s : sources) {
            src.push_back(W(s.path));
            dst.push_back(W(folder + s.kind + "." + f.ext));
        }
        // One sink serves all six jobs and rows count from 0 in each, so a code or note kept from
        // the last format could pass for this one's.
        progress->codes.clear();
        progress->notes.clear();
        // Read before Start, so that the wait below ends on this job's end and not on an earlier
        // one's.
        const int ends = fileList->queueEnds;
        ASSERT_TRUE(fileList->job->Start(src, dst, f.code));
        EXPECT_EQ(fileList->state, 2);
        PumpUntil([&] { return fileList->queueEnds > ends; });
        Drain();
        EXPECT_EQ(fileList->state, 0);

        // Each successful target is struck off this set; whatever remains at the end is a stray
        // file.
        std::set<std::string> left;
        for (const std::string& entry : diskfx::List(folder))
            left.insert(entry);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(sources[i].kind);
            const int final = progress->Final(static_cast<int>(i));
            const std::string target = N(dst[i]);
            // Cuts the folder off to match the bare names in the set, as in "plain.avi" for the
            // first avi row.
            const std::string file = target.substr(folder.size());
            if (final == 100) {
                const double d = Duration(target);
                // The cut source may yield any length above 0 up to 3 s; the others must land
                // between 1 and 3 s.
                if (std::string(sources[i].kind) == "cut") {
                    EXPECT_TRUE(d > 0 && d <= 3.0) << d;
                } else {
                    EXPECT_NEAR(d, 2.0, 1.0);
                }
                EXPECT_EQ(left.erase(file), 1u);
                // The row says how: every stream copied, or which were re-encoded.
                const std::wstring note = progress->notes[static_cast<int>(i)];
                // rfind with position 0 matches only at the start, so this is a prefix test.
                EXPECT_TRUE(note == L"remuxed" || note.rfind(L"re-encoded: ", 0) == 0) << N(note);
            } else {
                // count, unlike operator[], adds no entry for the row it looks up.
                EXPECT_EQ(progress->notes.count(static_cast<int>(i)), 0u);
                EXPECT_TRUE(final == -2 || final == -3) << final;
                EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
            }
            // Plain and mp4 must succeed and locked must give -3. The cut source may end on 100,
            // -2 or -3.
            if (std::string(sources[i].kind) == "plain" || std::string(sources[i].kind) == "mp4") {
                EXPECT_EQ(final, 100);
            }
            if (std::string(sources[i].kind) == "locked") {
                EXPECT_EQ(final, -3);
            }
        }
        // The streamed operand is evaluated only when the check fails, so begin() is never
        // dereferenced on an empty set.
        EXPECT_TRUE(left.empty()) << *left.begin();  // no partial or temporary file
    }
}

TEST_F(TranscodeConversion, ACodecTheContainerRefusesIsReencodedAndSaysSo)
{
    const std::string hevc = work + "/hevc.mp4";
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(
        "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx265 -x265-params log-level=error", hevc)));
    auto progress = std::make_shared<FakeProgress>();
    fileList->job->SetProgressSink(progress);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
    ASSERT_TRUE(fileList->job->Start({W(hevc)}, {W(out + "hevc.flv")}, 15));
    // Works only because the state has left 0 by the time Start returns; otherwise the wait would
    // end at once.
    PumpUntil([&] { return fileList->state == 0; });
    Drain();
    EXPECT_EQ(progress->Final(0), 100);
    // The codec after the arrow is left open; only the stream kind and the source codec are fixed.
    EXPECT_EQ(progress->notes[0].rfind(L"re-encoded: video hevc -> ", 0), 0u) << N(progress->notes[0]);
    EXPECT_NEAR(Duration(out + "hevc.flv"), 2.0, 1.0);
}

TEST_F(TranscodeConversion, UnknownFormatCodeFailsEveryRow)
{
    auto progress = std::make_shared<FakeProgress>();
    fileList->job->SetProgressSink(progress);
    // 3 is not among the six codes. Nothing is pumped before the checks, so both rows must have
    // their -2 by the time Start returns false.
    EXPECT_FALSE(fileList->job->Start({W(Dav()), W(Mp4())}, {W(out + "a.x"), W(out + "b.x")}, 3));
    EXPECT_EQ(progress->Final(0), -2);
    EXPECT_EQ(progress->Final(1), -2);
    EXPECT_EQ(fileList->state, 0);
    EXPECT_FALSE(manager->IsBusy());
}

}  // namespace

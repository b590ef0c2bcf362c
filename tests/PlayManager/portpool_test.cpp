// The overlay port pool and the play objects' ownership of their ports.
#include "PlayManager/playobject.h"
#include "PlayManager/portpool.h"

#include "brisel/brisel.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <vector>

namespace {

// Ports 0 to 511 are taken in order, and the next request gets -1 instead of a port. Because the
// pool is one shared instance, the zero count at the start depends on earlier tests having
// returned their ports, and the closing loop does the same for later ones.
TEST(PortPool, HandsOutTheLowestFreePortAndRefusesThe513th)
{
    CPortPool* pool = CPortPool::GetInstance();
    ASSERT_EQ(pool, CPortPool::GetInstance());
    ASSERT_EQ(pool->UsedCount(), 0);
    std::vector<int> ports;
    for (int i = 0; i < CPortPool::kPortCount; ++i)
        ports.push_back(pool->AllocPort());
    EXPECT_EQ(ports.front(), 0);
    EXPECT_EQ(ports.back(), 511);
    EXPECT_EQ(pool->AllocPort(), -1);
    // Numbers just outside the range, -1 and 512, must be ignored; the count staying at 512 shows
    // that neither released a slot.
    pool->FreePort(-1);
    pool->FreePort(512);
    EXPECT_EQ(pool->UsedCount(), 512);
    pool->FreePort(300);
    pool->FreePort(7);
    // 300 was freed before 7, yet 7 comes back first, so the order is by number and not by time of
    // release.
    EXPECT_EQ(pool->AllocPort(), 7);
    EXPECT_EQ(pool->AllocPort(), 300);
    for (int port : ports)
        pool->FreePort(port);
    EXPECT_EQ(pool->UsedCount(), 0);
}

TEST(PortPool, PlayObjectsOwnTheirPorts)
{
    Brisel::Init();
    CPortPool* pool = CPortPool::GetInstance();
    CPlayObject a({}, 1), b({}, 1);
    EXPECT_EQ(a.GetOverlayPort(), -1);  // no port before a track opens

    a.OpenIVSTrack(0x1);
    EXPECT_EQ(a.GetOverlayPort(), 0);
    a.OpenIVSTrack(0x1);  // opening again keeps the port
    EXPECT_EQ(a.GetOverlayPort(), 0);
    EXPECT_EQ(pool->UsedCount(), 1);
    a.CloseIVSTrack();
    EXPECT_EQ(a.GetOverlayPort(), -1);
    b.OpenIVSTrack(0);
    EXPECT_EQ(b.GetOverlayPort(), 0);  // the freed port went to b
    // Port 0 now belongs to b. If a still remembered it, this close would drop the count to 0 and
    // the next request would get 0 instead of 1.
    a.CloseIVSTrack();                 // a second close frees nothing of b's
    EXPECT_EQ(pool->UsedCount(), 1);
    EXPECT_EQ(pool->AllocPort(), 1);
    pool->FreePort(1);

    // Exhausted pool: the object gets -1, opens no port and draws nothing.
    std::vector<int> taken;
    // b keeps port 0, so this loop collects the other 511 and stops at the first -1.
    for (int p = pool->AllocPort(); p >= 0; p = pool->AllocPort())
        taken.push_back(p);
    a.OpenIVSTrack(0x1);
    EXPECT_EQ(a.GetOverlayPort(), -1);
    const char rule[] = R"({"VideoAnalyseRule":[{"Config":{"DetectLine":[[0,0],[8191,8191]]}}]})";
    a.OnIVSInfo(nullptr, reinterpret_cast<unsigned char*>(const_cast<char*>(rule)), 5, sizeof(rule), 0, 0, 0);
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::black);
    EXPECT_FALSE(Brisel::Paint(-1, picture, 0));
    // A diagonal across the 64x64 picture would pass through its middle, so a black pixel there
    // means the rule was not drawn.
    EXPECT_EQ(picture.pixel(32, 32), QColor(Qt::black).rgb());
    a.CloseIVSTrack();
    // Closing an object that never got a port must leave the count alone: 511 taken here plus the
    // one of b.
    EXPECT_EQ(pool->UsedCount(), 512);
    for (int p : taken)
        pool->FreePort(p);
    b.CloseIVSTrack();
    EXPECT_EQ(pool->UsedCount(), 0);
}

// No close is called, so the port can only come back through the destructor; the inner block ends
// the object's life before the count is read.
TEST(PortPool, ADestroyedObjectGivesItsPortBack)
{
    CPortPool* pool = CPortPool::GetInstance();
    {
        CPlayObject a({}, 1);
        a.OpenIVSTrack(0);
        EXPECT_EQ(pool->UsedCount(), 1);
    }
    EXPECT_EQ(pool->UsedCount(), 0);
}

}  // namespace

namespace {

// The mask drops the alpha byte, which is 0xFF in an RGB32 image; without it even a black pixel,
// 0xFF000000, would count as lit.
bool AnyLit(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) != 0)
                return true;
    return false;
}

// Each call starts from a fresh black picture, so nothing painted earlier can make a later check
// pass.
QImage Painted(int port)
{
    QImage picture(128, 128, QImage::Format_RGB32);
    picture.fill(Qt::black);
    Brisel::Paint(port, picture, 0);
    return picture;
}

void Feed(CPlayObject& object, int type, const void* data, size_t length)
{
    object.OnIVSInfo(nullptr, static_cast<unsigned char*>(const_cast<void*>(data)), type, static_cast<int>(length), 0,
                     0, 0);
}

TEST(IvsOverlay, RuleTextsReachThePortAndANullRuleListClearsIt)
{
    Brisel::Init();
    CPlayObject object({}, 1);
    object.OpenIVSTrack(0x1);
    const int port = object.GetOverlayPort();
    // Needed for the dark checks below: with port -1 they could pass merely because nothing is
    // painted.
    ASSERT_GE(port, 0);
    const std::string rule =
        R"({"VideoAnalyseRule":[{"Name":"Gate","Config":{"DetectLine":[[0,4096],[8191,4096]]}}]})";
    Feed(object, 5, rule.c_str(), rule.size() + 1);
    EXPECT_TRUE(AnyLit(Painted(port)));
    EXPECT_EQ(object.IvsHelper().GetRules()->count, 1u);  // flag 0x1: the table follows the text
    const std::string none = R"({"VideoAnalyseRule" : null})";
    // The first text was passed with its terminating zero and this one without, so both lengths
    // have to be accepted.
    Feed(object, 5, none.c_str(), none.size());
    EXPECT_FALSE(AnyLit(Painted(port)));

    // Typed rectangles (21) are drawn only with flag 0x10.
    Brisel::TypedRectRecord rect{1000, 1000, 7000, 7000, 0x00FF00, 1};
    Feed(object, 21, &rect, sizeof(rect));
    EXPECT_FALSE(AnyLit(Painted(port)));
    object.SetIVSTrackFlags(0x10);
    // The record is sent again after the flag change, so the test does not rely on the earlier one
    // having been kept.
    Feed(object, 21, &rect, sizeof(rect));
    EXPECT_TRUE(AnyLit(Painted(port)));
    object.CloseIVSTrack();
    EXPECT_EQ(object.IvsHelper().GetRules()->count, 0u);  // reset with the track
}

}  // namespace

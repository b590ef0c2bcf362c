// The passwords and key identifiers shared by the play windows, the preview,
// the watermark check and the downloads; the play logic's parts that need no
// message loop (key-server settings snapshot, speed index).
#include "PlayWinManager/playcredentialstore.h"
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "services/configmanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

TEST(CredentialStore, RecentPasswordsNewestFirstAtMostTen)
{
    CPlayCredentialStore store;
    for (int i = 0; i < 11; ++i)
        store.AddRecentPassword(L"pw" + std::to_wstring(i));
    ASSERT_EQ(store.GetRecentPasswordCount(), 10);
    EXPECT_EQ(store.GetRecentPassword(0), L"pw10");
    EXPECT_EQ(store.GetRecentPassword(9), L"pw1");  // the first one typed is gone
    EXPECT_EQ(store.GetRecentPassword(-1), L"");
    EXPECT_EQ(store.GetRecentPassword(10), L"");
    // An equal password is not added again and does not move.
    store.AddRecentPassword(L"pw5");
    EXPECT_EQ(store.GetRecentPasswordCount(), 10);
    EXPECT_EQ(store.GetRecentPassword(0), L"pw10");
    store.AddRecentPassword(L"");
    EXPECT_EQ(store.GetRecentPassword(0), L"pw10");
}

TEST(CredentialStore, FilePasswordsByExactPath)
{
    CPlayCredentialStore store;
    store.SetFilePassword(L"/rec/a.dav", L"one");
    store.SetFilePassword(L"/rec/a.dav", L"two");
    EXPECT_EQ(store.GetFilePassword(L"/rec/a.dav"), L"two");
    EXPECT_EQ(store.GetFilePassword(L"/REC/a.dav"), L"");
    EXPECT_EQ(store.GetFilePassword(L"\\rec\\a.dav"), L"");
    store.EraseFilePassword(L"/rec/a.dav");
    store.EraseFilePassword(L"/rec/never.dav");
    EXPECT_EQ(store.GetFilePassword(L"/rec/a.dav"), L"");
}

TEST(CredentialStore, KeyMaterialIsBytesPerRecordingTakenOnce)
{
    CPlayCredentialStore store;
    // A zero byte inside is kept, and so is the reported length.
    const unsigned char id[] = {'k', 0, 'e', 'y'};
    ASSERT_TRUE(store.SetVkekId(L"/rec/ch1.dav", id, 4));
    ASSERT_TRUE(store.SetVkekId(L"/rec/ch2.dav", reinterpret_cast<const unsigned char*>("other"), 5));
    unsigned char out[128];
    std::memset(out, 0xee, sizeof(out));
    unsigned len = 0;
    ASSERT_TRUE(store.TakeVkekId(L"/rec/ch1.dav", out, &len));
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(std::memcmp(out, id, 4), 0);
    EXPECT_EQ(out[4], 0) << "the rest of the buffer is zero-filled";
    EXPECT_EQ(out[127], 0);
    len = 77;
    EXPECT_FALSE(store.TakeVkekId(L"/rec/ch1.dav", out, &len)) << "taking empties the slot";
    EXPECT_EQ(len, 77u);
    // The other channel of the group kept its own.
    EXPECT_TRUE(store.TakeVkekId(L"/rec/ch2.dav", out, &len));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), "other");
}

TEST(CredentialStore, MaterialAboveOneHundredTwentyEightBytesIsRefused)
{
    CPlayCredentialStore store;
    const std::vector<unsigned char> exact(128, 'x'), over(129, 'x');
    EXPECT_TRUE(store.SetVkekId(L"/r.dav", exact.data(), 128));
    unsigned char out[128];
    unsigned len = 0;
    ASSERT_TRUE(store.TakeVkekId(L"/r.dav", out, &len));
    EXPECT_EQ(len, 128u);
    EXPECT_EQ(std::memcmp(out, exact.data(), 128), 0);

    // A refused or empty report empties the slot that was there.
    ASSERT_TRUE(store.SetVkekId(L"/r.dav", exact.data(), 10));
    EXPECT_FALSE(store.SetVkekId(L"/r.dav", over.data(), 129));
    EXPECT_FALSE(store.HasVkekId(L"/r.dav"));
    EXPECT_FALSE(store.SetVkekId(L"/r.dav", nullptr, 5));
    EXPECT_FALSE(store.SetVkekId(L"/r.dav", exact.data(), 0));
    EXPECT_FALSE(store.SetVkekId(L"/r.dav", exact.data(), -3));
    EXPECT_FALSE(store.HasVkekId(L"/r.dav"));
}

TEST(CredentialStore, ThreeIdentifiersAreKeptAndTakenAsOneSet)
{
    CPlayCredentialStore store;
    const std::vector<unsigned char> id = Bytes("vkek-1"), iv(16, 7), enc(32, 9), over(129, 1);
    EXPECT_FALSE(store.SetVkPasswdIds(L"/r.dav", id.data(), 6, iv.data(), 16, over.data(), 129));
    EXPECT_FALSE(store.SetVkPasswdIds(L"/r.dav", id.data(), 6, nullptr, 16, enc.data(), 32));
    EXPECT_FALSE(store.HasVkPasswdIds(L"/r.dav"));
    ASSERT_TRUE(store.SetVkPasswdIds(L"/r.dav", id.data(), 6, iv.data(), 16, enc.data(), 32));
    unsigned char a[128], b[128], c[128];
    unsigned la = 0, lb = 0, lc = 0;
    ASSERT_TRUE(store.TakeVkPasswdIds(L"/r.dav", a, &la, b, &lb, c, &lc));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a), la), "vkek-1");
    EXPECT_EQ(lb, 16u);
    EXPECT_EQ(lc, 32u);
    EXPECT_EQ(std::memcmp(c, enc.data(), 32), 0);
    EXPECT_FALSE(store.TakeVkPasswdIds(L"/r.dav", a, &la, b, &lb, c, &lc));
    // A later report for the same recording replaces the earlier one.
    const std::vector<unsigned char> id2 = Bytes("vkek-2");
    ASSERT_TRUE(store.SetVkPasswdIds(L"/r.dav", id.data(), 6, iv.data(), 16, enc.data(), 32));
    ASSERT_TRUE(store.SetVkPasswdIds(L"/r.dav", id2.data(), 6, iv.data(), 16, enc.data(), 16));
    ASSERT_TRUE(store.TakeVkPasswdIds(L"/r.dav", a, &la, b, &lb, c, &lc));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a), la), "vkek-2");
    EXPECT_EQ(lc, 16u);
    store.Clear();
    EXPECT_FALSE(store.HasVkPasswdIds(L"/r.dav"));
}

// The play loop, the watermark loop and the GUI loop read while the GUI loop
// writes: every read is a whole copy (run under TSan in CI).
TEST(CredentialStore, ThreeLoopsReadWhileOneWrites)
{
    CPlayCredentialStore store;
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    std::atomic<int> torn{0};
    auto reader = [&](int which) {
        {
            std::lock_guard<std::mutex> lk(m);
            ++started;
        }
        cv.notify_all();
        unsigned char out[128];
        unsigned len = 0;
        unsigned char b[128], c[128];
        unsigned lb = 0, lc = 0;
        while (!stop.load()) {
            const std::wstring p = store.GetFilePassword(L"/rec/a.dav");
            if (!p.empty() && p != L"alpha-password" && p != L"beta-password")
                ++torn;
            const int n = store.GetRecentPasswordCount();
            for (int i = 0; i < n; ++i)
                (void)store.GetRecentPassword(i);
            if (which == 0 && store.TakeVkekId(L"/rec/a.dav", out, &len) && len != 9)
                ++torn;
            if (which == 1 && store.TakeVkPasswdIds(L"/rec/a.dav", out, &len, b, &lb, c, &lc) &&
                (len != 9 || lb != 16 || lc != 32))
                ++torn;
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back(reader, i);
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return started == 3; });
    }
    const std::vector<unsigned char> id = Bytes("vkek-0001"), iv(16, 1), enc(32, 2);
    for (int i = 0; i < 2000; ++i) {
        store.SetFilePassword(L"/rec/a.dav", i % 2 ? L"alpha-password" : L"beta-password");
        store.AddRecentPassword(L"recent-" + std::to_wstring(i % 13));
        store.SetVkekId(L"/rec/a.dav", id.data(), 9);
        store.SetVkPasswdIds(L"/rec/a.dav", id.data(), 9, iv.data(), 16, enc.data(), 32);
        if (i % 100 == 0)
            store.EraseFilePassword(L"/rec/a.dav");
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_LE(store.GetRecentPasswordCount(), 10);
}

}  // namespace

// ---- key-server settings and speed index (no loops needed) ----

namespace {

// The play loop reads the key-server settings for a login while the settings
// screen writes them: every login works on a whole snapshot (run under TSan
// in CI). The certificate files do not exist, so each login fails at once
// without a connection.
TEST(PlayLogicKeyServer, SettingsAreReadAsOneSnapshotWhileWritten)
{
    std::shared_ptr<CPlayManagerPlayLogic> logic =
        CPlayManagerPlayLogic::Create(nullptr, std::make_shared<CPlayCredentialStore>());
    std::atomic<bool> stop{false};
    std::atomic<int> fetched{0};
    std::thread play([&] {
        unsigned char id[128] = "vkek-0001";
        unsigned char key[128];
        while (!stop.load()) {
            unsigned idLen = sizeof(id), keyLen = sizeof(key);
            fetched += logic->GetVkekFormVkekID(id, idLen, key, keyLen);
        }
    });
    for (int i = 0; i < 300; ++i) {
        KMS_SETTINGS s;
        s.strClientCertPath = L"/nonexistent/cert-" + std::to_wstring(i) + L".crt";
        s.strClientKeyPath = L"/nonexistent/key.pem";
        s.strCACertPath = L"/nonexistent/ca.pem";
        s.strIP = L"127.0.0.1";
        s.strPort = i % 2 ? L"5696" : L"not a port";
        s.strUserName = L"operator";
        g_config.SetKmsSettings(s);
        g_config.SetKmsPassword(L"pw-" + std::to_wstring(i));
    }
    stop = true;
    play.join();
    EXPECT_EQ(fetched.load(), 0);
}

TEST(PlayLogicSpeed, IndexToSpeed)
{
    EXPECT_FLOAT_EQ(CPlayManagerPlayLogic::GetSpeedByIndex(0), 0.015625f);
    EXPECT_FLOAT_EQ(CPlayManagerPlayLogic::GetSpeedByIndex(5), 0.5f);
    EXPECT_FLOAT_EQ(CPlayManagerPlayLogic::GetSpeedByIndex(6), 1.0f);
    EXPECT_FLOAT_EQ(CPlayManagerPlayLogic::GetSpeedByIndex(12), 64.0f);
    EXPECT_FLOAT_EQ(CPlayManagerPlayLogic::GetSpeedByIndex(-1), 1.0f);
    EXPECT_FLOAT_EQ(CPlayManagerPlayLogic::GetSpeedByIndex(13), 1.0f);
}

}  // namespace

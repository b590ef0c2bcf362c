/*
 * Makes the recordings the watermark tests check and plays the parts around the logic under test:
 * the view, the password host and the key server. View passes each report on to real result rows
 * and also logs it as an event string, so tests can check both the outcome and the order. Fixture
 * ties these to a Qt main loop: SetUp comes first, MakeLogic or the first Run creates the logic,
 * and Run queues files and pumps the loop until a stop or a password request. TearDown ends the
 * logic before the loop and the application it depends on.
 */
#include "wmtestenv.h"

#include <QCoreApplication>

#include <chrono>
#include <cstring>
#include <thread>

#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sftask.h"
#undef slots  // a Qt keyword; the support header uses the word
#include "convertsupport.h"
#include "looppump.h"
#include "mediagen.h"
#include "services/configmanager.h"

using namespace TessaroBase;

namespace wmtest {

namespace {

std::string SignOpts(const std::string& key, const std::string& text)
{
    return "--sign '" + converttest::Keys(key).privatePem + "' --watermark '" + text + "'";
}

// QApplication keeps references to these for its whole life, so they are globals and not locals of
// SetUp.
int g_argc = 1;
char g_arg0[] = "watermark_test";
char* g_argv[] = {g_arg0, nullptr};

// Reads two digits per byte; a lone last digit is dropped, so "0a1" gives the single byte 0x0a.
std::vector<unsigned char> Hex(const std::string& hex)
{
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

std::wstring W(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

std::string TestDir() { return converttest::Dir(); }

std::string SignedDav() { return converttest::Dav("wm_signed.dav", "h264", SignOpts("main", kText)); }

std::string SignedText(const char* name, const char* text, const char* start)
{
    return converttest::Dav(name, "h264_noaudio", SignOpts("main", text), start);
}

std::string UnsignedDav() { return converttest::Dav("wm_unsigned.dav", "h264_noaudio", ""); }

// Signed with a key pair other than "main", whose public key SetUp installs, so its seals do not
// match.
std::string OtherKeyDav() { return converttest::Dav("wm_other.dav", "h264_noaudio", SignOpts("other", kText)); }

std::string PasswordDav()
{
    return converttest::Dav("wm_password.dav", "h264_noaudio", SignOpts("main", kText) + " --password pw-right");
}

// Type 1 carries only a password, type 2 only a key with its id, and type 3 both. Any other number
// also gets the type 3 file.
std::string GdprDav(int type)
{
    const std::string key = std::string(" --key-id ") + kKeyId + " --key " + kKeyHex;
    switch (type) {
    case 1:
        return converttest::Dav("wm_gdpr1.dav", "h264_noaudio",
                                SignOpts("main", kText) + " --gdpr 1 --password " + kGdprPassword);
    case 2:
        return converttest::Dav("wm_gdpr2.dav", "h264_noaudio", SignOpts("main", kText) + " --gdpr 2" + key);
    default:
        return converttest::Dav("wm_gdpr3.dav", "h264_noaudio",
                                SignOpts("main", kText) + " --gdpr 3 --password " + kGdprPassword + key);
    }
}

std::string LongSignedDav()
{
    // Built once per process and then reused. A failed build is remembered too: each later call
    // returns the empty string again.
    static const std::string made = [] {
        const std::string clip = TestDir() + "/wm_long.mp4";
        const std::string out = TestDir() + "/wm_long.dav";
        if (!mediagen::Run(mediagen::Ffmpeg(mediagen::TestClipArgs(320, 240, 25, 12), clip)) ||
            !mediagen::Run(mediagen::Davwrite(clip, out, SignOpts("main", kText))))
            return std::string();
        return out;
    }();
    return made;
}

std::string PublicKey() { return converttest::Keys("main").publicPem; }

std::vector<uint8_t> Bytes(const std::string& path) { return mediagen::ReadFile(path); }

std::string Variant(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = TestDir() + "/" + name;
    mediagen::WriteFile(path, bytes);
    return path;
}

// ---- view ----

void View::ShowPercent(int index, int percent)
{
    results.ShowPercent(index, percent);
    events.push_back("percent " + std::to_string(index) + " " + std::to_string(percent));
    percentsShown.push_back(percent);
    // Called last, so a test that stops or shuts down the logic from here already finds this
    // percent in events.
    if (onPercent)
        onPercent(index, percent);
}

void View::SetResult(int index, int code)
{
    bool erase = false;
    results.SetResult(index, code, &erase);
    // Set for a wrong password: the stored one is dropped, so it is not tried again for this path.
    if (erase && store)
        if (const CWaterMarkResults::Row* row = results.At(index))
            store->EraseFilePassword(row->path);
    events.push_back("result " + std::to_string(index) + " " + std::to_string(code));
    resultOrder.push_back(index);
}

void View::StopCheck()
{
    // Run and the tests wait for this count to grow, as it marks the end of a check.
    ++stops;
    events.push_back("stop");
}

void View::OnWaterMarkText(const std::wstring& text, long, int index)
{
    results.OnWaterMarkText(index, text);
    events.push_back("text " + std::to_string(index));
}

void View::FormatErrorTime(long time, long, long kind, int index)
{
    results.FormatErrorTime(index, time, kind);
    events.push_back("error " + std::to_string(index) + " " + std::to_string(kind));
}

void View::ClearErrorRecords(int index)
{
    results.ClearErrorRecords(index);
    events.push_back("clear errors " + std::to_string(index));
}

void View::ClearResultColumns(int index)
{
    results.ClearResultColumns(index);
    events.push_back("clear columns " + std::to_string(index));
}

void View::SetCheckState(int checking) { events.push_back("state " + std::to_string(checking)); }

// ---- host and key server ----

void Host::AskPassword(const QueryFileInfoPtr& request, bool) { asks.push_back(request); }

// From here on lookups block until Release, like a server that takes a request and never answers.
void KeyServer::Hold()
{
    std::lock_guard<std::mutex> l(lock);
    m_held = true;
}

void KeyServer::Release()
{
    {
        std::lock_guard<std::mutex> l(lock);
        m_held = false;
    }
    // Notified after the lock is given up, so woken lookups can take it at once; all of them wake,
    // not just one.
    m_released.notify_all();
}

void KeyServer::WaitIfHeld()
{
    std::unique_lock<std::mutex> l(lock);
    // The condition guards against spurious wake-ups and lets the call pass straight through when
    // nothing is held.
    m_released.wait(l, [&] { return !m_held; });
}

int KeyServer::GetVkekFormVkekID(unsigned char* keyId, unsigned& keyIdLen, unsigned char* key, unsigned& keyLen,
                                 const std::wstring&)
{
    // Counted before the wait, so a test can see that a lookup has arrived while it is still held.
    ++calls;
    WaitIfHeld();
    // The id ends at its first zero byte or at keyIdLen, whichever comes first, so a zero-padded
    // buffer still matches kKeyId.
    const std::string id(reinterpret_cast<const char*>(keyId), strnlen(reinterpret_cast<const char*>(keyId), keyIdLen));
    {
        // Lookups run outside the test's thread, so tests read lastKeyId under this same lock.
        std::lock_guard<std::mutex> l(lock);
        lastKeyId = id;
    }
    if (fail || id != kKeyId)
        return 0;
    const std::vector<unsigned char> k = Hex(kKeyHex);
    std::memcpy(key, k.data(), k.size());
    // Counts raw bytes, half the number of hex digits in kKeyHex.
    keyLen = static_cast<unsigned>(k.size());
    keyIdLen = static_cast<unsigned>(id.size());
    return 1;
}

int KeyServer::GetPasswdFromKms(unsigned char* password, unsigned& passwordLen, const unsigned char*, unsigned,
                                const unsigned char*, unsigned, const unsigned char* keyId, unsigned keyIdLen,
                                const std::wstring&)
{
    ++calls;
    WaitIfHeld();
    // Here the id is taken at its full given length, with no cut at a zero byte.
    const std::string id(reinterpret_cast<const char*>(keyId), keyIdLen);
    {
        std::lock_guard<std::mutex> l(lock);
        lastKeyId = id;
    }
    if (fail || id != kKeyId)
        return 0;
    const size_t n = std::strlen(kGdprPassword);
    std::memcpy(password, kGdprPassword, n);
    // The ending zero is written but not counted in passwordLen, so the buffer needs n + 1 bytes.
    password[n] = 0;
    passwordLen = static_cast<unsigned>(n);
    return 1;
}

// ---- fixture ----

void Fixture::SetUp()
{
    app = std::make_unique<QApplication>(g_argc, g_argv);
    mainLoop = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
    mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
    CSFMessageLoopManager::GetInstance()->SetLoop(mainLoop, ML_MAIN);
    g_config.WatermarkKeyPath = W(PublicKey());
    // View and host share one store, so a password erased by a result is gone for the host as
    // well.
    view->store = host->store;
}

void Fixture::TearDown()
{
    // The worker must end while the main loop still exists; tests that already dropped the logic
    // skip this.
    if (ui) {
        EXPECT_TRUE(ui->Shutdown(180000));
        ui.reset();
    }
    CSFMessageLoopManager::GetInstance()->Shutdown();
    mainLoop.reset();
    app.reset();
}

void Fixture::MakeLogic()
{
    ui = CWaterMarkUILogic::Create(view, host, realKeyServer ? realKeyServer : keyServer);
}

void Fixture::Run(const std::vector<std::string>& paths, bool untilAsk)
{
    // An existing logic is kept, so a test can call Run several times or prepare the logic
    // beforehand.
    if (!ui)
        MakeLogic();
    for (size_t i = 0; i < paths.size(); ++i) {
        // Rows and queue entries must have equal indexes, so a caller clears view->results before
        // a second Run. The number passed here counts from 1, the index from 0.
        view->results.Add(W(paths[i]), static_cast<int>(i) + 1);
        ui->AddFile(W(paths[i]), static_cast<int>(i));
    }
    // Taken before the start, because earlier runs have already raised both counts.
    const size_t asked = host->asks.size();
    const int stops = view->stops;
    ui->StartFromFirst();
    PumpUntil([&] { return view->stops > stops || (untilAsk && host->asks.size() > asked); });
    // Delivers what is still queued, so a stray second stop or late result shows up in the test's
    // checks.
    Drain();
}

bool Fixture::PumpUntil(const std::function<bool()>& pred, int seconds)
{
    return looppump::PumpUntil(pred, seconds);
}

void Fixture::Drain()
{
    looppump::DrainMain(60);
}

const CWaterMarkResults::Row& Fixture::RowOf(int index)
{
    // A missing row gives an empty one, so a test fails on its comparison instead of crashing.
    static const CWaterMarkResults::Row none;
    const CWaterMarkResults::Row* row = view->results.At(index);
    return row ? *row : none;
}

}  // namespace wmtest

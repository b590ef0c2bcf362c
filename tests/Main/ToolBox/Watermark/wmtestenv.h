// Shared set-up of the watermark tests: ML_MAIN on the test thread (pumped by
// hand), the check logic's own ML_WATERMARK worker, a window that keeps the
// result rows (CWaterMarkResults) and records every report, a host with a
// real credential store that records password requests and close answers,
// and signed recordings made by davwrite.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PlayWinManager/playcredentialstore.h"
#include "Watermark/iwatermarkhost.h"
#include "Watermark/iwatermarkkeyserver.h"
#include "Watermark/iwatermarkview.h"
#include "Watermark/watermarkresults.h"
#include "Watermark/watermarkuilogic.h"
#include "base/sfmessageloop.h"

namespace wmtest {

// Recordings (made once per run, in the test folder).
std::string SignedDav();                 // "Fleet 7 / Bus 12", signed with key "main"
std::string SignedText(const char* name, const char* text, const char* start);
std::string UnsignedDav();
std::string OtherKeyDav();               // signed with key "other"
std::string PasswordDav();               // signed, protected by "pw-right"
std::string GdprDav(int type);           // signed, key-server protection type 1, 2 or 3
std::string PublicKey();                 // of "main"
std::string LongSignedDav();             // 320x240, 12 s: several blocks
const char* const kText = "Fleet 7 / Bus 12";
const char* const kKeyId = "vk-watermark-1";
const char* const kKeyHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const char* const kGdprPassword = "pw-gdpr";
// A copy of a recording in the test's folder with an edit applied.
std::string Variant(const std::string& name, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Bytes(const std::string& path);
std::string TestDir();

class View : public IWaterMarkView {
public:
    void ShowPercent(int index, int percent) override;
    void SetResult(int index, int code) override;
    void StopCheck() override;
    void OnWaterMarkText(const std::wstring& text, long time, int index) override;
    void FormatErrorTime(long time, long detail, long kind, int index) override;
    void ClearErrorRecords(int index) override;
    void ClearResultColumns(int index) override;
    void SetCheckState(int checking) override;

    CWaterMarkResults results;
    std::vector<std::string> events;   // "percent 0 12", "result 1 -2", "stop", ...
    std::vector<int> resultOrder;      // indexes in the order their results came
    int stops = 0;
    std::vector<int> percentsShown;    // of every row, in order
    std::shared_ptr<CPlayCredentialStore> store;  // wrong passwords are forgotten here
    std::function<void(int index, int percent)> onPercent;
};

class Host : public IWatermarkHost {
public:
    std::shared_ptr<CPlayCredentialStore> GetCredentialStore() override { return store; }
    void AskPassword(const QueryFileInfoPtr& request, bool firstAttempt) override;
    bool IsMainFrameAlive() override { return true; }
    void OnCloseSuccess(int page) override { closeAnswers.push_back(page); }

    std::shared_ptr<CPlayCredentialStore> store = std::make_shared<CPlayCredentialStore>();
    std::vector<QueryFileInfoPtr> asks;
    std::vector<int> closeAnswers;
};

// Answers from a table; counts the calls (any thread).
class KeyServer : public IWatermarkKeyServer {
public:
    int GetVkekFormVkekID(unsigned char* keyId, unsigned& keyIdLen, unsigned char* key, unsigned& keyLen,
                          const std::wstring& file) override;
    int GetPasswdFromKms(unsigned char* password, unsigned& passwordLen, const unsigned char* encrypted,
                         unsigned encryptedLen, const unsigned char* iv, unsigned ivLen, const unsigned char* keyId,
                         unsigned keyIdLen, const std::wstring& file) override;
    // A server that does not answer: every call waits until Release.
    void Hold();
    void Release();

    std::atomic<int> calls{0};
    std::atomic<bool> fail{false};
    std::mutex lock;
    std::string lastKeyId;  // guarded by lock

private:
    void WaitIfHeld();
    std::condition_variable m_released;
    bool m_held = false;  // guarded by lock
};

class Fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the UI logic with the view, the host and the key server.
    void MakeLogic();
    // Adds the files and starts the run; pumps until the run has stopped
    // (or, with untilAsk, until the password dialog is asked).
    void Run(const std::vector<std::string>& paths, bool untilAsk = false);
    bool PumpUntil(const std::function<bool()>& pred, int seconds = 180);
    // Lets every task posted to ML_MAIN so far run.
    void Drain();
    const CWaterMarkResults::Row& RowOf(int index);

    std::unique_ptr<QApplication> app;
    std::shared_ptr<TessaroBase::CSFMessageLoop> mainLoop;
    std::shared_ptr<View> view = std::make_shared<View>();
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<KeyServer> keyServer = std::make_shared<KeyServer>();
    std::shared_ptr<IWatermarkKeyServer> realKeyServer;  // used instead of the fake when set
    std::shared_ptr<CWaterMarkUILogic> ui;
};

std::wstring W(const std::string& s);

}  // namespace wmtest

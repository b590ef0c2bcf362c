// Helpers of the dialog tests: the application object, a skin folder of
// generated pictures, driving modal dialogs from the event loop, and fakes
// of the password dialog's owners.
#pragma once

#include <QString>
#include <gtest/gtest.h>
#include <QWidget>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "services/ipasswordplayowner.h"
#include "services/ipasswordtoolboxowner.h"

class CSFButton;
class CSFEditCtrl;
class QAbstractButton;
class QLineEdit;

namespace dlgtest {

// A folder below $ORVANE_TEST_TMP holding the dialogs' skin pictures,
// generated once; the framework's skin folder points at it.
QString SkinDir();

// Runs action on the GUI loop as soon as the widget is visible (checked on
// every pass of the loop, also inside a modal run). Runs at most once.
void WhenShown(QWidget* widget, std::function<void()> action);

// Processes events until done() holds; false when it did not within many
// passes.
bool PumpUntil(const std::function<bool()>& done);

// The Qt widgets behind framework facades.
QAbstractButton* ButtonOf(CSFButton* facade);
QLineEdit* EditOf(CSFEditCtrl* facade);

// Saves a picture of the widget into $ORVANE_ARTIFACTS.
void SaveShot(QWidget* widget, const QString& name);

class FakePlayOwner : public IPasswordPlayOwner {
public:
    void AddRecentPassword(const std::wstring& p) override { Add(L"recent " + p); }
    void SetFilePassword(const std::wstring& path, const std::wstring& p) override {
        Add(L"password " + path + L" " + p);
    }
    void PlayOneFile(QueryFileInfoPtr r, int a, int b, int c, int value) override {
        Add(L"play " + r->path + L" " + std::to_wstring(a) + L"," + std::to_wstring(b) +
            L"," + std::to_wstring(c) + L"," + std::to_wstring(value));
    }
    void OnPasswordCanceled(int window, int) override {
        Add(L"canceled " + std::to_wstring(window));
    }
    void PlayOneFile_Ret(QueryFileInfoPtr r) override { Add(L"ret " + r->path); }
    void SetWaitingForPassword(int, bool) override {}

    std::vector<std::wstring> Calls() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    size_t Count(const std::wstring& prefix) {
        size_t n = 0;
        for (const auto& c : Calls()) {
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

private:
    void Add(const std::wstring& call) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(call);
    }
    std::mutex m_lock;
    std::vector<std::wstring> m_calls;
};

class FakeToolBoxOwner : public IPasswordToolBoxOwner {
public:
    bool IsPreviewVisible() const override { return previewVisible; }
    void LoadPreviewFile(QueryFileInfoPtr r, int, int, int) override {
        calls.push_back(L"preview " + r->path);
    }
    void StopPreview() override { calls.push_back(L"stop"); }
    void SetCheckState(bool checking) override {
        calls.push_back(checking ? L"checking" : L"idle");
    }
    void StartTaskEx(QueryFileInfoPtr r, int) override { calls.push_back(L"check " + r->path); }
    void ClearPendingFiles() override { calls.push_back(L"clear"); }
    void* GetAskingToolWindow() const override { return toolWindow; }

    bool previewVisible = false;
    void* toolWindow = nullptr;
    std::vector<std::wstring> calls;
};

}  // namespace dlgtest

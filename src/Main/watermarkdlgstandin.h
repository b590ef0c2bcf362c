// CWaterMarkDlgStandIn: the watermark check dialog until it lands. It keeps
// the file list the program hands it (".dav" files only) and answers the
// close as the real check does: Shutdown calls the close confirmation of
// page 4 directly. It shows nothing.
//
// Threading: ML_MAIN only. Ownership: held by the tool-box popup.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CWaterMarkDlgStandIn {
public:
    // closeSuccess(page) is the main window's Task_OnCloseSuccess.
    static std::shared_ptr<CWaterMarkDlgStandIn> Create(std::function<void(int page)> closeSuccess);

    void InsertFileList(const std::vector<std::wstring>& paths);
    void ClearFileList() { m_files.clear(); }
    // Drops the named files; returns how many were dropped.
    int RemoveDeletedFiles(const std::vector<std::wstring>& paths);
    // Sets the closing flag and stops the check, which confirms page 4.
    void Shutdown(int closing);
    const std::vector<std::wstring>& GetFiles() const { return m_files; }
    bool IsClosing() const { return m_closing; }

private:
    CWaterMarkDlgStandIn() = default;

    std::function<void(int)> m_closeSuccess;
    std::vector<std::wstring> m_files;
    bool m_closing = false;
};

// CTranscodeDlgStandIn: the transcode dialog until it lands. The tool box
// makes it but does not offer it; it keeps the file list the program hands
// it (".dav", ".avi", ".flv", ".ps" and ".ts" files) and shows nothing.
//
// Threading: ML_MAIN only. Ownership: held by the tool-box popup.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CTranscodeDlgStandIn {
public:
    static std::shared_ptr<CTranscodeDlgStandIn> Create();

    void InsertFileList(const std::vector<std::wstring>& paths);
    void ClearFileList() { m_files.clear(); }
    int RemoveDeletedFiles(const std::vector<std::wstring>& paths);
    const std::vector<std::wstring>& GetFiles() const { return m_files; }

private:
    CTranscodeDlgStandIn() = default;
    std::vector<std::wstring> m_files;
};

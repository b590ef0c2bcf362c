// CRecordDownloadManagerLink: the file list's record download manager in the
// program: it serves IRecordDownloadManager with the real CDownloadManager,
// handing the disk count, the search, the first cut entry and the stop to
// ML_PLAY as the manager expects. The manager replies to the panel, which is
// its IDownloadManagerReply.
//
// Threading: ML_MAIN; the posted tasks hold the manager weakly.
// Ownership: held by the panel; holds the manager (made by Attach).
#pragma once

#include <memory>

#include "FileList/irecorddownloadmanager.h"

class CDownloadManager;
class IDownloadManagerReply;

class CRecordDownloadManagerLink : public IRecordDownloadManager {
public:
    CRecordDownloadManagerLink() = default;
    ~CRecordDownloadManagerLink() override;

    // Makes the manager, replying to owner.
    void Attach(const std::shared_ptr<IDownloadManagerReply>& owner);
    std::shared_ptr<CDownloadManager> GetManager() const { return m_manager; }

    void GetExternDiskNum() override;
    void SearchDiskRecord(int disk) override;
    std::wstring GetRecordTypeName(int code) override;
    int GetRecordTypeByName(const std::wstring& name) override;
    int GetDiskType(int disk) override;
    std::wstring GetDiskFolder(int disk) override;
    int StartFormat(int disk) override;
    std::wstring GetPlate() override;
    void SetDownloadMode(int mode) override;
    void DownloadRecord(const std::wstring& folder, const std::vector<tagListRecordInfo>& records,
                        const std::list<std::vector<std::wstring>>& sources, int format) override;
    void SetDownloadList(const std::list<std::vector<std::wstring>>& sources, const std::vector<std::wstring>& targets,
                         int mode, unsigned start, unsigned end,
                         const std::vector<std::vector<std::pair<int64_t, int64_t>>>& records) override;
    void StartQueuedEntry(const std::wstring& target, const std::vector<std::wstring>& sources, unsigned start,
                          unsigned end, int flag, const std::vector<std::pair<int64_t, int64_t>>& records) override;
    void StopDownload() override;

private:
    std::shared_ptr<CDownloadManager> m_manager;
};

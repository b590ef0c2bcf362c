// CDownloadManagerStandIn: serves the record download manager's calls until
// the real manager is built. It finds no recorder disk: the disk count
// answers 0 on the GUI loop, searches find nothing, jobs do nothing.
//
// Threading: GUI thread only; the answer is posted to the panel's GUI loop
// through a weak pointer and is dropped once the panel is gone.
#pragma once

#include <memory>

#include "irecorddownloadmanager.h"

class CFileListEventImp;

class CDownloadManagerStandIn : public IRecordDownloadManager {
public:
    explicit CDownloadManagerStandIn(const std::shared_ptr<CFileListEventImp>& owner) : m_owner(owner) {}

    void GetExternDiskNum() override;
    void SearchDiskRecord(int) override {}
    std::wstring GetRecordTypeName(int) override { return L"TypeInvalid"; }
    int GetRecordTypeByName(const std::wstring&) override { return 40; }
    int GetDiskType(int) override { return 0; }
    std::wstring GetDiskFolder(int) override { return std::wstring(); }
    int StartFormat(int) override { return kFormatNoSelection; }
    std::wstring GetPlate() override { return std::wstring(); }
    void SetDownloadMode(int) override {}
    void DownloadRecord(const std::wstring&, const std::vector<tagListRecordInfo>&,
                        const std::list<std::vector<std::wstring>>&, int) override {}
    void SetDownloadList(const std::list<std::vector<std::wstring>>&, const std::vector<std::wstring>&, int,
                         unsigned, unsigned) override {}
    void StartQueuedEntry(const std::wstring&, const std::vector<std::wstring>&, unsigned, unsigned, int) override {}
    void StopDownload() override {}

private:
    std::weak_ptr<CFileListEventImp> m_owner;
};

/*
 * Puts one object in front of the recorder-disk functions and the record jobs. The disk calls go
 * straight to recdisk and use nothing of the object, while the job calls pass on its listener.
 */
#include "marlok/filesystemmodule.h"

#include "marlok/recdisk.h"
#include "recordjobs.h"

namespace MARLOK {

CFileSystemModule::CFileSystemModule(IFileSystemModuleListener* listener) : m_listener(listener) {}

// Makes the same call as RecordDownloadStop, so a module need not be stopped by hand before it
// goes.
CFileSystemModule::~CFileSystemModule() { StopJobs(m_listener); }

void CFileSystemModule::SetDiskFolders(const std::vector<std::string>& folders) { recdisk::SetDiskFolders(folders); }

void CFileSystemModule::SetMountsRoot(const std::string& root) { recdisk::SetMountsRoot(root); }

unsigned CFileSystemModule::InitDisk() { return static_cast<unsigned>(recdisk::Rescan()); }

unsigned CFileSystemModule::FileListSearch(_TIME start, _TIME end, unsigned* count, _FILE_INFO* buffer,
                                           unsigned channel, unsigned char disk, unsigned type) {
  return recdisk::Search(start, end, count, buffer, channel, disk, type);
}

void CFileSystemModule::DoDownload() { ResumeJobs(m_listener); }

unsigned CFileSystemModule::RecordDownloadStop() { return StopJobs(m_listener); }

unsigned CFileSystemModule::FormatDisk(unsigned disk) { return recdisk::Format(disk); }

// Gives -1 when the number has no disk.
int CFileSystemModule::GetDiskType(unsigned disk) {
  const recdisk::DiskPtr d = recdisk::DiskAt(disk);
  return d ? d->desc.type : -1;
}

// Gives an empty string when the number has no disk.
std::string CFileSystemModule::GetDiskFolder(unsigned disk) {
  const recdisk::DiskPtr d = recdisk::DiskAt(disk);
  return d ? d->folder : std::string();
}

}  // namespace MARLOK

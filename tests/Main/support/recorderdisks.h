// UseRecorderDisks: the recorder disks the program finds are the disk folders
// given (as the program's setting of recorder-disk folders hands them to the
// disk layer) and no mounted disk (mounts are looked for below root/no-mounts,
// which is not made); the layer reads its list of disks again.
//
// Threading: the GUI thread, while no disk job runs.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "marlok/filesystemmodule.h"
#include "marlok/recdisk.h"

inline void UseRecorderDisks(const std::vector<std::string>& folders, const std::string& root)
{
    MARLOK::CFileSystemModule::SetDiskFolders(folders);
    MARLOK::CFileSystemModule::SetMountsRoot(root + "/no-mounts");
    MARLOK::recdisk::Rescan();
}

inline void UseRecorderDisks(const QString& folder, const QString& root)
{
    UseRecorderDisks(std::vector<std::string>{folder.toStdString()}, root.toStdString());
}

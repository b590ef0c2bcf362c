// Recorder-disk program paths in the play objects' opens and probe.
// Threading: thread-safe.
#pragma once

#include <memory>
#include <string>

namespace MARLOK {

// A program path of a recorder disk ("/mnt/<disk>/...", "/var/local/...", see
// recdisk::OpenVirtual) is opened beneath its disk folder; *usable then names that open file
// ("/proc/self/fd/N"), valid while *hold lives, and *hold also marks the disk
// in use. Other paths pass unchanged. Returns a MarlokError.
int ResolveDiskFile(const char* path, std::string* usable, std::shared_ptr<void>* hold);

}  // namespace MARLOK

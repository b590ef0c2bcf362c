/*
 * Opens a recorder-disk program path and names the open descriptor through /proc/self/fd; one
 * shared object holds the descriptor and the disk. A local path comes back unchanged with an empty
 * hold.
 */
#include "diskfile.h"

#include <unistd.h>

#include "marlok/marlok.h"
#include "marlok/recdisk.h"

namespace MARLOK {

namespace {

struct HeldFile {
  int fd = -1;
  std::shared_ptr<void> diskHold;
  // The descriptor closes here, before the disk hold is released as a member.
  ~HeldFile() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

int ResolveDiskFile(const char* path, std::string* usable, std::shared_ptr<void>* hold) {
  hold->reset();
  recdisk::DiskPtr disk;
  bool gone = false, local = false;
  auto held = std::make_shared<HeldFile>();
  held->fd = recdisk::OpenVirtual(path, &disk, &gone, &local);
  if (local) {
    *usable = path;
    return kErrNone;
  }
  if (held->fd < 0) return kErrFileOpen;
  held->diskHold = recdisk::Hold(*disk);
  if (!held->diskHold) return kErrFileOpen;  // being formatted
  *usable = "/proc/self/fd/" + std::to_string(held->fd);
  *hold = std::move(held);
  return kErrNone;
}

}  // namespace MARLOK

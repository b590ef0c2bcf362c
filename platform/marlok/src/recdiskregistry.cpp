// The process-wide registry of recorder disks: scanning, confined opening,
// in-use marks, formatting and the record search. Built into its own shared
// library so that the playback layer and the screenshot library, loaded at run
// time, share one registry.
//
// Lock order: g_lock only; never held while walking a disk or calling out.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "marlok/recdisk.h"

namespace MARLOK {
namespace recdisk {

namespace {

using Key = std::pair<dev_t, ino_t>;

std::mutex g_lock;
std::vector<std::string> g_folders;        // guarded by g_lock
std::string g_mountsRoot;                  // guarded by g_lock; empty = /media/<user>
bool g_mountsSet = false;                  // guarded by g_lock
// Replaced as a whole by Rescan. Callers work on copies of the pointers, so a disk they use
// outlives a rescan.
std::vector<DiskPtr> g_disks;              // guarded by g_lock
// Keyed by device and inode, not by object, so a hold still counts after a rescan has made a new
// Disk for the same folder.
std::map<Key, int> g_holds;                // guarded by g_lock
std::set<Key> g_formatting;                // guarded by g_lock

constexpr size_t kMaxSearchEntries = 2000000;  // files looked at per search
constexpr size_t kMaxFolderEntries = 100000;   // entries of one folder

// Owns one descriptor and closes it at the end of the scope; release hands it to the caller
// instead.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// Empty when the user has no entry, in which case Rescan looks at no mounts.
std::string DefaultMountsRoot() {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_name) return std::string();
  return std::string("/media/") + pw.pw_name;
}

// Reads the descriptor of an open disk folder.
bool ReadDescriptorAt(int dirfd, DiskDescriptor* out) {
  // A link in place of the descriptor is refused, and O_NONBLOCK keeps the open from waiting on a
  // pipe. The check after it admits only a regular file.
  Fd f(::openat(dirfd, kDescriptorName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (f.fd < 0) return false;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kDescriptorMaxSize))
    return false;
  // One byte more than allowed, so that a file that grew after its size was checked is noticed.
  uint8_t buf[kDescriptorMaxSize + 1];
  size_t got = 0;
  while (got < sizeof(buf)) {
    const ssize_t n = ::read(f.fd, buf + got, sizeof(buf) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > kDescriptorMaxSize) return false;
  return ParseDescriptor(buf, got, out);
}

// Tests for presence only, and a link counts as present; MakeDisk does the strict reading.
bool HasDescriptor(int dirfd) {
  struct stat st {};
  return ::fstatat(dirfd, kDescriptorName, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

DiskPtr MakeDisk(int dirfd, const std::string& folder) {
  auto d = std::make_shared<Disk>();
  struct stat st {};
  if (::fstat(dirfd, &st) != 0 || !S_ISDIR(st.st_mode) || !ReadDescriptorAt(dirfd, &d->desc)) return nullptr;
  d->folder = folder;
  d->dev = st.st_dev;
  d->ino = st.st_ino;
  // '1' to '9' become 0 to 8; ParseDescriptor has already checked the character.
  d->physical = d->desc.name[d->desc.name.size() - 3] - '1';
  return d;
}

// A directory stream over its own copy of an open folder's descriptor.
DIR* OpenDirStream(int dirfd) {
  // closedir closes the descriptor it was given, and callers go on using theirs, hence the copy.
  // The copy shares the read position, so use a freshly opened folder for each listing.
  const int dup = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return nullptr;
  DIR* dir = ::fdopendir(dup);
  if (!dir) ::close(dup);
  return dir;
}

// Sub-folders of an open folder that hold a descriptor, one level down.
void ScanChildren(int dirfd, const std::string& folder, std::vector<DiskPtr>* out) {
  DIR* dir = OpenDirStream(dirfd);
  if (!dir) return;
  // Sorted before use because readdir has no fixed order, and order matters: in Rescan the first
  // disk of a physical number wins.
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (names.size() >= kMaxFolderEntries) break;
    names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    Fd child(::openat(dirfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child.fd < 0 || !HasDescriptor(child.fd)) continue;
    if (DiskPtr d = MakeDisk(child.fd, folder + "/" + n)) out->push_back(std::move(d));
  }
}

Key KeyOf(const Disk& d) { return Key(d.dev, d.ino); }

// Opens the disk folder itself, checking it is still the one found.
int OpenDiskFolder(const Disk& disk) {
  Fd f(::open(disk.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (f.fd < 0) return -1;
  struct stat st {};
  // Another volume may since have been mounted at the same path; device and inode tell it apart.
  if (::fstat(f.fd, &st) != 0 || st.st_dev != disk.dev || st.st_ino != disk.ino) return -1;
  return f.release();
}

bool FormattingNow(const Disk& d) {
  std::lock_guard<std::mutex> l(g_lock);
  return g_formatting.count(KeyOf(d)) != 0;
}

// Removes name and what lies below it, children first. True means it is gone, which includes never
// having been there. A link is itself unlinked and its target left alone.
bool RemoveTree(int parent, const char* name, int depth) {
  struct stat st {};
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
  // Each level keeps a folder open, so the depth is bounded.
  if (depth > 64) return false;
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // On success the stream owns fd and closedir closes it; only the failure path closes it by hand.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  // All names are collected first, as deleting entries during readdir can upset the listing.
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  bool ok = true;
  // The call stands before "&& ok" so that one failure does not stop the removal of the rest.
  for (const std::string& n : names) ok = RemoveTree(::dirfd(dir), n.c_str(), depth + 1) && ok;
  ::closedir(dir);
  return ok && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

struct Found {
  _FILE_INFO info;
  unsigned disk;
  std::string path;
};

// Start time first, then disk index, then path, so that records starting in the same second have a
// fixed order whatever order the folders list them in.
bool Before(const Found& a, const Found& b) {
  return std::tie(a.info.startTime, a.disk, a.path) < std::tie(b.info.startTime, b.disk, b.path);
}

struct SearchFilter {
  _TIME start, end;
  unsigned channel, type;
  size_t capacity;
};

// The first `capacity` records in search order, kept as a max-heap so a
// search holds no more than one page whatever the disks hold.
class PageCollector {
 public:
  explicit PageCollector(size_t capacity) : m_capacity(capacity) {}
  // The front of the heap is the last record in search order. With room for 2 and start times 10
  // and 30 held, an offered 20 replaces 30, while an offered 40 is dropped.
  void Offer(Found&& f) {
    if (m_capacity == 0) return;
    if (m_heap.size() < m_capacity) {
      m_heap.push_back(std::move(f));
      std::push_heap(m_heap.begin(), m_heap.end(), Before);
    } else if (Before(f, m_heap.front())) {
      std::pop_heap(m_heap.begin(), m_heap.end(), Before);
      m_heap.back() = std::move(f);
      std::push_heap(m_heap.begin(), m_heap.end(), Before);
    }
  }
  // Returns the page in ascending order and gives up the storage, so call it once, after the last
  // Offer.
  std::vector<Found> Take() {
    std::sort_heap(m_heap.begin(), m_heap.end(), Before);
    return std::move(m_heap);
  }

 private:
  size_t m_capacity;
  std::vector<Found> m_heap;
};

// The state one search carries through its recursion. index is set anew for each disk, while
// budget runs down across all of them.
struct Walk {
  const std::vector<DiskPtr>* disks;
  unsigned index;
  const SearchFilter* filter;
  size_t budget;
  PageCollector* page;
};

// A second-layout path belongs to the first disk (by index) holding it.
bool HeldByEarlierDisk(const Walk& w, const std::vector<std::string>& comps) {
  // Second-layout paths do not name their disk, so the same path may exist on several.
  // First-layout disks are passed over, as their paths begin differently.
  for (unsigned j = 0; j < w.index; ++j) {
    const Disk& other = *(*w.disks)[j];
    if (other.desc.layout == 0) continue;
    // O_PATH is enough to show that the entry exists and needs no permission to read it.
    const int fd = OpenBeneath(other, comps, O_PATH);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

// The cheap tests come first; looking on earlier disks opens folders and is left for records that
// pass them.
void Consider(Walk* w, const Disk& disk, const std::vector<std::string>& comps) {
  _FILE_INFO info;
  if (!ParseRecordPath(comps, disk.desc.name, &info)) return;
  const SearchFilter& f = *w->filter;
  // Both bounds are inclusive and apply to the start of the record, so one that began before the
  // range but runs into it is left out.
  if (info.startTime < f.start || info.startTime > f.end) return;
  // 0xFFFFFFFF stands for every channel, and below for every type.
  if (f.channel != 0xFFFFFFFFu && static_cast<uint32_t>(info.channel) != f.channel) return;
  if (f.type != 0xFFFFFFFFu && info.recordType != f.type) return;
  if (info.layout != 0 && HeldByEarlierDisk(*w, comps)) return;
  w->page->Offer(Found{info, w->index, ProgramPath(info)});
}

// Walks the record tree of one disk (fixed depth, links never followed).
void WalkDisk(int dirfd, std::vector<std::string>* comps, const Disk& disk, Walk* w) {
  DIR* dir = OpenDirStream(dirfd);
  if (!dir) return;
  // The number of steps already taken: 1 at "mnt", 2 at "var", "local". Files count at depth 8,
  // where the name is the ninth step ParseRecordPath asks for.
  const size_t depth = comps->size();
  size_t entries = 0;
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // A used-up budget also ends the loops of the folders above, so the whole search stops and
    // keeps what it has found.
    if (++entries > kMaxFolderEntries || w->budget == 0) break;
    --w->budget;
    const std::string name = e->d_name;
    // Prune: only the disk's own name and partitions, and the fixed depth.
    if (depth == 1 && comps->at(0) == "mnt" && name != disk.desc.name) continue;
    if (depth == 2 && comps->at(0) == "mnt" &&
        std::find(disk.desc.partitions.begin(), disk.desc.partitions.end(), name) == disk.desc.partitions.end())
      continue;
    unsigned char type = e->d_type;
    // Some file systems do not report the type in the listing. DT_LNK here stands for whatever is
    // neither folder nor regular file, which is then ignored.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    // The one path vector is shared by all levels; each push must be matched by the pop below.
    comps->push_back(name);
    if (depth == 8) {
      if (type == DT_REG) Consider(w, disk, *comps);
    } else if (type == DT_DIR) {
      Fd sub(::openat(dirfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.fd >= 0) WalkDisk(sub.fd, comps, disk, w);
    }
    comps->pop_back();
  }
  ::closedir(dir);
}

}  // namespace

// Takes effect at the next Rescan.
void SetDiskFolders(const std::vector<std::string>& folders) {
  std::lock_guard<std::mutex> l(g_lock);
  g_folders = folders;
}

// Once this has been called the default no longer applies, so an empty root means that no mounts
// are scanned.
void SetMountsRoot(const std::string& root) {
  std::lock_guard<std::mutex> l(g_lock);
  g_mountsRoot = root;
  g_mountsSet = true;
}

// Copies the settings, scans without the lock and then swaps in the new list, so other threads see
// the old list or the new one. Returns the number of disks.
int Rescan() {
  std::vector<std::string> folders;
  std::string mounts;
  {
    std::lock_guard<std::mutex> l(g_lock);
    folders = g_folders;
    mounts = g_mountsSet ? g_mountsRoot : DefaultMountsRoot();
  }
  std::vector<DiskPtr> found;
  for (const std::string& given : folders) {
    if (given.empty() || given.size() > kMaxVirtualPath || given.find('\0') != std::string::npos) continue;
    // The setting's folder is the user's own choice: it may be reached through
    // a link, so it is kept resolved (disk folders are reopened without links).
    char* real = ::realpath(given.c_str(), nullptr);
    if (!real) continue;
    const std::string f = real;
    std::free(real);
    Fd fd(::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd < 0) continue;
    // A folder with its own descriptor is taken as a disk, and its sub-folders are not searched
    // even if that descriptor proves unusable.
    if (HasDescriptor(fd.fd)) {
      if (DiskPtr d = MakeDisk(fd.fd, f)) found.push_back(std::move(d));
    } else {
      ScanChildren(fd.fd, f, &found);
    }
  }
  if (char* real = mounts.empty() ? nullptr : ::realpath(mounts.c_str(), nullptr)) {
    const std::string root = real;
    std::free(real);
    Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd >= 0) ScanChildren(fd.fd, root, &found);
  }
  // Disk index = order of physical number; the first disk of a number wins.
  std::stable_sort(found.begin(), found.end(), [](const DiskPtr& a, const DiskPtr& b) { return a->physical < b->physical; });
  std::vector<DiskPtr> disks;
  std::set<Key> keys;
  for (DiskPtr& d : found) {
    // Equal numbers are neighbours after the sort, so comparing with the last kept disk is enough.
    // The sort is stable, so a disk from the set folders wins over a mounted one.
    if (!disks.empty() && disks.back()->physical == d->physical) continue;
    if (!keys.insert(KeyOf(*d)).second) continue;  // one folder listed twice
    disks.push_back(std::move(d));
  }
  std::lock_guard<std::mutex> l(g_lock);
  g_disks = std::move(disks);
  return static_cast<int>(g_disks.size());
}

std::vector<DiskPtr> Disks() {
  std::lock_guard<std::mutex> l(g_lock);
  return g_disks;
}

DiskPtr DiskAt(unsigned index) {
  std::lock_guard<std::mutex> l(g_lock);
  return index < g_disks.size() ? g_disks[index] : nullptr;
}

bool StillPresent(const Disk& disk) {
  Fd fd(OpenDiskFolder(disk));
  return fd.fd >= 0 && HasDescriptor(fd.fd);
}

// Goes down one step at a time from the checked disk folder, following no link, so the result
// stays beneath that folder. The caller owns the descriptor; -1 means failure.
int OpenBeneath(const Disk& disk, const std::vector<std::string>& components, int flags) {
  Fd cur(OpenDiskFolder(disk));
  if (cur.fd < 0 || components.empty()) return -1;
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& c = components[i];
    if (c.empty() || c == "." || c == ".." || c.find('/') != std::string::npos ||
        c.find('\0') != std::string::npos || c.size() > kMaxComponent)
      return -1;
    const bool last = i + 1 == components.size();
    // Folders on the way are opened with O_PATH, which needs no permission to list them.
    const int f = last ? flags : (O_PATH | O_DIRECTORY);
    Fd next(::openat(cur.fd, c.c_str(), f | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) return -1;
    // After the swap, next holds the folder just left and closes it at the end of this pass.
    std::swap(cur.fd, next.fd);
  }
  return cur.release();
}

// Returns a descriptor with disk set, or -1. With -1, local means the path is no disk's and may be
// opened as an ordinary file, gone means a disk that may hold it has disappeared, and neither
// means it was refused or not found.
int OpenVirtual(const std::string& path, DiskPtr* disk, bool* gone, bool* local) {
  *gone = false;
  if (local) *local = false;
  auto isLocal = [&] {
    if (local) *local = true;
    return -1;
  };
  if (!LooksVirtual(path)) return isLocal();
  const std::vector<DiskPtr> disks = Disks();
  const bool first = path.compare(0, 5, "/mnt/") == 0;
  if (first) {
    // Not a registered disk's name: an ordinary folder under /mnt.
    const size_t slash = path.find('/', 5);
    const std::string name = path.substr(5, slash == std::string::npos ? std::string::npos : slash - 5);
    bool known = false;
    for (const DiskPtr& d : disks) known = known || d->desc.name == name;
    if (!known) return isLocal();
  }
  std::vector<std::string> comps;
  if (!SplitVirtualPath(path, &comps)) return -1;
  auto tryDisk = [&](const DiskPtr& d) -> int {
    if (FormattingNow(*d)) return -1;
    // O_NONBLOCK keeps the open from waiting if the name turns out to be a pipe.
    Fd fd(OpenBeneath(*d, comps, O_RDONLY | O_NONBLOCK));
    if (fd.fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // Reads block normally once the file is known to be a regular file.
    ::fcntl(fd.fd, F_SETFL, 0);
    *disk = d;
    return fd.release();
  };
  if (first) {
    // The first disk of that name settles the result; no other is tried.
    for (const DiskPtr& d : disks) {
      if (d->desc.name != comps[1]) continue;
      const int fd = tryDisk(d);
      if (fd < 0) *gone = !StillPresent(*d);
      return fd;
    }
    return -1;
  }
  bool anyGone = false;
  // The path names no disk, so the disks are tried in index order, the same precedence the search
  // uses.
  for (const DiskPtr& d : disks) {
    const int fd = tryDisk(d);
    if (fd >= 0) return fd;
    anyGone = anyGone || !StillPresent(*d);
  }
  // With a disk missing it cannot be told whether the file was there, so the path is not handed on
  // as local.
  if (anyGone) {
    *gone = true;
    return -1;
  }
  return isLocal();
}

// The disk counts as in use until the last copy of the returned pointer goes. Null while the disk
// is being formatted, so callers must check.
std::shared_ptr<void> Hold(const Disk& disk) {
  const Key k = KeyOf(disk);
  {
    std::lock_guard<std::mutex> l(g_lock);
    if (g_formatting.count(k)) return nullptr;
    ++g_holds[k];
  }
  // The token carries its own key, so it does not need the Disk to outlive it.
  return std::shared_ptr<void>(new Key(k), [](void* p) {
    Key* key = static_cast<Key*>(p);
    {
      std::lock_guard<std::mutex> l(g_lock);
      auto it = g_holds.find(*key);
      if (it != g_holds.end() && --it->second <= 0) g_holds.erase(it);
    }
    delete key;
  });
}

int HoldCount(const Disk& disk) {
  std::lock_guard<std::mutex> l(g_lock);
  auto it = g_holds.find(KeyOf(disk));
  return it == g_holds.end() ? 0 : it->second;
}

// Returns 1 when done, 0 for no such disk, 2 when the type is not 0, 3 when the disk is held or
// already being formatted, 4 when the folder or its name no longer matches, and 5 when something
// could not be removed.
unsigned Format(unsigned index) {
  const DiskPtr disk = DiskAt(index);
  if (!disk) return 0;
  if (disk->desc.type != 0) return 2;
  Fd folder(OpenDiskFolder(*disk));
  DiskDescriptor now;
  // The descriptor is read again because the disk may have changed since the last scan.
  if (folder.fd < 0 || !ReadDescriptorAt(folder.fd, &now) || now.name != disk->desc.name) return 4;
  if (now.type != 0) return 2;
  const Key k = KeyOf(*disk);
  {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = g_holds.find(k);
    // Checking the holds and setting the mark under one lock leaves no gap in which Hold could
    // succeed.
    if ((it != g_holds.end() && it->second > 0) || g_formatting.count(k)) return 3;
    g_formatting.insert(k);
  }
  // A single & runs both removals even if the first fails. The descriptor file lies outside both
  // trees and stays.
  const bool ok = RemoveTree(folder.fd, "mnt", 0) & RemoveTree(folder.fd, "var", 0);
  {
    std::lock_guard<std::mutex> l(g_lock);
    g_formatting.erase(k);
  }
  return ok ? 1 : 5;
}

unsigned Search(_TIME start, _TIME end, unsigned* count, _FILE_INFO* buffer, unsigned channel, unsigned diskIndex,
                unsigned type) {
  // Returns 1 for bad arguments, 2 when there are no disks, 3 for a disk index out of range and 0
  // when done, also with nothing found. A null buffer is allowed when *count is 0.
  if (!count || (!buffer && *count > 0) || start > end) return 1;
  // count brings in the room in buffer and takes out the number of records written.
  const unsigned capacity = *count;
  *count = 0;
  const std::vector<DiskPtr> disks = Disks();
  if (disks.empty()) return 2;
  if (diskIndex >= disks.size()) return 3;
  const SearchFilter filter{start, end, channel, type, capacity};
  PageCollector page(capacity);
  Walk w{&disks, 0, &filter, kMaxSearchEntries, &page};
  for (unsigned i = 0; i < disks.size(); ++i) {
    const Disk& d = *disks[i];
    if (FormattingNow(d)) continue;
    // The walk starts with the fixed steps of the disk's layout already in the path, which sets
    // its starting depth.
    std::vector<std::string> root = d.desc.layout == 0 ? std::vector<std::string>{"mnt"}
                                                        : std::vector<std::string>{"var", "local"};
    Fd fd(OpenBeneath(d, root, O_RDONLY | O_DIRECTORY));
    w.index = i;
    if (fd.fd >= 0) WalkDisk(fd.fd, &root, d, &w);
  }
  const std::vector<Found> kept = page.Take();
  for (size_t i = 0; i < kept.size(); ++i) buffer[i] = kept[i].info;
  *count = static_cast<unsigned>(kept.size());
  return 0;
}

}  // namespace recdisk
}  // namespace MARLOK

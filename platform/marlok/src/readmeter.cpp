/*
 * Times the packet reads of one play and keeps process-wide notes on the file reads beneath them.
 * A packet read runs between the group clock's begin and end, and its time on the pacing clock
 * goes into the meter's total. Test hooks sit behind one mutex, each with an atomic flag, so a
 * read with no hook set never takes the lock. Files found gone are listed by device and inode
 * under a second mutex, with an atomic count that spares readers that lock while the list is
 * empty.
 */
#include "readmeter.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "marlok/marlok.h"
#include "marlok/recordread.h"
#include "preadfull.h"
#include "zerorunlook.h"

namespace MARLOK {

namespace {

using ReadHook = std::function<void(CMarlok*, int64_t)>;

std::mutex g_hookLock;
// A caller copies this pointer under the lock and calls the hook after releasing it, so a hook
// replaced meanwhile lives until that call ends.
std::shared_ptr<const ReadHook> g_hook;  // guarded by g_hookLock
std::atomic<bool> g_hookSet{false};
using EndHook = std::function<void(CMarlok*)>;
std::shared_ptr<const EndHook> g_endHook;  // guarded by g_hookLock
std::atomic<bool> g_endHookSet{false};

std::atomic<uint64_t> g_fileReads{0};
std::atomic<uint64_t> g_lookReads{0};
// Kept per thread, so that marking one thread's reads as looks does not count the reads of others.
thread_local bool t_lookReads = false;
std::shared_ptr<const std::function<int(uint64_t, size_t)>> g_fileHook;  // guarded by g_hookLock
std::atomic<bool> g_fileHookSet{false};

// The files found gone (NoteFileGone), by identity. Guarded by g_goneLock;
// g_goneCount mirrors its size for the readers' check without the lock.
std::mutex g_goneLock;
// In the order found, so the front is the oldest entry.
std::vector<std::pair<dev_t, ino_t>> g_gone;
std::atomic<size_t> g_goneCount{0};
constexpr size_t kGoneFiles = 256;

// Null when no hook is set. The flag is tested first so that the usual read takes no lock; the
// pointer is read again under it, as the hook may have been cleared in between.
std::shared_ptr<const ReadHook> CurrentHook() {
  if (!g_hookSet.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> lk(g_hookLock);
  return g_hook;
}

std::shared_ptr<const EndHook> CurrentEndHook() {
  if (!g_endHookSet.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> lk(g_hookLock);
  return g_endHook;
}

}  // namespace

// The group is asked for once, so the clock that began the read is also the one that ends it, even
// if the play changes groups meanwhile.
int CReadMeter::Read(CDemuxer& reader, DemuxPacket* out) {
  const std::shared_ptr<GroupClock> group = m_group ? m_group() : nullptr;
  const uint64_t ticket = group ? group->BeginRead() : 0;
  const int64_t start = m_clock();
  const int got = reader.Read(out);
  // Both hooks run before the second clock reading, so a hook that sleeps counts as a slow read. A
  // failed read (below 0) calls neither.
  if (got > 0) {
    if (std::shared_ptr<const ReadHook> hook = CurrentHook()) (*hook)(m_owner, out->timeMs);
  } else if (got == 0) {
    if (std::shared_ptr<const EndHook> hook = CurrentEndHook()) (*hook)(m_owner);
  }
  const int64_t spent = m_clock() - start;
  if (group) group->EndRead(ticket);
  // A pacing clock that stood still or went back adds nothing, so the total never shrinks.
  if (spent > 0) m_totalUs.fetch_add(spent, std::memory_order_acq_rel);
  return got;
}

// Gives the hook's answer, or 0 when none is set. The hook runs with no lock held.
int NoteFileRead(uint64_t at, size_t size) {
  g_fileReads.fetch_add(1, std::memory_order_relaxed);
  if (t_lookReads) g_lookReads.fetch_add(1, std::memory_order_relaxed);
  if (!g_fileHookSet.load(std::memory_order_acquire)) return 0;
  std::shared_ptr<const std::function<int(uint64_t, size_t)>> hook;
  {
    std::lock_guard<std::mutex> lk(g_hookLock);
    hook = g_fileHook;
  }
  return hook ? (*hook)(at, size) : 0;
}

// Takes the hook lock and then the gone-files lock. Nothing here takes them the other way round,
// and new code must keep that order.
void CMarlok::SetFileReadHookForTest(std::function<int(uint64_t at, size_t size)> hook) {
  std::lock_guard<std::mutex> lk(g_hookLock);
  g_fileHook = hook ? std::make_shared<const std::function<int(uint64_t, size_t)>>(std::move(hook)) : nullptr;
  g_fileHookSet.store(g_fileHook != nullptr, std::memory_order_release);
  // A card a hook pulled is back with the next hook.
  std::lock_guard<std::mutex> gone(g_goneLock);
  g_gone.clear();
  g_goneCount.store(0, std::memory_order_release);
}

static_assert(kRecordPage == CZeroRunLook::kPage, "the export passes the pages play passes");

ssize_t ReadRecording(int fd, uint8_t* to, size_t size, uint64_t at, uint64_t* unreadable) {
  return PreadPassing(fd, to, size, at, kRecordPage, unreadable);
}

// Identity is device and inode, so the mark holds for other descriptors of the same file. A
// descriptor that cannot be examined leaves no mark.
void NoteFileGone(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  std::lock_guard<std::mutex> lk(g_goneLock);
  const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
  if (std::find(g_gone.begin(), g_gone.end(), id) != g_gone.end()) return;
  // At 256 entries the oldest is dropped, and that file no longer counts as gone.
  if (g_gone.size() >= kGoneFiles) g_gone.erase(g_gone.begin());
  g_gone.push_back(id);
  g_goneCount.store(g_gone.size(), std::memory_order_release);
}

bool AnyFileGone() { return g_goneCount.load(std::memory_order_acquire) != 0; }

bool FileGone(dev_t dev, ino_t ino) {
  if (!AnyFileGone()) return false;
  std::lock_guard<std::mutex> lk(g_goneLock);
  return std::find(g_gone.begin(), g_gone.end(), std::make_pair(dev, ino)) != g_gone.end();
}

bool FileGone(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && FileGone(st.st_dev, st.st_ino);
}

// Does nothing to the list when the file is not in it; the count is stored again either way.
void ForgetFileGone(dev_t dev, ino_t ino) {
  std::lock_guard<std::mutex> lk(g_goneLock);
  g_gone.erase(std::remove(g_gone.begin(), g_gone.end(), std::make_pair(dev, ino)), g_gone.end());
  g_goneCount.store(g_gone.size(), std::memory_order_release);
}

uint64_t FileReadsMade() { return g_fileReads.load(std::memory_order_relaxed); }
uint64_t LookReadsMade() { return g_lookReads.load(std::memory_order_relaxed); }
void SetLookReads(bool on) { t_lookReads = on; }

int NoteRecordingRead(uint64_t at, size_t size) { return NoteFileRead(at, size); }

uint64_t CMarlok::FileReadsForTest() { return g_fileReads.load(std::memory_order_relaxed); }

void CMarlok::SetReadHookForTest(std::function<void(CMarlok*, int64_t)> hook) {
  std::lock_guard<std::mutex> lk(g_hookLock);
  g_hook = hook ? std::make_shared<const ReadHook>(std::move(hook)) : nullptr;
  g_hookSet.store(g_hook != nullptr, std::memory_order_release);
}

void CMarlok::SetReadEndHookForTest(std::function<void(CMarlok*)> hook) {
  std::lock_guard<std::mutex> lk(g_hookLock);
  g_endHook = hook ? std::make_shared<const EndHook>(std::move(hook)) : nullptr;
  g_endHookSet.store(g_endHook != nullptr, std::memory_order_release);
}

}  // namespace MARLOK

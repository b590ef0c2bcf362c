#include "readmeter.h"

#include <memory>
#include <mutex>

#include "marlok/marlok.h"

namespace MARLOK {

namespace {

using ReadHook = std::function<void(CMarlok*, int64_t)>;

std::mutex g_hookLock;
std::shared_ptr<const ReadHook> g_hook;  // guarded by g_hookLock
std::atomic<bool> g_hookSet{false};

std::shared_ptr<const ReadHook> CurrentHook() {
  if (!g_hookSet.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> lk(g_hookLock);
  return g_hook;
}

}  // namespace

int CReadMeter::Read(CDemuxer& reader, DemuxPacket* out) {
  const std::shared_ptr<GroupClock> group = m_group ? m_group() : nullptr;
  const uint64_t ticket = group ? group->BeginRead() : 0;
  const int64_t start = m_clock();
  const int got = reader.Read(out);
  if (got > 0) {
    if (std::shared_ptr<const ReadHook> hook = CurrentHook()) (*hook)(m_owner, out->timeMs);
  }
  const int64_t spent = m_clock() - start;
  if (group) group->EndRead(ticket);
  if (spent > 0) m_totalUs.fetch_add(spent, std::memory_order_acq_rel);
  return got;
}

void CMarlok::SetReadHookForTest(std::function<void(CMarlok*, int64_t)> hook) {
  std::lock_guard<std::mutex> lk(g_hookLock);
  g_hook = hook ? std::make_shared<const ReadHook>(std::move(hook)) : nullptr;
  g_hookSet.store(g_hook != nullptr, std::memory_order_release);
}

}  // namespace MARLOK

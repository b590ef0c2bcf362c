/*
 * Keeps records in an array indexed by id minus the first id held, so a lookup is a subtraction
 * and a bounds check. Access by id to an existing record goes through SlotOf, which treats erased
 * and skipped ids as absent. The live and shown counts must change together with the slots' flags.
 */
#include "filelistthumbindex.h"

void FileListThumbIndex::Clear()
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<Slot>().swap(m_slots);
    m_first = 0;
    m_live = 0;
    m_shown = 0;
}

FileListThumbIndex::Slot* FileListThumbIndex::SlotOf(int id)
{
    return const_cast<Slot*>(static_cast<const FileListThumbIndex*>(this)->SlotOf(id));
}

const FileListThumbIndex::Slot* FileListThumbIndex::SlotOf(int id) const
{
    if (m_slots.empty() || id < m_first) return nullptr;
    // With first id 5, id 8 lands in slot 3.
    const size_t at = static_cast<size_t>(id) - static_cast<size_t>(m_first);
    if (at >= m_slots.size() || !m_slots[at].live) return nullptr;
    return &m_slots[at];
}

void FileListThumbIndex::Add(int id, Item item)
{
    if (m_slots.empty()) m_first = id;
    if (id < m_first) return;
    const size_t at = static_cast<size_t>(id) - static_cast<size_t>(m_first);
    if (at < m_slots.size()) return;  // ids are never reused
    // Skipped ids get slots that are not live. Growing may move the slots, so pointers from Find
    // do not outlast an Add.
    m_slots.resize(at + 1);
    Slot& slot = m_slots[at];
    slot.item = item;
    slot.live = true;
    slot.unprobed = true;
    ++m_live;
}

void FileListThumbIndex::Erase(int id)
{
    Slot* slot = SlotOf(id);
    if (!slot) return;
    if (slot->shown) --m_shown;
    *slot = Slot();
    // Clear frees the array slot points into; the next Add then sets a new first id.
    if (--m_live == 0) Clear();
}

const FileListThumbIndex::Item* FileListThumbIndex::Find(int id) const
{
    const Slot* slot = SlotOf(id);
    return slot ? &slot->item : nullptr;
}

bool FileListThumbIndex::IsUnprobed(int id) const
{
    const Slot* slot = SlotOf(id);
    return slot && slot->unprobed;
}

void FileListThumbIndex::SetUnprobed(int id, bool unprobed)
{
    Slot* slot = SlotOf(id);
    if (!slot) return;
    slot->unprobed = unprobed;
}

bool FileListThumbIndex::IsShown(int id) const
{
    const Slot* slot = SlotOf(id);
    return slot && slot->shown;
}

bool FileListThumbIndex::SetShown(int id, bool shown)
{
    Slot* slot = SlotOf(id);
    // Leaving on an unchanged state keeps m_shown from counting a card twice.
    if (!slot || slot->shown == shown) return false;
    slot->shown = shown;
    if (shown) {
        ++m_shown;
    } else {
        --m_shown;
    }
    return true;
}

void FileListThumbIndex::HideAll()
{
    for (Slot& slot : m_slots) slot.shown = false;
    m_shown = 0;
}

// The thumbnail records of the file-list panel by id. Ids are handed out
// from 1 in list order and never reused, so the records of the current list
// sit in one array from the first id it holds: one slot per id with the
// record, whether its probe is still to be asked for and whether the control
// shows its card. A slot takes 16 bytes, where a node in each of an id map, a
// probe queue and a shown set took about 170. The array grows by copying
// its slots at once, a plain memory copy of well under a millisecond at
// 100,000 records; it is dropped whole when its last record goes.
//
// Threading: GUI thread only; owned by the panel.
#pragma once

#include <cstddef>
#include <list>
#include <vector>

#include "ui/sfglistiteminfo.h"

class FileListThumbIndex {
public:
    using Item = std::list<tagGListItem_Info>::iterator;

    // Forgets every record.
    void Clear();
    // A new record, its probe not asked for yet and its card not shown. Its
    // id is above every id added since the array was last dropped; an id
    // below them is ignored.
    void Add(int id, Item item);
    void Erase(int id);
    // The record of id, or null.
    const Item* Find(int id) const;

    // Whether the probe of id is still to be asked for.
    bool IsUnprobed(int id) const;
    void SetUnprobed(int id, bool unprobed);

    bool IsShown(int id) const;
    // Returns whether the state changed.
    bool SetShown(int id, bool shown);
    size_t ShownCount() const { return m_shown; }
    // The control was emptied: no card is shown.
    void HideAll();

private:
    struct Slot {
        Item item{};
        bool live = false;
        bool unprobed = false;
        bool shown = false;
    };
    Slot* SlotOf(int id);
    const Slot* SlotOf(int id) const;

    int m_first = 0;  // the id of m_slots[0]
    std::vector<Slot> m_slots;
    size_t m_live = 0;
    size_t m_shown = 0;
};

// The maps the file-list panel keeps beside its tree, so that a listing finds
// its group, day, channel and segment items without searching the tree, and
// the tree is walked in its own order without sibling searches: groups and
// ungrouped files in the order the tree shows them (groups above the
// ungrouped files), each item's children by text (days and segments are kept
// in text order, so this is also their tree order), and each day's channels
// in tree order.
//
// Threading: GUI thread only; owned by the panel.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/pathlist.h"
#include "ui/sfwintypes.h"

struct FileListTreeIndex {
    // The children maps key a text by its UTF-8 bytes (the path list's form,
    // which keeps every code unit), a third of the memory of wide text for
    // the segment times every recording has; two texts never share a key,
    // and the keys sort as the texts do.
    static std::string Key(const std::wstring& text) { return CPathList::Utf8Of(text); }
    static std::wstring Text(const std::string& key) { return CPathList::TextOf(key); }

    uint64_t seq = 0;
    std::map<uint64_t, HTREEITEM> groupOrder;
    std::map<uint64_t, HTREEITEM> normalOrder;
    std::unordered_map<HTREEITEM, uint64_t> rootSeq;
    std::map<std::wstring, HTREEITEM> groups;   // group key -> root item with data 0
    std::unordered_map<int, HTREEITEM> normals; // ungrouped file key -> root item
    std::unordered_map<HTREEITEM, std::map<std::string, HTREEITEM>> kids;  // by Key of the text
    std::unordered_map<HTREEITEM, std::vector<HTREEITEM>> channelOrder;  // day -> channels

    void Clear() { *this = FileListTreeIndex(); }
};

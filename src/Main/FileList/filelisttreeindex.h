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

#include "ui/sfwintypes.h"

struct FileListTreeIndex {
    // The children maps key a text by its UTF-8 bytes, a third of the memory
    // of wide text for the segment times every recording has. Any code unit
    // is kept (beyond Unicode as the longer sequences of the original UTF-8
    // design), so two texts never share a key, and the keys sort as the texts
    // do.
    static std::string Key(const std::wstring& text)
    {
        std::string key;
        key.reserve(text.size());
        for (const wchar_t unit : text) {
            const uint32_t c = static_cast<uint32_t>(unit);
            if (c < 0x80) {
                key.push_back(static_cast<char>(c));
                continue;
            }
            int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : c < 0x200000 ? 3 : c < 0x4000000 ? 4 : c < 0x80000000u ? 5 : 6;
            const unsigned lead = tail == 6 ? 0xFEu : (0xFF00u >> (tail + 1)) & 0xFFu;
            key.push_back(static_cast<char>(lead | (tail == 6 ? 0u : c >> (6 * tail))));
            while (tail-- > 0) key.push_back(static_cast<char>(0x80u | ((c >> (6 * tail)) & 0x3Fu)));
        }
        return key;
    }
    static std::wstring Text(const std::string& key)
    {
        std::wstring text;
        text.reserve(key.size());
        for (size_t at = 0; at < key.size();) {
            const unsigned lead = static_cast<unsigned char>(key[at++]);
            if (lead < 0x80) {
                text.push_back(static_cast<wchar_t>(lead));
                continue;
            }
            int tail = lead == 0xFE ? 6 : lead >= 0xFC ? 5 : lead >= 0xF8 ? 4 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
            uint32_t c = tail == 6 ? 0 : lead & (0x3Fu >> tail);
            while (tail-- > 0 && at < key.size()) c = (c << 6) | (static_cast<unsigned char>(key[at++]) & 0x3Fu);
            text.push_back(static_cast<wchar_t>(c));
        }
        return text;
    }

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

// The keyboard shortcut map: 15 shortcuts whose key combinations are stored
// in the settings. A combination is 64 bits: the Qt keyboard modifiers in
// the high half, the Qt key code in the low half. A combination belongs to at
// most one shortcut: when two settings hold the same one, the later shortcut
// in id order keeps it.
//
// Threading: plain values; built and read on the GUI thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CConfigManager;

struct tagShortcutKeyInfo {
    int nId = 0;              // 455 to 469
    std::wstring strName;     // the action's text key
    uint64_t nPrevKey = 0;
    uint64_t nKey = 0;
};

using ShortcutMap = std::map<uint64_t, tagShortcutKeyInfo>;

// (modifiers << 32) | key, the modifiers taken as 32 unsigned bits.
uint64_t MakeShortcutCombination(int modifiers, int key);
// The map built from the settings' 15 shortcut pairs.
ShortcutMap BuildShortcutMap(const CConfigManager& config);
// The id of the combination's shortcut, or -1.
int LookUpShortcut(const ShortcutMap& map, uint64_t combination);

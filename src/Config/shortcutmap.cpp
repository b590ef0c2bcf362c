/*
 * Packs each stored modifier and key pair into one 64-bit number and maps it to a shortcut id.
 * BuildShortcutMap fills the map from the settings, and LookUpShortcut finds a shortcut only when
 * the combination it is given was packed the same way.
 */
#include "shortcutmap.h"

#include "services/configmanager.h"

uint64_t MakeShortcutCombination(int modifiers, int key)
{
    // The casts to 32 unsigned bits stop a negative key from sign-extending over the modifier
    // half. Modifiers 0x04000000 with key 0x41 give 0x0400000000000041.
    return (static_cast<uint64_t>(static_cast<uint32_t>(modifiers)) << 32) |
           static_cast<uint64_t>(static_cast<uint32_t>(key));
}

ShortcutMap BuildShortcutMap(const CConfigManager& c)
{
    struct Row {
        const wchar_t* name;
        int modifiers;
        int key;
    };
    const Row rows[15] = {
        {L"Open File", c.SCKeyOpenFileCtrl, c.SCKeyOpenFile},
        {L"Play/Pause", c.SCKeyPlayPauseCtrl, c.SCKeyPlayPause},
        {L"Snapshot", c.SCKeySnapCtrl, c.SCKeySnap},
        {L"Step Forward", c.SCKeyStepForwardCtrl, c.SCKeyStepForward},
        {L"Step Backward", c.SCKeyStepBackwardCtrl, c.SCKeyStepBackward},
        {L"Speed Increase", c.SCKeySpeedIncreaseCtrl, c.SCKeySpeedIncrease},
        {L"Speed Decrease", c.SCKeySpeedDecreaseCtrl, c.SCKeySpeedDecrease},
        {L"Play Back/Forward", c.SCKeyPlayBackForwardCtrl, c.SCKeyPlayBackForward},
        {L"Stop", c.SCKeyStopCtrl, c.SCKeyStop},
        {L"Volume Increase", c.SCKeyVolumeIncreaseCtrl, c.SCKeyVolumeIncrease},
        {L"Volume Decrease", c.SCKeyVolumeDecreaseCtrl, c.SCKeyVolumeDecrease},
        {L"Full Screen", c.SCKeyFullScreenCtrl, c.SCKeyFullScreen},
        {L"Exit Full Screen", c.SCKeyExitFullScreenCtrl, c.SCKeyExitFullScreen},
        {L"Customer Layout", c.SCKeyCustomerLayoutCtrl, c.SCKeyCustomerLayout},
        {L"Switch Layout", c.SCKeySwitchLayoutCtrl, c.SCKeySwitchLayout},
    };
    ShortcutMap map;
    for (int i = 0; i < 15; ++i) {
        const uint64_t combination = MakeShortcutCombination(rows[i].modifiers, rows[i].key);
        // Row order fixes the ids: Open File is 455 and Switch Layout 469. Assigning through the
        // index lets a later row replace an earlier duplicate.
        map[combination] = tagShortcutKeyInfo{455 + i, rows[i].name, combination, combination};
    }
    return map;
}

int LookUpShortcut(const ShortcutMap& map, uint64_t combination)
{
    auto it = map.find(combination);
    return it == map.end() ? -1 : it->second.nId;
}

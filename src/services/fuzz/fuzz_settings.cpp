// Feeds arbitrary text to the settings store and loads every key from it.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/configxmlpersistimp.h"

// Loads each input, up to its first zero byte, into a new store that a new CConfigManager then
// owns and reads every key from, after folder overrides set once have pointed the program and data
// folders at fixed paths.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        SetProgramDirOverride(QStringLiteral("/nonexistent-program"));
        SetDataDirOverride(QStringLiteral("/nonexistent-data"));
        return true;
    }();
    (void)once;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* store = new CConfigXMLPersistImp(nullptr);
    store->LoadFromString(text.c_str());
    CConfigManager config;
    config.SetPersistent(store);
    config.Load();
    return 0;
}

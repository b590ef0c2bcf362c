// The custom-layout loader: arbitrary bytes as "CustomLayout.dat" in the data
// folder, either as they come or sealed and enciphered the way the program
// saves (so the plain lines reach the layout check), then loaded. The first
// byte chooses. Loading never changes the stored file.
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzzdirs.h"
#include "services/customlayoutfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    FuzzFolder();
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string stored = (data[0] & 1) != 0 ? ProtectText(rest, "Pelmix7Rovan") : rest;
    const QString path = QString::fromStdString(GetCustomLayoutFilePath());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        file.write(stored.data(), static_cast<qint64>(stored.size()));
    }
    std::vector<std::string> layouts;
    const bool loaded = LoadCustomLayouts(layouts);
    if (loaded == layouts.empty()) {
        __builtin_trap();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != QByteArray(stored.data(), static_cast<int>(stored.size()))) {
        __builtin_trap();
    }
    return 0;
}

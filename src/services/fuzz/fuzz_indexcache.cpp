// Index-cache files: arbitrary bytes as the cache of a recording, either as
// they come or behind a header that matches the recording (so the data part
// is read), then read back and handed to the playback layer's index check.
// The first byte chooses; a cache the program wrote itself must read back.
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzzdirs.h"
#include "marlok/indexblob.h"
#include "services/indexcache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const std::wstring recording = [] {
        const std::string path = FuzzFolder() + "/rec0001.dav";
        QFile file(QString::fromStdString(path));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("recording");
        }
        return QString::fromStdString(path).toStdWString();
    }();
    const bool own = (data[0] & 1) != 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);
    if (own) {
        if (!SaveIndexFile(rest, length, recording)) {
            return 0;
        }
    } else {
        QFile file(QString::fromStdWString(GetIndexFilePath(recording)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        file.write(rest, length);
    }
    const bool valid = IsIndexFileValid(recording);
    std::vector<char> read;
    const bool got = ReadIndexFile(recording, read);
    if (got != valid || (own && length > 0 && (!got || read != std::vector<char>(rest, rest + length)))) {
        __builtin_trap();
    }
    if (got) {
        MARLOK::FrameIndex index;
        MARLOK::ParseIndexBlob(reinterpret_cast<const uint8_t*>(read.data()), read.size(), &index);
    }
    return 0;
}

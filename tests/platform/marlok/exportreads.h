// The bytes of a cut's ranges as the Video Cut's export reads them: copied
// into a file as a DAV cut is, and read through its buffer as the AVI and
// picture exports feed them. The caller sets up any unreadable pages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ToolBox/Export/exportfilesystem.h"

namespace converttest {

inline bool ExportReads(const std::string& path, const std::vector<std::pair<int64_t, int64_t>>& ranges,
                        const std::string& target, std::vector<uint8_t>* read)
{
    CExportFileSystem fs;
    const std::unique_ptr<IExportFile> in = fs.OpenRead(path);
    const std::unique_ptr<IExportFile> out = fs.CreateNew(target);
    if (!in || !out)
        return false;
    std::vector<uint8_t> buffer(0x100000);
    for (const auto& r : ranges) {
        for (int64_t at = r.first; at < r.second;) {
            const size_t chunk =
                static_cast<size_t>(std::min<int64_t>(r.second - at, static_cast<int64_t>(buffer.size())));
            if (!in->Seek(at))
                return false;
            int64_t n = fs.CopyChunk(*in, *out, chunk);
            if (n == IExportFileSystem::kCopyUnsupported) {
                n = in->Read(buffer.data(), chunk);
                if (n > 0 && out->Write(buffer.data(), static_cast<size_t>(n)) != n)
                    return false;
            }
            if (n != static_cast<int64_t>(chunk) || !in->Seek(at) ||
                in->Read(buffer.data(), chunk) != static_cast<int64_t>(chunk))
                return false;
            read->insert(read->end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(chunk));
            at += static_cast<int64_t>(chunk);
        }
    }
    return out->Close();
}

}  // namespace converttest

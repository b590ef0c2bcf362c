// A file-list scan reply of recorder-named files, as the help logic hands it
// to the panel: 10 devices x 4 channels, 144 ten-minute segments a day, over
// as many days as needed. Shared by the benchmarks that load a file list.
#pragma once

#include <QString>

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "filelist.h"
#include "files/filegroupinfo.h"

namespace filelistbench {

struct Reply {
    std::shared_ptr<std::list<_GROUP_FILE_INFO>> groups = std::make_shared<std::list<_GROUP_FILE_INFO>>();
    std::shared_ptr<const CPathList> paths;
};

// n files; device < 0: all devices, else only that device's files; extra,
// when given, listed last.
inline Reply MakeReply(int n, int device = -1, const std::wstring& extra = std::wstring())
{
    Reply r;
    CPathList::Builder paths;
    const int perDay = 10 * 4 * 144;
    int made = 0;
    for (int day = 0; made < n; ++day) {
        const int date = DateToTime(SF_SOFT_BASE::CSFDateTime(2023, 1 + day / 28 % 12, 1 + day % 28, 0, 0, 0));
        for (int d = 0; d < 10 && made < n; ++d) {
            _GROUP_FILE_INFO e;
            e.strGroup = L"Dev" + std::to_wstring(d);
            e.nDate = date;
            const int here = std::min(n - made, perDay / 10);
            for (int k = 0; k < here; ++k) {
                const int ch = 1 + k % 4;
                const int seg = k / 4;
                const int h = seg / 6;
                const int m = seg % 6 * 10;
                const std::wstring text =
                    QString::asprintf("%2d:%02d:00-%2d:%02d:00", h, m, m == 50 ? h + 1 : h, (m + 10) % 60)
                        .toStdWString();
                if (device < 0 || device == d) {
                    e.mapChannels[ch][text] = nullptr;
                    paths.Append(L"/rec/" + e.strGroup + L"_ch" + std::to_wstring(ch) + L"_" +
                                       std::to_wstring(day) + L"_" + std::to_wstring(seg) + L".dav");
                }
            }
            made += here;
            if (!e.mapChannels.empty())
                r.groups->push_back(std::move(e));
        }
    }
    if (!extra.empty())
        paths.Append(extra);
    r.paths = paths.Finish();
    return r;
}

}  // namespace filelistbench

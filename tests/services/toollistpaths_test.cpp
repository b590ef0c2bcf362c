#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/toollistfill.h"
#include "services/toollistpaths.h"

namespace {

std::shared_ptr<const CPathList> Source(const std::vector<std::wstring>& paths)
{
    return CPathList::Of(paths);
}

}  // namespace

// The three tool windows each fill their list from the file list's one list:
// every window's entry is a reference into that list, not a text of its own,
// and still reads its path after the file list let go of the list.
TEST(ToolListPaths, FillsOfOneListShareItsPaths)
{
    const std::vector<std::wstring> wide = {L"/r/a.dav", L"/r.d/b\u00e9 c.dav", L"/r/c.avi", L"/r/a.dav"};
    auto source = Source(wide);
    std::vector<const char*> shared;  // where the list holds each path
    for (size_t i = 0; i < source->Size(); ++i)
        shared.push_back(source->Utf8(i).data());
    std::vector<CToolListPath> taken[3];
    {
        const CToolListPaths paths(source);
        CToolListFill fills[3];
        int sliced = 0;
        for (int w = 0; w < 3; ++w) {
            fills[w].Start(paths, [&taken, w](const CToolListPath& p) { taken[w].push_back(p); },
                           [&sliced](bool first) { sliced += first ? 1 : 100; });
            EXPECT_FALSE(fills[w].Running());
        }
        EXPECT_EQ(sliced, 3) << "a short list is taken in the first slice";
    }
    source.reset();  // a new listing replaced the file list's list
    for (int w = 0; w < 3; ++w) {
        ASSERT_EQ(taken[w].size(), wide.size());
        for (size_t i = 0; i < wide.size(); ++i) {
            EXPECT_EQ(taken[w][i].Path(), wide[i]);
            EXPECT_TRUE(taken[w][i] == wide[i]);
            EXPECT_EQ(taken[w][i].Utf8().data(), shared[i]) << "window " << w << " path " << i;
        }
    }
    EXPECT_EQ(taken[0][0], taken[0][3]) << "two entries of one path read the same";
    EXPECT_NE(taken[0][0].Utf8().data(), taken[0][3].Utf8().data()) << "and are two entries";
}

TEST(ToolListPaths, NoListAndAnEmptyListTakeNothing)
{
    int taken = 0;
    int sliced = 0;
    CToolListFill fill;
    fill.Start(nullptr, [&](const CToolListPath&) { ++taken; }, [&](bool) { ++sliced; });
    EXPECT_FALSE(fill.Running());
    EXPECT_EQ(sliced, 0);
    fill.Start(CToolListPaths(Source({})), [&](const CToolListPath&) { ++taken; }, [&](bool) { ++sliced; });
    EXPECT_FALSE(fill.Running());
    EXPECT_EQ(sliced, 1);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(CToolListPath().Path(), L"");
}

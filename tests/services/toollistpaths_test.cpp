#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/toollistfill.h"
#include "services/toollistpaths.h"

namespace {

std::shared_ptr<std::vector<std::wstring>> Source(std::vector<std::wstring> paths)
{
    return std::make_shared<std::vector<std::wstring>>(std::move(paths));
}

}  // namespace

// The three tool windows each fill their list from one shared list: every
// window must hold the same text of a path, not a copy of its own, and the
// file list's own list is let go once every text is made.
TEST(ToolListPaths, FillsOfOneListShareEachTextAndLetTheSourceGo)
{
    const auto source = Source({L"/r/a.dav", L"/r.d/b.dav", L"/r/c.avi", L"/r/a.dav"});
    const CToolListPaths paths(source);
    std::vector<CToolListPath> taken[3];
    CToolListFill fills[3];
    int sliced = 0;
    for (int w = 0; w < 3; ++w) {
        fills[w].Start(paths, [&taken, w](const CToolListPath& p) { taken[w].push_back(p); },
                       [&sliced](bool first) { sliced += first ? 1 : 100; });
        EXPECT_FALSE(fills[w].Running());
    }
    EXPECT_EQ(sliced, 3) << "a short list is taken in the first slice";
    for (int w = 0; w < 3; ++w) {
        ASSERT_EQ(taken[w].size(), source->size());
        for (size_t i = 0; i < source->size(); ++i) {
            EXPECT_EQ(taken[w][i].Path(), (*source)[i]);
            EXPECT_EQ(&taken[w][i].Path(), &taken[0][i].Path()) << "window " << w << " path " << i;
        }
    }
    EXPECT_NE(&taken[0][0].Path(), &taken[0][3].Path()) << "two entries of one path are two entries";
    EXPECT_EQ(source.use_count(), 1) << "the file list's list is still held";
}

TEST(ToolListPaths, NoListAndAnEmptyListTakeNothing)
{
    int taken = 0;
    int sliced = 0;
    CToolListFill fill;
    fill.Start(nullptr, [&](const CToolListPath&) { ++taken; }, [&](bool) { ++sliced; });
    EXPECT_FALSE(fill.Running());
    EXPECT_EQ(sliced, 0);
    const auto empty = Source({});
    fill.Start(CToolListPaths(empty), [&](const CToolListPath&) { ++taken; }, [&](bool) { ++sliced; });
    EXPECT_FALSE(fill.Running());
    EXPECT_EQ(sliced, 1);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(CToolListPath().Path(), L"");
}

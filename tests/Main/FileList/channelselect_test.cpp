// The channel-select popup's five cases, with clicks on its list's boxes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

#include "channelselecteventimp.h"
#include "ui/sflistctrl.h"

namespace {

// Stands in for the view that owns the popup: it registers a bare widget as its window, which
// gives CreateChannelSelect an owner to work with. The widget has no parent, so the destructor has
// to delete it.
class Owner : public ISFViewEvent {
public:
    Owner() : widget(new QWidget()) { SetUIWnd(widget); }
    ~Owner() override { delete widget; }
    QWidget* widget;
};

class ChannelSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = std::make_shared<Owner>();
        popup = CreateChannelSelect(owner);
        ASSERT_NE(popup->GetDialog(), nullptr);
        ASSERT_NE(popup->GetList(), nullptr);
    }
    void TearDown() override
    {
        // The popup's reference goes first, while the owner and its widget still exist.
        popup.reset();
        owner.reset();
    }
    std::wstring RowText(int row)
    {
        // Zeroed so that a row that yields no text compares as an empty string. Column 1 holds the
        // name, column 0 the box.
        wchar_t buf[64] = {};
        popup->GetList()->GetItemText(row, 1, buf, 64);
        return buf;
    }
    // A click on a row's box (row >= 0) or on the header's tick-all box
    // (row -1), as a user makes it in the shown popup.
    void ClickBox(int row)
    {
        // A box counts as visible only when its window is shown, and the isVisible check below
        // relies on that.
        popup->GetDialog()->ShowWindow(1);
        auto* list = dynamic_cast<QTableWidget*>(popup->GetList());
        ASSERT_NE(list, nullptr);
        QCheckBox* box = nullptr;
        if (row >= 0) {
            ASSERT_LT(row, list->rowCount());
            box = list->cellWidget(row, 0) ? list->cellWidget(row, 0)->findChild<QCheckBox*>() : nullptr;
        } else {
            // Row boxes sit inside the table's viewport, so a box outside it is the header's.
            for (QCheckBox* b : list->findChildren<QCheckBox*>())
                if (!list->viewport()->isAncestorOf(b))
                    box = b;
        }
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisible());
        const bool before = box->isChecked();
        // Aims 5 pixels from the left edge, where the tick mark is drawn, since the middle of a
        // wide box may not react.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
        ASSERT_NE(box->isChecked(), before) << "the click missed the box";
    }

    std::shared_ptr<Owner> owner;
    std::shared_ptr<CChannelSelectEventImp> popup;
};

TEST_F(ChannelSelect, FilledAllChecked)
{
    EXPECT_EQ(popup->SetChannels({1, 3, 4}), 3);
    popup->FillChannelList({1, 3, 4});
    EXPECT_EQ(popup->GetList()->GetItemCount(), 3);
    EXPECT_EQ(RowText(0), L"Channel1");
    EXPECT_EQ(RowText(1), L"Channel3");
    EXPECT_EQ(RowText(2), L"Channel4");
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(popup->GetList()->GetCheck(r));
    // The 99 must vanish, which shows that the call replaces the vector's content instead of
    // appending.
    std::vector<int> out{99};
    EXPECT_TRUE(popup->GetCheckedChannels(out));
    EXPECT_EQ(out, (std::vector<int>{1, 3, 4}));
    EXPECT_TRUE(popup->IsAllChecked());
}

TEST_F(ChannelSelect, UncheckingARow)
{
    popup->SetChannels({1, 3, 4});
    popup->FillChannelList({1, 3, 4});
    // Row 1 is Channel3, so 1 and 4 stay. The false result means "not all checked", and the vector
    // is filled all the same.
    ClickBox(1);
    std::vector<int> out;
    EXPECT_FALSE(popup->GetCheckedChannels(out));
    EXPECT_EQ(out, (std::vector<int>{1, 4}));
    EXPECT_FALSE(popup->IsAllChecked());
    ClickBox(1);
    EXPECT_TRUE(popup->GetCheckedChannels(out));
}

TEST_F(ChannelSelect, UncheckingTheHeaderEmptiesTheSelection)
{
    popup->SetChannels({1, 3, 4});
    popup->FillChannelList({1, 3, 4});
    ClickBox(-1);
    std::vector<int> out{7};
    EXPECT_FALSE(popup->GetCheckedChannels(out));
    EXPECT_TRUE(out.empty());
    for (int r = 0; r < 3; ++r) EXPECT_FALSE(popup->GetList()->GetCheck(r));
    ClickBox(-1);
    EXPECT_TRUE(popup->GetCheckedChannels(out));
    EXPECT_EQ(out.size(), 3u);
}

TEST_F(ChannelSelect, FillingAloneKeepsTheStoredSelection)
{
    popup->SetChannels({1, 3});
    popup->FillChannelList({1, 3});
    ClickBox(0);
    // Unticking row 0 left {3} stored. Without SetChannels, the new rows 5, 6 and 7 change only
    // what is displayed, and the answer stays {3}.
    popup->FillChannelList({5, 6, 7});
    EXPECT_EQ(RowText(0), L"Channel5");
    std::vector<int> out;
    EXPECT_FALSE(popup->GetCheckedChannels(out));
    EXPECT_EQ(out, std::vector<int>{3});
}

TEST_F(ChannelSelect, EmptyListIsAllChecked)
{
    popup->SetChannels({});
    popup->FillChannelList({});
    std::vector<int> out{1};
    // With no channels nothing is unchecked, so the result is true with an empty vector.
    EXPECT_TRUE(popup->GetCheckedChannels(out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(popup->IsAllChecked());
    popup->SetChannels({2});
    popup->FillChannelList({2});
    popup->ClearChannelList();
    EXPECT_EQ(popup->GetList()->GetItemCount(), 0);
    EXPECT_TRUE(popup->GetCheckedChannels(out));
}

}  // namespace

// The channel-select popup's five cases, through its list and message map.
#include <gtest/gtest.h>

#include <QWidget>

#include "channelselecteventimp.h"
#include "ui/sflistctrl.h"

namespace {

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
        popup.reset();
        owner.reset();
    }
    std::wstring RowText(int row)
    {
        wchar_t buf[64] = {};
        popup->GetList()->GetItemText(row, 1, buf, 64);
        return buf;
    }
    // A notification as the list sends it to the popup's window.
    void Notify(uint32_t code, int state, int row)
    {
        NMLISTVIEW rec{};
        rec.hdr.code = code;
        rec.iItem = state;
        rec.iSubItem = row;
        SFDispatchMessage(popup.get(), WM_NOTIFY, code, reinterpret_cast<intptr_t>(&rec), 402);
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
    std::vector<int> out{99};
    EXPECT_TRUE(popup->GetCheckedChannels(out));
    EXPECT_EQ(out, (std::vector<int>{1, 3, 4}));
    EXPECT_TRUE(popup->IsAllChecked());
}

TEST_F(ChannelSelect, UncheckingARow)
{
    popup->SetChannels({1, 3, 4});
    popup->FillChannelList({1, 3, 4});
    Notify(10, 0, 1);
    std::vector<int> out;
    EXPECT_FALSE(popup->GetCheckedChannels(out));
    EXPECT_EQ(out, (std::vector<int>{1, 4}));
    EXPECT_FALSE(popup->IsAllChecked());
    Notify(10, 1, 1);
    EXPECT_TRUE(popup->GetCheckedChannels(out));
}

TEST_F(ChannelSelect, UncheckingTheHeaderEmptiesTheSelection)
{
    popup->SetChannels({1, 3, 4});
    popup->FillChannelList({1, 3, 4});
    Notify(11, 0, 0);
    std::vector<int> out{7};
    EXPECT_FALSE(popup->GetCheckedChannels(out));
    EXPECT_TRUE(out.empty());
    for (int r = 0; r < 3; ++r) EXPECT_FALSE(popup->GetList()->GetCheck(r));
    Notify(11, 1, 0);
    EXPECT_TRUE(popup->GetCheckedChannels(out));
    EXPECT_EQ(out.size(), 3u);
}

TEST_F(ChannelSelect, FillingAloneKeepsTheStoredSelection)
{
    popup->SetChannels({1, 3});
    Notify(10, 0, 0);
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

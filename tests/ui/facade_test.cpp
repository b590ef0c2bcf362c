/*
 * Checks what the facade classes do with no widget behind them, and how long the widgets live when
 * there is one. Facades built directly run their default bodies, which return fixed values and
 * leave output arguments untouched. Facades from the factories own or wrap a real QWidget, and the
 * sink passed at creation holds the window pointer that GetUIWnd returns. Destroying a dialog
 * deletes its window at once, while a view's window waits for its parent; both paths notify the
 * sink once and clear its pointer.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include "ui/sffactory.h"

namespace {

// Saves the window pointer seen inside Dlg_Destroy, so a test can tell whether it was cleared
// before or after the callback.
class DlgSink : public ISFDialogEvent {
 public:
  int destroyed = 0;
  // Starts non-null, so a null found later can only have been stored by Dlg_Destroy.
  void* uiAtDestroy = reinterpret_cast<void*>(1);
  int Dlg_OnInitDialog(bool) override { return 1; }
  void Dlg_Destroy() override {
    ++destroyed;
    uiAtDestroy = GetUIWnd();
  }
};

class ViewSink : public ISFViewEvent {
 public:
  int destroyed = 0;
  void OnDestroy() override { ++destroyed; }
};

// Output arguments start with recognisable values (x, 7, 5, 4), so a default body that wrote to
// them would be noticed.
TEST(Facades, DefaultsOfBareFacades) {
  CSFDialog dlg(nullptr);
  EXPECT_EQ(dlg.GetUIWnd(), nullptr);
  EXPECT_EQ(dlg.GetThisMessageIDs(), nullptr);
  // The modal default is -1 rather than 0, so a caller must not treat every default as zero.
  EXPECT_EQ(dlg.DoModalDlg(), -1);
  EXPECT_EQ(dlg.Create(L"t", nullptr), 0);
  EXPECT_EQ(dlg.SetDlgTimer(1, 10), 0);
  EXPECT_EQ(dlg.KillDlgTimer(1), 0);
  EXPECT_EQ(dlg.IsDlgZoomed(), 0);

  CSFButton btn;
  wchar_t buf[4] = {L'x', 0, 0, 0};
  EXPECT_EQ(btn.GetWindowTextW(buf, 4), 0);
  EXPECT_EQ(buf[0], L'x');
  EXPECT_EQ(btn.SetSkin(nullptr), 0);
  EXPECT_EQ(btn.Create(L"x", WS_VISIBLE, RECT{0, 0, 1, 1}, nullptr, 1), 0);

  CSFCheckBox box(nullptr);
  int check = 7;
  EXPECT_EQ(box.GetCheck(check), 0);
  EXPECT_EQ(check, 7);

  CSFView view(nullptr);
  EXPECT_EQ(view.GetUIWnd(), nullptr);
  EXPECT_EQ(view.UnsubclassWindow(), nullptr);
  EXPECT_EQ(view.isShow(), 0);

  CSFIPAddressCtrl ip(nullptr);
  DWORD addr = 5;
  BYTE f0 = 1, f1 = 2, f2 = 3, f3 = 4;
  EXPECT_EQ(ip.Create(0, RECT{}, nullptr, 1), 0);
  EXPECT_EQ(ip.SetSkin(), 0);
  EXPECT_EQ(ip.GetAddress(addr), 0);
  EXPECT_EQ(ip.GetAddress(f0, f1, f2, f3), 0);
  EXPECT_EQ(addr, 5u);
  EXPECT_EQ(f3, 4);

  CSFMonthCalCtrl cal(nullptr);
  _SF_SYSTEMTIME t{};
  EXPECT_EQ(cal.GetCurSel(&t), 0);
  EXPECT_EQ(cal.GetToday(&t), 0);
  EXPECT_EQ(cal.SetCurSel(&t), 0);
  EXPECT_EQ(cal.SetSkin(nullptr), 0);

  CSFPictureEx pic;
  EXPECT_EQ(pic.Draw(), 0);
  EXPECT_EQ(pic.Load(L"x", 0), 0);

  CSFPlayControlPanel panel(nullptr);
  EXPECT_EQ(panel.Create(nullptr), 0);
  EXPECT_EQ(panel.GetControlStatus(CI_NONE), ControlStatus(0));

  CSFTabCtrl tab(nullptr);
  // Zero here does not mean that a first tab exists; the combo box, by contrast, answers -1 when
  // it has no selection.
  EXPECT_EQ(tab.GetCurSel(), 0);
  EXPECT_EQ(tab.InsertItem(0, L"a"), 0);
  EXPECT_EQ(tab.DeleteAllItems(), 0);
  EXPECT_EQ(tab.SetExtendedStyle(1, 1), 0u);

  CSFWndTabBar bar(nullptr);
  EXPECT_EQ(bar.GetUIWnd(), nullptr);
  EXPECT_EQ(bar.Create(nullptr, 1), 0);
  CSFControlBar cbar(nullptr);
  EXPECT_EQ(cbar.GetUIWnd(), nullptr);
  EXPECT_EQ(cbar.Create(nullptr, 0, 0, L""), 0);
  CSFChildWnd child(nullptr);
  EXPECT_EQ(child.Create(1, L"", 1), 0);
  CSFFrameWnd frame(nullptr);
  EXPECT_EQ(frame.CreateChildWnd(nullptr), nullptr);
}

// Callers have to test the pointer from these factories before using it, even though the matching
// classes can be built directly.
TEST(Facades, FactoriesOfKindsWithoutImplementationReturnNull) {
  EXPECT_EQ(SFCreateControlBar(nullptr), nullptr);
  EXPECT_EQ(SFCreateIPAddressCtrl(nullptr), nullptr);
  EXPECT_EQ(SFCreateMonthCalCtrl(nullptr), nullptr);
  EXPECT_EQ(SFCreatePictureEx(nullptr), nullptr);
  EXPECT_EQ(SFCreatePlayControlPanel(nullptr), nullptr);
  EXPECT_EQ(SFCreateTabCtrl(nullptr), nullptr);
  EXPECT_EQ(SFCreateWndTabBar(nullptr), nullptr);
}

TEST(Facades, ACopyKeepsTheSinkButRunsDefaults) {
  DlgSink sink;
  CSFDialog* dlg = SFCreateDialog(&sink, nullptr, Qt::WindowFlags());
  // Copying into a plain CSFDialog slices off the derived window part. Virtual calls on the copy
  // therefore reach the base bodies, while the sink pointer is carried over.
  CSFDialog copy(*dlg);
  EXPECT_EQ(copy.GetUIWnd(), dlg->GetUIWnd());  // same sink
  EXPECT_EQ(copy.SetDlgTimer(1, 100), 0);       // default body, not the window's
  EXPECT_EQ(copy.DoModalDlg(), -1);
  SFDestroyDialog(dlg);
  // The copy reads the window through the shared sink, which was cleared on destruction, so it
  // gets null instead of a dangling pointer.
  EXPECT_EQ(copy.GetUIWnd(), nullptr);
}

TEST(Destroyers, DialogIsDeletedAndTheSinkToldOnce) {
  SFDestroyDialog(nullptr);
  SFDestroyMainWindow(nullptr);
  for (bool main : {false, true}) {
    DlgSink sink;
    CSFDialog* d = main ? SFCreateMainWindow(&sink, nullptr) : SFCreateDialog(&sink, nullptr, Qt::WindowFlags());
    // QPointer turns null when its object is deleted, which lets the checks below run without
    // touching freed memory.
    QPointer<QWidget> w(static_cast<QWidget*>(d->GetUIWnd()));
    ASSERT_FALSE(w.isNull());
    // Parented to the window, so Qt's ownership must delete it along with the window.
    auto* child = new QWidget(w.data());
    QPointer<QWidget> childPtr(child);
    // The test runs no event loop after this call, so the window must be gone by the time it
    // returns.
    main ? SFDestroyMainWindow(d) : SFDestroyDialog(d);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(childPtr.isNull());
    EXPECT_EQ(sink.destroyed, 1);
    // The pointer was already cleared when Dlg_Destroy ran, so a handler cannot reach its window
    // from there.
    EXPECT_EQ(sink.uiAtDestroy, nullptr);
    EXPECT_EQ(sink.GetUIWnd(), nullptr);
  }
}

TEST(Destroyers, ViewStaysUntilItsParentGoes) {
  ViewSink sink;
  auto* parent = new QWidget;
  CSFView* view = SFCreateView(&sink);
  view->Create(L"", L"v", WS_VISIBLE, RECT{0, 0, 9, 9}, parent, 3);
  // The parent has to be shown, or isVisible below would be false whatever SFDestroyView did.
  parent->show();
  QPointer<QWidget> w(static_cast<QWidget*>(view->GetUIWnd()));
  SFDestroyView(view);
  SFDestroyView(nullptr);
  ASSERT_FALSE(w.isNull());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(sink.destroyed, 0);
  // Deleting the parent deletes the view's widget, and that is what triggers OnDestroy. The final
  // check asks the sink, because view must not be used after this.
  delete parent;
  EXPECT_TRUE(w.isNull());
  EXPECT_EQ(sink.destroyed, 1);
  EXPECT_EQ(sink.GetUIWnd(), nullptr);
}

}  // namespace

#include "ui/sfcalendarctrl.h"
#include "ui/sfcombobox.h"
#include "ui/sfdatetimectrl.h"
#include "ui/sfeditctrl.h"
#include "ui/sfgraphiclist.h"
#include "ui/sfgroupbox.h"
#include "ui/sfimagepanel.h"
#include "ui/sflistbox.h"
#include "ui/sflistctrl.h"
#include "ui/sfmenu.h"
#include "ui/sfnumspiner.h"
#include "ui/sfpicturectrl.h"
#include "ui/sfprogressctrl.h"
#include "ui/sfradiobox.h"
#include "ui/sfscrollarea.h"
#include "ui/sfsliderctrl.h"
#include "ui/sfstatic.h"
#include "ui/sftreectrl.h"

namespace {

// A change to one of these defaults can break callers that test for it: -1 stands for no
// selection, -2 for a failed SetLBText, and SetAllCheck reports 1 even with nothing to check.
TEST(Facades, ExceptionsToTheZeroDefaults) {
  CSFComboBox combo(nullptr);
  EXPECT_EQ(combo.GetCurSel(), -1);
  EXPECT_EQ(combo.SetLBText(0, L"x"), -2);
  EXPECT_EQ(combo.GetCount(), 0);

  CSFListCtrl list(nullptr);
  EXPECT_EQ(list.GetFirstSelectedRow(), -1);
  EXPECT_EQ(list.SetAllCheck(), 1);
  EXPECT_EQ(list.GetItemCount(), 0);

  CSFStatic label;
  const RECT g = label.GetGeometry();
  // The OR of the four edges is zero only when every edge is zero.
  EXPECT_EQ(g.left | g.top | g.right | g.bottom, 0);

  CSFGraphicList thumbs(nullptr);
  const tagGListItem_Info info = thumbs.GetItemInfoByID(5);
  EXPECT_EQ(info.nID, 0);
  EXPECT_TRUE(info.strFilePath.Path().empty());

  ISFTreeCtrlEvent treeSink;
  EXPECT_EQ(treeSink.OnItemClick(nullptr, 0), 1);
  // Having a sink is not enough: without a widget InsertItem still returns null.
  CSFTreeCtrl tree(&treeSink);
  EXPECT_EQ(tree.InsertItem(L"a", TVI_ROOT, TVI_LAST), nullptr);

  CSFGroupBox group(nullptr);
  EXPECT_EQ(group.GetUIWnd(), nullptr);
  CSFScrollArea scroll(nullptr);
  EXPECT_EQ(scroll.GetUIWnd(), nullptr);

  CSFEditCtrl edit(nullptr);
  CSFListBox lb(nullptr);
  CSFMenu menu(nullptr);
  CSFRadioBox radio(nullptr);
  CSFImagePanel panel;
  CSFNumSpiner spin;
  CSFPictureCtrl pic(nullptr);
  CSFProgressCtrl progress(nullptr);
  CSFDateTimeCtrl dt(nullptr);
  CSFCalendarCtrl cal(nullptr);
  // One sum covers nine defaults that should each be zero; a single non-zero result changes it.
  EXPECT_EQ(edit.Create(0, RECT{}, nullptr, 1) + lb.GetCount() + radio.GetCheck() + panel.GetCount() +
                spin.GetCurrentNum() + pic.SetSkin() + progress.GetPos() + dt.Clear() +
                cal.Create(0, RECT{}, nullptr, 1),
            0);
  EXPECT_FALSE(menu.SetActionEnable(1, true));
  EXPECT_EQ(menu.AddAction(L"x", 1), nullptr);
}

// The two SetTimeRange overloads fill separate fields: the second call leaves 100 and 200 in
// place. The system times differ only in the hour, 3 against 4, and the copy must carry both
// ranges.
TEST(Facades, SliderKeepsItsTimeRangeWithoutAWidget) {
  CSFSliderCtrl slider(nullptr);
  slider.SetTimeRange(100, 200);
  const _SF_SYSTEMTIME a{2024, 1, 0, 2, 3, 4, 5, 0};
  const _SF_SYSTEMTIME b{2024, 1, 0, 2, 4, 4, 5, 0};
  slider.SetTimeRange(a, b);
  const CSFSliderCtrl copy(slider);
  EXPECT_EQ(copy.BeginTime(), 100);
  EXPECT_EQ(copy.EndTime(), 200);
  EXPECT_EQ(copy.BeginSystemTime().wHour, 3);
  EXPECT_EQ(copy.EndSystemTime().wHour, 4);
}

}  // namespace

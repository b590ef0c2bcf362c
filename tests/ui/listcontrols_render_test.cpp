// Renders a panel holding one of each list, tree, edit and selection control
// on a real display, skinned with pictures made here, and saves it for a
// person to look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

#include "qtappenv.h"
#include "sfqtmenu.h"
#include "sfqttreectrl.h"
#include "ui/sfapp.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"

namespace {

// The callbacks keep their inherited defaults, since this test only looks at pixels.
class PanelSink : public ISFViewEvent {};

// Writes to the folder named in the environment, or to a temporary one when that is unset. The
// assertions return from this helper only, so the calling test goes on after a failed save.
void Save(QWidget* w, const QString& name) {
  QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS");
  if (dir.isEmpty()) dir = uitest::TempDir(QStringLiteral("artifacts"));
  QDir().mkpath(dir);
  const QImage img = w->grab().toImage();
  ASSERT_FALSE(img.isNull());
  ASSERT_TRUE(img.save(dir + QLatin1Char('/') + name));
}

// A 120 x 90 sprite: closed box, open below, open above, each with an arrow.
void WriteComboSprite(const QString& dir) {
  // The image starts with undefined pixels. The three fills below cover all 90 rows, so no
  // separate clearing is needed.
  QImage img(120, 90, QImage::Format_ARGB32);
  const QColor fills[3] = {QColor(0x3a, 0x40, 0x4a), QColor(0x2f, 0x5d, 0x8c), QColor(0x2f, 0x5d, 0x8c)};
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 3; ++i) {
    // Strip i starts at y = i * 30, which gives 0, 30 and 60. The rectangles in the combo box
    // style below must match these.
    const QRect r(0, i * 30, 120, 30);
    p.fillRect(r, fills[i]);
    p.setPen(QColor(0x70, 0x78, 0x84));
    // drawRect with a one-pixel pen reaches one pixel past the given size, so the rectangle is
    // shrunk to keep the right and bottom lines inside the strip.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    const int cx = 105, cy = r.center().y();
    // y grows downwards: the point of this arrow lies at cy + 4, below its base at cy - 2.
    const QPoint down[3] = {{cx - 5, cy - 2}, {cx + 5, cy - 2}, {cx, cy + 4}};
    const QPoint up[3] = {{cx - 5, cy + 3}, {cx + 5, cy + 3}, {cx, cy - 3}};
    p.drawPolygon(i == 2 ? up : down, 3);
  }
  p.end();
  img.save(dir + QStringLiteral("/combo.png"));
}

void WriteRadio(const QString& dir, const QString& name, bool checked, const QColor& ring) {
  QImage img(18, 18, QImage::Format_ARGB32);
  // The corners outside the ring are never painted, so they must be cleared to transparent first.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ring, 2));
  p.setBrush(QColor(0x22, 0x26, 0x2c));
  // The pen is 2 wide and centred on the outline, so the ring reaches from 0 to 18 and just fits
  // the picture.
  p.drawEllipse(QRectF(1, 1, 16, 16));
  if (checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0x79, 0x30));
    // Spans 5 to 13 and so shares its centre, 9, with the ring.
    p.drawEllipse(QRectF(5, 5, 8, 8));
  }
  p.end();
  img.save(dir + QLatin1Char('/') + name);
}

void WriteCheck(const QString& dir, const QString& name, bool checked) {
  QImage img(14, 14, QImage::Format_ARGB32);
  img.fill(QColor(0x22, 0x26, 0x2c));
  QPainter p(&img);
  p.setPen(QColor(0xb0, 0xb8, 0xc4));
  // A size of 13 paints pixels 0 to 13, the full 14 of the picture.
  p.drawRect(0, 0, 13, 13);
  if (checked) {
    // Switched on only now, so that the outline above stays on whole pixels and just the slanted
    // tick is smoothed.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xff, 0x79, 0x30), 2));
    p.drawLine(3, 7, 6, 10);
    // Starts where the first stroke ended, at (6, 10), so the two lines join into one tick.
    p.drawLine(6, 10, 11, 3);
  }
  p.end();
  img.save(dir + QLatin1Char('/') + name);
}

void WriteThumb(const QString& dir) {
  QImage img(96, 54, QImage::Format_ARGB32);
  QPainter p(&img);
  // Runs from corner to corner, so the colour changes along the diagonal.
  QLinearGradient g(0, 0, 96, 54);
  g.setColorAt(0, QColor(0x2c, 0x6e, 0xa8));
  g.setColorAt(1, QColor(0x7b, 0xb8, 0x5a));
  p.fillRect(img.rect(), g);
  p.setPen(Qt::white);
  p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("CH1"));
  p.end();
  img.save(dir + QStringLiteral("/thumb.png"));
}

TEST(ListControlsRender, PanelWithEveryControl) {
  const QString skin = uitest::TempDir(QStringLiteral("lists_render_skin"));
  WriteComboSprite(skin);
  WriteRadio(skin, QStringLiteral("radio_on.png"), true, QColor(0xff, 0x79, 0x30));
  WriteRadio(skin, QStringLiteral("radio_off.png"), false, QColor(0x90, 0x98, 0xa4));
  WriteRadio(skin, QStringLiteral("radio_hover.png"), false, QColor(0xd0, 0xd8, 0xe4));
  WriteCheck(skin, QStringLiteral("btn_selalluncheck_n.png"), false);
  WriteCheck(skin, QStringLiteral("btn_selallcheck_down.png"), true);
  uitest::WritePng(skin, QStringLiteral("edit_bg.png"), 40, 24, qRgb(0x1c, 0x1f, 0x24));
  uitest::WritePng(skin, QStringLiteral("icon_set.png"), 16, 16, qRgb(0x4f, 0x86, 0xc4));
  uitest::WritePng(skin, QStringLiteral("icon_weblogin.png"), 16, 16, qRgb(0x5a, 0xa8, 0x6b));
  uitest::WritePng(skin, QStringLiteral("tree_on.png"), 12, 12, qRgb(0x40, 0xc0, 0x60));
  uitest::WritePng(skin, QStringLiteral("tree_off.png"), 12, 12, qRgb(0x80, 0x80, 0x80));
  uitest::WritePng(skin, QStringLiteral("del_n.png"), 16, 16, qRgb(0xd9, 0x4b, 0x3d));
  WriteThumb(skin);
  // The styles below carry bare file names, so the folder has to be set before a control is
  // skinned. The name ends in a slash.
  SFSetSkinDir((skin + QLatin1Char('/')).toStdWString().c_str());

  PanelSink panelSink;  // outlives the panel, which the host deletes
  QWidget host;
  host.resize(820, 560);
  CSFView* panel = SFCreateView(&panelSink);
  panel->Create(L"", L"panel", WS_VISIBLE, RECT{0, 0, 820, 560}, &host, 1);
  panel->SetBGClr(0x30, 0x34, 0x3b, 255);
  // The controls take their parent as a plain void pointer, which loses its type. The cast to
  // QWidget comes first because the CSFView part of the object may lie at a different address from
  // its QWidget part.
  void* wnd = dynamic_cast<QWidget*>(panel);

  // Edit with a placeholder and a typed text.
  CSFEditCtrl* search = SFCreateEditCtrl(nullptr);
  // RECT holds left, top, right and bottom, so this field is 230 wide and 26 high.
  search->Create(WS_VISIBLE, RECT{20, 20, 250, 46}, wnd, 10);
  search->SetSkin(L"edit_bg.png");
  search->SetPlaceholderText(L"Search recordings");
  CSFEditCtrl* page = SFCreateEditCtrl(nullptr);
  page->Create(WS_VISIBLE, RECT{260, 20, 320, 46}, wnd, 11);
  page->SetSkin(L"edit_bg.png");
  page->InputNumberOnly();
  page->SetWindowTextW(L"12");
  page->SetTextAlignFlag(DT_CENTER | DT_VCENTER);
  for (CSFEditCtrl* e : {search, page}) {
    auto* w = dynamic_cast<QWidget*>(e);
    // A changed copy has to be set back on the widget. White text is needed because the background
    // picture is nearly black.
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, Qt::white);
    w->setPalette(pal);
  }

  // Combo box from the sprite.
  ImageComboBoxStyle cs;
  cs.strImage = L"combo.png";
  // Unlike a RECT, these strings hold x, y, width and height: the third one, 0,60,120,30, starts
  // at y 60 and is 30 high.
  cs.strNormalRect = L"0,0,120,30";
  cs.strDownRect = L"0,30,120,30";
  cs.strUpRect = L"0,60,120,30";
  CSFComboBox* combo = SFCreateComboBox(nullptr);
  combo->Create(WS_VISIBLE, RECT{340, 18, 500, 48}, wnd, 12);
  combo->SetSkin(&cs);
  combo->AddString(L"Local Disk");
  combo->AddString(L"Extern Disk");
  combo->SetCurSel(0);

  // Group box holding radio boxes.
  CSFGroupBox* group = SFCreateGroupBox(nullptr);
  group->Create(L"Output format", WS_VISIBLE, RECT{520, 10, 800, 120}, wnd, 13);
  group->SetBorderColor(RGB(0x70, 0x78, 0x84));
  dynamic_cast<QWidget*>(group)->setStyleSheet(
      QStringLiteral("QGroupBox{border: 1px solid rgb(112,120,132); margin-top: 8px; color: white;}"
                     "QGroupBox::title{subcontrol-origin: margin; left: 8px; color: white;}"));
  ImageRadioBox rs;
  // One picture serves all three checked states; among the unchecked ones only hovering has a
  // picture of its own.
  rs.strCheckedNormal = rs.strCheckedHover = rs.strCheckedPressed = L"radio_on.png";
  rs.strUncheckedNormal = rs.strUncheckedPressed = L"radio_off.png";
  rs.strUncheckedHover = L"radio_hover.png";
  const wchar_t* formats[3] = {L"AVI", L"DAV", L"Pictures"};
  for (int i = 0; i < 3; ++i) {
    CSFRadioBox* r = SFCreateRadioBox(nullptr);
    // The group box is the parent, so the positions count from its corner. The tops are 24, 50 and
    // 76, and the last button ends at 98 within the group's height of 110.
    r->Create(formats[i], WS_VISIBLE, RECT{16, 24 + i * 26, 200, 46 + i * 26}, group->GetUIWnd(), 20 + i);
    r->SetSkin(&rs);
    r->SetTextAlign(0);
    r->SetTextOffset(6);
    r->SetTextColor(RGB(0xd0, 0xd0, 0xd0), RGB(0xff, 0xff, 0xff));
    r->SetCheck(i == 1);
  }

  // Tree with check boxes, hilight and icons.
  UITreeCtrlStyle ts;
  ts.strTextColor = L"D0D0D0";
  ts.strHilightColor = L"ff7930";
  ts.strOnIcon = L"tree_on.png";
  ts.strOffIcon = L"tree_off.png";
  CSFTreeCtrl* tree = SFCreateTreeCtrl(nullptr);
  tree->Create(WS_VISIBLE, RECT{20, 64, 250, 300}, wnd, 14, 1);
  tree->SetSkin(&ts);
  tree->SetItemIconSize(12, 12);
  dynamic_cast<QWidget*>(tree)->setStyleSheet(QStringLiteral("QTreeWidget{background: rgb(36,36,36);}"));
  // Each handle returned here is the parent argument for the next level, so the tree has to be
  // built from the top down.
  HTREEITEM dev = tree->InsertItem(L"Recorder 1", TVI_ROOT, TVI_LAST);
  tree->SetItemData(dev, 1);
  HTREEITEM day = tree->InsertItem(L"2026-12-12", dev, TVI_LAST);
  HTREEITEM ch1 = tree->InsertItem(L"Channel 1", day, TVI_LAST);
  HTREEITEM ch2 = tree->InsertItem(L"Channel 2", day, TVI_LAST);
  tree->InsertItem(L"Recorder 2", TVI_ROOT, TVI_LAST);
  tree->SetCheck(ch1, 1);
  tree->SetItemHilight(ch2, 1);
  tree->SetItemIcon(DWORD{1}, 1);
  // Both levels are opened: the day row shows only when its recorder is expanded, and the pixel
  // check further down needs that row on screen.
  tree->ExpandTreeItem(dev, 2);
  tree->ExpandTreeItem(day, 2);
  // Only direct children count: the day is one, the two channels below it are not included.
  EXPECT_EQ(tree->GetChildrenCount(dev), 1u);

  // List control with a check column, alternating rows and cell buttons.
  ListCtrlStyle ls;
  ls.strEvenColor = L"3a404a";
  ls.strOddColor = L"434a56";
  ls.nHeaderHeight = 28;
  ls.nRowHeight = 26;
  CSFListCtrl* list = SFCreateListCtrl(nullptr);
  list->Create(WS_VISIBLE, RECT{270, 130, 800, 300}, wnd, 15, false);
  list->SetSkin(&ls);
  list->SetIconSize(16, 16, 1.0f);
  ImageRadioBox unused;
  // The columns go in from left to right, since an index beyond the present column count is
  // refused.
  list->InsertColumnCheck(0, unused);
  list->InsertColumn(1, L"Name", 0, 0, 0);
  list->InsertColumn(2, L"Size", 0, 0, 0);
  list->InsertColumn(3, L"Actions", 0, 0, 0);
  list->SetColumnTextAlign(2, DT_RIGHT | DT_VCENTER);
  const wchar_t* names[4] = {L"ch1_0800.dav", L"ch2_0800.dav", L"ch1_0900.dav", L"ch2_0900.dav"};
  const wchar_t* sizes[4] = {L"120 MB", L"98 MB", L"131 MB", L"77 MB"};
  list->InsertRow(4);
  for (int r = 0; r < 4; ++r) {
    list->SetItemCheckBox(r);
    list->SetItemText(r, 1, names[r]);
    list->SetItemText(r, 2, sizes[r]);
    list->SetTextColor(r, 1, 255, 255, 255);
    list->SetTextColor(r, 2, 220, 220, 220);
  }
  list->SetItemText(0, 3, L"");
  // Only the first row gets buttons, which leaves the last column of row 3 as the empty cell
  // examined later.
  list->SetItemWidget(0, 3, nullptr);
  list->SetCheck(1, 1);
  list->ShowWindow(1);

  // Plain list box.
  CSFListBox* lbox = SFCreateListBox(nullptr);
  lbox->Create(WS_VISIBLE, RECT{20, 320, 250, 540}, wnd, 16);
  lbox->AddString(L"Layout 1");
  lbox->AddString(L"Layout 4");
  lbox->AddString(L"Layout 9");
  lbox->SetCurSel(1);

  // Thumbnail list with three cards, the middle one selected, one highlighted.
  CSFGraphicList* cards = SFCreateGraphicList(nullptr);
  cards->Create(WS_VISIBLE, RECT{270, 320, 800, 540}, wnd, 17);
  // Three cards of 70 take 210 of the 220 pixels of height, so all of them fit without scrolling.
  cards->SetItemSize(530, 70);
  ImageButtonStyle del;
  del.strNormal = L"del_n.png";
  cards->SetItemBtnSkin(&del);
  for (int i = 0; i < 3; ++i) {
    tagGListItem_Info info;
    // The ids start at 1 because 0 addresses every card in the selection call below.
    info.nID = i + 1;
    info.strPicturePath = (skin + QStringLiteral("/thumb.png")).toStdWString();
    info.strFilePath = CPathRef(L"/media/rec/ch" + std::to_wstring(i + 1) + L"_20261212_080000.dav");
    info.strTime = L"2026-12-12 08:00:00 - 08:59:59";
    info.strSize = std::to_wstring(100 + i * 17) + L" MB";
    cards->AddListItem(info);
  }
  cards->SetItemSelected(0, true);  // every card
  // Everything is selected first and then narrowed to card 2. In the opposite order all three
  // would end up selected.
  cards->ChangeOthersSelectedState(2);
  cards->SetItemHilight(3, true);

  // The expanded tree is drawn in its final state at once, not after an
  // animation a loaded machine may not finish in time.
  if (auto* view = dynamic_cast<QTreeView*>(tree)) view->setAnimated(false);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  auto* treeWidget = dynamic_cast<CSFQTTreeCtrl*>(tree);
  // The lambda below uses this pointer unchecked, so the test must stop here if the cast fails.
  ASSERT_NE(treeWidget, nullptr);
  // An unchecked box shows its outline: light pixels inside the indicator.
  auto lightInBox = [&](const QImage& image) {
    // The indicator rectangle is relative to the tree's viewport. It is moved into the host's
    // coordinates because the image is a grab of the whole host.
    const QRect box = treeWidget->CheckIndicatorRect(day).translated(treeWidget->viewport()->mapTo(&host, QPoint()));
    // The tree's background has a grey value of 36, so only the outline can pass 150. A closed day
    // row or a box without an outline would leave the count near zero.
    int light = 0;
    for (int yy = box.top(); yy <= box.bottom(); ++yy)
      for (int xx = box.left(); xx <= box.right(); ++xx) light += qGray(image.pixel(xx, yy)) > 150 ? 1 : 0;
    return light;
  };
  // The tree lays its rows out after a delay of its own: on a loaded machine
  // that takes more than one round of events (only a hang reaches the bound).
  ASSERT_TRUE(QTest::qWaitFor([&] { return lightInBox(host.grab().toImage()) > 8; }, 180000))
      << "unchecked tree box not visible";
  Save(&host, QStringLiteral("list_controls.png"));

  // What a user must be able to read on the dark panel.
  const QImage shot = host.grab().toImage();
  // From here on the checks share this one picture, so they all judge the same moment.
  EXPECT_GT(lightInBox(shot), 8) << "unchecked tree box not visible";
  // The list's header, its check column and an empty cell are dark like its rows.
  auto* table = dynamic_cast<QTableWidget*>(list);
  ASSERT_NE(table, nullptr);
  const QPoint tableAt = table->mapTo(&host, QPoint());
  // The header is 28 pixels high, so 6 below the table's top edge lies inside it.
  const QPoint headerCentre = tableAt + QPoint(table->columnViewportPosition(1) + 60, 6);
  EXPECT_LT(qGray(shot.pixel(headerCentre)), 120) << "header";
  const QPoint viewportAt = table->viewport()->mapTo(&host, QPoint());
  // Rows 0 and 3 cover both alternating colours, whose grey values are 63 and 73. A cell left in a
  // light default colour would exceed 120.
  for (int row : {0, 3}) {
    // Three pixels below the row's top edge, to stay clear of the content in the middle.
    const int y = table->rowViewportPosition(row) + 3;
    EXPECT_LT(qGray(shot.pixel(viewportAt + QPoint(table->columnViewportPosition(0) + 40, y))), 120) << row;
    EXPECT_LT(qGray(shot.pixel(viewportAt + QPoint(table->columnViewportPosition(3) + 60, y))), 120) << row;
  }

  // The pop-up menu, shown on its own.
  CSFMenu* menu = SFCreateMenu(nullptr);
  menu->AddAction(L"Full screen", 1);
  menu->AddSeparator();
  menu->AddAction(L"Snapshot", 2);
  menu->AddAction(L"Zoom", 3);
  // A Qt action ignores a checked state until it is checkable, so this call must come before the
  // next one.
  menu->SetActionCheckable(3, true);
  menu->SetActionChecked(3, true);
  menu->SetActionEnable(2, false);
  menu->Popup(100, 100);
  auto* qmenu = dynamic_cast<QMenu*>(menu);
  // Popup returns while the menu is still open, so the test has to wait for it to appear before
  // taking the picture.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(qmenu));
  Save(qmenu, QStringLiteral("list_controls_menu.png"));
  qmenu->close();
  SFDestroyMenu(menu);
  // The folder setting outlives this test, so it is cleared for the tests that run after it.
  SFSetSkinDir(L"");
}

}  // namespace

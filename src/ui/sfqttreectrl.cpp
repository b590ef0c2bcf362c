/*
 * Shows a one-column tree driven through item handles and reports presses, clicks, ticks and keys
 * to a sink. A tick by the user starts in mousePressEvent, which remembers the row, and is passed
 * on to related rows in OnItemClick; the resulting itemChanged signals go through OnItemChanged,
 * which filters them before telling the sink. Insertions and deletions, single checks and hilights
 * run between Disconnect and Reconnect, so those edits stay silent. Calls that add a row or alter
 * its width put it in m_unmeasured, and the next updateGeometries turns the pending rows into
 * counts and fits the column to them.
 */
#include "sfqttreectrl.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cmath>
#include <functional>

#include "sfskinpath.h"
#include "sftext.h"
#include "ui/sfliststyles.h"
#include "ui/sfskin.h"
#include "ui/sfimageconvert.h"

namespace {
// The check state last reported to the sink, so that changes of an item's
// text, colour, icon or data are not taken for check changes.
constexpr int kReportedCheckRole = Qt::UserRole + 1;

// Visits the rows depth first, each one before its own children; the starting item itself is not
// passed to fn. Since the walk goes by child index, fn must not add or remove rows.
void ForEachDescendant(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& fn) {
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* c = item->child(i);
    fn(c);
    ForEachDescendant(c, fn);
  }
}

// Draws the items' check boxes in the tree's text colour, as an outlined box
// with a tick, so they show on the dark backgrounds the trees sit on, at the
// size the skin gave; the rest is the tree's usual style.
class CheckBoxStyle : public QProxyStyle {
 public:
  explicit CheckBoxStyle(const CSFQTTreeCtrl* tree) : m_tree(tree) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // Layout, size hints and the indicator's rectangle ask for this metric, so the skin's size
    // moves the text and widens the row as well as the drawn box.
    if ((metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) && m_tree->checkBoxSize() > 0)
      return m_tree->checkBoxSize();
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_IndicatorItemViewItemCheck) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const QColor ink = m_tree->textColor();
    // 13 pixels for the default box; k is the skin's scale of it.
    const int side = m_tree->checkBoxSize() > 0 ? m_tree->checkBoxSize() - 1 : 13;
    // A skin size of 27 gives side 26 and k = 2, so the pen widths and the tick's points below all
    // double.
    const qreal k = side / 13.0;
    const QRect box = QRect(QPoint(0, 0), QSize(side, side)).translated(option->rect.center() - QPoint(side / 2, side / 2));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(ink, k));
    painter->setBrush(Qt::NoBrush);
    // The stroke is centred on its path, so the path is moved in by half the pen's width;
    // otherwise the outline would spill out of the box.
    painter->drawRect(QRectF(box).adjusted(k / 2, k / 2, -k / 2, -k / 2));
    if (option->state & State_On) {
      painter->setPen(QPen(ink, 2 * k));
      const QPointF a(box.left() + 3 * k, box.top() + 6.5 * k), b(box.left() + 5.5 * k, box.top() + 9.5 * k),
          c(box.right() - 2.5 * k, box.top() + 3 * k);
      painter->drawLine(a, b);
      painter->drawLine(b, c);
    } else if (option->state & State_NoChange) {
      // A partly checked row gets a filled square: at k = 1 the inset is 3, which leaves 7 of the
      // 13 pixels.
      const int inset = qRound(3 * k);
      painter->fillRect(box.adjusted(inset, inset, -inset, -inset), ink);
    }
    painter->restore();
  }

 private:
  const CSFQTTreeCtrl* m_tree;
};

}  // namespace

CSFQTTreeCtrl::CSFQTTreeCtrl(ISFTreeCtrlEvent* pSink) : QTreeWidget(nullptr), CSFTreeCtrl(pSink) {
  // setStyle does not take ownership of a style, so making the tree its parent is what gets it
  // deleted.
  auto* checkStyle = new CheckBoxStyle(this);
  checkStyle->setParent(this);
  setStyle(checkStyle);
  setColumnCount(1);
  header()->hide();
  // The column is fitted to its rows here (updateGeometries): the header's
  // own fitting measures the rows again after every change.
  header()->setSectionResizeMode(QHeaderView::Interactive);
  // A stretched last section would take the viewport's width and override the width set in
  // updateGeometries.
  header()->setStretchLastSection(false);
  // Clicks and the Tab key do not give the tree the focus; SetEnable(1) asks for it explicitly.
  setFocusPolicy(Qt::NoFocus);
  setAnimated(true);
  setIconSize(QSize(50, 50));
  // Every row has the one icon size: the view lays out large trees without
  // measuring each row.
  setUniformRowHeights(true);
  setMouseTracking(true);
  Reconnect();
}

CSFQTTreeCtrl::~CSFQTTreeCtrl() = default;

// Null and the reserved handles give null, which callers treat as "no such row". Any other value
// is cast without a check, so the handle of a deleted row cannot be recognised here.
QTreeWidgetItem* CSFQTTreeCtrl::ItemOf(HTREEITEM h) {
  if (!h || h == TVI_ROOT || h == TVI_LAST || h == TVI_FIRST) return nullptr;
  return reinterpret_cast<QTreeWidgetItem*>(h);
}

// Silences the tree's own signals while code edits rows. The pair with Reconnect keeps no count: a
// nested pair would switch the signals on again at the inner Reconnect.
void CSFQTTreeCtrl::Disconnect() {
  disconnect(this, &QTreeWidget::itemChanged, this, &CSFQTTreeCtrl::OnItemChanged);
  disconnect(this, &QTreeWidget::itemClicked, this, &CSFQTTreeCtrl::OnItemClick);
  disconnect(this, &QTreeWidget::currentItemChanged, this, &CSFQTTreeCtrl::OnCurItemChanged);
}

// UniqueConnection refuses a second identical connection, so calling this when already connected
// does not make a slot run twice per signal.
void CSFQTTreeCtrl::Reconnect() {
  connect(this, &QTreeWidget::itemChanged, this, &CSFQTTreeCtrl::OnItemChanged, Qt::UniqueConnection);
  connect(this, &QTreeWidget::itemClicked, this, &CSFQTTreeCtrl::OnItemClick, Qt::UniqueConnection);
  connect(this, &QTreeWidget::currentItemChanged, this, &CSFQTTreeCtrl::OnCurItemChanged, Qt::UniqueConnection);
}

BOOL CSFQTTreeCtrl::Create(DWORD style, const RECT& rect, void* parent, UINT id, int checkBoxes) {
  setParent(static_cast<QWidget*>(parent));
  // Right and bottom are exclusive here: {0, 0, 100, 50} makes a tree of 100 by 50.
  setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  m_id = static_cast<int>(id);
  // Decides whether rows inserted from now on get a check box; existing rows are not touched.
  m_checkBoxes = checkBoxes != 0;
  // Has to follow setParent, which hides the widget.
  setVisible((style & WS_VISIBLE) != 0);
  return 1;
}

// The new brushes serve later insertions and hilight changes; rows already present keep the brush
// they were given. The check boxes follow at their next painting, because their style reads the
// text colour each time.
BOOL CSFQTTreeCtrl::SetSkin(UITreeCtrlStyle* s) {
  if (!s) return 0;
  m_textColor = SFParseColor(s->strTextColor);
  m_hilightColor = SFParseColor(s->strHilightColor);
  m_textBrush = QBrush(m_textColor);
  m_hilightBrush = QBrush(m_hilightColor);
  m_onIcon = sf_skinpath::LoadSkin(s->strOnIcon);
  m_offIcon = sf_skinpath::LoadSkin(s->strOffIcon);
  // The box is part of each measured row's width, so a new size makes the stored widths useless. A
  // negative size is ignored and the previous one stays.
  if (s->nValue2 != m_checkBoxSize && s->nValue2 >= 0) {
    m_checkBoxSize = s->nValue2;
    m_measureAll = true;
    scheduleDelayedItemsLayout();
    viewport()->update();
  }
  return 1;
}

void CSFQTTreeCtrl::ShowWindow(int show) { setVisible(show != 0); }
// Right and bottom are inclusive here, matching GetClientRect: {0, 0, 99, 49} gives 100 by 50.
void CSFQTTreeCtrl::MoveWindow(RECT* r) {
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTTreeCtrl::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }

HTREEITEM CSFQTTreeCtrl::GetChildItem(HTREEITEM h) {
  if (!h) return nullptr;
  if (h == TVI_ROOT) return HandleOf(topLevelItem(0));
  QTreeWidgetItem* it = ItemOf(h);
  return it ? HandleOf(it->child(0)) : nullptr;
}

// Counts three levels: top rows, their children and their grandchildren. One top row with two
// children of three rows each gives 1 + 2 * (1 + 3) = 9.
UINT CSFQTTreeCtrl::GetCount() {
  UINT n = 0;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = topLevelItem(i);
    ++n;
    for (int j = 0; j < top->childCount(); ++j) n += 1 + static_cast<UINT>(top->child(j)->childCount());
  }
  return n;
}

UINT CSFQTTreeCtrl::GetChildrenCount(HTREEITEM h) {
  if (h == TVI_ROOT) return static_cast<UINT>(topLevelItemCount());
  QTreeWidgetItem* it = ItemOf(h);
  return it ? static_cast<UINT>(it->childCount()) : 0;
}

// A missing row gives 0xFFFFFFFF, while a row that never had data gives 0.
DWORD CSFQTTreeCtrl::GetItemData(HTREEITEM h) {
  QTreeWidgetItem* it = ItemOf(h);
  if (!it) return static_cast<DWORD>(-1);
  return it->data(0, Qt::UserRole).toUInt();
}

int CSFQTTreeCtrl::GetTreeItemText(HTREEITEM h, wchar_t* buf, int len) {
  QTreeWidgetItem* it = h == TVI_ROOT ? topLevelItem(0) : ItemOf(h);
  if (!it) return -1;
  // len is the buffer's capacity: at most len - 1 characters and a zero.
  return sf_text::CopyToBuffer(it->text(0), buf, len);
}

HTREEITEM CSFQTTreeCtrl::GetNextSiblingItem(HTREEITEM h) {
  QTreeWidgetItem* it = ItemOf(h);
  if (!it) return nullptr;
  // After the last sibling the index is out of range, where child() returns null, so the caller
  // gets a null handle.
  if (QTreeWidgetItem* p = it->parent()) return HandleOf(p->child(p->indexOfChild(it) + 1));
  const int i = indexOfTopLevelItem(it);
  // Without the test for a negative index, an item not found would yield the first top row as its
  // sibling.
  return i < 0 ? nullptr : HandleOf(topLevelItem(i + 1));
}

// A top row's parent is reported as null, not as TVI_ROOT.
HTREEITEM CSFQTTreeCtrl::GetParentItem(HTREEITEM h) {
  QTreeWidgetItem* it = ItemOf(h);
  return it ? HandleOf(it->parent()) : nullptr;
}

HTREEITEM CSFQTTreeCtrl::GetPrevSiblingItem(HTREEITEM h) {
  QTreeWidgetItem* it = ItemOf(h);
  if (!it) return nullptr;
  if (QTreeWidgetItem* p = it->parent()) {
    const int i = p->indexOfChild(it);
    return i > 0 ? HandleOf(p->child(i - 1)) : nullptr;
  }
  const int i = indexOfTopLevelItem(it);
  return i > 0 ? HandleOf(topLevelItem(i - 1)) : nullptr;
}

HTREEITEM CSFQTTreeCtrl::GetRootItem() { return HandleOf(topLevelItem(0)); }

void CSFQTTreeCtrl::ExpandTreeItem(HTREEITEM h, UINT code) {
  QTreeWidgetItem* it = ItemOf(h);
  if (!it) return;
  const bool expand = code != 0;
  if (it->isExpanded() == expand) return;
  // A row in sight is laid out with the others when the loop next runs (and
  // without the animation a user's click gets); a row inside a collapsed
  // item only has its state kept, which asks for no layout of the rows in
  // sight.
  bool shown = true;
  for (QTreeWidgetItem* p = it->parent(); p && shown; p = p->parent()) shown = p->isExpanded();
  // Must come before setExpanded: with a layout pending, the view only records the new state
  // instead of laying out and animating at once.
  if (shown) scheduleDelayedItemsLayout();
  it->setExpanded(expand);
}

// Under TVI_ROOT only the top rows are compared; under an item, its children and grandchildren. A
// child's own children come before the next child: with children "a" (holding "x") and "x", a
// search for "x" finds the one inside "a". The whole text must match, including case.
HTREEITEM CSFQTTreeCtrl::FindChildItem(const wchar_t* text, HTREEITEM parent) {
  if (!parent) return nullptr;
  const QString t = sf_text::FromWide(text);
  if (parent == TVI_ROOT) {
    for (int i = 0; i < topLevelItemCount(); ++i)
      if (topLevelItem(i)->text(0) == t) return HandleOf(topLevelItem(i));
    return nullptr;
  }
  QTreeWidgetItem* p = ItemOf(parent);
  if (!p) return nullptr;
  for (int i = 0; i < p->childCount(); ++i) {
    QTreeWidgetItem* c = p->child(i);
    if (c->text(0) == t) return HandleOf(c);
    for (int j = 0; j < c->childCount(); ++j)
      if (c->child(j)->text(0) == t) return HandleOf(c->child(j));
  }
  return nullptr;
}

BOOL CSFQTTreeCtrl::SetItemData(HTREEITEM h, DWORD value) {
  QTreeWidgetItem* it = ItemOf(h);
  if (!it) return 0;
  // An item without data reads 0 already: a zero stores nothing, so that
  // the many rows that keep none carry one value less.
  if (value == 0 && !it->data(0, Qt::UserRole).isValid()) return 1;
  it->setData(0, Qt::UserRole, static_cast<uint>(value));
  return 1;
}

BOOL CSFQTTreeCtrl::DeleteAllItems() {
  Disconnect();
  // These containers hold item addresses, so they are emptied before clear() frees the items; a
  // later layout would otherwise measure deleted rows. m_besideText can stay, as it depends on the
  // kind of row and not on particular rows.
  m_unmeasured.clear();
  m_textWidths.clear();
  m_hilighted.clear();
  m_lastCheckItem = nullptr;
  clear();
  Reconnect();
  return 1;
}

// Removes the deepest rows first, so every item is still in its place when its turn comes. Callers
// disconnect the signals around it.
void CSFQTTreeCtrl::DeleteTree(QTreeWidgetItem* item) {
  while (item->childCount() > 0) DeleteTree(item->child(item->childCount() - 1));
  // Needs the item still attached: its depth, read from its parents, is part of the key it was
  // counted under.
  Unmeasure(item);
  m_hilighted.remove(item);
  if (m_lastCheckItem == item) m_lastCheckItem = nullptr;
  if (QTreeWidgetItem* p = item->parent())
    p->removeChild(item);
  else
    takeTopLevelItem(indexOfTopLevelItem(item));
  delete item;
}

// The handles of all the row's descendants become invalid together with its own.
BOOL CSFQTTreeCtrl::DeleteItem(HTREEITEM h) {
  QTreeWidgetItem* it = ItemOf(h);
  if (!it) return 0;
  Disconnect();
  DeleteTree(it);
  Reconnect();
  return 1;
}

// TVI_LAST appends; the handle of a sibling places the row right behind it; anything else, such as
// TVI_FIRST or a row under another parent, places it first.
HTREEITEM CSFQTTreeCtrl::InsertItem(const wchar_t* text, HTREEITEM parent, HTREEITEM after) {
  if (!parent) return nullptr;
  QTreeWidgetItem* p = nullptr;
  if (parent != TVI_ROOT) {
    p = ItemOf(parent);
    if (!p) return nullptr;
  }
  // The rows are laid out once when the loop next runs: placing each new row
  // at once walks every row shown, which makes a long listing quadratic.
  scheduleDelayedItemsLayout();
  Disconnect();
  auto* item = new QTreeWidgetItem();
  // Comparing handles with the items' addresses never dereferences them.
  QTreeWidgetItem* afterItem = reinterpret_cast<QTreeWidgetItem*>(after);
  if (!p) {
    if (after == TVI_LAST) {
      addTopLevelItem(item);
    } else {
      const int i = indexOfTopLevelItem(afterItem);
      insertTopLevelItem(i < 0 ? 0 : i + 1, item);
    }
  } else if (after == TVI_LAST) {
    p->addChild(item);
  } else {
    // With rows A, B, C and after = B the index is 1, so the new row goes in at 2, between B and
    // C. An unknown handle gives -1 and so position 0.
    const int i = p->indexOfChild(afterItem);
    p->insertChild(i < 0 ? 0 : i + 1, item);
  }
  if (m_checkBoxes) {
    item->setCheckState(0, Qt::Unchecked);
    // Recording the starting state as already reported keeps the first change of text or icon from
    // reaching the sink as a check change.
    item->setData(0, kReportedCheckRole, static_cast<int>(Qt::Unchecked));
  }
  item->setText(0, sf_text::FromWide(text));
  item->setForeground(0, m_textBrush);
  // Measuring waits for the next layout, so an icon set right after the insertion costs no second
  // measurement.
  m_unmeasured.insert(item);
  Reconnect();
  return HandleOf(item);
}

// The mask is ignored: the result is 1 for a selected row, 0 for an unselected one and the largest
// UINT for a missing one.
UINT CSFQTTreeCtrl::GetItemState(HTREEITEM h, UINT /*mask*/) {
  QTreeWidgetItem* it = ItemOf(h);
  if (!it) return static_cast<UINT>(-1);
  return it->isSelected() ? 1 : 0;
}

// Sets one row's check without telling the sink and without touching its parents or children.
void CSFQTTreeCtrl::SetCheckQuiet(QTreeWidgetItem* item, Qt::CheckState state) {
  Disconnect();
  // A check box added to a row widens it.
  if (!item->data(0, Qt::CheckStateRole).isValid()) {
    // Has to run before setCheckState, while the row still has the kind it was counted under.
    Unmeasure(item);
    m_unmeasured.insert(item);
  }
  item->setCheckState(0, state);
  // Without this, the next unrelated change of the row would be reported to the sink as a check
  // change.
  item->setData(0, kReportedCheckRole, static_cast<int>(state));
  Reconnect();
}

BOOL CSFQTTreeCtrl::SetCheck(HTREEITEM h, int check) {
  QTreeWidgetItem* it = ItemOf(h);
  if (!it) return 0;
  SetCheckQuiet(it, check ? Qt::Checked : Qt::Unchecked);
  return 1;
}

// A partly checked row counts as checked, as it does in the other check tests here.
BOOL CSFQTTreeCtrl::GetCheck(HTREEITEM h) {
  QTreeWidgetItem* it = ItemOf(h);
  return it && it->checkState(0) != Qt::Unchecked ? 1 : 0;
}

// Hilights add up: turning one on leaves the others as they are.
void CSFQTTreeCtrl::SetItemHilight(HTREEITEM h, int on) {
  QTreeWidgetItem* it = ItemOf(h);
  if (!it) return;
  Disconnect();
  if (on) {
    it->setForeground(0, m_hilightBrush);
    m_hilighted.insert(it, m_hilightColor);
    // Scrolling to a row also expands its collapsed ancestors, so the hilighted row comes into
    // view.
    scrollToItem(it);
  } else if (!m_hilighted.isEmpty()) {
    it->setForeground(0, m_textBrush);
    m_hilighted.remove(it);
  }
  Reconnect();
}

BOOL CSFQTTreeCtrl::IsItemHilight(HTREEITEM h) {
  QTreeWidgetItem* it = ItemOf(h);
  return it && m_hilighted.contains(it) ? 1 : 0;
}

// Looks one level down only: a hilighted grandchild does not count.
BOOL CSFQTTreeCtrl::IsAnyChildItemHilight(HTREEITEM h) {
  if (h == TVI_ROOT) {
    for (int i = 0; i < topLevelItemCount(); ++i)
      if (m_hilighted.contains(topLevelItem(i))) return 1;
    return 0;
  }
  QTreeWidgetItem* it = ItemOf(h);
  if (!it) return 0;
  for (int i = 0; i < it->childCount(); ++i)
    if (m_hilighted.contains(it->child(i))) return 1;
  return 0;
}

// The signals stay connected, so the sink hears of each row whose state changes, unlike with
// SetCheck.
void CSFQTTreeCtrl::SetAllItemCheck(int check) {
  const Qt::CheckState s = check ? Qt::Checked : Qt::Unchecked;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = topLevelItem(i);
    top->setCheckState(0, s);
    ForEachDescendant(top, [s](QTreeWidgetItem* c) { c->setCheckState(0, s); });
  }
  // Rows that had no check box have one now.
  if (!m_checkBoxes) m_measureAll = true;
}

// Looks at the top rows only, relying on PropagateCheck to uncheck the ancestors when the user
// unticks a lower row. An empty tree gives 0.
BOOL CSFQTTreeCtrl::IsAllItemCheck() {
  if (topLevelItemCount() == 0) return 0;
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->checkState(0) == Qt::Unchecked) return 0;
  return 1;
}

int CSFQTTreeCtrl::ItemHasChildren(HTREEITEM h) {
  if (h == TVI_ROOT) return topLevelItemCount();
  QTreeWidgetItem* it = ItemOf(h);
  return it ? it->childCount() : 0;
}

BOOL CSFQTTreeCtrl::SetItemIcon(HTREEITEM h, const wchar_t* name) {
  QTreeWidgetItem* it = ItemOf(h);
  if (!it) return 0;
  // Items of a long list share one icon per picture: loaded once, not read
  // from the disk and kept again for every item.
  const QString path = sf_skinpath::SkinPath(name ? std::wstring(name) : std::wstring());
  auto known = m_icons.find(path);
  if (known == m_icons.end()) {
    QPixmap picture;
    if (!path.isEmpty()) sf_image::LoadPixmap(path, &picture);
    // The first result is kept even if no picture was loaded, so the same path is not tried again.
    known = m_icons.insert(path, QIcon(picture));
  }
  // The icon's size is part of the row's kind, so the row leaves the count before the icon changes
  // and is queued to be measured anew.
  Unmeasure(it);
  m_unmeasured.insert(it);
  it->setIcon(0, known.value());
  return 1;
}

// Changes the first match only, looking at each top row and then its children. A row without data
// reads as 0, so a value of 0 matches the first such row.
BOOL CSFQTTreeCtrl::SetItemIcon(DWORD value, int on) {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = topLevelItem(i);
    QTreeWidgetItem* found = nullptr;
    if (top->data(0, Qt::UserRole).toUInt() == value) {
      found = top;
    } else {
      for (int j = 0; j < top->childCount() && !found; ++j)
        if (top->child(j)->data(0, Qt::UserRole).toUInt() == value) found = top->child(j);
    }
    if (found) {
      Unmeasure(found);
      m_unmeasured.insert(found);
      found->setIcon(0, QIcon(on ? m_onIcon : m_offIcon));
      return 1;
    }
  }
  return 0;
}

void CSFQTTreeCtrl::GetClientRect(RECT* r) {
  if (r) *r = RECT{0, 0, width() - 1, height() - 1};
}

void CSFQTTreeCtrl::SetEnable(int enable) {
  setEnabled(enable != 0);
  // Only the value 1 takes the focus; other nonzero values just enable the tree.
  if (enable == 1) setFocus();
}

// Changing flags also raises itemChanged, which m_flagsPending makes OnItemChanged ignore. Only
// the user's ability to tick is altered: the box stays, since it comes from the check state.
void CSFQTTreeCtrl::SetFlagsQuiet(QTreeWidgetItem* item, bool checkable) {
  m_flagsPending = true;
  Qt::ItemFlags f = item->flags();
  f.setFlag(Qt::ItemIsUserCheckable, checkable);
  item->setFlags(f);
  m_flagsPending = false;
}

void CSFQTTreeCtrl::SetUserCheckable(int checkable) {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = topLevelItem(i);
    SetFlagsQuiet(top, checkable != 0);
    ForEachDescendant(top, [this, checkable](QTreeWidgetItem* c) { SetFlagsQuiet(c, checkable != 0); });
  }
}

void CSFQTTreeCtrl::SetItemUserCheckable(HTREEITEM h, int checkable) {
  if (QTreeWidgetItem* it = ItemOf(h)) SetFlagsQuiet(it, checkable != 0);
}

void CSFQTTreeCtrl::SetToolTipText(HTREEITEM h, const wchar_t* text) {
  // Tooltips are plain text: a name such as "<img src=x>.dav" shows as typed.
  if (QTreeWidgetItem* it = ItemOf(h))
    it->setToolTip(0, Qt::convertFromPlainText(sf_text::FromWide(text), Qt::WhiteSpaceNoWrap));
}

void CSFQTTreeCtrl::SetItemIconSize(int w, int h) {
  // The stored keys contain icon sizes, so after this change they no longer match the rows.
  m_measureAll = true;
  setIconSize(QSize(w, h));
}
void CSFQTTreeCtrl::SetObjectName(const wchar_t* name) {
  setObjectName(sf_text::FromWide(name));
  // The style sheet's rules for this name apply to a tree already polished.
  style()->unpolish(this);
  style()->polish(this);
}

// The option carries only the row's rectangle and the check feature, and the style works out the
// rest. The answer is therefore a position even for a row without a box; a null item gives an
// empty rectangle.
QRect CSFQTTreeCtrl::CheckIndicatorRect(HTREEITEM h) {
  QTreeWidgetItem* it = ItemOf(h);
  if (!it) return QRect();
  QStyleOptionViewItem opt = viewOptions();
  opt.rect = visualItemRect(it);
  opt.features |= QStyleOptionViewItem::HasCheckIndicator;
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this);
}

// Lets a change through only if the check state differs from the one last reported. A tick turns 0
// into 2, stores 2 and tells the sink 1; a later change of the row's text finds 2 equal to 2 and
// stops.
void CSFQTTreeCtrl::OnItemChanged(QTreeWidgetItem* item, int /*column*/) {
  if (m_flagsPending || !item) return;
  if (!item->data(0, Qt::CheckStateRole).isValid()) return;  // no check box
  const int state = item->checkState(0);
  const QVariant reported = item->data(0, kReportedCheckRole);
  if (reported.isValid() && reported.toInt() == state) return;
  {
    // Storing the state would itself raise itemChanged and enter this slot again. The block ends
    // before the sink is called, so changes the sink makes are still signalled.
    const QSignalBlocker block(this);
    item->setData(0, kReportedCheckRole, state);
  }
  if (sink) sink->OnItemCheckStateChanged(HandleOf(item), state != Qt::Unchecked ? 1 : 0);
}

// Gives the item's state to all its descendants, then corrects its ancestors. The signals are left
// on, so each row that changes reaches the sink through OnItemChanged.
void CSFQTTreeCtrl::PropagateCheck(QTreeWidgetItem* item) {
  const Qt::CheckState s = item->checkState(0) != Qt::Unchecked ? Qt::Checked : Qt::Unchecked;
  ForEachDescendant(item, [s](QTreeWidgetItem* c) { c->setCheckState(0, s); });
  QTreeWidgetItem* cur = item;
  while (QTreeWidgetItem* parentItem = cur->parent()) {
    const bool parentChecked = parentItem->checkState(0) != Qt::Unchecked;
    const bool curChecked = cur->checkState(0) != Qt::Unchecked;
    // An unchecked row under a checked parent unchecks it, and the walk goes on upwards. If the
    // two agree, nothing above needs changing and it stops. A checked row under an unchecked
    // parent checks it only when all its siblings are checked: with A checked and B just ticked,
    // the parent becomes checked too.
    if (parentChecked && !curChecked) {
      parentItem->setCheckState(0, Qt::Unchecked);
    } else if (parentChecked || !curChecked) {
      break;
    } else {
      bool all = true;
      for (int i = 0; i < parentItem->childCount() && all; ++i)
        all = parentItem->child(i)->checkState(0) != Qt::Unchecked;
      if (!all) break;
      parentItem->setCheckState(0, Qt::Checked);
    }
    cur = parentItem;
  }
}

void CSFQTTreeCtrl::OnItemClick(QTreeWidgetItem* item, int /*column*/) {
  if (!item) return;
  // The view toggles the box on release, before it emits itemClicked, so PropagateCheck reads the
  // new state. A click handled this way is not passed to the sink's OnItemClick.
  if (item == m_lastCheckItem) {
    PropagateCheck(item);
    return;
  }
  if (sink) sink->OnItemClick(HandleOf(item), 0);
}

// Packs what decides a row's width beside its text into one key: icon height in bits 0 to 19,
// width in 20 to 39, the check box in bit 40 and the depth from bit 41 up. A top row has depth 0.
// ContentWidth takes the depth back out with the same shift.
std::uint64_t CSFQTTreeCtrl::RowKind(QTreeWidgetItem* item) const {
  std::uint64_t depth = 0;
  for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++depth;
  const bool check = item->data(0, Qt::CheckStateRole).isValid();
  // The item delegate draws an icon at most at the view's icon size.
  const QIcon icon = item->icon(0);
  const QSize size = icon.isNull() ? QSize() : icon.actualSize(iconSize());
  // A row without an icon has a QSize of -1 by -1, which becomes 0; larger values are cut to 20
  // bits so they cannot run into the neighbouring field.
  const auto side = [](int v) { return static_cast<std::uint64_t>(qBound(0, v, 0xFFFFF)); };
  return depth << 41 | static_cast<std::uint64_t>(check) << 40 | side(size.width()) << 20 | side(size.height());
}

// Rounds up so that a fraction of a pixel does not cut the text off: 41.2 becomes 42.
int CSFQTTreeCtrl::TextWidth(QTreeWidgetItem* item) const {
  return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(item->text(0))));
}

// The item must be in the tree, as both its depth and its index are needed. The costly size hint
// is asked for once per kind: a hint of 150 with a text of 80 stores 70, and later rows of that
// kind add only their text.
void CSFQTTreeCtrl::Measure(QTreeWidgetItem* item) {
  const std::uint64_t kind = RowKind(item);
  const int text = TextWidth(item);
  ++m_textWidths[kind][text];
  // What a row of this kind takes beside its text, from the first such row.
  if (m_besideText.count(kind) == 0)
    m_besideText[kind] = itemDelegate()->sizeHint(viewOptions(), indexFromItem(item)).width() - text;
}

void CSFQTTreeCtrl::Unmeasure(QTreeWidgetItem* item) {
  // The erase comes first so that the pending set drops the item even when everything is to be
  // measured again. A row that was still pending is in no count, so there is nothing more to undo.
  if (m_unmeasured.erase(item) > 0 || m_measureAll) return;
  auto kind = m_textWidths.find(RowKind(item));
  auto count = kind == m_textWidths.end() ? std::map<int, int>::iterator() : kind->second.find(TextWidth(item));
  if (kind == m_textWidths.end() || count == kind->second.end()) {
    // Not counted as it stands: count every row again.
    m_measureAll = true;
    return;
  }
  // Widths and kinds that reach zero are removed, because ContentWidth takes the last key of each
  // inner map as the widest text and needs every such map to be non-empty.
  if (--count->second == 0) kind->second.erase(count);
  if (kind->second.empty()) m_textWidths.erase(kind);
}

void CSFQTTreeCtrl::MeasureAgain() {
  m_measureAll = false;
  m_unmeasured.clear();
  m_textWidths.clear();
  // These widths also depend on the font, icon size and box size, so they go together with the
  // counts.
  m_besideText.clear();
  // The iterator also visits rows inside collapsed items, so expanding one needs no new
  // measurement.
  for (QTreeWidgetItemIterator it(this); *it; ++it) Measure(*it);
}

int CSFQTTreeCtrl::ContentWidth() {
  if (m_measureAll) {
    MeasureAgain();
  } else {
    for (QTreeWidgetItem* item : m_unmeasured) Measure(item);
    m_unmeasured.clear();
  }
  // As the header fits a column to its contents: the widest row with its
  // indentation, at least the header's own hint, within the section bounds.
  int rows = -1;
  const int rootLevel = rootIsDecorated() ? 1 : 0;
  for (const auto& kind : m_textWidths) {
    const int depth = static_cast<int>(kind.first >> 41);
    // With a widest text of 120, 80 beside it, an indentation of 20, depth 2 and a decorated root,
    // the row needs 80 + 120 + 20 * 3 = 260. An empty tree leaves rows at -1, and the header's
    // hint decides.
    rows = std::max(rows, m_besideText[kind.first] + kind.second.rbegin()->first + indentation() * (depth + rootLevel));
  }
  return qBound(header()->minimumSectionSize(), std::max(rows, header()->sectionSizeHint(0)),
                header()->maximumSectionSize());
}

void CSFQTTreeCtrl::updateGeometries() {
  const int width = ContentWidth();
  // Resizing the section makes the view update its geometries again; the comparison ends that
  // cycle once the width fits.
  if (header()->sectionSize(0) != width) header()->resizeSection(0, width);
  QTreeWidget::updateGeometries();
}

void CSFQTTreeCtrl::changeEvent(QEvent* e) {
  // The flag is set before the base class handles the event, so any layout that follows measures
  // with the new font or style.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) m_measureAll = true;
  QTreeWidget::changeEvent(e);
}

// A box of 28 gives 20 * 28 / 14 = 40 pixels; sizes up to 14, including 0 for the style's own,
// keep 20.
int CSFQTTreeCtrl::CheckZone() const {
  return m_checkBoxSize > kDefaultCheckBox ? kCheckZone * m_checkBoxSize / kDefaultCheckBox : kCheckZone;
}

bool CSFQTTreeCtrl::InCheckZone(QTreeWidgetItem* item, const QPoint& pos) const {
  // The row's rectangle starts after its indentation, so the zone moves right with the depth and
  // leaves out the expand arrow.
  const QRect r = visualItemRect(item);
  return pos.x() >= r.left() && pos.x() <= r.left() + CheckZone();
}

void CSFQTTreeCtrl::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    if (sink) {
      // The sink gets the press in the parent's coordinates, or in the viewport's if there is no
      // parent.
      const QPoint p = parentWidget() ? viewport()->mapTo(parentWidget(), e->pos()) : e->pos();
      sink->OnLBtnDown(0, POINT{p.x(), p.y()});
    }
    // Looked up after OnLBtnDown, so rows the sink changes in that call are already taken into
    // account.
    QTreeWidgetItem* it = itemAt(e->pos());
    if (it && InCheckZone(it, e->pos())) {
      const bool checkable = (it->flags() & Qt::ItemIsUserCheckable) != 0;
      if (checkable) m_lastCheckItem = it;
      // Sent on the press, before the box toggles, and also for rows the user may not tick, with 0
      // as the second argument.
      if (sink) sink->OnItemCheckBoxClick(HandleOf(it), checkable ? 1 : 0);
    }
  }
  QTreeWidget::mousePressEvent(e);
}

// The base class is not called, so a double click neither expands nor collapses a row. Only the
// part of the row to the right of the check zone counts, and the point passed is in viewport
// coordinates.
void CSFQTTreeCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  QTreeWidgetItem* it = itemAt(e->pos());
  if (!it) return;
  const QRect r = visualItemRect(it);
  if (e->pos().x() < r.left() + CheckZone() || e->pos().x() > r.right()) return;
  if (sink) {
    POINT pt{e->pos().x(), e->pos().y()};
    sink->OnTreeItemDbClick(HandleOf(it), pt, 6);
  }
}

void CSFQTTreeCtrl::keyPressEvent(QKeyEvent* e) {
  // The tree keeps its navigation keys; the sink gets the others.
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // With Ctrl or Alt held, even these keys go to the sink; Shift leaves them with the tree.
      if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QTreeWidget::keyPressEvent(e);
        return;
      }
      break;
    default:
      break;
  }
  // The values are Qt's modifier and key codes, not Windows virtual keys. The base class does not
  // see these keys, so its search by typing and ticking with Space do not happen.
  if (sink) sink->OnDlgKeyDown(static_cast<UINT>(e->modifiers()), static_cast<UINT>(e->key()));
}

#pragma once
// The tree of text items with optional check boxes, icons, tool tips, item
// data and a hilight colour. Item handles are the items' addresses; the
// reserved handles TVI_ROOT and TVI_LAST (ui/sfwintypes.h) lie outside any
// address an item can have. A user's check of an item passes down to its
// descendants and up to its ancestors; each check change that results
// reaches the sink once. The one column is as wide as its widest row: each
// row is measured once, when it is added (its text by the font's metrics),
// and the column is set from the widest texts of each kind of row, so a
// long listing is not measured again after every change.
//
// Threading: GUI thread only. Ownership: belongs to its Qt parent and owns
// its items; a handle is invalid once its item is deleted.

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QMap>
#include <QPixmap>
#include <QTreeWidget>
#include <cstdint>
#include <map>
#include <unordered_set>

#include "ui/sftreectrl.h"

class CSFQTTreeCtrl : public QTreeWidget, public CSFTreeCtrl {
  Q_OBJECT

 public:
  // The check-box zone at the left of an item, for the default check box
  // (the style's own, 14 pixels); a skin's larger box widens it alike.
  static constexpr int kCheckZone = 20;
  static constexpr int kDefaultCheckBox = 14;

  explicit CSFQTTreeCtrl(ISFTreeCtrlEvent* sink);
  ~CSFQTTreeCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, void* parent, UINT id, int checkBoxes) override;
  void SetCursor() override {}
  BOOL SetSkin(UITreeCtrlStyle* style) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  HTREEITEM GetChildItem(HTREEITEM item) override;
  UINT GetCount() override;
  UINT GetChildrenCount(HTREEITEM item) override;
  void* GetImageList(UINT) override { return nullptr; }
  DWORD GetItemData(HTREEITEM item) override;
  int GetTreeItemText(HTREEITEM item, wchar_t* buf, int len) override;
  HTREEITEM GetNextItem(HTREEITEM, UINT) override { return nullptr; }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) override;
  HTREEITEM GetParentItem(HTREEITEM item) override;
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) override;
  HTREEITEM GetRootItem() override;
  void ExpandTreeItem(HTREEITEM item, UINT code) override;
  HTREEITEM FindChildItem(const wchar_t* text, HTREEITEM parent) override;
  void* SetImageList(void*, int) override { return nullptr; }
  BOOL SetItemData(HTREEITEM item, DWORD data) override;
  BOOL DeleteAllItems() override;
  void SetItemImage(HTREEITEM, int, int) override {}
  BOOL GetItemImage(HTREEITEM, int&, int&) override { return 1; }
  BOOL DeleteItem(HTREEITEM item) override;
  HTREEITEM InsertItem(const wchar_t* text, HTREEITEM parent, HTREEITEM after) override;
  UINT GetItemState(HTREEITEM item, UINT mask) override;
  BOOL SetCheck(HTREEITEM item, int check) override;
  BOOL GetCheck(HTREEITEM item) override;
  void SetItemHilight(HTREEITEM item, int on) override;
  BOOL IsItemHilight(HTREEITEM item) override;
  BOOL IsAnyChildItemHilight(HTREEITEM item) override;
  void SetAllItemCheck(int check) override;
  BOOL IsAllItemCheck() override;
  int ItemHasChildren(HTREEITEM item) override;
  BOOL SetItemIcon(HTREEITEM item, const wchar_t* name) override;
  BOOL SetItemIcon(DWORD data, int on) override;
  void GetClientRect(RECT* rect) override;
  void SetEnable(int enable) override;
  void SetUserCheckable(int checkable) override;
  void SetItemUserCheckable(HTREEITEM item, int checkable) override;
  void SetToolTipText(HTREEITEM item, const wchar_t* text) override;
  void SetItemIconSize(int w, int h) override;
  void SetObjectName(const wchar_t* name) override;

  static QTreeWidgetItem* ItemOf(HTREEITEM h);
  static HTREEITEM HandleOf(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }
  // Where the item's check indicator is drawn, in viewport coordinates.
  QRect CheckIndicatorRect(HTREEITEM item);
  QColor textColor() const { return m_textColor; }
  // The side of the items' check boxes that the skin gave (its check-box
  // size, UITreeCtrlStyle::nValue2); 0: the style's own.
  int checkBoxSize() const { return m_checkBoxSize; }

 private slots:
  void OnItemChanged(QTreeWidgetItem* item, int column);
  void OnItemClick(QTreeWidgetItem* item, int column);
  void OnCurItemChanged(QTreeWidgetItem*, QTreeWidgetItem*) {}

 protected:
  void updateGeometries() override;
  void changeEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Disconnect();
  void Reconnect();
  void DeleteTree(QTreeWidgetItem* item);
  void SetCheckQuiet(QTreeWidgetItem* item, Qt::CheckState state);
  void SetFlagsQuiet(QTreeWidgetItem* item, bool checkable);
  void PropagateCheck(QTreeWidgetItem* item);
  bool InCheckZone(QTreeWidgetItem* item, const QPoint& pos) const;
  // kCheckZone widened for a check box larger than the default.
  int CheckZone() const;
  // Column width: rows are counted by kind (depth, check box, icon size)
  // and text width. An item about to change its kind or leave the tree is
  // taken out of the count (Unmeasure) before the change.
  std::uint64_t RowKind(QTreeWidgetItem* item) const;
  int TextWidth(QTreeWidgetItem* item) const;
  void Measure(QTreeWidgetItem* item);
  void Unmeasure(QTreeWidgetItem* item);
  void MeasureAgain();
  int ContentWidth();

  bool m_checkBoxes = true;
  bool m_flagsPending = false;
  int m_id = -1;
  int m_checkBoxSize = 0;
  QColor m_textColor{255, 255, 255};
  QColor m_hilightColor{0, 255, 0};
  // The brushes of those colours, which every item shares: a brush made
  // from a colour for each item would keep one copy per row.
  QBrush m_textBrush{m_textColor};
  QBrush m_hilightBrush{m_hilightColor};
  QPixmap m_onIcon;
  QHash<QString, QIcon> m_icons;  // skin path -> the icon its items share
  QPixmap m_offIcon;
  QTreeWidgetItem* m_lastCheckItem = nullptr;
  QMap<QTreeWidgetItem*, QColor> m_hilighted;
  // Rows added or changed since the column was last fitted.
  std::unordered_set<QTreeWidgetItem*> m_unmeasured;
  // Row kind -> text width -> rows; row kind -> width of such a row beside
  // its text (its check box, icon and margins), as the item delegate gives.
  std::map<std::uint64_t, std::map<int, int>> m_textWidths;
  std::map<std::uint64_t, int> m_besideText;
  bool m_measureAll = false;  // the font or sizes changed: measure every row
};

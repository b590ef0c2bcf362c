#pragma once
// The report-style list: text cells in rows and columns, an optional check
// box per row with a select-all box in the header, item data per row,
// alternating row colours, per-column alignment (a column whose format
// wraps its text gets rows as high as their text), tool tips, icons, a pair of
// cell buttons and a context menu. Key presses and menu choices reach the
// sink; clicks, double clicks and check-box changes reach the parent window
// as notifications (78) with an NMLISTVIEW record, sent synchronously.
//
// Threading: GUI thread only. Ownership: belongs to its Qt parent; owns its
// header box, row check boxes, cell buttons and context menu.

#include <QColor>
#include <QMap>
#include <QStringList>
#include <QTableWidget>

#include "ui/sflistctrl.h"
#include "ui/sfmenu.h"

class QCheckBox;
class CSFQTButton;
class CSFQTMenu;

class CSFQTListCtrl : public QTableWidget, public CSFListCtrl, public ISFMenuEvent {
  Q_OBJECT

 public:
  // Notification codes.
  static constexpr uint32_t kClick = 2;
  static constexpr uint32_t kDoubleClick = 3;
  static constexpr uint32_t kRowCheck = 10;
  static constexpr uint32_t kAllCheck = 11;
  // Ids of the two cell buttons.
  static constexpr UINT kConfigButtonId = 2134;
  static constexpr UINT kLoginButtonId = 2135;

  explicit CSFQTListCtrl(ISFListCtrlEvent* sink);
  ~CSFQTListCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, void* parent, UINT id, bool flag) override;
  void SetCursor() override {}
  BOOL SetSkin(ListCtrlStyle* style) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  BOOL GetColumn(int, void*) override { return 0; }
  int GetItemCount() override;
  DWORD GetItemData(int row) override;
  int GetItemText(int row, int col, wchar_t* buf, int len) override;
  void* GetFirstSelectedItemPosition() override { return nullptr; }
  int GetNextSelectedItem(void*&) override { return -1; }
  DWORD GetExtendedStyle() override { return 0; }
  BOOL GetCheck(int row) override;
  BOOL SetCheck(int row, int check) override;
  BOOL SetItemData(int row, DWORD data) override;
  BOOL SetItemText(int row, int col, const wchar_t* text) override;
  int SubItemHitTest(void*) override { return -1; }
  int InsertColumn(int col, const wchar_t* text, int format, int width, int sub) override;
  int InsertColumnCheck(int col, ImageRadioBox& style) override;
  int InsertItem(int row, const wchar_t* text) override;
  DWORD SetExtendedStyle(DWORD) override { return 0; }
  BOOL DeleteAllItems() override;
  BOOL DeleteAllColumns() override;
  // A hidden column takes no room and shows nothing (a key kept beside the rows).
  BOOL SetColumnHidden(int col, bool hidden) override;
  BOOL SetColumnWidth(int col, int width) override;
  void SetColumnTextAlign(int col, UINT fmt) override;
  void SetItemWidget(int row, int col, void* widget) override;
  void SetItemIcon(int row, int col, const wchar_t* name) override;
  void SetObjectName(const wchar_t* name) override;
  void SetHorizontalHeaderVisible(int visible) override;
  void ScrollToBottom() override;
  void ScrollToTop() override;
  void SetToolTipText(int row, int col, const wchar_t* text) override;
  void SetShowGrid(int show) override;
  int GetFirstSelectedRow() override;
  void InsertRow(int count) override;
  void SetItemCheckBox(int row) override;
  int SetAllCheck() override;
  void SetRowColor(int row, int r, int g, int b) override;
  void SetTextColor(int row, int col, int r, int g, int b) override;
  void SetItemSelected(int row, int col, bool selected) override;
  void SetHeaderViewTextAlignLeft() override;
  void EnableWindow(bool enable) override;
  void SetIconSize(int w, int h, float scale) override;
  int GetCurID() override { return m_curRow; }
  void AddMenuAction(const wchar_t* text, int id) override;

  // The context menu's choice, with the list as the menu's sink.
  void Menu_OnAction(int id) override;

  // For tests and screens that look closer: the select-all box, a row's
  // check box (null when the row has none), the context menu.
  QCheckBox* headerCheckBox() const { return m_headerBox; }
  QCheckBox* RowCheckBox(int row) const;
  CSFQTMenu* contextMenu() const { return m_menu; }
  int rowHeight() const { return m_rowHeight; }

 public slots:
  void OnItemDBClicked(QTableWidgetItem* item);
  void OnClicked();
  void OnItemClicked(QTableWidgetItem* item);
  void OnHeaderPosChanged(int nPos);
  BOOL IsAllCheck();
  void allboxclicked(bool bAllCheck);
  void ckboxclicked();
  void allCheck();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  QCheckBox* MakeCheckBox();
  void PaintRows();
  // With a column whose text wraps (DT_WORDBREAK), the row grows to show all
  // of its lines; never lower than the skin's row height.
  void FitRowHeight(int row);
  void ApplyRowPalette();
  void Notify(uint32_t code, int item, int subItem, LPARAM lParam);
  void CellClicked(int row, int col);

  QStringList m_labels;
  int m_id = -1;
  int m_curRow = 0;
  QCheckBox* m_headerBox = nullptr;
  QWidget* m_headerHolder = nullptr;
  QColor m_evenColor{92, 101, 118};
  QColor m_oddColor{101, 110, 129};
  int m_rowHeight = 27;
  int m_headerHeight = 27;
  float m_scale = 1.0f;
  CSFQTMenu* m_menu = nullptr;
  int m_menuRow = -1;
  QMap<CSFQTButton*, int> m_rowButtons;
  QMap<int, int> m_columnAlign;
};

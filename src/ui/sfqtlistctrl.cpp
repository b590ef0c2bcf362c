/*
 * Runs a report-style table on QTableWidget: callers set skin and scale, add columns, then rows,
 * then cell contents, and user actions travel back out. Clicks on cells and on cell buttons meet
 * in CellClicked; these, double clicks and check-box changes leave through Notify, which calls
 * into the Qt parent synchronously, while keys and menu choices go to the sink. The header box and
 * the row boxes are kept in step by reacting to user clicks only, so changes made from code send
 * no notification. Replacing a cell's text replaces its whole item, so text comes before data,
 * colours, icons and tool tips.
 */
#include "sfqtlistctrl.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include "sfqtbutton.h"
#include "sfqtmenu.h"
#include "sfqtview.h"
#include "sfskinpath.h"
#include "sftext.h"
#include "ui/sfcustomevent.h"
#include "ui/sfliststyles.h"
#include "ui/sfskin.h"
#include "ui/sfstyles.h"
#include "ui/sftextformat.h"

CSFQTListCtrl::CSFQTListCtrl(ISFListCtrlEvent* pSink) : QTableWidget(nullptr), CSFListCtrl(pSink) {
  // A header built by hand starts with sections that are not clickable, unlike the table's own, so
  // a click on a title selects no column.
  setHorizontalHeader(new QHeaderView(Qt::Horizontal, this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);  // the skin's row height holds
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  horizontalHeader()->setStretchLastSection(true);
  setFocusPolicy(Qt::NoFocus);
  QTableWidget::setIconSize(QSize(20, 20));
  connect(this, &QTableWidget::itemDoubleClicked, this, &CSFQTListCtrl::OnItemDBClicked);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &CSFQTListCtrl::OnHeaderPosChanged);
  connect(this, &QTableWidget::itemClicked, this, &CSFQTListCtrl::OnItemClicked);
  ApplyRowPalette();
}

CSFQTListCtrl::~CSFQTListCtrl() { delete m_menu; }

BOOL CSFQTListCtrl::Create(DWORD /*style*/, const RECT& rect, void* parent, UINT id, bool /*flag*/) {
  setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  // A widget given a new parent is hidden; under a parent already on screen it needs ShowWindow to
  // appear.
  setParent(static_cast<QWidget*>(parent));
  m_id = static_cast<int>(id);
  return 1;
}

BOOL CSFQTListCtrl::SetSkin(ListCtrlStyle* s) {
  if (!s) return 0;
  // Rows already present keep their height and cell colours for now: heights are read when rows
  // are made or refitted, and cell colours change at the next PaintRows. Set the skin before
  // filling the list.
  m_headerHeight = s->nHeaderHeight;
  m_rowHeight = s->nRowHeight;
  m_evenColor = SFParseColor(s->strEvenColor);
  m_oddColor = SFParseColor(s->strOddColor);
  horizontalHeader()->setFixedHeight(m_headerHeight);
  ApplyRowPalette();
  return 1;
}

// Every cell of a row, with or without an item (the check column, an empty
// cell), and the space below the last row take the row colours; the header is
// a darker shade of them with light text, so the table reads as one dark list.
void CSFQTListCtrl::ApplyRowPalette() {
  QPalette pal = palette();
  pal.setColor(QPalette::Base, m_evenColor);
  pal.setColor(QPalette::AlternateBase, m_oddColor);
  setPalette(pal);
  setAlternatingRowColors(true);
  QPalette head = horizontalHeader()->palette();
  // A factor of 125 divides the brightness by 1.25: the default 92, 101, 118 becomes about 74, 81,
  // 94.
  const QColor shade = m_evenColor.darker(125);
  head.setColor(QPalette::Button, shade);
  head.setColor(QPalette::Window, shade);
  head.setColor(QPalette::Base, shade);
  head.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  head.setColor(QPalette::WindowText, QColor(230, 230, 230));
  horizontalHeader()->setPalette(head);
  horizontalHeader()->setAutoFillBackground(true);
}

void CSFQTListCtrl::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTListCtrl::MoveWindow(RECT* r) {
  // Right and bottom are inclusive here, hence the + 1; Create takes them as exclusive.
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTListCtrl::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }

int CSFQTListCtrl::GetItemCount() { return rowCount(); }

DWORD CSFQTListCtrl::GetItemData(int row) {
  if (row < 0 || row >= rowCount()) return static_cast<DWORD>(-1);
  QTableWidgetItem* it = item(row, 0);
  // 0 can mean a stored 0, an item without data or no item at all; only a bad row gives -1 as a
  // DWORD.
  return it ? it->data(Qt::UserRole).toUInt() : 0;
}

int CSFQTListCtrl::GetItemText(int row, int col, wchar_t* buf, int len) {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return -1;
  QTableWidgetItem* it = item(row, col);
  // len is the buffer's capacity: at most len - 1 characters and a zero.
  return sf_text::CopyToBuffer(it ? it->text() : QString(), buf, len);
}

QCheckBox* CSFQTListCtrl::RowCheckBox(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  // Column 0 holds a plain holder widget with the box as its direct child, as SetItemCheckBox
  // builds it.
  QWidget* holder = cellWidget(row, 0);
  return holder ? holder->findChild<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

BOOL CSFQTListCtrl::GetCheck(int row) {
  QCheckBox* box = RowCheckBox(row);
  return box && box->isChecked() ? 1 : 0;
}

BOOL CSFQTListCtrl::SetCheck(int row, int check) {
  QCheckBox* box = RowCheckBox(row);
  if (!box) return 0;
  // setChecked does not emit clicked, so neither the parent nor the header box hears of this; call
  // SetAllCheck afterwards to bring the header box up to date.
  box->setChecked(check != 0);
  return 1;
}

BOOL CSFQTListCtrl::SetItemData(int row, DWORD value) {
  if (row < 0 || row >= rowCount()) return 0;
  QTableWidgetItem* it = item(row, 0);
  // A row made by InsertRow, or one with just a check box, has no item in column 0 yet, and the
  // data needs one to live in.
  if (!it) {
    it = new QTableWidgetItem();
    setItem(row, 0, it);
  }
  it->setData(Qt::UserRole, static_cast<uint>(value));
  return 1;
}

BOOL CSFQTListCtrl::SetItemText(int row, int col, const wchar_t* text) {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return 0;
  auto* it = new QTableWidgetItem(sf_text::FromWide(text));
  if (m_columnAlign.contains(col)) it->setTextAlignment(m_columnAlign.value(col));
  // The table deletes the cell's former item, and with it any item data, icon, tool tip and text
  // colour. For column 0 this means SetItemData has to come after the text.
  setItem(row, col, it);
  // The new item has no background of its own until this runs.
  PaintRows();
  FitRowHeight(row);
  return 1;
}

int CSFQTListCtrl::InsertColumn(int col, const wchar_t* text, int, int, int) {
  if (col < 0 || col > m_labels.size()) return -1;
  m_labels.insert(col, sf_text::FromWide(text));
  // The label list decides the column count. It has at least one entry here, so the division below
  // cannot be by zero.
  setColumnCount(m_labels.size());
  const int w = width() / columnCount();
  // All columns are reset to equal shares: at a width of 800, four columns get 200 each and a
  // fifth makes it 160. SetColumnWidth therefore belongs after the last InsertColumn.
  for (int i = 0; i < columnCount(); ++i) QTableWidget::setColumnWidth(i, w);
  setHorizontalHeaderLabels(m_labels);
  // A label wider than its column goes onto a second line of the header at
  // its spaces rather than being cut.
  const int headerAlign = static_cast<int>(horizontalHeader()->defaultAlignment()) | Qt::TextWordWrap;
  for (int i = 0; i < columnCount(); ++i)
    if (QTableWidgetItem* head = horizontalHeaderItem(i)) head->setTextAlignment(headerAlign);
  return col;
}

BOOL CSFQTListCtrl::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= columnCount() || width < 0) return 0;
  QTableWidget::setColumnWidth(col, width);
  // Another width can break wrapped text into more or fewer lines, so each row is measured again.
  for (int r = 0; r < rowCount(); ++r) FitRowHeight(r);
  return 1;
}

QCheckBox* CSFQTListCtrl::MakeCheckBox() {
  auto* box = new QCheckBox();
  auto url = [](const char* name) {
    return QStringLiteral("url(%1)").arg(sf_skinpath::SkinPath(QString::fromLatin1(name)));
  };
  const QString unchecked = url("btn_selalluncheck_n.png");
  const QString checked = url("btn_selallcheck_down.png");
  // There are two sizes: 14 pixels at a scale of exactly 1, and 28 at any other.
  const int size = m_scale == 1.0f ? 14 : 28;
  // The pressed images show the state the click will lead to: an unchecked box held down already
  // shows the checked picture, and the reverse.
  box->setStyleSheet(
      QStringLiteral("QCheckBox::indicator{width:%1px;height:%1px;}"
                     "QCheckBox::indicator:unchecked{image:%2;}"
                     "QCheckBox::indicator:unchecked:hover{image:%2;}"
                     "QCheckBox::indicator:unchecked:pressed{image:%3;}"
                     "QCheckBox::indicator:checked{image:%3;}"
                     "QCheckBox::indicator:checked:hover{image:%3;}"
                     "QCheckBox::indicator:checked:pressed{image:%2;}")
          .arg(size)
          .arg(unchecked, checked));
  return box;
}

int CSFQTListCtrl::InsertColumnCheck(int col, ImageRadioBox& /*style*/) {
  const int r = InsertColumn(col, L"", 0, 0, 0);
  // The select-all box is made once and for column 0 only; any other index just gets a column with
  // an empty label.
  if (r != 0 || m_headerBox) return r;
  m_headerBox = MakeCheckBox();
  // Connected to clicked rather than toggled: setChecked from ckboxclicked or DeleteAllItems must
  // not run allCheck and overwrite the rows.
  connect(m_headerBox, &QCheckBox::clicked, this, &CSFQTListCtrl::allCheck);
  auto* layout = new QHBoxLayout();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_headerBox);
  // The holder is a child of the table, not of its scrolling viewport, so OnHeaderPosChanged has
  // to move it along.
  m_headerHolder = new QWidget(this);
  m_headerHolder->setLayout(layout);
  if (m_scale == 1.0f) {
    m_headerHolder->setGeometry(10, (m_headerHeight - 18) / 2, 14, 18);
  } else {
    const float s = m_scale;
    // At scale 2 with a header height of 54 this gives x 12, y (54 - 36) / 2 = 9, and a size of 28
    // by 36.
    m_headerHolder->setGeometry(static_cast<int>(6 * s), static_cast<int>((m_headerHeight - 18 * s) * 0.5f),
                                static_cast<int>(14 * s), static_cast<int>(18 * s));
  }
  m_headerHolder->show();
  return r;
}

int CSFQTListCtrl::InsertItem(int row, const wchar_t* text) {
  if (row < 0 || row > rowCount()) return -1;
  insertRow(rowCount());
  auto* it = new QTableWidgetItem(sf_text::FromWide(text));
  if (m_columnAlign.contains(0)) it->setTextAlignment(m_columnAlign.value(0));
  setItem(row, 0, it);
  // FitRowHeight leaves the row untouched when no column wraps, so the skin's height must be set
  // first.
  setRowHeight(row, m_rowHeight);
  PaintRows();
  FitRowHeight(row);
  return row;
}

BOOL CSFQTListCtrl::DeleteAllItems() {
  if (columnCount() > 7)
    for (int r = 0; r < rowCount(); ++r) removeCellWidget(r, 7);
  // The keys are pointers to buttons that go away with their rows, so the map must not outlive
  // them.
  m_rowButtons.clear();
  setRowCount(0);
  // The parent gets no kAllCheck for this, as setChecked emits no clicked.
  if (m_headerBox) m_headerBox->setChecked(false);
  viewport()->update();
  return 1;
}

BOOL CSFQTListCtrl::DeleteAllColumns() {
  m_labels.clear();
  // Only the labels are dropped; the columns stay until the next InsertColumn sets the count from
  // the new label list. A column that survives would otherwise carry its hidden flag into the new
  // layout.
  for (int c = 0; c < columnCount(); ++c) setColumnHidden(c, false);
  return 1;
}

BOOL CSFQTListCtrl::SetColumnHidden(int col, bool hidden) {
  if (col < 0 || col >= columnCount()) return 0;
  setColumnHidden(col, hidden);
  return 1;
}

void CSFQTListCtrl::SetColumnTextAlign(int col, UINT fmt) {
  // Items pick the value up when they are created, so existing cells keep their alignment until
  // their text is set again. The wrap bit in it is what FitRowHeight looks for.
  m_columnAlign.insert(col, SFTextFormatToQt(fmt, Qt::TextWrapAnywhere));
}

void CSFQTListCtrl::SetItemWidget(int row, int col, void* /*widget*/) {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return;
  // Centres a 16 pixel button in the row: a height of 27 gives (27 - 16) / 2 = 5.
  const int y = (m_rowHeight - 16) / 2;
  auto* container = new CSFQTView(nullptr);
  ImageButtonStyle setStyle;
  setStyle.strNormal = setStyle.strHover = setStyle.strPressed = setStyle.strDisabled = L"icon_set.png";
  ImageButtonStyle loginStyle;
  loginStyle.strNormal = loginStyle.strHover = loginStyle.strPressed = loginStyle.strDisabled =
      L"icon_weblogin.png";
  // The second button starts at 18, its neighbour's 16 pixels plus a gap of 2.
  struct Spec {
    UINT id;
    ImageButtonStyle* style;
    int x;
    QString tip;
  } specs[2] = {{kConfigButtonId, &setStyle, 0, tr("config")}, {kLoginButtonId, &loginStyle, 18, tr("login")}};
  container->m_rowY = y;
  for (const Spec& s : specs) {
    auto* b = new CSFQTButton(nullptr);
    b->setFixedSize(16, 16);
    b->Create(L"", 0x10010000u, RECT{0, 0, 16, 16}, container, s.id);
    b->SetSkin(s.style);
    b->setGeometry(s.x, y, 16, 16);
    b->setToolTip(s.tip);
    // OnClicked has just the sender to go by: it reads the command id from this property and the
    // row from m_rowButtons.
    b->setProperty("sfButtonId", s.id);
    m_rowButtons.insert(b, row);
    container->AddRowWidget(b);
    connect(b, &QPushButton::clicked, this, &CSFQTListCtrl::OnClicked);
  }
  // The view takes ownership of the container and deletes it when the cell goes.
  setIndexWidget(model()->index(row, col), container);
}

void CSFQTListCtrl::SetItemIcon(int row, int col, const wchar_t* name) {
  QTableWidgetItem* it = item(row, col);
  if (!it) return;
  it->setIcon(QIcon(sf_skinpath::LoadSkin(name ? std::wstring(name) : std::wstring())));
}

void CSFQTListCtrl::SetObjectName(const wchar_t* name) {
  const QString n = sf_text::FromWide(name);
  setObjectName(n);
  horizontalHeader()->setObjectName(n);
}

void CSFQTListCtrl::SetHorizontalHeaderVisible(int visible) { horizontalHeader()->setVisible(visible != 0); }
void CSFQTListCtrl::ScrollToBottom() { scrollToBottom(); }
void CSFQTListCtrl::ScrollToTop() { scrollToTop(); }

void CSFQTListCtrl::SetToolTipText(int row, int col, const wchar_t* text) {
  QTableWidgetItem* it = item(row, col);
  if (!it) return;
  // A column without a format gets an entry of 0, which later SetItemText calls then apply too; it
  // has no wrap bit, so row heights are unaffected.
  if (!m_columnAlign.contains(col)) m_columnAlign.insert(col, 0);
  it->setTextAlignment(m_columnAlign.value(col));
  it->setToolTip(sf_text::FromWide(text));
}

void CSFQTListCtrl::SetShowGrid(int show) { setShowGrid(show != 0); }

int CSFQTListCtrl::GetFirstSelectedRow() {
  const QList<QTableWidgetItem*> sel = selectedItems();
  return sel.isEmpty() ? -1 : sel.first()->row();
}

void CSFQTListCtrl::InsertRow(int count) {
  if (count < 0) return;
  // count is the new total, not an addition: with 5 rows, a count of 3 removes the last two. Rows
  // kept also return to the skin's height.
  setRowCount(count);
  for (int r = 0; r < count; ++r) setRowHeight(r, m_rowHeight);
}

void CSFQTListCtrl::SetItemCheckBox(int row) {
  if (row < 0 || row >= rowCount() || columnCount() == 0) return;
  QCheckBox* box = MakeCheckBox();
  connect(box, &QCheckBox::clicked, this, &CSFQTListCtrl::ckboxclicked);
  auto* holder = new QWidget(this);
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(box);
  box->setParent(holder);
  if (m_scale == 1.0f) {
    holder->setGeometry(0, (m_rowHeight - 14) / 2, 14, 14);
  } else {
    const float s = m_scale;
    holder->setGeometry(static_cast<int>(6 * s), static_cast<int>((m_rowHeight - 14 * s) * 0.5f),
                        static_cast<int>(14 * s), static_cast<int>(14 * s));
  }
  // The table owns the holder from here on. It lies over column 0, whose item can still carry the
  // row's data.
  setCellWidget(row, 0, holder);
}

int CSFQTListCtrl::SetAllCheck() {
  // No row box is changed; the header box is set from what the rows show.
  if (m_headerBox) m_headerBox->setChecked(IsAllCheck() != 0);
  return 1;
}

void CSFQTListCtrl::SetRowColor(int row, int r, int g, int b) {
  if (rowCount() == 0 || row < 0 || row >= rowCount()) return;
  // Cells without an item are skipped, and the next SetItemText or InsertItem repaints the
  // alternating colours over this, so colour rows after filling them.
  for (int c = 0; c < columnCount(); ++c)
    if (QTableWidgetItem* it = item(row, c)) it->setBackground(QColor(r, g, b));
}

void CSFQTListCtrl::SetTextColor(int row, int col, int r, int g, int b) {
  if (rowCount() == 0) return;
  if (QTableWidgetItem* it = item(row, col)) it->setForeground(QColor(r, g, b));
}

void CSFQTListCtrl::SetItemSelected(int row, int col, bool selected) {
  if (QTableWidgetItem* it = item(row, col)) it->setSelected(selected);
}

void CSFQTListCtrl::SetHeaderViewTextAlignLeft() {
  // InsertColumn copies this default into each header item, and an item's own alignment wins, so
  // call this before adding columns.
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CSFQTListCtrl::EnableWindow(bool enable) { setEnabled(enable); }

void CSFQTListCtrl::SetIconSize(int w, int h, float scale) {
  QTableWidget::setIconSize(QSize(w, h));
  // Read when a check box is built; boxes made earlier keep their size.
  m_scale = scale;
}

void CSFQTListCtrl::AddMenuAction(const wchar_t* text, int id) {
  // The menu is made with its first entry, and each later entry is preceded by a separator: three
  // actions give two separators.
  if (!m_menu)
    m_menu = new CSFQTMenu(this);
  else
    m_menu->AddSeparator();
  m_menu->AddAction(text, id);
}

void CSFQTListCtrl::Menu_OnAction(int id) {
  // m_menuRow is -1 unless the last context menu was opened over a row.
  if (m_menuRow != -1 && sink) sink->ListMenu_OnAction(id, m_menuRow);
}

void CSFQTListCtrl::FitRowHeight(int row) {
  bool wraps = false;
  for (auto it = m_columnAlign.cbegin(); it != m_columnAlign.cend(); ++it)
    wraps = wraps || (it.value() & Qt::TextWrapAnywhere) != 0;
  if (!wraps) return;
  // A text of one line keeps the skin's height even where its hint is a
  // pixel or two above it; a wrapped one gets every line it needs (two short
  // lines can need less than half a line more than the skin's height).
  ensurePolished();
  const int hint = sizeHintForRow(row);
  // With a font height of 16 the limit is 24: a hint of 18 is one line and keeps a skin height of
  // 27, a hint of 34 is wrapped and becomes the row height, and a wrapped 26 still stays at 27.
  const bool wrapped = hint >= fontMetrics().height() * 3 / 2;
  setRowHeight(row, wrapped && hint > m_rowHeight ? hint : m_rowHeight);
}

void CSFQTListCtrl::PaintRows() {
  // Each call visits the whole table, and SetItemText calls it for each text, so the cost of
  // filling grows faster than the row count.
  for (int r = 0; r < rowCount(); ++r) {
    const QColor& c = (r % 2 == 0) ? m_evenColor : m_oddColor;
    for (int col = 0; col < columnCount(); ++col)
      if (QTableWidgetItem* it = item(r, col)) it->setData(Qt::BackgroundRole, c);
  }
}

void CSFQTListCtrl::Notify(uint32_t code, int iItem, int iSubItem, LPARAM lParam) {
  QObject* p = parent();
  if (!p) return;
  NMLISTVIEW rec{};
  rec.hdr.hwndFrom = static_cast<QWidget*>(this);
  // Going through UINT keeps an id of -1 from being sign-extended in the wider field.
  rec.hdr.idFrom = static_cast<uintptr_t>(static_cast<UINT>(m_id));
  rec.hdr.code = code;
  rec.iItem = iItem;
  rec.iSubItem = iSubItem;
  rec.lParam = lParam;
  CSFCustomEvent ev(WM_NOTIFY, code, reinterpret_cast<intptr_t>(&rec), static_cast<uint32_t>(m_id));
  // rec and ev live on this stack frame. sendEvent returns only after the parent has handled the
  // event; a receiver that needs the record later must copy it.
  QCoreApplication::sendEvent(p, &ev);
}

void CSFQTListCtrl::CellClicked(int row, int col) {
  // Set before notifying, so the parent's handler already gets this row from GetCurID.
  m_curRow = row;
  QTableWidgetItem* it = item(row, col);
  const LPARAM itemData = (col == 0 && it) ? static_cast<LPARAM>(it->data(Qt::UserRole).toUInt()) : 0;
  Notify(kClick, row, col, itemData);
}

void CSFQTListCtrl::OnItemClicked(QTableWidgetItem* it) {
  // Qt emits itemClicked only for cells that have an item, so a click on an empty cell reports
  // nothing.
  if (it) CellClicked(it->row(), it->column());
}

void CSFQTListCtrl::OnItemDBClicked(QTableWidgetItem* it) {
  if (!it) return;
  m_curRow = it->row();
  Notify(kDoubleClick, it->row(), it->column(), static_cast<LPARAM>(it->data(Qt::UserRole).toUInt()));
}

void CSFQTListCtrl::OnClicked() {
  auto* b = qobject_cast<CSFQTButton*>(sender());
  if (!b || !m_rowButtons.contains(b)) return;
  const int row = m_rowButtons.value(b);
  // The parent first sees an ordinary click on column 0, which makes this the current row, and
  // then the command with the button's id, so its command handler can ask GetCurID which row is
  // meant.
  CellClicked(row, 0);
  if (QObject* p = parent()) {
    CSFCustomEvent ev(WM_COMMAND, 0, 0, b->property("sfButtonId").toUInt());
    QCoreApplication::sendEvent(p, &ev);
  }
}

void CSFQTListCtrl::OnHeaderPosChanged(int nPos) {
  if (!m_headerHolder) return;
  if (nPos != 0) {
    if (rowCount() == 0) {
      m_headerHolder->hide();
      return;
    }
  } else {
    m_headerHolder->show();
    if (rowCount() == 0) return;
  }
  const int row = nPos == 0 ? 0 : 1;
  if (row >= rowCount()) return;
  // The place is read from a row's check cell rather than from nPos, because a table that scrolls
  // by item counts columns there, not pixels.
  if (QWidget* w = cellWidget(row, 0)) m_headerHolder->move(w->x(), m_headerHolder->y());
}

BOOL CSFQTListCtrl::IsAllCheck() {
  for (int r = 0; r < rowCount(); ++r) {
    QCheckBox* box = RowCheckBox(r);
    // A row without a box does not count against the result, so a list with no boxes at all, even
    // an empty one, gives 1.
    if (box && !box->isChecked()) return 0;
  }
  return 1;
}

void CSFQTListCtrl::allboxclicked(bool bAllCheck) {
  for (int r = 0; r < rowCount(); ++r)
    if (QCheckBox* box = RowCheckBox(r)) box->setChecked(bAllCheck);
}

void CSFQTListCtrl::ckboxclicked() {
  auto* box = qobject_cast<QCheckBox*>(sender());
  // The row count serves as the "not found" value if no row holds the sending box.
  int row = rowCount();
  for (int r = 0; r < rowCount(); ++r)
    if (RowCheckBox(r) == box) {
      row = r;
      break;
    }
  const bool checked = box && box->isChecked();
  // One unticked box settles the answer; only a ticked one needs the scan of all rows.
  if (m_headerBox) m_headerBox->setChecked(checked ? IsAllCheck() != 0 : false);
  // The state travels in iItem and the row in iSubItem: ticking row 3 sends 1 and 3, unticking it
  // 0 and 3.
  Notify(kRowCheck, checked ? 1 : 0, row, 0);
}

void CSFQTListCtrl::allCheck() {
  if (!m_headerBox) return;
  const bool checked = m_headerBox->isChecked();
  allboxclicked(checked);
  Notify(kAllCheck, checked ? 1 : 0, 0, 0);
}

void CSFQTListCtrl::keyPressEvent(QKeyEvent* e) {
  // The base class is not called, so arrow keys do not move the selection; the sink gets Qt's
  // modifier and key values.
  if (sink) sink->OnLVKeyPress(static_cast<UINT>(e->modifiers()), static_cast<UINT>(e->key()));
}

// Without the base handling, gaining focus does not make the table pick a current cell.
void CSFQTListCtrl::focusInEvent(QFocusEvent*) {}
void CSFQTListCtrl::focusOutEvent(QFocusEvent*) {}

void CSFQTListCtrl::contextMenuEvent(QContextMenuEvent* e) {
  // Cleared first, so that a click beside the rows cannot leave an earlier row in place.
  m_menuRow = -1;
  if (!m_menu) return;
  // A scroll area gets the event in its viewport's coordinates.
  const QModelIndex idx = indexAt(e->pos());
  if (!idx.isValid()) return;
  // Must be set before exec, because Menu_OnAction passes this row on with the choice.
  m_menuRow = idx.row();
  m_menu->exec(QCursor::pos());
  e->accept();
}

/*
 * Shows a long list as a column of cards while keeping card objects only for the rows in view.
 * m_rows owns the data of every row, and m_shown[i] is the card of row m_first + i. Scrolling,
 * resizing and changes to the rows lead to ShowRowsInView, which takes cards from m_spare or makes
 * new ones and fills them through ShowRow. Setters write to the row first and then to its card if
 * it has one, so a change made out of view appears when the row is scrolled in. m_byId finds rows
 * by id, and several rows may share one.
 */
#include "sfqtgraphiclist.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QGraphicsScene>
#include <QHash>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "sfqtgraphicslistitem.h"
#include "sftext.h"
#include "ui/sfstyles.h"

CSFQTGraphicList::CSFQTGraphicList(ISFGraphicListEvent* pSink)
    : QGraphicsView(static_cast<QWidget*>(nullptr)), CSFGraphicList(pSink), m_scene(new QGraphicsScene()) {
  // The cards stand in one column and are found by their row: the scene's
  // spatial index would only be rebuilt, at length, as a long list grows.
  m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
  setScene(m_scene);
  setAcceptDrops(true);
  setAttribute(Qt::WA_MouseTracking);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A scene smaller than the view would otherwise be centred in it.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFrameShape(QFrame::NoFrame);  // the scene covers the view exactly
}

CSFQTGraphicList::~CSFQTGraphicList() {
  // The view does not own the scene, so it is detached first; then the cards go, and the scene
  // last.
  setScene(nullptr);
  for (auto* cards : {&m_shown, &m_spare}) {
    for (CSFQTGraphicsListItem* c : *cards) {
      m_scene->removeItem(c);
      delete c;
    }
    cards->clear();
  }
  delete m_scene;
}

BOOL CSFQTGraphicList::Create(DWORD style, const RECT& rect, void* parent, UINT /*id*/) {
  setParent(static_cast<QWidget*>(parent));
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  setGeometry(rect.left, rect.top, w, h);
  m_scene->setSceneRect(0, 0, w, h);
  setBackgroundBrush(QColor(36, 36, 36));
  setVisible((style & WS_VISIBLE) != 0);
  return 1;
}

// Returns the previous string when the text repeats. QString copies share their data, so a run of
// rows with the same picture, time or size holds that text once.
QString CSFQTGraphicList::Shared(const std::wstring& text, QString& last) {
  const QString value = sf_text::FromWide(text);
  if (value == last) return last;
  last = value;
  return value;
}

void* CSFQTGraphicList::AddListItem(tagGListItem_Info& info) {
  auto row = std::make_unique<Row>();
  const intptr_t values[6] = {info.nValue1, info.nValue2, info.nValue3, info.nValue4, info.nValue5, info.nValue6};
  std::copy(std::begin(values), std::end(values), row->values);
  row->id = info.nID;
  row->filePath = info.strFilePath;
  row->picturePath = Shared(info.strPicturePath, m_lastPicture);
  row->time = Shared(info.strTime, m_lastTime);
  row->size = Shared(info.strSize, m_lastSize);
  // The index keeps a plain pointer. It stays good when m_rows grows, because only the unique_ptr
  // moves and not the Row.
  m_byId.emplace(row->id, row.get());
  m_rows.push_back(std::move(row));
  UpdateSceneRect(height());
  // A row past the view needs no card until it is scrolled to.
  if (m_rows.size() <= m_first + m_shown.size() + 1) ShowRowsInView(false);
  return nullptr;
}

void CSFQTGraphicList::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTGraphicList::MoveWindow(RECT* r) {
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTGraphicList::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }

void CSFQTGraphicList::SetItemSize(int w, int h) {
  m_cardWidth = w;
  m_cardHeight = h;
  for (CSFQTGraphicsListItem* c : m_shown) m_spare.push_back(c);
  m_shown.clear();
  ShowRowsInView(true);
}

void CSFQTGraphicList::UpdateSceneRect(int viewHeight) {
  const int h = static_cast<int>(m_rows.size()) * Pitch();
  // The scene is never lower than the view: at a pitch of 100, 3 rows in a view 500 high give 500,
  // and 8 rows give 800.
  m_scene->setSceneRect(0, 0, width(), std::max(h, viewHeight));
}

tagGListItem_Info CSFQTGraphicList::RecordOf(const Row& row) const {
  tagGListItem_Info info;
  info.nValue1 = row.values[0];
  info.nValue2 = row.values[1];
  info.nValue3 = row.values[2];
  info.nValue4 = row.values[3];
  info.nValue5 = row.values[4];
  info.nValue6 = row.values[5];
  info.nID = row.id;
  info.strFilePath = row.filePath;
  info.strPicturePath = row.picturePath.toStdWString();
  info.strTime = row.time.toStdWString();
  info.strSize = row.size.toStdWString();
  return info;
}

// Fills a card that may last have shown another row, so every piece of row state is set again,
// including the flags that are off. SetInfo comes before the picture, time and size, because those
// replace what the record supplied.
void CSFQTGraphicList::ShowRow(int index, CSFQTGraphicsListItem* card) {
  const Row& row = *m_rows[static_cast<size_t>(index)];
  card->SetSize(m_cardWidth, m_cardHeight, m_scale);
  card->SetInfo(RecordOf(row), m_btnNormal, m_btnHover, m_btnPressed);
  if (row.pictureSet) card->SetPicture(row.shownPicture.toStdWString());
  if (row.timeSet) card->SetTimeText(row.shownTime.toStdWString());
  if (row.sizeSet) card->SetSizeText(row.shownSize.toStdWString());
  card->setSelectedFlag(row.selected);
  card->setHighlighted(row.highlighted);
  card->setProgress(row.progress);
  card->setPos(0, index * Pitch());
  card->setVisible(true);
}

// Matches the cards to the rows in view. With all set every card is refilled, which is needed when
// rows have shifted or the card size has changed; otherwise only rows that came into view get one.
void CSFQTGraphicList::ShowRowsInView(bool all) {
  const int count = static_cast<int>(m_rows.size());
  const QRectF seen = mapToScene(viewport()->rect()).boundingRect();
  // At least 1, as it is a divisor below.
  const int pitch = std::max(1, Pitch());
  // At a pitch of 100, a view from 250 to 590 shows rows 2 to 5. With no rows last is -1, so the
  // count becomes 0.
  int first = std::max(0, static_cast<int>(seen.top()) / pitch);
  int last = std::min(count - 1, static_cast<int>(seen.bottom()) / pitch);
  const int shownCount = first > last ? 0 : last - first + 1;

  // Cards whose row stays in view keep it; the others are hidden for reuse.
  std::vector<CSFQTGraphicsListItem*> kept(static_cast<size_t>(shownCount), nullptr);
  bool cameIntoView = false;
  for (size_t i = 0; i < m_shown.size(); ++i) {
    // m_first still holds the range from before the call here; it may change only after this loop.
    const int row = static_cast<int>(m_first + i);
    if (!all && row >= first && row <= last) {
      kept[static_cast<size_t>(row - first)] = m_shown[i];
    } else {
      m_shown[i]->setVisible(false);
      m_spare.push_back(m_shown[i]);
    }
  }
  for (int i = 0; i < shownCount; ++i) {
    if (kept[static_cast<size_t>(i)]) continue;
    CSFQTGraphicsListItem* card = nullptr;
    if (!m_spare.empty()) {
      card = m_spare.back();
      m_spare.pop_back();
    } else {
      card = new CSFQTGraphicsListItem();
      m_scene->addItem(card);
    }
    ShowRow(first + i, card);
    kept[static_cast<size_t>(i)] = card;
    cameIntoView = true;
  }
  m_shown = std::move(kept);
  m_first = shownCount == 0 ? 0 : static_cast<size_t>(first);
  TellAlikeTitlesApart();
  // Told last, when m_shown and m_first already describe the new range, so the sink can call
  // GetItemIdsNearView from the handler.
  if (cameIntoView && sink) sink->OnListItemsInViewChanged();
}

void CSFQTGraphicList::TellAlikeTitlesApart() {
  // Only the cards in view are compared: a page of them, so a plain pass.
  for (CSFQTGraphicsListItem* card : m_shown) card->SetTelling(false);
  // Each card of a group that reads alike is told apart from the others of
  // its group.
  QHash<QString, QStringList> alike;
  for (CSFQTGraphicsListItem* card : m_shown) alike[card->titleText()] << card->name();
  for (CSFQTGraphicsListItem* card : m_shown) {
    const QStringList& group = alike.value(card->titleText());
    if (group.size() < 2) continue;
    QStringList others = group;
    // Removes one entry only: for names A, A and B under one title, each A is still compared with
    // the other A and with B.
    others.removeOne(card->name());
    card->SetTelling(true, others);
  }
}

// Lists ids in order of nearness: the rows in view, then up to a page after them, then up to a
// page before. With rows 10 to 14 of 100 shown, that is 10 to 14, 15 to 19 and 5 to 9.
std::vector<int> CSFQTGraphicList::GetItemIdsNearView() {
  std::vector<int> ids;
  const size_t count = m_rows.size();
  const size_t first = std::min(m_first, count);
  const size_t end = std::min(first + m_shown.size(), count);
  const size_t page = end - first;
  ids.reserve(page * 3);
  for (size_t i = first; i < end; ++i) ids.push_back(m_rows[i]->id);
  for (size_t i = end; i < std::min(end + page, count); ++i) ids.push_back(m_rows[i]->id);
  // Tested before subtracting, because the unsigned difference would wrap near the top; first 2
  // with a page of 5 starts at 0.
  for (size_t i = first >= page ? first - page : 0; i < first; ++i) ids.push_back(m_rows[i]->id);
  return ids;
}

QList<CSFQTGraphicsListItem*> CSFQTGraphicList::cards() const {
  QList<CSFQTGraphicsListItem*> out;
  for (CSFQTGraphicsListItem* c : m_shown) out.append(c);
  return out;
}

// Null when the row is out of view. The bound on m_rows matters while rows have been removed and
// m_shown is not yet refreshed.
CSFQTGraphicsListItem* CSFQTGraphicList::CardOfRow(const Row* row) const {
  for (size_t i = 0; i < m_shown.size() && m_first + i < m_rows.size(); ++i) {
    if (m_rows[m_first + i].get() == row) return m_shown[i];
  }
  return nullptr;
}

// Stores the selection in the row, so it outlives the card being reused for another row. Other
// rows keep their state; ChangeOthersSelectedState clears those.
void CSFQTGraphicList::CardSelected(CSFQTGraphicsListItem* card) {
  for (size_t i = 0; i < m_shown.size() && m_first + i < m_rows.size(); ++i) {
    if (m_shown[i] != card) continue;
    m_rows[m_first + i]->selected = true;
    card->setSelectedFlag(true);
    return;
  }
}

// Calls fn for each row with the id, passing null for the card when the row is out of view. fn
// must not add or remove rows, as the loop is walking m_byId.
template <typename Fn>
void CSFQTGraphicList::ForRowsOf(int id, Fn fn) {
  auto range = m_byId.equal_range(id);
  for (auto it = range.first; it != range.second; ++it) fn(*it->second, CardOfRow(it->second));
}

void CSFQTGraphicList::RemoveRow(size_t index) {
  Row* row = m_rows[index].get();
  auto range = m_byId.equal_range(row->id);
  // Ids can repeat, so the entry is matched by pointer. It has to go before m_rows.erase frees the
  // row it points to.
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == row) {
      m_byId.erase(it);
      break;
    }
  }
  m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
  const int h = static_cast<int>(m_rows.size()) * Pitch();
  m_scene->setSceneRect(0, 0, width(), h < height() - 2 ? height() - 2 : h);
  // The rows below moved up by one, so cards still in view would show the wrong row unless all are
  // refilled.
  ShowRowsInView(true);
  viewport()->update();
}

// Removes only the first row with this id; later ones sharing it stay.
void CSFQTGraphicList::DeleteListItem(int id) {
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i]->id == id) {
      RemoveRow(i);
      return;
    }
}

// Removes the topmost selected row only, so clearing several takes repeated calls.
void CSFQTGraphicList::DeleteSelectedItem() {
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i]->selected) {
      RemoveRow(i);
      return;
    }
}

void CSFQTGraphicList::DeleteAllListItem() {
  // Rows and index are emptied before the scene shrinks, because a new scene rectangle can scroll
  // the view and so run ShowRowsInView.
  m_rows.clear();
  m_byId.clear();
  m_scene->setSceneRect(0, 0, width(), height());
  ShowRowsInView(true);
}

// Gives the record as it was added: a picture, time or size set later is not in it. An unknown id
// gives a default record.
tagGListItem_Info CSFQTGraphicList::GetItemInfoByID(int id) {
  for (const auto& row : m_rows)
    if (row->id == id) return RecordOf(*row);
  return tagGListItem_Info();
}

void CSFQTGraphicList::SetItemPicture(int id, std::wstring path) {
  const QString picture = sf_text::FromWide(path);
  ForRowsOf(id, [&](Row& row, CSFQTGraphicsListItem* card) {
    // The flag tells a picture set to an empty path from one never set, and the path given to
    // AddListItem is kept beside it.
    row.pictureSet = true;
    row.shownPicture = picture;
    if (card) card->SetPicture(path);
  });
}

void CSFQTGraphicList::SetItemFileTime(int id, std::wstring text) {
  const QString time = sf_text::FromWide(text);
  ForRowsOf(id, [&](Row& row, CSFQTGraphicsListItem* card) {
    row.timeSet = true;
    row.shownTime = time;
    if (card) card->SetTimeText(text);
  });
}

void CSFQTGraphicList::SetItemFileSize(int id, std::wstring text) {
  const QString size = sf_text::FromWide(text);
  ForRowsOf(id, [&](Row& row, CSFQTGraphicsListItem* card) {
    row.sizeSet = true;
    row.shownSize = size;
    if (card) card->SetSizeText(text);
  });
}

void CSFQTGraphicList::SetItemProgressPos(int id, int pos) {
  ForRowsOf(id, [&](Row& row, CSFQTGraphicsListItem* card) {
    row.progress = pos;
    if (card) card->setProgress(pos);
  });
}

void CSFQTGraphicList::ChangeOthersSelectedState(int id) { SetItemSelected(id, false); }

BOOL CSFQTGraphicList::SetItemBtnSkin(ImageButtonStyle* s) {
  if (!s) return 0;
  // A card takes these images when ShowRow next fills it; cards already on screen are not touched
  // here.
  m_btnNormal = s->strNormal;
  m_btnHover = s->strHover;
  m_btnPressed = s->strPressed;
  return 1;
}

BOOL CSFQTGraphicList::IsItemIDExist(UINT id) {
  for (const auto& row : m_rows)
    if (static_cast<UINT>(row->id) == id) return 1;
  return 0;
}

// An exact comparison: a path that differs in case or in its separators counts as another file.
BOOL CSFQTGraphicList::IsItemExist(const std::wstring& path) {
  for (const auto& row : m_rows)
    if (row->filePath == path) return 1;
  return 0;
}

// Every row but those of id.
void CSFQTGraphicList::SetItemSelected(int id, bool state) {
  // All rows are changed first, including those out of view, so a card filled later gets the right
  // state; the cards on screen follow.
  for (const auto& row : m_rows)
    if (row->id != id) row->selected = state;
  for (size_t i = 0; i < m_shown.size() && m_first + i < m_rows.size(); ++i)
    if (m_rows[m_first + i]->id != id) m_shown[i]->setSelectedFlag(state);
}

void CSFQTGraphicList::SetItemHilight(int id, bool on) {
  ForRowsOf(id, [&](Row& row, CSFQTGraphicsListItem* card) {
    row.highlighted = on;
    if (card) card->setHighlighted(on);
  });
}

void CSFQTGraphicList::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && sink) sink->OnGraphicLBtnDown(0, POINT{0, 0});
  QGraphicsView::mouseReleaseEvent(e);
}

void CSFQTGraphicList::resizeEvent(QResizeEvent* e) {
  const int h = static_cast<int>(m_rows.size()) * Pitch();
  // The new size is taken from the event, and the scene is set before the rows are matched, since
  // a taller view may need more cards.
  m_scene->setSceneRect(0, 0, e->size().width(), std::max(h, e->size().height()));
  QGraphicsView::resizeEvent(e);
  ShowRowsInView(false);
}

void CSFQTGraphicList::scrollContentsBy(int dx, int dy) {
  // The base class moves the contents first; mapToScene in ShowRowsInView then sees the new
  // position.
  QGraphicsView::scrollContentsBy(dx, dy);
  ShowRowsInView(false);
}

// A drag of local files is accepted without telling anyone; the sink hears
// of the path only when it is dropped (OnListDragEnterEvent carries it).
void CSFQTGraphicList::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData() && e->mimeData()->hasUrls()) {
    e->acceptProposedAction();
  } else {
    e->ignore();
  }
}

void CSFQTGraphicList::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData() && e->mimeData()->hasUrls()) {
    e->acceptProposedAction();
  } else {
    e->ignore();
  }
}

void CSFQTGraphicList::dropEvent(QDropEvent* e) {
  if (!e->mimeData() || !e->mimeData()->hasUrls()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  // Only the first local file is reported: links to other places are skipped, and of two dropped
  // files the second is ignored.
  for (const QUrl& url : e->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    if (sink) sink->OnListDragEnterEvent(url.toLocalFile().toStdWString());
    return;
  }
}

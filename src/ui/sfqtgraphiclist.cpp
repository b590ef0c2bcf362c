#include "sfqtgraphiclist.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "sfqtgraphicslistitem.h"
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
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFrameShape(QFrame::NoFrame);  // the scene covers the view exactly
}

CSFQTGraphicList::~CSFQTGraphicList() {
  setScene(nullptr);
  for (CSFQTGraphicsListItem* c : m_cards) {
    m_scene->removeItem(c);
    delete c;
  }
  m_cards.clear();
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

void* CSFQTGraphicList::AddListItem(tagGListItem_Info& info) {
  auto* card = new CSFQTGraphicsListItem();
  card->SetSize(m_cardWidth, m_cardHeight, m_scale);
  card->SetInfo(info, m_btnNormal, m_btnHover, m_btnPressed);
  card->setPos(0, m_cards.size() * (m_cardHeight + m_spacing));
  m_scene->addItem(card);
  m_cards.append(card);
  const int h = m_cards.size() * (m_cardHeight + m_spacing);
  m_scene->setSceneRect(0, 0, width(), std::max(h, height()));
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
}

void CSFQTGraphicList::PlaceCards() {
  for (int i = 0; i < m_cards.size(); ++i) m_cards[i]->setPos(0, i * (m_cardHeight + m_spacing));
}

void CSFQTGraphicList::RemoveCard(int index) {
  CSFQTGraphicsListItem* card = m_cards.takeAt(index);
  m_scene->removeItem(card);
  delete card;
  PlaceCards();
  const int h = m_cards.size() * (m_cardHeight + m_spacing);
  m_scene->setSceneRect(0, 0, width(), h < height() - 2 ? height() - 2 : h);
  viewport()->update();
}

void CSFQTGraphicList::DeleteListItem(int id) {
  for (int i = 0; i < m_cards.size(); ++i)
    if (m_cards[i]->id() == id) {
      RemoveCard(i);
      return;
    }
}

void CSFQTGraphicList::DeleteSelectedItem() {
  for (int i = 0; i < m_cards.size(); ++i)
    if (m_cards[i]->selected()) {
      RemoveCard(i);
      return;
    }
}

void CSFQTGraphicList::DeleteAllListItem() {
  // The cards are the scene's only items: clearing the scene at once spares
  // the index one update per card.
  m_cards.clear();
  m_scene->clear();
  m_scene->setSceneRect(0, 0, width(), height());
}

tagGListItem_Info CSFQTGraphicList::GetItemInfoByID(int id) {
  for (CSFQTGraphicsListItem* c : m_cards)
    if (c->id() == id) return c->info();
  return tagGListItem_Info();
}

void CSFQTGraphicList::SetItemPicture(int id, std::wstring path) {
  for (CSFQTGraphicsListItem* c : m_cards)
    if (c->id() == id) c->SetPicture(path);
}

void CSFQTGraphicList::SetItemFileTime(int id, std::wstring text) {
  for (CSFQTGraphicsListItem* c : m_cards)
    if (c->id() == id) c->SetTimeText(text);
}

void CSFQTGraphicList::SetItemFileSize(int id, std::wstring text) {
  for (CSFQTGraphicsListItem* c : m_cards)
    if (c->id() == id) c->SetSizeText(text);
}

void CSFQTGraphicList::SetItemProgressPos(int id, int pos) {
  for (CSFQTGraphicsListItem* c : m_cards)
    if (c->id() == id) c->setProgress(pos);
}

void CSFQTGraphicList::ChangeOthersSelectedState(int id) {
  for (CSFQTGraphicsListItem* c : m_cards)
    if (c->id() != id) c->setSelectedFlag(false);
}

BOOL CSFQTGraphicList::SetItemBtnSkin(ImageButtonStyle* s) {
  if (!s) return 0;
  m_btnNormal = s->strNormal;
  m_btnHover = s->strHover;
  m_btnPressed = s->strPressed;
  return 1;
}

BOOL CSFQTGraphicList::IsItemIDExist(UINT id) {
  for (CSFQTGraphicsListItem* c : m_cards)
    if (static_cast<UINT>(c->id()) == id) return 1;
  return 0;
}

BOOL CSFQTGraphicList::IsItemExist(const std::wstring& path) {
  for (CSFQTGraphicsListItem* c : m_cards)
    if (c->info().strFilePath == path) return 1;
  return 0;
}

void CSFQTGraphicList::SetItemSelected(int id, bool state) {
  for (CSFQTGraphicsListItem* c : m_cards)
    if (c->id() != id) c->setSelectedFlag(state);
}

void CSFQTGraphicList::SetItemHilight(int id, bool on) {
  for (CSFQTGraphicsListItem* c : m_cards)
    if (c->id() == id) c->setHighlighted(on);
}

void CSFQTGraphicList::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && sink) sink->OnGraphicLBtnDown(0, POINT{0, 0});
  QGraphicsView::mouseReleaseEvent(e);
}

void CSFQTGraphicList::resizeEvent(QResizeEvent* e) {
  const int h = m_cards.size() * (m_cardHeight + m_spacing);
  m_scene->setSceneRect(0, 0, e->size().width(), std::max(h, e->size().height()));
  PlaceCards();
  QGraphicsView::resizeEvent(e);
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
  for (const QUrl& url : e->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    if (sink) sink->OnListDragEnterEvent(url.toLocalFile().toStdWString());
    return;
  }
}

#pragma once
// The thumbnail list: a vertical list of recording cards in a graphics view.
// Cards are selected by a click and report clicks, double clicks and their
// delete button to the sink; the screen decides what to remove.
//
// Threading: GUI thread only. Ownership: belongs to its Qt parent; owns its
// scene and its cards.

#include <QGraphicsView>
#include <QList>
#include <string>

#include "ui/sfgraphiclist.h"

class CSFQTGraphicsListItem;

class CSFQTGraphicList : public QGraphicsView, public CSFGraphicList {
  Q_OBJECT

 public:
  explicit CSFQTGraphicList(ISFGraphicListEvent* sink);
  ~CSFQTGraphicList() override;

  BOOL Create(DWORD style, const RECT& rect, void* parent, UINT id) override;
  BOOL SetSkin(const wchar_t*) override { return 1; }
  void* AddListItem(tagGListItem_Info& info) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void SetItemSize(int w, int h) override;
  void DeleteListItem(int id) override;
  void DeleteAllListItem() override;
  tagGListItem_Info GetItemInfoByID(int id) override;
  int GetItemNumber() override { return m_cards.size(); }
  void SetItemPicture(int id, std::wstring path) override;
  void SetItemFileTime(int id, std::wstring text) override;
  void SetItemFileSize(int id, std::wstring text) override;
  void SetItemProgressPos(int id, int pos) override;
  void ChangeOthersSelectedState(int id) override;
  void DeleteSelectedItem() override;
  BOOL SetItemBtnSkin(ImageButtonStyle* style) override;
  BOOL IsItemIDExist(UINT id) override;
  BOOL IsItemExist(const std::wstring& path) override;
  void Set4KSize(int scale) override { m_scale = scale; }
  void SetItemSelected(int id, bool state) override;
  void SetItemHilight(int id, bool on) override;

  ISFGraphicListEvent* Sink() const { return sink; }
  const QList<CSFQTGraphicsListItem*>& cards() const { return m_cards; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void RemoveCard(int index);
  void PlaceCards();

  QGraphicsScene* m_scene;
  int m_scale = 1;
  int m_cardWidth = 10;
  int m_cardHeight = 10;
  int m_spacing = 2;
  QList<CSFQTGraphicsListItem*> m_cards;
  std::wstring m_btnNormal;
  std::wstring m_btnHover;
  std::wstring m_btnPressed;
};

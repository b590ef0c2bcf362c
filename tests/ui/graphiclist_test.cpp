#include <gtest/gtest.h>

#include <QGraphicsSimpleTextItem>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include "listparent.h"
#include "qtappenv.h"
#include "sfqtgraphiclist.h"
#include "sfqtgraphicslistitem.h"
#include "ui/sfapp.h"
#include "ui/sffactory.h"
#include "ui/sfstyles.h"

namespace {

class CardSink : public ISFGraphicListEvent {
 public:
  std::vector<std::string> log;
  void OnListItemClick(int id) override { log.push_back("click " + std::to_string(id)); }
  void OnListItemDelete(int id) override { log.push_back("delete " + std::to_string(id)); }
  void OnListItemDbClick(int id, POINT& pt, int code) override {
    EXPECT_EQ(pt.x, 0);
    EXPECT_EQ(code, 6);
    log.push_back("dbl " + std::to_string(id));
  }
  void OnGraphicLBtnDown(UINT, POINT) override { log.push_back("lbtn"); }
};

struct GraphicListTest : ::testing::Test {
  uitest::ParentWindow win;
  CardSink sink;
  CSFQTGraphicList* list = nullptr;
  QString skin;
  void SetUp() override {
    skin = uitest::TempDir(QStringLiteral("cards"));
    uitest::WritePng(skin, QStringLiteral("del_n.png"), 16, 16, qRgb(200, 50, 50));
    uitest::WritePng(skin, QStringLiteral("thumb.png"), 80, 45, qRgb(40, 90, 160));
    SFSetSkinDir((skin + QLatin1Char('/')).toStdWString().c_str());
    list = static_cast<CSFQTGraphicList*>(SFCreateGraphicList(&sink));
    list->Create(WS_VISIBLE, RECT{0, 0, 300, 200}, win.wnd(), 0);
    list->SetItemSize(280, 60);
    ImageButtonStyle btn;
    btn.strNormal = L"del_n.png";
    EXPECT_EQ(list->SetItemBtnSkin(nullptr), 0);
    EXPECT_EQ(list->SetItemBtnSkin(&btn), 1);
  }
  void TearDown() override { SFSetSkinDir(L""); }
  void Add(int id, const std::wstring& path) {
    tagGListItem_Info info;
    info.nID = id;
    info.nValue3 = 33;
    info.strFilePath = CPathRef(path);
    info.strPicturePath = (skin + QStringLiteral("/thumb.png")).toStdWString();
    info.strTime = L"10:00:00";
    info.strSize = L"12 MB";
    list->AddListItem(info);
  }
  QPoint CardPoint(int index, QPoint inCard) {
    return list->mapFromScene(list->cards()[index]->mapToScene(QPointF(inCard)));
  }
};

TEST_F(GraphicListTest, CardsLayOutAndScroll) {
  EXPECT_EQ(list->scene()->sceneRect(), QRectF(0, 0, 300, 200));
  for (int i = 0; i < 5; ++i) Add(i, L"/rec/ch" + std::to_wstring(i) + L".dav");
  EXPECT_EQ(list->GetItemNumber(), 5);
  EXPECT_EQ(list->cards()[3]->pos(), QPointF(0, 3 * 62));
  EXPECT_EQ(list->scene()->sceneRect().height(), 5 * 62);
  QCoreApplication::processEvents();
  EXPECT_TRUE(list->verticalScrollBar()->isVisible() || list->verticalScrollBar()->maximum() > 0);

  CSFQTGraphicsListItem* card = list->cards()[0];
  EXPECT_EQ(card->titleText(), QStringLiteral("ch0.dav"));
  EXPECT_EQ(card->picturePos(), QPointF(10, (60 - 45) / 2));
  EXPECT_EQ(card->titlePos(), QPointF(100, (60 - 60) / 2 + 1));
  EXPECT_EQ(card->buttonRect().bottom(), (60 - 16) / 2 + 16);
  EXPECT_EQ(card->buttonRect().left(), 280 - 18 - 16);
  EXPECT_EQ(list->GetItemInfoByID(0).nValue3, 33);
  EXPECT_EQ(list->GetItemInfoByID(99).nID, 0);
  EXPECT_EQ(list->IsItemIDExist(4), 1);
  EXPECT_EQ(list->IsItemIDExist(5), 0);
  EXPECT_EQ(list->IsItemExist(L"/rec/ch2.dav"), 1);
  EXPECT_EQ(list->IsItemExist(L"/REC/ch2.dav"), 0);
}

TEST_F(GraphicListTest, SameIdCardsAndSelection) {
  Add(5, L"a.dav");
  Add(5, L"b.dav");
  Add(6, L"c.dav");
  list->SetItemFileTime(5, L"11:11:11");
  list->SetItemFileSize(5, L"1 KB");
  list->SetItemHilight(5, true);
  list->SetItemProgressPos(5, 40);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list->cards()[i]->timeText(), QStringLiteral("11:11:11"));
    EXPECT_EQ(list->cards()[i]->sizeText(), QStringLiteral("1 KB"));
    EXPECT_TRUE(list->cards()[i]->highlighted());
    EXPECT_EQ(list->cards()[i]->progress(), 40);
  }
  EXPECT_EQ(list->GetItemInfoByID(5).strTime, L"10:00:00");  // the record keeps its text

  list->SetItemSelected(5, true);  // every card except id 5
  EXPECT_FALSE(list->cards()[0]->selected());
  EXPECT_TRUE(list->cards()[2]->selected());
  list->ChangeOthersSelectedState(5);
  EXPECT_FALSE(list->cards()[2]->selected());

  list->DeleteListItem(5);  // only the first
  ASSERT_EQ(list->GetItemNumber(), 2);
  EXPECT_EQ(list->cards()[0]->info().strFilePath, L"b.dav");
  EXPECT_EQ(list->cards()[1]->pos(), QPointF(0, 62));
  EXPECT_EQ(list->scene()->sceneRect().height(), 198);  // view height - 2

  list->SetItemSelected(99, true);
  list->DeleteSelectedItem();
  EXPECT_EQ(list->GetItemNumber(), 1);
  list->DeleteAllListItem();
  EXPECT_EQ(list->GetItemNumber(), 0);
  EXPECT_EQ(list->scene()->sceneRect(), QRectF(0, 0, 300, 200));
}

TEST_F(GraphicListTest, ClicksSelectAndTheDeleteButtonReports) {
  Add(1, L"one.dav");
  Add(2, L"two.dav");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, CardPoint(1, QPoint(40, 30)));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"lbtn", "click 2"}));
  EXPECT_TRUE(list->cards()[1]->selected());

  sink.log.clear();
  const QRect btn = list->cards()[0]->buttonRect();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, CardPoint(0, btn.center()));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"lbtn", "delete 1"}));
  EXPECT_EQ(list->GetItemNumber(), 2);  // the screen decides
  EXPECT_FALSE(list->cards()[0]->selected());

  sink.log.clear();
  const QPoint p = CardPoint(0, QPoint(40, 30));
  // A user's double click: press, release, second press (a double click), release.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"lbtn", "click 1", "dbl 1", "lbtn", "click 1"}));

  // Scale 2 doubles inner offsets and fonts; the card keeps its size.
  list->Set4KSize(2);
  Add(3, L"a-very-long-recording-file-name-without-any-slash-in-it.dav");
  CSFQTGraphicsListItem* big = list->cards()[2];
  EXPECT_EQ(big->boundingRect(), QRectF(0, 0, 280, 60));
  EXPECT_EQ(big->picturePos().x(), 20);
  EXPECT_TRUE(big->titleText().contains(QChar(0x2026)));  // elided
}

// A long list holds records, not cards: only the rows in view have one, and
// a card scrolled to shows its row's record and everything set on it while
// it was out of view; clicks on it name that row.
TEST_F(GraphicListTest, LongListsBuildCardsForTheRowsInViewOnly) {
  const int n = 20000;
  for (int i = 1; i <= n; ++i) Add(i, L"/rec/r" + std::to_wstring(i) + L".dav");
  EXPECT_EQ(list->GetItemNumber(), n);
  EXPECT_EQ(list->scene()->sceneRect().height(), n * 62);
  // Cards made so far, shown or kept for reuse: each is an item of the
  // scene with four parts of its own.
  const auto cardsMade = [&] { return list->scene()->items().size() / 5; };
  EXPECT_LE(cardsMade(), 5);  // 200 pixels of 62-pixel rows
  ASSERT_EQ(list->cards().size(), 4);
  EXPECT_EQ(list->cards()[0]->id(), 1);

  // Set out of view, seen once scrolled to.
  list->SetItemFileTime(n - 1, L"00:42:00");
  list->SetItemFileSize(n - 1, L"7.00MB");
  list->SetItemHilight(n - 1, true);
  list->SetItemProgressPos(n, 30);
  list->SetItemSelected(n, true);  // every row but the last
  list->ChangeOthersSelectedState(n - 2);
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  QCoreApplication::processEvents();
  EXPECT_LE(cardsMade(), 8);
  const auto firstShownRow = [&] { return static_cast<int>(list->cards()[0]->pos().y()) / 62; };
  const QList<CSFQTGraphicsListItem*> shown = list->cards();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.back()->id(), n);
  EXPECT_EQ(firstShownRow(), n - shown.size());
  CSFQTGraphicsListItem* before = shown[shown.size() - 2];
  EXPECT_EQ(before->id(), n - 1);
  EXPECT_EQ(before->info().strFilePath, L"/rec/r" + std::to_wstring(n - 1) + L".dav");
  EXPECT_EQ(before->timeText(), QStringLiteral("00:42:00"));
  EXPECT_EQ(before->sizeText(), QStringLiteral("7.00MB"));
  EXPECT_TRUE(before->highlighted());
  EXPECT_FALSE(before->selected());
  EXPECT_EQ(shown.back()->progress(), 30);
  EXPECT_FALSE(shown.back()->highlighted());
  for (CSFQTGraphicsListItem* c : shown) EXPECT_EQ(c->selected(), c->id() == n - 2) << c->id();
  EXPECT_EQ(list->GetItemInfoByID(n - 1).strTime, L"10:00:00");

  // A click on a card in view selects its row and names its id.
  const int index = shown.size() - 2;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, CardPoint(index, QPoint(40, 30)));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"lbtn", "click " + std::to_string(n - 1)}));
  EXPECT_TRUE(list->cards()[index]->selected());

  // Removing rows above the view moves the rows in view up by one each.
  list->DeleteListItem(1);
  list->DeleteListItem(2);
  EXPECT_EQ(list->GetItemNumber(), n - 2);
  QCoreApplication::processEvents();
  ASSERT_FALSE(list->cards().isEmpty());
  EXPECT_EQ(list->cards().back()->id(), n);
  for (int i = 0; i < list->cards().size(); ++i) {
    CSFQTGraphicsListItem* c = list->cards()[i];
    EXPECT_EQ(c->id(), firstShownRow() + i + 3);
    EXPECT_EQ(c->pos().y(), (firstShownRow() + i) * 62);
    EXPECT_EQ(c->selected(), c->id() == n - 1 || c->id() == n - 2);
  }
  list->DeleteSelectedItem();  // the first selected row
  EXPECT_EQ(list->IsItemIDExist(n - 2), 0);
  EXPECT_EQ(list->IsItemIDExist(n - 1), 1);
  EXPECT_EQ(list->IsItemExist(L"/rec/r" + std::to_wstring(n) + L".dav"), 1);

  list->DeleteAllListItem();
  EXPECT_TRUE(list->cards().isEmpty());
  Add(7, L"again.dav");
  ASSERT_EQ(list->cards().size(), 1);
  EXPECT_EQ(list->cards()[0]->pos(), QPointF(0, 0));
  EXPECT_EQ(list->cards()[0]->timeText(), QStringLiteral("10:00:00"));
  EXPECT_FALSE(list->cards()[0]->selected());
}

// The font a card's title is drawn in.
QFont TitleFont(const CSFQTGraphicsListItem* card) {
  for (QGraphicsItem* child : card->childItems()) {
    const auto* text = dynamic_cast<const QGraphicsSimpleTextItem*>(child);
    if (text && text->text() == card->titleText()) return text->font();
  }
  ADD_FAILURE() << "no title item";
  return QFont();
}

// At the file list's width in a default window, cards of two vehicles, or of
// one vehicle a year apart, would read alike once shortened: those show the
// vehicle and the year; a card whose short title no other shares keeps it.
TEST_F(GraphicListTest, AlikeTitlesShowTheVehicleAndTheYear) {
  list->MoveWindow(0, 0, 300, 400);
  list->SetItemSize(254, 65);
  const struct {
    const wchar_t* path;
    const char* shows[2];  // what the title must hold
  } cards[] = {
      {L"/rec/Bus12_ch3_main_20240501120000_20240501120200.dav", {"Bus12", "2024"}},
      {L"/rec/Bus13_ch3_main_20240501120000_20240501120200.dav", {"Bus13", "2024"}},
      {L"/rec/Bus12_ch3_main_20250501120000_20250501120200.dav", {"Bus12", "2025"}},
      {L"/rec/Bus12_ch4_main_20240501130000_20240501130200.dav", {"ch4", "0501"}},
  };
  for (int i = 0; i < 4; ++i) Add(i + 1, cards[i].path);
  QCoreApplication::processEvents();
  ASSERT_EQ(list->cards().size(), 4);
  QSet<QString> titles;
  for (int i = 0; i < 4; ++i) {
    const CSFQTGraphicsListItem* card = list->cards()[i];
    const QString title = card->titleText();
    titles.insert(title);
    for (const char* part : cards[i].shows)
      EXPECT_TRUE(title.contains(QLatin1String(part))) << title.toStdString() << " lacks " << part;
  }
  EXPECT_EQ(titles.size(), 4) << "two cards read alike";
  // The lone card is shortened as before, in the card's own font.
  EXPECT_EQ(list->cards()[3]->titleText(),
            CSFQTGraphicsListItem::CardTitle(QStringLiteral("Bus12_ch4_main_20240501130000_20240501130200.dav"),
                                             QFontMetrics(TitleFont(list->cards()[3])), 254 - 110));
  EXPECT_EQ(TitleFont(list->cards()[3]).pixelSize(), 14);
  // Every title fits its card, in the font it is drawn in.
  for (const CSFQTGraphicsListItem* card : list->cards())
    EXPECT_LE(QFontMetrics(TitleFont(card)).horizontalAdvance(card->titleText()), 254 - 110)
        << card->titleText().toStdString();

  // Once the alike cards are gone, the one left shows its short title again.
  list->DeleteListItem(2);
  list->DeleteListItem(3);
  QCoreApplication::processEvents();
  ASSERT_EQ(list->cards().size(), 2);
  EXPECT_EQ(TitleFont(list->cards()[0]).pixelSize(), 14);
  EXPECT_FALSE(list->cards()[0]->titleText().contains(QLatin1String("2024")));
}

// Cards that read alike and are too narrow for their vehicles' names even in
// the smallest font keep the part where the vehicles' names differ, with
// the channel and the whole start; vehicles that differ nowhere lose their
// middle.
TEST(GraphicListCardTitle, TellingTitlesKeepWhereTheVehiclesDiffer)
{
  struct Case {
    const char* name;
    QStringList names;  // the cards that read alike
    QStringList kept;   // what each title keeps, in the order of names
  };
  const QString end = QStringLiteral("_ch1_main_20240501100000_20240501100500.dav");
  const Case cases[] = {
      {"differ in the middle", {"Van_North_01", "Van_South_01"}, {"Nor", "Sou"}},
      {"differ at the start", {"NorthDepot_Van_01", "SouthDepot_Van_01"}, {"Nor", "Sou"}},
      {"differ at the end", {"Depot_North_Van_01", "Depot_North_Van_02"}, {"1_ch1", "2_ch1"}},
      {"three in two places", {"Van_North_01", "Van_South_01", "Van_North_02"}, {"1_ch1", "Sou", "2_ch1"}},
      {"one lengthens the other", {"Depot_North_Van1", "Depot_North_Van12"}, {"n1_ch1", "12_ch1"}},
      {"no difference", {"Depot_North_Van_01", "Depot_North_Van_01"}, {"De", "De"}},
  };
  const int width = 254 - 110;  // the card's title at the default width
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList titles;
    for (int i = 0; i < c.names.size(); ++i) {
      const QString name = c.names[i] + end;
      QStringList others;
      for (int j = 0; j < c.names.size(); ++j) {
        if (j != i) others << c.names[j] + end;
      }
      QFont font(QStringLiteral("DejaVu Sans"));
      font.setPixelSize(14);
      const QString title = CSFQTGraphicsListItem::TellingTitle(name, others, &font, width, 9);
      titles << title;
      const QFontMetrics fm(font);
      ASSERT_GT(fm.horizontalAdvance(c.names[i] + QStringLiteral("_ch1_20240501100000")), width)
          << "the case fits whole";
      EXPECT_EQ(font.pixelSize(), 9);
      EXPECT_LE(fm.horizontalAdvance(title), width) << title.toStdString();
      EXPECT_TRUE(title.endsWith(QStringLiteral("_ch1_20240501100000"))) << title.toStdString();
      EXPECT_TRUE(title.contains(c.kept[i])) << title.toStdString() << " lacks " << c.kept[i].toStdString();
      EXPECT_TRUE(title.contains(QChar(0x2026))) << title.toStdString();
    }
    if (c.names[0] != c.names[1]) {
      EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), titles.size())
          << titles.join(QLatin1Char(' ')).toStdString();
    }
  }
}

// A card's title keeps what tells recordings apart: the channel and the
// start's date and time of a recorder name survive a narrow card.
TEST(GraphicListCardTitle, NarrowCardsKeepTheChannelAndTheStart)
{
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(12);
  const QFontMetrics fm(font);
  const QString name = QStringLiteral("Bus12_ch3_main_20240501120000_20240501120200.dav");
  struct Case {
    int width;
    QString shown;
  };
  const auto wide = [&](const char* text) { return fm.horizontalAdvance(QString::fromLatin1(text)); };
  const Case cases[] = {
      {fm.horizontalAdvance(name), name},
      {fm.horizontalAdvance(name) - 1, name.left(name.size() - 4)},
      {wide("Bus12_ch3_main_20240501120000_120200"), QStringLiteral("Bus12_ch3_main_20240501120000_120200")},
      {wide("Bus12_ch3_main_20240501120000_120200") - 1, QStringLiteral("Bus12_ch3_main_20240501120000")},
      {wide("Bus12_ch3_main_20240501120000") - 1, QStringLiteral("Bus12_ch3_20240501120000")},
      {wide("Bus12_ch3_20240501120000") - 1, QStringLiteral("Bus12_ch3_0501_120000")},
  };
  for (const Case& c : cases) EXPECT_EQ(CSFQTGraphicsListItem::CardTitle(name, fm, c.width), c.shown) << c.width;
  // Narrower still, the vehicle's name gives way; the channel and start
  // stay, so two channels, or two days of one channel, never read alike.
  for (int width : {wide("Bus12_ch3_0501_120000") - 1, wide("B_ch3_0501_120000")}) {
    const QString narrow = CSFQTGraphicsListItem::CardTitle(name, fm, width);
    EXPECT_TRUE(narrow.endsWith(QStringLiteral("ch3_0501_120000"))) << narrow.toStdString();
    EXPECT_LE(fm.horizontalAdvance(narrow), width) << narrow.toStdString();
  }
  EXPECT_LE(fm.horizontalAdvance(CSFQTGraphicsListItem::CardTitle(name, fm, 30)), 30);
  // Another name is cut at its end, never in its middle.
  EXPECT_EQ(CSFQTGraphicsListItem::CardTitle(QStringLiteral("holiday.mp4"), fm, 1000), QStringLiteral("holiday.mp4"));

  // A picture larger than the card's box (the skin's "locked" picture) is
  // fitted into it; a thumbnail and the "loading" picture are kept.
  QPixmap big(224, 180);
  big.fill(Qt::red);
  EXPECT_EQ(CSFQTGraphicsListItem::FitPicture(big, 1).size(), QSize(56, 45));
  EXPECT_EQ(CSFQTGraphicsListItem::FitPicture(big, 2).size(), QSize(112, 90));
  for (const QSize fits : {QSize(56, 45), QSize(80, 45)})
    EXPECT_EQ(CSFQTGraphicsListItem::FitPicture(QPixmap(fits), 1).size(), fits);
}

}  // namespace

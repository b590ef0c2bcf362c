/*
 * Checks labels and text browsers through the interface they share and, by a cast to the Qt class
 * behind it, through the widget itself. Table tests first cover text format flags and the joining
 * of skin paths. The rest create a control on a parent widget and look at its size, text, flags,
 * colours and focus look.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QTextBrowser>
#include <memory>

#include "qtappenv.h"
#include "sfqtstatic.h"
#include "sfqttextbrowser.h"
#include "sfskinpath.h"
#include "ui/sffactory.h"
#include "ui/sftextformat.h"

namespace {

// labelFlags holds Qt flag values: word break, 0x10, gives 0x1201, which is left 0x1, don't clip
// 0x200 and word wrap 0x1000. With the single line bit too, 0x30, the wrap goes but don't clip
// stays: 0x301.
TEST(TextFormat, AlignmentAndWrapping) {
  struct Case {
    uint32_t dt;
    int alignment;
    bool wraps;
    int labelFlags;
  } cases[] = {
      {0x00, Qt::AlignLeft, false, 0x001},
      {0x01, Qt::AlignHCenter, false, 0x004},
      {0x03, Qt::AlignRight, false, 0x002},  // right wins over centre
      {0x05, Qt::AlignHCenter | Qt::AlignVCenter, false, 0x084},
      {0x10, Qt::AlignLeft, true, 0x1201},
      {0x20, Qt::AlignLeft, false, 0x101},
      {0x30, Qt::AlignLeft, false, 0x301},  // single line cancels the word break
      {0x26, Qt::AlignRight | Qt::AlignVCenter, false, 0x182},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(SFTextFormatToAlignment(c.dt)), c.alignment) << c.dt;
    EXPECT_EQ(SFTextFormatWraps(c.dt), c.wraps) << c.dt;
    EXPECT_EQ(CSFQTStatic::DrawingFlags(c.dt), c.labelFlags) << c.dt;
  }
}

// Backslashes become slashes, and a separator already at the join is not doubled. An empty folder
// adds none, so "a.png" does not turn into a path from the root.
TEST(SkinPath, JoinsWithOneSlash) {
  const struct {
    const char* folder;
    const char* name;
    const char* path;
  } cases[] = {
      {"/opt/app/Skin/", "a.png", "/opt/app/Skin/a.png"},
      {"/opt/app/Skin", "a.png", "/opt/app/Skin/a.png"},
      {"/opt/app/Skin", "\\prevMonth.ico", "/opt/app/Skin/prevMonth.ico"},
      {"C:\\app\\Skin\\", "sub\\b.png", "C:/app/Skin/sub/b.png"},
      {"", "a.png", "a.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sf_skinpath::Join(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)).toStdString(), c.path);
}

struct StaticFixture : ::testing::Test {
  QWidget parent;
  // Member initialisers run in declaration order, so label has to stay above qt, which is cast
  // from it.
  CSFStatic* label = SFCreateStatic(nullptr);
  CSFQTStatic* qt = static_cast<CSFQTStatic*>(label);
  void TearDown() override {
    // Once Create has given the label a parent, that widget's destructor deletes it, and deleting
    // it here too would free it twice.
    if (!qt->parent()) delete qt;
  }
};

TEST_F(StaticFixture, SizesItselfToItsTextButNeverSmaller) {
  const std::wstring text = L"A rather long caption for a label";
  // The 0x10000 style bit gives the label StrongFocus; the one created below with style 0 gets
  // NoFocus. The rectangle asks for 20 x 20, too narrow for this text.
  ASSERT_EQ(label->Create(text, WS_VISIBLE | 0x10000u, RECT{10, 20, 30, 40}, &parent, 9), 1);
  EXPECT_EQ(qt->parentWidget(), &parent);
  EXPECT_FALSE(qt->isHidden());
  EXPECT_EQ(qt->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(qt->pos(), QPoint(10, 20));
  EXPECT_GT(qt->width(), 20);
  EXPECT_GE(qt->height(), 20);

  CSFStatic* wide = SFCreateStatic(nullptr);
  wide->Create(L"Hi", 0, RECT{0, 0, 300, 40}, &parent, 10);
  auto* w = static_cast<CSFQTStatic*>(wide);
  EXPECT_EQ(w->geometry(), QRect(0, 0, 300, 40));
  EXPECT_TRUE(w->isHidden());
  EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
  RECT r{};
  // Positions come back with right and bottom as the last pixel, 300 - 1 = 299, though Create took
  // them as one past it.
  wide->GetStaticCtrolPos(r);
  EXPECT_EQ(r.right, 299);
  EXPECT_EQ(r.bottom, 39);
  EXPECT_EQ(wide->GetGeometry().right, 299);
  int tw = 0, th = 0;
  // For "Hi" in a 300-pixel label the answer is 300, so this is not the width of the text alone.
  wide->GetTextSize(tw, th);
  EXPECT_EQ(tw, 300);
  // A longer text with fit grows the label; without fit it keeps its size.
  wide->SetStaticText(std::wstring(200, L'W'), false);
  EXPECT_EQ(w->width(), 300);
  wide->SetStaticText(std::wstring(200, L'W'), true);
  EXPECT_GT(w->width(), 300);
}

TEST_F(StaticFixture, GetStaticTextIsBoundedByTheBuffer) {
  label->Create(L"Hello world", 0, RECT{0, 0, 100, 20}, &parent, 1);
  // size includes the terminator: a buffer of 4 gets "Hel" and a zero and returns 3, and 12 is the
  // first size to hold all eleven characters.
  struct Case {
    int size;
    int copied;
    const wchar_t* text;
  } cases[] = {{1, 0, L""}, {4, 3, L"Hel"}, {11, 10, L"Hello worl"}, {12, 11, L"Hello world"}, {64, 11, L"Hello world"}};
  for (const Case& c : cases) {
    // Exactly sized heap buffers: ASan catches a write past the end.
    std::unique_ptr<wchar_t[]> buf(new wchar_t[static_cast<size_t>(c.size)]);
    EXPECT_EQ(label->GetStaticText(buf.get(), c.size), c.copied) << c.size;
    EXPECT_EQ(std::wstring(buf.get()), c.text);
  }
  wchar_t untouched[2] = {L'x', L'y'};
  EXPECT_EQ(label->GetStaticText(untouched, 0), 0);
  EXPECT_EQ(untouched[0], L'x');
  EXPECT_EQ(label->GetStaticText(nullptr, 10), 0);
}

TEST_F(StaticFixture, FlagsSizesColoursAndShortcutLook) {
  label->Create(L"Text", 0, RECT{0, 0, 100, 20}, &parent, 1);
  EXPECT_EQ(label->GetTextAlignFlag(), 0x181u);
  label->SetTextAlignFlag(0);
  EXPECT_EQ(label->GetTextAlignFlag(), 0x1u);
  label->SetWordWrap(1);
  label->SetWrapAnywhere(1);
  // This is left 0x1 with word wrap 0x1000 and wrap anywhere 0x2000.
  EXPECT_EQ(label->GetTextAlignFlag(), 0x3001u);
  EXPECT_EQ(label->GetWordWrap(), 1);
  EXPECT_EQ(label->GetWrapAnywher(), 1);
  EXPECT_TRUE(qt->wordWrap());
  label->SetTextAlignFlag(0x05);  // replaces the wrap bits
  EXPECT_EQ(label->GetTextAlignFlag(), 0x84u);
  label->SetWordWrap(0);
  EXPECT_FALSE(qt->wordWrap());

  label->SetTextSize(18);
  EXPECT_EQ(qt->pixelSize(), 18);
  label->SetTextSize(0);
  EXPECT_EQ(qt->pixelSize(), 18);
  EXPECT_EQ(qt->styleSheet(), QStringLiteral("QLabel {font-size:0px;}"));

  label->SetTextColor(RGB(10, 20, 30));
  EXPECT_EQ(qt->textColor(), QColor(10, 20, 30));
  label->EnableWindow(0);
  EXPECT_FALSE(qt->isEnabled());
  EXPECT_EQ(qt->textColor(), QColor(188, 188, 188));
  label->SetTextColor(RGB(200, 0, 0));
  // Enabling sets black, not the colour given while disabled, so a caller that wants its own
  // colour must set it after enabling.
  label->EnableWindow(1);
  EXPECT_EQ(qt->textColor(), QColor(0, 0, 0));

  label->SetObjectName(L"ShortcutKey");
  const QString idle = QStringLiteral("QLabel{border: 1px solid rgb(239,83,49);background: rgb(17,17,17)}");
  EXPECT_EQ(qt->styleSheet(), idle);
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(qt, &in);
  EXPECT_TRUE(qt->styleSheet().contains(QStringLiteral("rgb(255,255,255)")));
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(qt, &out);
  EXPECT_EQ(qt->styleSheet(), idle);
  // The focus look depends on the object name: under another name a focus event leaves the style
  // sheet as it was.
  label->SetObjectName(L"Other");
  QApplication::sendEvent(qt, &in);
  EXPECT_EQ(qt->styleSheet(), idle);
  label->SetToolTipText(L"Tip");
  EXPECT_EQ(qt->toolTip(), QStringLiteral("Tip"));
}

TEST(TextBrowser, OwnOperationsAndLabelDefaults) {
  QWidget parent;
  CSFStatic* browser = SFCreateTextBrowser(nullptr);
  auto* qt = static_cast<CSFQTTextBrowser*>(browser);
  ASSERT_EQ(browser->Create(L"First", WS_VISIBLE, RECT{5, 5, 205, 105}, &parent, 4), 1);
  EXPECT_EQ(qt->geometry(), QRect(5, 5, 200, 100));
  EXPECT_EQ(qt->toPlainText(), QStringLiteral("First"));
  EXPECT_EQ(qt->styleSheet(), QStringLiteral("background-color:rgb(255, 255, 255);color: rgb(0, 0, 0);"));
  browser->SetTextBrowserText(L"Second line");
  EXPECT_EQ(qt->toPlainText(), QStringLiteral("Second line"));
  browser->SetContextMenu(0);
  EXPECT_EQ(qt->contextMenuPolicy(), Qt::NoContextMenu);
  browser->SetContextMenu(1);
  EXPECT_EQ(qt->contextMenuPolicy(), Qt::DefaultContextMenu);
  browser->SetScrollTopFlag(3);
  EXPECT_EQ(qt->scrollTopFlag(), 3);
  browser->EnableWindow(0);
  EXPECT_FALSE(qt->isEnabled());
  // The label's own operations keep the harmless defaults.
  wchar_t buf[4] = {L'a', L'b', L'c', 0};
  // The buffer is not even terminated here, so a caller must check for 0 before reading it.
  EXPECT_EQ(browser->GetStaticText(buf, 4), 0);
  EXPECT_EQ(buf[0], L'a');
  EXPECT_EQ(browser->GetTextAlignFlag(), 0u);
  EXPECT_EQ(browser->GetGeometry().right, 0);
}

}  // namespace

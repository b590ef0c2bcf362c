// Input as a user makes it with the mouse and the keyboard: a click on the
// check box of a tree's row, a double click on its text (the tree's window is
// shown first, as a user sees it before clicking), text typed into a field.
#pragma once

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace userinput {

// The top-level row at `row`, scrolled into view; null when there is none.
inline QTreeWidgetItem* ShownRow(QTreeWidget* tree, int row)
{
    if (!tree || row < 0 || row >= tree->topLevelItemCount())
        return nullptr;
    if (!tree->window()->isVisible())
        tree->window()->show();
    QTreeWidgetItem* item = tree->topLevelItem(row);
    tree->scrollToItem(item);
    return item;
}

// A click on the check box of the top-level row at `row`.
inline void ClickCheckBox(QTreeWidget* tree, int row)
{
    QTreeWidgetItem* item = ShownRow(tree, row);
    ASSERT_NE(item, nullptr) << "no row " << row;
    QStyleOptionViewItem opt;
    opt.initFrom(tree);
    opt.rect = tree->visualItemRect(item);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, tree);
    const Qt::CheckState before = item->checkState(0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    ASSERT_NE(item->checkState(0), before) << "the click missed the row's check box";
}

// A double click on the text of the top-level row at `row`: a click, then
// the second press, as the mouse sends them.
inline void DoubleClickRow(QTreeWidget* tree, int row)
{
    QTreeWidgetItem* item = ShownRow(tree, row);
    ASSERT_NE(item, nullptr) << "no row " << row;
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Replaces the text of a field by typing: everything selected, then the
// text key by key.
inline void TypeInto(QLineEdit* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isEnabled());
    ASSERT_FALSE(field->isReadOnly());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    ASSERT_EQ(field->text(), text);
}

}  // namespace userinput

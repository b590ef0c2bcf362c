#pragma once
// The timeline's day picker: a date edit whose text cannot be edited or
// clicked (only its drop-down opens the calendar) and which ignores the wheel
// and the context menu.
//
// Threading: GUI thread only.

#include <QDateEdit>

class MyDateEdit : public QDateEdit
{
    Q_OBJECT

public:
    explicit MyDateEdit(QWidget* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

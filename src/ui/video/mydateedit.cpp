#include "mydateedit.h"

#include <QLineEdit>
#include <QMouseEvent>

MyDateEdit::MyDateEdit(QWidget* parent) : QDateEdit(parent)
{
    installEventFilter(this);
}

// A left press or double click inside the text does nothing; the drop-down
// button still opens the calendar.
bool MyDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && lineEdit() && lineEdit()->geometry().contains(mouse->pos()))
            return true;
    }
    return QDateEdit::eventFilter(watched, event);
}

void MyDateEdit::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

void MyDateEdit::contextMenuEvent(QContextMenuEvent* event)
{
    event->ignore();
}

/*
 * Picks and creates the output folder, lets pending events such as repaints run, then grabs the
 * dialog's widget and writes it as a PNG, with assertions that report an empty grab or a failed
 * save.
 */
#include "dialogpng.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include "mediagen.h"
#include "ui/sfdialog.h"

namespace dltest {

void SaveDialogPng(CSFDialog* dlg, const std::string& name)
{
    QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS");
    if (dir.isEmpty())
        dir = QString::fromStdString(mediagen::TempDir() + "/artifacts");
    QDir().mkpath(dir);
    auto* w = static_cast<QWidget*>(dlg->GetUIWnd());
    QCoreApplication::processEvents();
    const QImage img = w->grab().toImage();
    ASSERT_FALSE(img.isNull());
    ASSERT_TRUE(img.save(dir + QLatin1Char('/') + QString::fromStdString(name)));
}

}  // namespace dltest

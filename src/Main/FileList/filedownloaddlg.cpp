/*
 * Builds a frameless dialog of fixed size and the style sheet that dresses it. The constructor
 * gives each combo box item its format number as data, ties the two buttons to accept and reject,
 * and applies the sheet from FileDownloadDlgStyleSheet at the end. On OK, accept copies the chosen
 * number into m_nFormat before the dialog closes; other ways out leave that field as it was.
 */
#include "filedownloaddlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/translate.h"
#include "ui/sfskin.h"

namespace {

// A rule that draws the skin picture file over the part (property
// "border-image", stretched) or in it (property "image", at its own size).
QString ImageRule(const QString& skinDir, const char* selector, const char* file,
                  const char* property = "border-image")
{
    // The folder may come with or without its closing slash; both give the same address.
    const QString dir = skinDir.endsWith(QLatin1Char('/')) ? skinDir : skinDir + QLatin1Char('/');
    // The four-argument form of arg fills all places in one pass, so a percent sign in the folder
    // name is not taken for a place mark. The quotes in the rule are needed because some picture
    // names contain a space.
    return QStringLiteral("%1{%2: url(\"%3%4\");}")
        .arg(QLatin1String(selector), QLatin1String(property), dir, QLatin1String(file));
}

}  // namespace

// The rules find their widgets by the object names titleLabel, okBtn and cancelBtn, which the
// constructor sets; a rename has to be made in both places.
QString FileDownloadDlgStyleSheet(const QString& skinDir)
{
    QString sheet = QStringLiteral(
        "QComboBox {outline: 0px;subcontrol-position: bottom;color: white;background: rgb(25,25,25);}"
        "QComboBox QAbstractItemView {border: 1px solid rgb(49,49,49);border-top-width: 0px;outline:0px;"
        "border-radius:0px;border-style: outset;"
        "background-color: rgb(36,36,36);color: white;selection-background-color: rgb(57,57,57);"
        "subcontrol-origin: content;"
        "position: absolute;}"
        "QAbstractItemView::item:selected {background-color: rgb(57,57,57);border-radius:4px;}"
        "QLabel#titleLabel {margin: 5px;padding: 0px;}"
        "QLabel {color:rgb(255, 255, 255);padding: 10px;margin: 5px;}"
        "QDialog {background-color:rgb(36, 36, 36);}");
    sheet += ImageRule(skinDir, "QComboBox::down-arrow", "down-arrow.png", "image");
    sheet += QStringLiteral(
        "QComboBox:editable:on{background-color: rgb(25,25,25);}"
        "QPushButton{color:rgb(255, 255, 255);min-width:70px;min-height:24px;}");
    sheet += ImageRule(skinDir, "QPushButton#okBtn", "btn_common 01_n.png");
    sheet += ImageRule(skinDir, "QPushButton:hover#okBtn", "btn_common 01_h.png");
    // A pressed button is usually hovered too, and of equally specific rules Qt uses the last one,
    // so the pressed rule has to follow the hover rule.
    sheet += ImageRule(skinDir, "QPushButton:pressed#okBtn", "btn_common 01_p.png");
    sheet += ImageRule(skinDir, "QPushButton#cancelBtn", "btn_common 02_n.png");
    sheet += ImageRule(skinDir, "QPushButton:hover#cancelBtn", "btn_common 02_h.png");
    sheet += ImageRule(skinDir, "QPushButton:pressed#cancelBtn", "btn_common 02_p.png");
    return sheet;
}

CFileDownloadDlg::CFileDownloadDlg(QWidget* parent) : QDialog(parent)
{
    setFixedSize(400, 200);
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setWindowTitle(SFUtf8ToQString(QString::fromStdWString(TranslateString(L"Download")).toUtf8().constData()));

    m_pFormatCombo = new QComboBox(this);
    m_pFormatCombo->setFixedHeight(25);
    // The view is replaced before its viewport and palette are changed below; in the other order
    // those settings would stay with the old view.
    m_pFormatCombo->setView(new QListView(m_pFormatCombo));
    m_pFormatCombo->setFrame(false);
    // The numbers stored with the items are what accept reads, so neither translated texts nor a
    // new item order changes the result.
    m_pFormatCombo->addItem(TranslateQ(L"DAV"), 0);
    m_pFormatCombo->addItem(TranslateQ(L"AVI"), 1);
    m_pFormatCombo->addItem(TranslateQ(L"MP4"), 2);
    m_pFormatCombo->view()->viewport()->setFocusPolicy(Qt::NoFocus);
    QPalette viewPalette = m_pFormatCombo->view()->palette();
    viewPalette.setColor(QPalette::Highlight, QColor(25, 25, 25, 255));
    m_pFormatCombo->view()->setPalette(viewPalette);

    auto* title = new QLabel(QStringLiteral("Download"), this);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    titlePalette.setColor(QPalette::Window, QColor(48, 48, 48, 255));
    title->setPalette(titlePalette);
    title->setAutoFillBackground(true);
    title->setFixedHeight(36);
    title->setObjectName(QStringLiteral("titleLabel"));

    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(new QLabel(QStringLiteral("Download Format"), this), 0);
    formatRow->addWidget(m_pFormatCombo, 1);
    formatRow->addSpacing(20);

    m_pOkBtn = new QPushButton(QStringLiteral("OK"), this);
    m_pOkBtn->setObjectName(QStringLiteral("okBtn"));
    m_pCancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    connect(m_pOkBtn, &QPushButton::clicked, this, &CFileDownloadDlg::accept);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &CFileDownloadDlg::reject);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_pOkBtn);
    buttonRow->addWidget(m_pCancelBtn);
    buttonRow->addStretch();

    auto* main = new QVBoxLayout(this);
    main->setMargin(0);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(title);
    // This stretch and the equal one after the format row share the spare height, which keeps the
    // row midway between title and buttons.
    main->addStretch(1);
    main->addLayout(formatRow);
    main->addStretch(1);
    main->addLayout(buttonRow);
    main->addSpacing(10);

    setStyleSheet(FileDownloadDlgStyleSheet(SFSkinDirQString()));
}

// Without a current item the data does not convert to a number and the format becomes -1. It is
// stored before QDialog::accept, which ends exec() and lets the caller read it.
void CFileDownloadDlg::accept()
{
    bool ok = false;
    const int format = m_pFormatCombo->currentData().toInt(&ok);
    m_nFormat = ok ? format : -1;
    QDialog::accept();
}

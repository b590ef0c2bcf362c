// Texts the user has to read are shown whole on a real display, at both
// screen scales and under the program's own style sheet: the key-server
// prompt asked again after a refusal, and the notification rows of an
// unplayable file and of the synchronised-play warning. A picture of each is
// saved for a person to look at.
#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>

#include "dialogsupport.h"
#include "services/kmspassworddlgeventimp.h"
#include "services/messagenotifier.h"
#include "services/servicehooks.h"
#include "services/uisizescale.h"
#include "services/verifierpassworddlgeventimp.h"
#include "ui/sfapp.h"
#include "ui/sfdialog.h"
#include "ui/sflistctrl.h"
#include "ui/sfstatic.h"

namespace {

class DialogTexts : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        SetUiSizeScale(Scale());
        const QString css = Scale() == 2 ? QStringLiteral("Tessaro_Style_4K.css") : QStringLiteral("Tessaro_Style.css");
        SFLoadStyleSheet(QStringLiteral(ORVANE_RESOURCES_DIR "/%1").arg(css).toStdWString());
        ASSERT_FALSE(qApp->styleSheet().isEmpty());
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        SetUiSizeScale(1);
    }
    static int Scale() { return GetParam(); }
    static QString Tag() { return QStringLiteral("%1x").arg(Scale()); }
};

// The rectangle the label's text takes when drawn with its own font and
// flags, as its painting does.
QRect TextRect(QLabel* label)
{
    auto* facade = dynamic_cast<CSFStatic*>(label);
    const int flags = facade != nullptr ? static_cast<int>(facade->GetTextAlignFlag()) : 0;
    return QFontMetrics(label->font()).boundingRect(label->rect(), flags, label->text());
}

TEST_P(DialogTexts, KeyServerPromptAskedAgainShowsEveryLine)
{
    auto prompt = CKmsPasswordDlgEventImp::Create(nullptr);
    ASSERT_TRUE(prompt);
    QWidget* wnd = static_cast<QWidget*>(prompt->GetDialog()->GetUIWnd());
    const QString file = QStringLiteral("Car01_ch1_main_20240501100000_20240501100100.dav");
    KmsPasswordQuestion question;
    question.server = L"keys.depot-north.example:5696";
    question.user = L"operator";
    question.file = QStringLiteral("/media/recorder/2024-05-01/%1").arg(file).toStdWString();
    question.refused = true;

    bool looked = false;
    dlgtest::WhenShown(wnd, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd));
        dlgtest::SaveShot(wnd, QStringLiteral("services_kmsprompt_refused_%1.png").arg(Tag()));
        QLabel* hint = nullptr;
        for (QLabel* l : wnd->findChildren<QLabel*>()) {
            hint = l->text().contains(QStringLiteral("KMS Server")) ? l : hint;
        }
        ASSERT_NE(hint, nullptr);
        QLineEdit* edit = wnd->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        for (const QString& part : {QStringLiteral("The password is incorrect, please enter again!"), file,
                                    QStringLiteral("keys.depot-north.example:5696"), QStringLiteral("operator")}) {
            EXPECT_TRUE(hint->text().contains(part)) << part.toStdString();
        }
        // Every line lies inside the label, the label inside the window and
        // above the password box; the box and the buttons inside the window.
        const QRect text = TextRect(hint);
        EXPECT_TRUE(hint->rect().contains(text))
            << "text " << text.height() << " high in a label " << hint->height() << " high";
        EXPECT_TRUE(wnd->rect().contains(hint->geometry()));
        EXPECT_LE(hint->geometry().bottom(), edit->geometry().top());
        EXPECT_TRUE(wnd->rect().contains(edit->geometry()));
        for (QWidget* child : wnd->findChildren<QAbstractButton*>()) {
            EXPECT_TRUE(wnd->rect().contains(child->geometry())) << child->geometry().bottom();
            EXPECT_GE(child->geometry().top(), edit->geometry().bottom());
        }
        looked = true;
        prompt->GetDialog()->MFCCancel();
    });
    EXPECT_FALSE(prompt->Ask(question));
    EXPECT_TRUE(looked);
}

TEST_P(DialogTexts, FilePasswordPromptAskedAgainShowsEveryLine) {
    auto play = std::make_shared<dlgtest::FakePlayOwner>();
    auto toolBox = std::make_shared<dlgtest::FakeToolBoxOwner>();
    auto pw = CVerifierPasswordDlgEventImp::Create(nullptr, play, toolBox);
    ASSERT_TRUE(pw);
    QWidget* wnd = static_cast<QWidget*>(pw->GetUIWnd());
    bool looked = false;
    dlgtest::WhenShown(wnd, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd));
        dlgtest::SaveShot(wnd, QStringLiteral("services_filepassword_refused_%1.png").arg(Tag()));
        auto* hint = dynamic_cast<QLabel*>(pw->GetHint());
        ASSERT_NE(hint, nullptr);
        const QRect text = TextRect(hint);
        EXPECT_TRUE(hint->rect().contains(text))
            << "text " << text.height() << " high in a label " << hint->height() << " high";
        looked = true;
        dlgtest::ButtonOf(pw->GetCancelButton())->click();
    });
    auto r = std::make_shared<_QUERY_FILE_INFO>();
    r->path = L"/media/recorder/2024-05-01/Car01_ch1_main_20240501100000_20240501100100.dav";
    pw->AskPassword(r, false, false, false, 0);
    ASSERT_TRUE(dlgtest::PumpUntil([&] { return play->Count(L"ret") == 1; }));
    EXPECT_TRUE(looked);
}

// The height the row's text needs when it is wrapped in its column, as the
// list's painting lays it out.
int NeededHeight(QTableWidget* list, int row)
{
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.widget = list;
    opt.font = list->font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.features = QStyleOptionViewItem::WrapText;
    opt.rect = QRect(0, 0, list->columnWidth(0), list->rowHeight(row));
    return list->itemDelegate()->sizeHint(opt, list->model()->index(row, 0)).height();
}

TEST_P(DialogTexts, NotificationRowsAreHighEnoughForTheirWholeText)
{
    g_MessageNotifier.reset();
    auto notifier = CMessageNotifier::GetInstance();
    ASSERT_TRUE(notifier->CreateDlg());
    auto* list = dynamic_cast<QTableWidget*>(notifier->GetList());
    ASSERT_NE(list, nullptr);
    // A short first line (the file name) over the reason; a warning of one
    // long line; a short notice that keeps the skin's row height.
    const std::wstring texts[] = {
        L"text.avi\nThis file cannot be played: it is damaged or not a recording.",
        L"If sync play doesn't work well,please manually adjust playback files for bad Windows and restart "
        L"sync play!",
        L"Already Playing!",
    };
    for (const std::wstring& text : texts) {
        NotifyMsg(text.c_str(), true);
    }
    QWidget* popup = static_cast<QWidget*>(notifier->GetUIWnd());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    dlgtest::SaveShot(popup, QStringLiteral("services_notifier_rows_%1.png").arg(Tag()));
    ASSERT_EQ(list->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(list->item(row, 0)->text().endsWith(QString::fromStdWString(texts[row])));
        EXPECT_GE(list->rowHeight(row), NeededHeight(list, row)) << "row " << row;
    }
    EXPECT_GT(list->rowHeight(0), 24 * Scale());
    EXPECT_GT(list->rowHeight(1), 24 * Scale());
    EXPECT_EQ(list->rowHeight(2), 24 * Scale());
    notifier->CloseDlg();
    notifier.reset();
    g_MessageNotifier.reset();
}

INSTANTIATE_TEST_SUITE_P(Scales, DialogTexts, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "x"; });

}  // namespace

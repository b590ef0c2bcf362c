// Pictures of the message dialog, the notification popup and the password
// dialog on a real display, for a person to look at.
#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "dialogsupport.h"
#include "services/messagenotifier.h"
#include "services/msgdlgeventimp.h"
#include "services/servicehooks.h"
#include "services/verifierpassworddlgeventimp.h"
#include "ui/sfapp.h"
#include "ui/sfstatic.h"

namespace {

// The colour of a pixel of a picture of the widget.
QColor PixelOf(QWidget* w, int x, int y) { return QColor(w->grab().toImage().pixel(x, y)); }

TEST(DialogPictures, MessageDialogNotifierAndPasswordDialog) {
    g_MsgDlg = CMsgDlgEventImp::Create(nullptr);
    ASSERT_TRUE(g_MsgDlg);
    QWidget* msg = static_cast<QWidget*>(g_MsgDlg->GetUIWnd());
    dlgtest::WhenShown(msg, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(msg));
        dlgtest::SaveShot(msg, QStringLiteral("services_msgdlg.png"));
        EXPECT_EQ(PixelOf(msg, msg->width() / 2, 10), QColor(0x1f, 0x4e, 0x7a));  // title band
        dlgtest::ButtonOf(g_MsgDlg->GetCancelButton())->click();
    });
    EXPECT_EQ(ShowMsgBox(L"Delete the selected recordings from the list?", L"Recordings", 1), 2);
    g_MsgDlg.reset();

    // The program's style sheet reaches the popup's list by its object name.
    const QString qss = dlgtest::SkinDir() + QStringLiteral("/render.qss");
    {
        QFile f(qss);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#NotifyDlg { background-color: #22262c; border: none; }\n");
    }
    SFLoadStyleSheet(qss.toStdWString());
    auto notifier = CMessageNotifier::GetInstance();
    ASSERT_TRUE(notifier->CreateDlg());
    NotifyMsg(L"Export of ch01_20260301.dav finished", false);
    NotifyMsg(L"The index of ch02_20260301.dav was rebuilt", false);
    NotifyMsg(L"There is not enough disk space on the output drive", true);
    QWidget* popup = static_cast<QWidget*>(notifier->GetUIWnd());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    dlgtest::SaveShot(popup, QStringLiteral("services_notifier.png"));
    notifier->CloseDlg();
    notifier.reset();
    g_MessageNotifier.reset();

    auto play = std::make_shared<dlgtest::FakePlayOwner>();
    auto toolBox = std::make_shared<dlgtest::FakeToolBoxOwner>();
    auto pw = CVerifierPasswordDlgEventImp::Create(nullptr, play, toolBox);
    ASSERT_TRUE(pw);
    QWidget* pwWnd = static_cast<QWidget*>(pw->GetUIWnd());
    dlgtest::WhenShown(pwWnd, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pwWnd));
        dlgtest::EditOf(pw->GetEdit())->setText(QStringLiteral("abc"));
        dlgtest::SaveShot(pwWnd, QStringLiteral("services_passworddlg.png"));
        EXPECT_EQ(PixelOf(pwWnd, 150, 150), QColor(0x24, 0x24, 0x24));  // fill colour
        dlgtest::ButtonOf(pw->GetCancelButton())->click();
    });
    auto r = std::make_shared<_QUERY_FILE_INFO>();
    r->path = L"/rec/ch01.dav";
    pw->AskPassword(r, false, false, false, 0);  // a second attempt: the hint says why
    ASSERT_TRUE(dlgtest::PumpUntil([&] { return play->Count(L"ret") == 1; }));
}

}  // namespace

// The transcode window on a display: three listed recordings transcoded to
// MP4 through the file list's job and the real record download manager, every
// row reaching "Transcode Success"; a PNG of the window in the artifacts
// folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include "dialogpng.h"
#include "diskfixture.h"
#include "mediagen.h"
#include "transcodetestenv.h"
#include "ui/sfapp.h"

using namespace tctest;
using dltest::SaveDialogPng;
using dltest::W;

namespace {

class TranscodeOnScreen : public TranscodeFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        TranscodeFixture::SetUp();
        SFSetSkinDir(W(std::string(ORVANE_SOURCE_DIR) + "/resources/Skin/").c_str());
    }
};

TEST_F(TranscodeOnScreen, ThreeRecordingsToMp4)
{
    auto paths = std::make_shared<std::vector<std::wstring>>();
    for (const char* file : {"Channel1_Normal_20240501120000_20240501120002.dav", "front camera.dav", "rear.dav",
                             "cabin.dav", "notes.txt"}) {
        const std::string p = work + "/" + file;
        ASSERT_TRUE(Copy(Dav(), p));
        paths->push_back(W(p));
    }
    CTranscodeDlgEventImp* w = Window();
    w->InsertFileList(CPathList::Of(*paths));
    w->GoToPage();
    w->GetDialog()->ShowWindow(1);
    Click({0, 1, 2});
    w->PickFormat(2);
    w->OnBtnStartTranscode();
    ASSERT_TRUE(w->IsTranscoding());
    WaitIdle();
    ASSERT_EQ(w->GetRowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(w->GetRowText(row, CTranscodeDlgEventImp::kColResult), L"Transcode Success");
        EXPECT_EQ(w->GetRowText(row, CTranscodeDlgEventImp::kColPercent), L"100%");
        EXPECT_NEAR(Duration(dltest::N(w->GetRowText(row, CTranscodeDlgEventImp::kColTarget))), 2.0, 1.0);
    }
    SaveDialogPng(w->GetDialog(), "transcode_dialog.png");
    w->GetDialog()->ShowWindow(0);
}

}  // namespace

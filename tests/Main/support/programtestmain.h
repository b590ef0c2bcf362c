// RunProgramTests: the main of a whole-program test. The tests run on the
// display that xvfb-run gives, or off screen where there is none (the
// threading run). With styleSheets the program's style sheets apply from the
// start, as in the program (the in-process program applies them when it
// starts in any case) and are let go before the application ends.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include "ui/sfapp.h"

inline int RunProgramTests(int argc, char** argv, bool styleSheets = false)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (styleSheets)
        SFSetApplication(&app);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (styleSheets)
        SFSetApplication(nullptr);
    return result;
}

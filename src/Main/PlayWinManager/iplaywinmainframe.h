// IPlayWinMainFrame: what the play UI logic needs of the main window: whether
// the program closes, and the answer that the play windows have closed.
//
// Threading: ML_MAIN only.
#pragma once

class IPlayWinMainFrame {
public:
    virtual ~IPlayWinMainFrame() = default;
    virtual bool IsClosing() = 0;
    // Part 0 (the play windows) has closed everything.
    virtual void Task_OnCloseSuccess(int part) = 0;
};

// LoopHold: holds a loop's thread in a task (posted by the constructor) until
// Release or the end of the scope; what is posted to the loop meanwhile waits
// behind it, in order.
//
// Threading: made and released on any thread but the held loop's own.
#pragma once

#include <future>

#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"

class LoopHold {
public:
    explicit LoopHold(int loop)
    {
        std::shared_future<void> held = m_hold.get_future().share();
        SF_POST_TASK(loop, TessaroBase::MakePlainTask([held] { held.wait(); }), "hold", "LoopHold");
    }
    ~LoopHold() { Release(); }
    LoopHold(const LoopHold&) = delete;
    LoopHold& operator=(const LoopHold&) = delete;

    void Release()
    {
        if (!m_released)
            m_hold.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_hold;
    bool m_released = false;
};

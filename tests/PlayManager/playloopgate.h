// Holds ML_PLAY from its construction until Open() (or its end): requests
// posted to the loop meanwhile queue behind it, so a test can ask for two
// things while the first is certainly still waiting, however the threads are
// scheduled.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"

class PlayLoopGate {
public:
    PlayLoopGate()
    {
        auto state = m_state;
        SF_POST_TASK(TessaroBase::ML_PLAY, TessaroBase::MakePlainTask([state] {
                         std::unique_lock<std::mutex> lock(state->lock);
                         state->entered = true;
                         state->changed.notify_all();
                         state->changed.wait(lock, [&] { return state->open; });
                     }),
                     "test", "PlayLoopGate");
        std::unique_lock<std::mutex> lock(m_state->lock);
        m_state->changed.wait(lock, [&] { return m_state->entered; });
    }
    ~PlayLoopGate() { Open(); }
    PlayLoopGate(const PlayLoopGate&) = delete;
    PlayLoopGate& operator=(const PlayLoopGate&) = delete;

    void Open()
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        m_state->open = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

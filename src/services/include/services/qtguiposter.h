// CQtGuiPoster: IGuiPoster over the running Qt application. Work posted from
// any thread runs on the thread of the application object, in its event
// loop.
//
// Threading: every method may be called from any thread. Work posted while
// no application object exists is dropped unrun.
#pragma once

#include "services/iguiposter.h"

class CQtGuiPoster : public IGuiPoster {
public:
    bool IsGuiThread() const override;
    void PostToGui(std::function<void()> task) override;
};

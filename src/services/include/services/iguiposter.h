// IGuiPoster: posts work to the GUI thread.
// Threading: IsGuiThread and PostToGui may be called from any thread.
#pragma once

#include <functional>

class IGuiPoster {
public:
    virtual ~IGuiPoster() = default;
    virtual bool IsGuiThread() const = 0;
    virtual void PostToGui(std::function<void()> task) = 0;
};

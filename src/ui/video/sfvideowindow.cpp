/*
 * Defines the base destructor and forwards layout lookups to VideoWindowDefaultLayout.
 */
#include "video/sfvideowindow.h"

CSFVideoWindow::~CSFVideoWindow() = default;

const char* CSFVideoWindow::GetDefaultLayout(int type)
{
    return VideoWindowDefaultLayout(type);
}

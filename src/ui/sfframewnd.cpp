/*
 * Gives the frame window's defaulted destructor its one out-of-line definition.
 */
#include "ui/sfframewnd.h"

CSFFrameWnd::~CSFFrameWnd() = default;

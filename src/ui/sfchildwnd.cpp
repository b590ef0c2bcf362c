/*
 * Supplies CSFChildWnd's destructor, defaulted here rather than inside the class.
 */
#include "ui/sfchildwnd.h"

CSFChildWnd::~CSFChildWnd() = default;

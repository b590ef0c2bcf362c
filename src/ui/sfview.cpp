/*
 * Defines the destructor of CSFView out of line.
 */
#include "ui/sfview.h"

CSFView::~CSFView() = default;

/*
 * Defines CSFButton's destructor out of line, with the default behaviour.
 */
#include "ui/sfbutton.h"

CSFButton::~CSFButton() = default;

/*
 * Holds the out-of-line definition of CSFCheckBox's defaulted destructor.
 */
#include "ui/sfcheckbox.h"

CSFCheckBox::~CSFCheckBox() = default;

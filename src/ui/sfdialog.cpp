/*
 * Gives CSFDialog's destructor its default definition outside the class.
 */
#include "ui/sfdialog.h"

CSFDialog::~CSFDialog() = default;

// PNGs of dialogs for the display tests.
// Threading: GUI thread.
#pragma once

#include <string>

class CSFDialog;

namespace dltest {

// Saves a PNG of the dialog's window into the artifacts folder
// (ORVANE_ARTIFACTS, else the run's folder); fails the test when it cannot.
void SaveDialogPng(CSFDialog* dlg, const std::string& name);

}  // namespace dltest

// The tool box of the whole program in one process (InProcessProgram), as
// the user reaches it: the play area's tool-box bar and its popup.
#pragma once

#include <memory>

class CSFDialog;
class CToolBoxBarEventImp;
class CToolBoxDlgEventImp;

namespace progtest {

class InProcessProgram;

// The play area's tool-box bar; null when the program has none.
std::shared_ptr<CToolBoxBarEventImp> ToolBoxBarOf(const InProcessProgram& program);

// Picks a tool as the popup does for its tools: the ToolBox button shows the
// popup, picking hides it, and the tool's window shows centred over the main
// window. False when the popup did not show or went on showing.
bool OpenFromToolBox(CToolBoxBarEventImp& bar, CSFDialog* window);

}  // namespace progtest

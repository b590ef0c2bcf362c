// The tool box of the whole program in one process (InProcessProgram), as
// the user reaches it: the play area's tool-box bar and its popup.
#pragma once

#include <functional>
#include <memory>

class CSFDialog;
class CToolBoxBarEventImp;
class CToolBoxDlgEventImp;

namespace progtest {

class InProcessProgram;

// The play area's tool-box bar; null when the program has none.
std::shared_ptr<CToolBoxBarEventImp> ToolBoxBarOf(const InProcessProgram& program);

// Shows the popup with the ToolBox button and clicks one of its tools
// (CToolBoxDlgEventImp::kId...). False when the popup did not show, or still
// shows after the pick.
bool PickTool(CToolBoxBarEventImp& bar, unsigned toolId);

// A tool whose window runs modally: picks it, runs body inside the modal run
// as soon as the window shows, then closes the window if body left it open.
// False when body never ran.
bool RunModalTool(CToolBoxBarEventImp& bar, unsigned toolId, CSFDialog* window, const std::function<void()>& body);

}  // namespace progtest

/*
 * Cuts a compiler's function signature down to the qualified name that the log macros print.
 */
#include "kmip/kmslog.h"

#include <cstring>

namespace Velnor {
namespace Cryvex {

std::string kmsFunctionName(const char* prettyFunction)
{
    if (!prettyFunction)
        return std::string();
    std::string text(prettyFunction);
    const size_t paren = text.find('(');
    if (paren != std::string::npos)
        text.erase(paren);
    const size_t space = text.rfind(' ');
    if (space != std::string::npos)
        text.erase(0, space + 1);
    // With the star next to the name, "char *f(int)" has become "*f" by now.
    while (!text.empty() && (text.front() == '*' || text.front() == '&'))
        text.erase(0, 1);
    return text;
}

}  // namespace Cryvex
}  // namespace Velnor

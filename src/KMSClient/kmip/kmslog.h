#pragma once

// Log helpers of the client library. The connection layer writes lines that
// begin "tid:%d, " and end " [%s:%d]\n"; the client layer writes plain texts
// through the base library's C entry. Secrets are never passed to either.

#include <tolvane/cthread.h>
#include <tolvane/logfilter.h>

#include <string>

namespace Velnor {
namespace Cryvex {

// "int Velnor::Cryvex::CKmip::sendMessage(RequestMessage*)" becomes
// "Velnor::Cryvex::CKmip::sendMessage".
std::string kmsFunctionName(const char* prettyFunction);

}  // namespace Cryvex
}  // namespace Velnor

#define KMIP_LOG(level, format, ...)                                                          \
    ::Velnor::Tolva::logFilter((level), "Unknown", __FILE__,                                  \
                               ::Velnor::Cryvex::kmsFunctionName(__PRETTY_FUNCTION__).c_str(), \
                               __LINE__, "Unknown", "tid:%d, " format " [%s:%d]\n",            \
                               ::Velnor::Tolva::CThread::getCurrentThreadID(), ##__VA_ARGS__,  \
                               __FILE__, __LINE__)

#define KMS_LOG(level, format, ...)                                                          \
    Tolva_logFilter((level), "Unknown", __FILE__,                                             \
                    ::Velnor::Cryvex::kmsFunctionName(__PRETTY_FUNCTION__).c_str(), __LINE__, \
                    "Unknown", format, ##__VA_ARGS__)

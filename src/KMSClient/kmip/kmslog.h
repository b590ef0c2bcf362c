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

// The source file a line names, as the project's relative path
// ("src/KMSClient/kmip/ckmip.cpp"), whatever path the build machine compiled
// it from: the build machine's folders are nobody's business in a log.
constexpr const char* kmsSourceFile(const char* file)
{
    constexpr char kRoot[] = "src/KMSClient/";
    const char* found = file;
    for (const char* p = file; *p; ++p) {
        size_t i = 0;
        while (kRoot[i] && p[i] == kRoot[i])
            ++i;
        if (!kRoot[i] && (p == file || p[-1] == '/'))
            found = p;
    }
    return found;
}

}  // namespace Cryvex
}  // namespace Velnor

#define KMIP_LOG(level, format, ...)                                                           \
    ::Velnor::Tolva::logFilter((level), "Unknown", ::Velnor::Cryvex::kmsSourceFile(__FILE__),  \
                               ::Velnor::Cryvex::kmsFunctionName(__PRETTY_FUNCTION__).c_str(), \
                               __LINE__, "Unknown", "tid:%d, " format " [%s:%d]\n",            \
                               ::Velnor::Tolva::CThread::getCurrentThreadID(), ##__VA_ARGS__,  \
                               ::Velnor::Cryvex::kmsSourceFile(__FILE__), __LINE__)

#define KMS_LOG(level, format, ...)                                                           \
    Tolva_logFilter((level), "Unknown", ::Velnor::Cryvex::kmsSourceFile(__FILE__),            \
                    ::Velnor::Cryvex::kmsFunctionName(__PRETTY_FUNCTION__).c_str(), __LINE__, \
                    "Unknown", format, ##__VA_ARGS__)

#pragma once

// Captures the lines the library hands to the base library's log filter for
// the lifetime of the object; the standard-error sink is restored after.

#include <tolvane/logfilter.h>

#include <mutex>
#include <string>
#include <vector>

namespace kmstest {

class LogCapture {
public:
    LogCapture()
    {
        Velnor::Tolva::setLogSink([this](const Velnor::Tolva::LogRecord& record) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines.push_back(record.function + ": " + record.text);
        });
    }
    ~LogCapture() { Velnor::Tolva::setLogSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    bool contains(const std::string& text)
    {
        for (const auto& line : lines()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    std::string joined()
    {
        std::string all;
        for (const auto& line : lines())
            all += line + "\n";
        return all;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

}  // namespace kmstest

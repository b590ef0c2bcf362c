#pragma once

// Captures what the process writes to standard error (its descriptor 2,
// whoever writes) while the object lives; text() ends the capture and
// returns what was written.

#include <unistd.h>

#include <cstdio>
#include <string>

namespace kmstest {

class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = ::dup(STDERR_FILENO);
        if (m_file && m_saved >= 0)
            ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        text();
        if (m_file)
            std::fclose(m_file);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
            if (m_file) {
                std::rewind(m_file);
                char buffer[4096];
                size_t n = 0;
                while ((n = std::fread(buffer, 1, sizeof(buffer), m_file)) > 0)
                    m_text.append(buffer, n);
            }
        }
        return m_text;
    }

private:
    std::FILE* m_file = nullptr;
    int m_saved = -1;
    std::string m_text;
};

}  // namespace kmstest

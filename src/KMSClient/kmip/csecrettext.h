#pragma once

#include <cstddef>
#include <vector>

namespace Velnor {
namespace Cryvex {

// Bytes of a secret (a password, a key). The storage is reserved once and
// wiped when replaced or destroyed; the type offers no printing. Not
// thread-safe.
class CSecretText {
public:
    CSecretText() = default;
    ~CSecretText();
    CSecretText(const CSecretText& other);
    CSecretText& operator=(const CSecretText& other);

    void assign(const char* data, size_t size);
    void clear();
    const char* data() const { return m_bytes.empty() ? "" : m_bytes.data(); }
    char* data() { return m_bytes.data(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    std::vector<char> m_bytes;  // m_size bytes followed by a NUL
    size_t m_size = 0;
};

}  // namespace Cryvex
}  // namespace Velnor

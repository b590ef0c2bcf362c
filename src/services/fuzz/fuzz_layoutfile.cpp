// Feeds arbitrary bytes to the custom-layout file reader: the seal check, the
// decipher step and the layout-string check.
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/customlayoutcheck.h"
#include "services/customlayoutfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    IsValidLayoutString(bytes);
    std::string plain;
    if (UnprotectText(bytes, "Pelmix7Rovan", plain)) {
        size_t start = 0;
        while (start < plain.size()) {
            size_t end = plain.find('\n', start);
            end = end == std::string::npos ? plain.size() : end + 1;
            IsValidLayoutString(plain.substr(start, end - start));
            start = end;
        }
    }
    // A sealed copy of the input reads back; only a last block that looks
    // like a completion may come back shorter (the file format cannot tell).
    const std::string sealed = ProtectText(bytes, "Pelmix7Rovan");
    if (!UnprotectText(sealed, "Pelmix7Rovan", plain) || plain.size() > bytes.size() ||
        plain.size() + 7 < bytes.size() || bytes.compare(0, plain.size(), plain) != 0) {
        __builtin_trap();
    }
    return 0;
}

/*
 * Measures how deeply XML elements nest in one pass over the bytes, without recursion or a tree,
 * so LoadLanguageLocked can refuse a text before parsing it. Comments and CDATA sections are
 * skipped whole, since tags inside them open no element. A mark that is never closed runs to the
 * end of the text.
 */
#include "services/xmlnesting.h"

#include <cstring>

namespace {

bool StartsWith(const char* data, size_t size, size_t at, const char* text) {
    const size_t length = std::strlen(text);
    // Callers pass at below size, so the subtraction cannot wrap.
    return size - at >= length && std::memcmp(data + at, text, length) == 0;
}

// Index just past the first occurrence of text at or after from; size when none.
size_t PastMark(const char* data, size_t size, size_t from, const char* text) {
    const size_t length = std::strlen(text);
    for (size_t i = from; i + length <= size; ++i) {
        if (std::memcmp(data + i, text, length) == 0) {
            return i + length;
        }
    }
    return size;
}

}  // namespace

bool XmlNestingWithin(const char* data, size_t size, int maxDepth) {
    if (data == nullptr) {
        return true;
    }
    int depth = 0;
    size_t i = 0;
    while (i < size) {
        if (data[i] != '<') {
            ++i;
            continue;
        }
        // The longer marks come first: both also begin with "<!", whose branch would stop at the
        // first '>' inside them.
        if (StartsWith(data, size, i, "<!--")) {
            i = PastMark(data, size, i + 4, "-->");
        } else if (StartsWith(data, size, i, "<![CDATA[")) {
            i = PastMark(data, size, i + 9, "]]>");
        } else if (StartsWith(data, size, i, "<!") || StartsWith(data, size, i, "<?")) {
            i = PastMark(data, size, i + 2, ">");
        } else if (StartsWith(data, size, i, "</")) {
            // A stray end tag must not push depth below zero, or later start tags would gain extra
            // levels.
            if (depth > 0) {
                --depth;
            }
            i = PastMark(data, size, i + 2, ">");
        } else {
            // A start tag: up to its '>' outside quoted values; "/>" closes it at once.
            size_t j = i + 1;
            char quote = 0;
            for (; j < size; ++j) {
                const char c = data[j];
                if (quote != 0) {
                    if (c == quote) {
                        quote = 0;
                    }
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            const bool selfClosing = j < size && data[j - 1] == '/';
            // With maxDepth 2, <a><b/></a> peaks at depth 1, while <a><b><c> reaches 3 and fails
            // at <c>. A tag cut off by the end of the text counts as open.
            if (!selfClosing && ++depth > maxDepth) {
                return false;
            }
            i = j < size ? j + 1 : size;
        }
    }
    return true;
}

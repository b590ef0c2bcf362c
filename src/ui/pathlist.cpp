/*
 * Keeps many paths in one shared byte buffer, with an array of end offsets marking where each path
 * stops. A Builder appends paths as extended UTF-8 or as ready bytes, and Finish moves both arrays
 * into a read-only list. Readers slice an entry out by its index, then decode it to wide text or
 * compare it in place. Encode and Decode are a matched pair: a change to the byte forms of one
 * needs the same change in the other.
 */
#include "ui/pathlist.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

// Appends c in UTF-8, extended past its range so that every value of a wide
// character comes back: surrogates in three bytes, values up to 0x7FFFFFFF
// in the old five- and six-byte forms, anything above behind 0xFE in seven.
void Encode(wchar_t wc, std::string* out)
{
    const auto c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
        return;
    }
    int extra;
    unsigned char lead;
    if (c < 0x800) {
        extra = 1;
        lead = 0xC0;
    } else if (c < 0x10000) {
        extra = 2;
        lead = 0xE0;
    } else if (c < 0x200000) {
        extra = 3;
        lead = 0xF0;
    } else if (c < 0x4000000) {
        extra = 4;
        lead = 0xF8;
    } else if (c < 0x80000000u) {
        extra = 5;
        lead = 0xFC;
    } else {
        extra = 6;
        lead = 0xFE;
    }
    // The lead byte carries the top bits of c. With six extra bytes it carries none, and the shift
    // by 36 must be avoided because it is undefined for a 32-bit value. For example, 0x20AC has
    // extra 2 and gives 0xE2, then 0x82 and 0xAC.
    out->push_back(static_cast<char>(lead | (extra == 6 ? 0 : c >> (6 * extra))));
    for (int k = extra - 1; k >= 0; --k)
        out->push_back(static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F)));
}

void EncodeAll(std::wstring_view text, std::string* out)
{
    for (const wchar_t c : text)
        Encode(c, out);
}

// Reads the character at p[*i] (*i < end) and steps past it. A byte that
// leads no whole sequence reads as U+FFFD and is stepped over alone.
wchar_t Decode(const unsigned char* p, size_t end, size_t* i)
{
    const unsigned char c = p[*i];
    if (c < 0x80) {
        ++*i;
        return static_cast<wchar_t>(c);
    }
    int extra;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else if ((c & 0xFC) == 0xF8) {
        extra = 4;
        cp = c & 0x03;
    } else if ((c & 0xFE) == 0xFC) {
        extra = 5;
        cp = c & 0x01;
    } else if (c == 0xFE) {
        extra = 6;
        cp = 0;
    } else {
        ++*i;
        return static_cast<wchar_t>(0xFFFD);
    }
    // The lead and all its extra bytes must lie before end, which keeps the loop below inside the
    // buffer. A lead of 0xE2 with two bytes left fails, since 2 <= 2.
    if (end - *i <= static_cast<size_t>(extra)) {
        ++*i;
        return static_cast<wchar_t>(0xFFFD);
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = p[*i + k];
        if ((cc & 0xC0) != 0x80) {
            // Only the lead is consumed, so 0xC3 0x41 reads as U+FFFD followed by 'A'.
            ++*i;
            return static_cast<wchar_t>(0xFFFD);
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    *i += static_cast<size_t>(extra) + 1;
    return static_cast<wchar_t>(cp);
}

}  // namespace

void AdviseHugePages(const void* data, size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    // Rounds the start up and the end down, so the advice covers only whole 2 MiB pages inside the
    // buffer. A 4 MiB buffer starting at 3 MiB gives the range from 4 to 6 MiB; one under 2 MiB
    // gives none.
    const uintptr_t from = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t to = (begin + size) & ~(kHugePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void CPathList::Builder::Reserve(size_t count, size_t bytes)
{
    m_ends.reserve(m_ends.size() + count);
    m_bytes.reserve(m_bytes.size() + bytes);
    // Advises only the unused tails, and only after both reserves, since a reserve can move its
    // buffer.
    AdviseHugePages(m_ends.data() + m_ends.size(), (m_ends.capacity() - m_ends.size()) * sizeof(size_t));
    AdviseHugePages(m_bytes.data() + m_bytes.size(), m_bytes.capacity() - m_bytes.size());
}

void CPathList::Builder::AppendUtf8(std::string_view path)
{
    // The bytes are stored unchecked; malformed ones turn into U+FFFD when Decode reads them.
    m_bytes.append(path.data(), path.size());
    m_ends.push_back(m_bytes.size());
}

void CPathList::Builder::Append(std::wstring_view path)
{
    EncodeAll(path, &m_bytes);
    m_ends.push_back(m_bytes.size());
}

std::string CPathList::Utf8Of(std::wstring_view path)
{
    std::string bytes;
    bytes.reserve(path.size());
    EncodeAll(path, &bytes);
    return bytes;
}

std::shared_ptr<const CPathList> CPathList::Builder::Finish()
{
    // A list reserved in parts may hold room it will never use.
    m_bytes.shrink_to_fit();
    m_ends.shrink_to_fit();
    std::shared_ptr<CPathList> list(new CPathList());
    list->m_bytes.swap(m_bytes);
    list->m_ends.swap(m_ends);
    return list;
}

std::shared_ptr<const CPathList> CPathList::Of(std::wstring_view path)
{
    Builder builder;
    builder.Append(path);
    return builder.Finish();
}

std::shared_ptr<const CPathList> CPathList::Of(const std::vector<std::wstring>& paths)
{
    Builder builder;
    builder.Reserve(paths.size(), 0);
    for (const std::wstring& path : paths)
        builder.Append(path);
    return builder.Finish();
}

std::string_view CPathList::Utf8(size_t i) const
{
    // An entry starts where the previous one ends. "/a" and "/bc" are stored as "/a/bc" with ends
    // 2 and 5, so entry 1 starts at 2 and is 3 bytes long. The index is not checked, and the view
    // is valid only while the list lives.
    const size_t begin = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_bytes.data() + begin, m_ends[i] - begin);
}

std::wstring CPathList::At(size_t i) const { return TextOf(Utf8(i)); }

std::wstring CPathList::TextOf(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t at = 0;
    while (at < bytes.size())
        out.push_back(Decode(p, bytes.size(), &at));
    return out;
}

bool CPathList::Equals(size_t i, std::wstring_view path) const
{
    const std::string_view bytes = Utf8(i);
    // Every character takes at least one byte.
    if (bytes.size() < path.size())
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t at = 0;
    for (const wchar_t c : path) {
        if (at >= bytes.size() || Decode(p, bytes.size(), &at) != c)
            return false;
    }
    // Leftover bytes mean that path is only a prefix of the entry, as "/a" is of "/ab".
    return at == bytes.size();
}

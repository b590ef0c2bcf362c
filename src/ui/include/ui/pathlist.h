// CPathList: an immutable list of file paths, every path's UTF-8 bytes in one
// buffer plus the end offset of each, so a listing of 1,000,000 recordings
// costs two allocations and about the bytes of its names instead of one wide
// text (four bytes a character and an allocation) per path. It is handed on by
// shared pointer: the file list, its thumbnail records and cards, and the tool
// windows read one list and keep an index into it (CPathRef), never a copy of
// a path. The wide text of an entry is decoded when a reader asks for it.
//
// Paths that come as wide text are stored in an extended UTF-8 form that
// gives back every wide character unchanged, lone surrogates and values past
// U+10FFFF included; paths that come as UTF-8 (the file model's, checked when
// they were read from disk) are kept as they are.
//
// Threading: a CPathList::Builder belongs to one thread at a time. A finished
// CPathList never changes: any thread may read it while it holds a pointer.
// Ownership: a CPathRef keeps its list alive.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CPathList {
public:
    class Builder {
    public:
        // Room for count more paths of bytes UTF-8 bytes in all.
        void Reserve(size_t count, size_t bytes);
        // A path already in UTF-8 (the file model's own form).
        void AppendUtf8(std::string_view path);
        void Append(std::wstring_view path);
        size_t Size() const { return m_ends.size(); }
        // The list made so far; the builder is left empty.
        std::shared_ptr<const CPathList> Finish();

    private:
        std::string m_bytes;
        std::vector<size_t> m_ends;
    };

    // The bytes a list stores for path: readers that index entries by their
    // bytes look a wide path up by these.
    static std::string Utf8Of(std::wstring_view path);
    // The wide text of bytes in that form (a key made by Utf8Of).
    static std::wstring TextOf(std::string_view bytes);
    // A list of the one path; a list of paths, in order.
    static std::shared_ptr<const CPathList> Of(std::wstring_view path);
    static std::shared_ptr<const CPathList> Of(const std::vector<std::wstring>& paths);

    size_t Size() const { return m_ends.size(); }
    bool Empty() const { return m_ends.empty(); }
    // The stored bytes of entry i (< Size()).
    std::string_view Utf8(size_t i) const;
    // The wide text of entry i (< Size()), decoded now.
    std::wstring At(size_t i) const;
    // Whether entry i (< Size()) is path, without decoding it into a copy.
    bool Equals(size_t i, std::wstring_view path) const;

private:
    CPathList() = default;

    std::string m_bytes;
    std::vector<size_t> m_ends;  // end of entry i in m_bytes
};

// One entry of a shared CPathList: the list and an index (24 bytes), compared
// and read as the path it names. A null reference reads as the empty text.
class CPathRef {
public:
    CPathRef() = default;
    CPathRef(std::shared_ptr<const CPathList> list, size_t index) : m_list(std::move(list)), m_index(index) {}
    // A reference to a list of this one path.
    explicit CPathRef(std::wstring_view path) : m_list(CPathList::Of(path)) {}

    std::wstring Path() const { return m_list ? m_list->At(m_index) : std::wstring(); }
    // The bytes in the shared list (valid while this reference lives).
    std::string_view Utf8() const { return m_list ? m_list->Utf8(m_index) : std::string_view(); }

    bool Equals(std::wstring_view path) const { return m_list ? m_list->Equals(m_index, path) : path.empty(); }
    friend bool operator==(const CPathRef& a, const std::wstring& b) { return a.Equals(b); }
    friend bool operator!=(const CPathRef& a, const std::wstring& b) { return !a.Equals(b); }
    friend bool operator==(const std::wstring& a, const CPathRef& b) { return b.Equals(a); }
    friend bool operator==(const CPathRef& a, const CPathRef& b) { return a.Utf8() == b.Utf8(); }

private:
    std::shared_ptr<const CPathList> m_list;
    size_t m_index = 0;
};

// Asks the kernel to back the whole 2 MiB blocks of a large buffer, not yet
// written, with huge pages: a million paths (some 90 MB) or model nodes are
// then mapped in a few dozen steps instead of over 20,000 page faults, which
// cost more than writing the bytes. Advice only: where it is refused, the
// buffer works as before.
void AdviseHugePages(const void* data, size_t size);

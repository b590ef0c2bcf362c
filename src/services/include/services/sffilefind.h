// CSFFileFind: lists the entries of one folder that match a file-name mask
// ("dir/*.*", "dir/*.zki"). "*.*" matches every name. The listing is read
// whole by FindFile, with "." and ".." first, the other names in byte order.
// FindFile fetches the first entry; callers call FindNextFile before reading
// each entry, so "." is never looked at.
//
// Threading: not thread-safe; one object per caller. The texts returned by
// the getters live in the object's buffers and are overwritten by the next
// call that uses the same buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSFFileFind {
public:
    // Attribute bits of an entry.
    static constexpr uint32_t ATTR_READONLY = 0x1;
    static constexpr uint32_t ATTR_HIDDEN = 0x2;
    static constexpr uint32_t ATTR_DIRECTORY = 0x10;
    static constexpr uint32_t ATTR_NORMAL = 0x80;

    // Error codes kept by FindFile and FindNextFile.
    static constexpr int ERROR_NONE = 0;
    static constexpr int ERROR_NO_MORE_FILES = 18;

    // Throws std::runtime_error("Memory is not enough!") when its buffers
    // cannot be allocated.
    CSFFileFind();
    virtual ~CSFFileFind();
    CSFFileFind(const CSFFileFind&) = delete;
    CSFFileFind& operator=(const CSFFileFind&) = delete;

    // Closes any earlier listing. A pattern of 260 characters or more fails,
    // so does a folder that cannot be listed or a listing without a match
    // (GetLastError tells which).
    bool FindFile(const wchar_t* pattern);
    // The next entry; false at the end (GetLastError ERROR_NO_MORE_FILES) or
    // without a listing.
    bool FindNextFile();

    const wchar_t* GetFileName();
    const wchar_t* GetFileTitle();
    const wchar_t* GetFileExt();
    // Root, "/" unless the root ends with one, and the name; null without root.
    const wchar_t* GetFilePath();
    const wchar_t* GetRoot() const;
    uint64_t GetLength() const;
    bool IsDots() const;
    bool MatchesMask(uint32_t mask) const;
    void Close();
    // 0, ERROR_NO_MORE_FILES or the system's error number.
    int GetLastError() const { return m_lastError; }

private:
    struct Entry {
        std::string name;  // bytes as the file system gives them
        uint32_t attributes = 0;
        uint64_t size = 0;
    };

    bool HasEntry() const { return m_open && m_index < m_entries.size(); }

    std::vector<wchar_t> m_root;  // 1024 characters
    std::vector<wchar_t> m_name;  // 1024 characters
    std::vector<wchar_t> m_path;  // 2048 characters
    std::vector<wchar_t> m_ext;   // 16 characters
    std::vector<Entry> m_entries;
    size_t m_index = 0;
    bool m_open = false;
    int m_lastError = ERROR_NONE;
};

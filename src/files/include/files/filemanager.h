// CFileManager: the local file model. Two trees of the same shape, the
// file-list tree (every recording the user added) and the search tree (the
// files of the file-list tree whose names hold the last search word): groups
// (device name) -> days (time value of the day's 00:00:00) -> channels
// (number | extra index << 24) -> segments (start time value) -> CFileInfo,
// plus ungrouped files (names outside the file-name rule) under keys taken
// from g_nNextNormalFileKey, never reused in the life of the process.
//
// Folder scans list regular files (symbolic links followed) of a folder and
// of its date folders one level down; FIFOs, sockets and devices are never
// opened, dot-files are hidden, names that are not valid UTF-8 are skipped
// with a log line, and a path must be shorter than PATH_MAX bytes. Paths are
// cleaned and compared exactly ("a.dav" and "A.dav" are two files);
// extensions compare without regard to case. When two files give the same
// segment, the first one wins and the other path is logged.
//
// Threading: every method may be called from any thread. Changes (AddPath,
// BuildSearchList, RemoveFiles, Clear) run on ML_HELPER; lookups come from
// ML_MAIN and ML_HELPER. Both trees are guarded by m_lock, a mutex private to
// filemanager.cpp; lookups return copies, the tree walk runs a visitor under
// the lock, and the listener is called without it. A scan reads the disk
// without the lock and takes it only to store what it found, in slices, so
// lookups are not held up by the disk. A visitor must not call back into the
// manager.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "files/fileinfo.h"
#include "files/filegroupinfo.h"
#include "files/ifilemanagerlistener.h"
#include "ui/pathlist.h"

class CNamingRuleParser;

// The next ungrouped-file key: starts at 1, grows by one for every ungrouped
// file added to the file-list tree, never reset.
extern std::atomic<int> g_nNextNormalFileKey;

class CFileManager {
public:
    // channel -> segment start -> file.
    using DayChannels = std::map<int, std::map<int, CFileInfo>>;
    using TreeVisitor = std::function<void(const std::wstring& group, int date, int channel, int segmentStart,
                                           const CFileInfo& file)>;

    // listener: never null, not owned, outlives the manager. extensions: the
    // accepted recording extensions (null: ".dav" only).
    explicit CFileManager(IFileManagerListener* listener, const std::set<std::wstring>* extensions = nullptr);
    ~CFileManager();
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    // Scans the folder of pattern (the folder followed by "/*.*") into the
    // file-list tree, and into the search tree too when searchTree is not 0,
    // then notifies the listener. *isEmpty ends 1 when no file with an
    // accepted extension was met. 0 for a null pattern, else 1; a pattern
    // without a folder, or a missing folder, lists nothing.
    int AddPath(const wchar_t* pattern, int* isEmpty, int searchTree);

    // Rebuilds the search tree from the files of the file-list tree whose
    // names hold keyword (ASCII letters in any case). 0 for an empty keyword.
    int BuildSearchList(const std::wstring& keyword);

    // One entry per group and day, and the paths of their files (appended
    // to paths as the stored UTF-8, when paths is not null); 1 when out is
    // not empty afterwards.
    int GetGroupFileList(std::list<_GROUP_FILE_INFO>* out, CPathList::Builder* paths, int searchTree) const;
    // One entry per ungrouped file in key order, and its path.
    int GetNormalFileList(std::list<_NORMAL_FILE_INFO>* out, CPathList::Builder* paths, int searchTree) const;

    // Copies of the file-list tree's files.
    bool FindFileBySegment(const wchar_t* group, const wchar_t* segmentText, int date, int channel,
                           CFileInfo* out) const;
    bool FindNormalFile(int key, CFileInfo* out) const;
    // The key of the ungrouped file with that path (cleaned, compared
    // exactly); 0 when none.
    int FindNormalFileKey(const wchar_t* path) const;
    // A copy of the channels of that group and day; false when there is none.
    bool FindDateNode(const wchar_t* group, int date, DayChannels* out) const;

    // Appends the entry that names the file of path; returns out.
    std::list<_GROUP_FILE_INFO>* BuildGroupInfoForPath(std::list<_GROUP_FILE_INFO>* out,
                                                       const std::wstring& path) const;

    // Walks the file-list tree under the lock: groups, days, channels and
    // segments in ascending order.
    void VisitGroupTree(const TreeVisitor& visitor) const;

    // key != 0: that ungrouped file; else channel != -1: the segment of that
    // group, day and channel (empty channel, day and group are dropped); else
    // date != 0: the whole day; else the whole group.
    void RemoveFiles(const wchar_t* group, const wchar_t* segmentText, int searchTree, int date, int channel,
                     int key);

    // Empties both trees.
    void Clear();

    struct Scan;
    struct Tree;

private:
    // parser: one for the whole scan, so that the day folders of a device
    // share what it keeps of the days and the device name met.
    void ScanFolder(const std::string& folder, int level, const SF_SOFT_BASE::CSFDateTime* folderDay,
                    CNamingRuleParser* parser, Scan* scan, int* isEmpty) const;
    // Takes the grouped files' paths out of the scan.
    void Store(Scan& scan, int searchTree);
    void NotifyListener(int searchTree);
    Tree& TreeOf(int searchTree) const;

    IFileManagerListener* m_listener;
    std::set<std::wstring> m_extensions;
    mutable std::mutex m_lock;
    std::unique_ptr<Tree> m_fileTree;    // guarded by m_lock
    std::unique_ptr<Tree> m_searchTree;  // guarded by m_lock
};

// CDiskSearchPager: sorts the pages of one recorder-disk search into video
// records and picture containers of the wanted disk, and says where the next
// page starts. A page's last start time is where the next page begins; the
// records of the page before that start there again are listed once, and the
// search ends when a full page does not move the start on.
//
// Threading: one search at a time, on the loop that runs it (ML_PLAY); no
// shared state.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "marlok/fileinfo.h"

class CDiskSearchPager {
public:
    // disks: the number of disks found; disk: the index searched; physical:
    // that disk's physical number when known (else it is taken from the
    // physical numbers the records show, in ascending order).
    CDiskSearchPager(int disks, int disk, _TIME start, int physical = -1);

    // Sorts a page of count records (capacity asked); true when a next page
    // is to be searched from NextStart().
    bool AddPage(const _FILE_INFO* page, unsigned count, unsigned capacity);
    _TIME NextStart() const { return m_start; }
    // After the last page: adds to the video records the records of 128 KiB
    // or less that belong to a listed recording (see the source).
    void Finish();

    std::vector<_FILE_INFO>& Video() { return m_video; }
    std::vector<_FILE_INFO>& Pictures() { return m_pictures; }

    // The end time of a record whose hour is 24 or more, carried into the
    // next day by the local calendar.
    static _TIME CorrectEndTime(_TIME end);

private:
    void Sort(_FILE_INFO r, int wanted);

    int m_disk;
    int m_physical;
    _TIME m_start;
    std::vector<int> m_physicalOf;  // physical number of each disk index
    std::set<int> m_seen;
    std::set<std::string> m_boundary;  // records of the last page at m_start
    std::vector<_FILE_INFO> m_video;
    std::vector<_FILE_INFO> m_short;  // video records of 128 KiB or less, until Finish
    std::vector<_FILE_INFO> m_pictures;
};

// Emulated recorder disks: folders that hold a descriptor and the recorder's
// path tree, and the one process-wide registry of them.
//
// A disk folder holds the descriptor RECDISK.INI: at most 4 KiB of UTF-8
// "key=value" lines ('#' lines and blank lines skipped, CR LF accepted):
//   name=<3..31 of [A-Za-z0-9_-], the third-last character 1..9>
//   type=0|1          (0 normal; 1 refuses cut and format)
//   layout=0|1        (0 first layout under mnt/, 1 second layout under var/local/)
//   partitions=<1..16 comma-separated names of 1..95 of [A-Za-z0-9_-]>
// Unknown keys are ignored; a repeated key, a missing one or any value out of
// range makes no disk. The physical number of a disk is the third-last
// character of its name minus '1'.
//
// Below the disk folder the records lie as the recorder's virtual paths:
//   first layout   mnt/<name>/<partition>/YYYY-MM-DD/CCC/hh.mm.ss-hh.mm.ss/<type>/<length>/<number>.dav|.jpg
//                  (CCC = channel + 1, three digits; <type> the record type as a
//                  signed byte in decimal; .jpg = picture container)
//   second layout  var/local/YYYY-MM-DD-hh-mm-ss/YYYY-MM-DD-hh-mm-ss/<channel>/dav|jpg/Main|Extra1|Extra2/<length>/<file>
//                  The record type of a second-layout record is kept in its
//                  file name, which ends in "_<type>.dav" (or ".jpg"), <type>
//                  as in the first layout; a name without it is type 0.
// <length> is the file size in KiB: record files are padded with zero bytes to
// whole KiB. The program addresses them as "/mnt/<name>/..." and
// "/var/local/..."; a second-layout path belongs to the first disk (by index)
// that holds it.
//
// Every path is resolved beneath its disk folder without following links:
// components are checked (no empty, ".", ".." component, no NUL, bounded
// lengths) and opened one by one with O_NOFOLLOW.
//
// Threading: the pure functions are thread-safe; the registry functions may be
// called from any thread (one internal mutex, never held while calling out).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "marlok/fileinfo.h"

namespace MARLOK {
namespace recdisk {

constexpr size_t kDescriptorMaxSize = 4096;
constexpr const char* kDescriptorName = "RECDISK.INI";
constexpr size_t kMaxVirtualPath = 4096;
constexpr size_t kMaxComponent = 255;
constexpr size_t kMaxProgramPath = 259;  // the program cuts its paths here

struct DiskDescriptor {
  std::string name;
  int type = 0;
  int layout = 0;
  std::vector<std::string> partitions;
};

// Parses a descriptor text; false (and a reason) when it makes no disk.
bool ParseDescriptor(const uint8_t* data, size_t size, DiskDescriptor* out, std::string* why = nullptr);

// Packed recorder time (bits 31-26 year - 2000, 25-22 month, 21-17 day, 16-12
// hour, 11-6 minute, 5-0 second). Pack checks the ranges (year 2000..2063,
// hour up to maxHour) and returns false outside them.
bool PackTime(int year, int month, int day, int hour, int minute, int second, _TIME* out, int maxHour = 23);
void UnpackTime(_TIME t, int* year, int* month, int* day, int* hour, int* minute, int* second);

// Splits a program path ("/mnt/..." or "/var/local/...") into checked
// components relative to a disk folder ("mnt", name, ... or "var", "local",
// ...). False for anything else: other prefixes, empty, "." or ".."
// components, NUL bytes, over-long texts.
bool SplitVirtualPath(const std::string& path, std::vector<std::string>* components);
// True when the text starts like a program path of a disk (the disk may not exist).
bool LooksVirtual(const std::string& path);

// A record found below a disk folder, from its checked path components.
// Returns false when the components are not a record path in canonical form,
// a field is out of range or the program's path would exceed 259 characters.
bool ParseRecordPath(const std::vector<std::string>& components, const std::string& diskName, _FILE_INFO* out);
// The program's path of a record (as the file list builds it).
std::string ProgramPath(const _FILE_INFO& info);

// One registered disk. Immutable once made; a rescan makes new ones.
struct Disk {
  std::string folder;   // as found (setting folder or mount)
  DiskDescriptor desc;
  dev_t dev = 0;        // identity of the folder when found
  ino_t ino = 0;
  int physical = 0;
};
using DiskPtr = std::shared_ptr<const Disk>;

// Folders of the setting (each a disk or holding disks one level down) and the
// mounts folder (default /media/<user of the uid>); kept for every rescan.
void SetDiskFolders(const std::vector<std::string>& folders);
void SetMountsRoot(const std::string& root);
// Rescans and returns the number of disks (ordered by physical number; a
// repeated number is skipped). Running jobs and open files keep their disks.
int Rescan();
std::vector<DiskPtr> Disks();
DiskPtr DiskAt(unsigned index);

// True while the disk folder is still the one found and its descriptor exists.
bool StillPresent(const Disk& disk);

// Opens a program path read-only beneath its disk folder. A path is a disk's
// when it starts with "/mnt/<a registered disk's name>/" or is a "/var/local/"
// path a registered disk holds; any other path is local: then -1 with *local
// = true (when asked for) and nothing opened. On success returns a descriptor
// and the disk; on failure -1 with *gone = true when the path's disk exists no
// longer (for a "/var/local/" path: no disk holds it and a registered disk is
// gone) and false when the record is missing or the path refused (empty, "."
// or ".." components, links, NUL, over-long texts).
int OpenVirtual(const std::string& path, DiskPtr* disk, bool* gone, bool* local = nullptr);
// Opens a folder path (components below the disk folder) without following
// links; O_DIRECTORY descriptor or -1.
int OpenBeneath(const Disk& disk, const std::vector<std::string>& components, int flags);

// In-use marks: an open play object, a running job or an open reader file holds
// its disk. A disk being formatted accepts no new hold (Hold returns null).
std::shared_ptr<void> Hold(const Disk& disk);
int HoldCount(const Disk& disk);

// Format of a type-0 disk not in use: re-reads the descriptor and removes mnt/
// and var/ in the disk folder without following links. Returns 1 when done;
// 0 no such disk, 2 type not 0, 3 in use, 4 descriptor changed or unreadable,
// 5 removal failed.
unsigned Format(unsigned index);

// Searches every disk: records with start in [start, end], channel (0-based,
// 0xFFFFFFFF all) and type (0xFFFFFFFF all), in ascending (start, disk index,
// path) order, at most *count records; *count = records written. Codes: 0 ok,
// 1 bad argument, 2 no disk, 3 disk index out of range.
unsigned Search(_TIME start, _TIME end, unsigned* count, _FILE_INFO* buffer, unsigned channel, unsigned diskIndex,
                unsigned type);

}  // namespace recdisk
}  // namespace MARLOK

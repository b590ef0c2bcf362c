// Names and fields of recorder-disk downloads: bounded texts of _FILE_INFO,
// the physical disk number, target file names and free target names, and the
// cut range kept in a cut's file name.
//
// Threading: pure functions (UniqueTarget looks at the file system), callable
// from any loop.
#pragma once

#include <QDateTime>
#include <cstddef>
#include <set>
#include <string>

#include "ToolBox/Download/listrecordinfo.h"
#include "files/recorderfields.h"
#include "marlok/fileinfo.h"

namespace downloadnames {

// The text of a fixed char field: up to its first zero byte, never past the
// field.
std::string FieldText(const char* field, size_t size);
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return FieldText(field, N);
}

// The physical disk number of a record: the third-last character of its disk
// name minus '1'; -1 when the name is shorter than 3 bytes.
int PhysicalDiskNumber(const _FILE_INFO& record);

// The recorder's own type and end of a record rewritten for display
// (files/recorderfields.h).
using recorderfields::RecorderEnd;
using recorderfields::RecorderType;
using recorderfields::SetShownEnd;
using recorderfields::SetTableCode;

// The program path of a record: the mount form ("/mnt/<disk>/<folder>/...")
// for the first layout, the local form ("/var/local/...") for the second;
// picture containers end in ".jpg" (first layout) or lie under "jpg/".
// Empty when it would not fit 511 bytes.
std::string RecordPath(const _FILE_INFO& record, bool picture);

// The type name as a file-name part: '/', '\' and control characters become
// '_'.
std::wstring SafeTypeName(const std::wstring& name);

// "Channel%d_%s_<start>_<end>" ("Canal" when language is not 0), times as
// yyyyMMddhhmmss, at most 259 characters; the type name made safe.
std::wstring RecordFileName(int language, int channel, const std::wstring& typeName,
                            const SF_SOFT_BASE::CSFDateTime& start, const SF_SOFT_BASE::CSFDateTime& end);

// A target name that names no existing file (or link) and is not in taken:
// wanted itself, else "[n]" inserted before the extension for the smallest n
// from 1. Adds the result to taken. Empty when none up to 9999 is free.
std::wstring UniqueTarget(const std::wstring& wanted, std::set<std::wstring>* taken);

// The start and end of a cut from its file name: the base name (up to its
// first '.', a "[n]" suffix dropped) split at '_'; the second-last and last
// parts as yyyyMMddhhmmss local time, in seconds since 1970 UTC. False (and
// 0, 0) when the name holds no such times.
bool ParseFileNameTime(const std::wstring& path, unsigned* start, unsigned* end);

// The record's start as a local date and time; invalid when it forms no date.
QDateTime GetRecordStartTime(const tagListRecordInfo& record);

}  // namespace downloadnames

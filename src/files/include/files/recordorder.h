// Record types, the order of recorder-disk records and their batches.
//
// g_mapRecordTypeNames: record-type number -> translated name, filled by
// InitRecordTypeNames (CDiskRecordStore's constructor) in the language current
// then. Records sort in a total order: first by (start, channel, path); then
// each chain of records whose starts follow each other at most 2 s apart is
// ordered by (channel, start, path). A batch is one such chain, numbered in
// start order, so numbering a filtered list again gives the batches that a
// fresh sort of the same records would give.
//
// Threading: the name table is written on ML_MAIN (store construction) and
// read there; the order functions are pure.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "files/recordinfo.h"

extern std::map<int, std::wstring> g_mapRecordTypeNames;

// Record-type numbers.
enum ENUM_RECORDTYPES_EX {
    RECORDTYPE_ALL = 0,
    RECORDTYPE_NORMAL = 1,
    RECORDTYPE_HAND = 5,
    RECORDTYPE_CROSSLINE = 16,
    RECORDTYPE_INVALID = 40,
};

// Clears the table and fills it with the translated names.
void InitRecordTypeNames();

// 40 when the table is empty; 1 for 0; the number when the table names it;
// else 40.
int NormalizeRecordType(int type);

// Strict total order by (start time, channel, path).
bool CompareRecords(const tagListRecordInfo& a, const tagListRecordInfo& b);

// Sorts records: by CompareRecords, then each chain of starts at most 2 s
// apart by (channel, start, path).
void SortRecords(std::vector<tagListRecordInfo>* records);

// Numbers the batches of records (chains of starts at most 2 s apart, taken
// in start order) into each record's nBatch and into batches (batch ->
// indices of its records, ascending).
void GroupRecordsByStartTime(std::vector<tagListRecordInfo>* records, std::map<int, std::vector<int>>* batches);

// SortRecords and GroupRecordsByStartTime in one pass (the batches are the
// sort's chains).
void SortAndGroupRecords(std::vector<tagListRecordInfo>* records, std::map<int, std::vector<int>>* batches);

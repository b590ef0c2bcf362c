/*
 * Puts a list of records into display order, numbers runs of close starts as batches, and maps
 * record-type numbers to translated names. SortInChains does the work for both SortRecords and
 * SortAndGroupRecords: it sorts by start, splits at gaps, then reorders inside each run.
 * GroupRecordsByStartTime finds the same batches in a list whose order must stay as it is. The
 * name table stands apart from this: InitRecordTypeNames has to fill it before NormalizeRecordType
 * can return anything but 40.
 */
#include "files/recordorder.h"

#include <algorithm>
#include <numeric>

#include "base/sflocaltimecache.h"
#include "services/translate.h"

std::map<int, std::wstring> g_mapRecordTypeNames;

namespace {

// The gap is measured between neighbours and the tests use >, so 2 s still joins and 3 s splits.
// Starts at 0, 2 and 4 s make one batch although its ends are 4 s apart.
constexpr int64_t kBatchGapSeconds = 2;

int64_t StartOf(const tagListRecordInfo& r)
{
    return r.stStart.GetTime();
}

// The start times of a list, as StartOf gives them, asking the time zone
// once per day.
std::vector<int64_t> StartsOf(const std::vector<tagListRecordInfo>& records)
{
    SF_SOFT_BASE::CSFLocalTimeCache clock;
    std::vector<int64_t> out;
    out.reserve(records.size());
    for (const tagListRecordInfo& r : records)
        out.push_back(clock.GetTime(r.stStart));
    return out;
}

}  // namespace

void InitRecordTypeNames()
{
    // Numbers left out here, such as 25 or 39, are the ones NormalizeRecordType turns into 40.
    static const struct {
        int number;
        const wchar_t* name;
    } kNames[] = {
        {0, L"ALL"},         {1, L"Normal"},           {2, L"Alarm"},
        {3, L"Motion"},      {4, L"Card"},             {5, L"Hand"},
        {16, L"CROSSLINE"},  {17, L"OBJECTDETECTION"}, {18, L"CROSSREGION"},
        {19, L"WANDER"},     {20, L"LEFT"},            {21, L"RIOTER"},
        {22, L"TAKEN"},      {23, L"NUMBERSTAT"},      {24, L"FACE"},
        {26, L"VIDIODIAGNOSIS"}, {28, L"MOVE"},        {29, L"CROSSFENCE"},
        {30, L"RETROGRADE"}, {31, L"VEHICLEANALYSE"},  {34, L"com.ADAS"},
        {35, L"com.DSM"},    {36, L"com.HandsOffSteering"}, {37, L"com.FoceDetection"},
        {38, L"com.FoceRecognition"}, {40, L"TypeInvalid"},
    };
    g_mapRecordTypeNames.clear();
    for (const auto& entry : kNames)
        g_mapRecordTypeNames[entry.number] = TranslateString(entry.name);
}

int NormalizeRecordType(int type)
{
    if (g_mapRecordTypeNames.empty())
        return RECORDTYPE_INVALID;
    // Type 0 is itself a key of the table, so without this test it would come back as 0.
    if (type == RECORDTYPE_ALL)
        return RECORDTYPE_NORMAL;
    return g_mapRecordTypeNames.count(type) != 0 ? type : RECORDTYPE_INVALID;
}

bool CompareRecords(const tagListRecordInfo& a, const tagListRecordInfo& b)
{
    // Both starts are converted on every call. SortInChains therefore repeats this order over
    // precomputed starts, and the two must be kept in step.
    const int64_t sa = StartOf(a);
    const int64_t sb = StartOf(b);
    if (sa != sb)
        return sa < sb;
    if (a.nChannel != b.nChannel)
        return a.nChannel < b.nChannel;
    return a.strPath < b.strPath;
}

namespace {

// Sorts records as SortRecords says and returns, for each position, its
// chain: the chains are the batches, numbered in start order.
std::vector<int> SortInChains(std::vector<tagListRecordInfo>* records)
{
    // The start times are computed once: converting one costs far more than
    // a comparison.
    const std::vector<tagListRecordInfo>& r = *records;
    const std::vector<int64_t> start = StartsOf(r);
    // Indices are sorted instead of records, so each record with its strings is moved just once,
    // at the end.
    std::vector<size_t> order(r.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (start[a] != start[b])
            return start[a] < start[b];
        if (r[a].nChannel != r[b].nChannel)
            return r[a].nChannel < r[b].nChannel;
        return r[a].strPath < r[b].strPath;
    });
    std::vector<int> chain(order.size());
    int chains = 0;
    size_t chainStart = 0;
    // Running one step past the last index closes the final chain; the size test comes first so
    // that order[i] is not read there. An empty list skips the loop.
    for (size_t i = 1; i <= order.size(); ++i) {
        if (i == order.size() || start[order[i]] - start[order[i - 1]] > kBatchGapSeconds) {
            // Reordering [chainStart, i) cannot disturb later gap tests, which start from
            // order[i]. Starts 10, 11, 12, 20 on channels 2, 1, 1, 1 split before 20, and the
            // first chain becomes 11, 12, 10.
            std::sort(order.begin() + static_cast<std::ptrdiff_t>(chainStart),
                      order.begin() + static_cast<std::ptrdiff_t>(i), [&](size_t a, size_t b) {
                          if (r[a].nChannel != r[b].nChannel)
                              return r[a].nChannel < r[b].nChannel;
                          if (start[a] != start[b])
                              return start[a] < start[b];
                          return r[a].strPath < r[b].strPath;
                      });
            std::fill(chain.begin() + static_cast<std::ptrdiff_t>(chainStart),
                      chain.begin() + static_cast<std::ptrdiff_t>(i), chains++);
            chainStart = i;
        }
    }
    std::vector<tagListRecordInfo> sorted;
    sorted.reserve(order.size());
    // This empties the records that r refers to, so nothing may compare through r from here on.
    for (size_t i : order)
        sorted.push_back(std::move((*records)[i]));
    records->swap(sorted);
    return chain;
}

}  // namespace

void SortRecords(std::vector<tagListRecordInfo>* records)
{
    if (records != nullptr)
        SortInChains(records);
}

void SortAndGroupRecords(std::vector<tagListRecordInfo>* records, std::map<int, std::vector<int>>* batches)
{
    // Cleared before the null check, so a call without records still leaves an empty map rather
    // than old batches.
    if (batches != nullptr)
        batches->clear();
    if (records == nullptr)
        return;
    // A batch is a chain of the sort: the same starts, in the same order,
    // open a new one at the same gaps.
    const std::vector<int> chain = SortInChains(records);
    // chain is indexed by final position, which matches the list now that it is sorted.
    for (size_t i = 0; i < chain.size(); ++i) {
        (*records)[i].nBatch = chain[i];
        if (batches != nullptr)
            (*batches)[chain[i]].push_back(static_cast<int>(i));
    }
}

void GroupRecordsByStartTime(std::vector<tagListRecordInfo>* records, std::map<int, std::vector<int>>* batches)
{
    if (batches != nullptr)
        batches->clear();
    if (records == nullptr || records->empty())
        return;
    const std::vector<int64_t> start = StartsOf(*records);
    // The list itself is not moved; only this index order follows the starts. It is needed because
    // a sorted list runs by channel inside a chain. Starts 20, 10, 12 give order 1, 2, 0 and batch
    // numbers 1, 0, 0.
    std::vector<int> order(records->size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&start](int a, int b) {
        return start[static_cast<size_t>(a)] < start[static_cast<size_t>(b)];
    });
    int batch = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && start[static_cast<size_t>(order[i])] - start[static_cast<size_t>(order[i - 1])] > kBatchGapSeconds)
            ++batch;
        (*records)[order[i]].nBatch = batch;
    }
    if (batches != nullptr) {
        // A second pass in list order keeps each batch's indices ascending; filling the map in the
        // loop above would give them in start order.
        for (size_t i = 0; i < records->size(); ++i)
            (*batches)[(*records)[i].nBatch].push_back(static_cast<int>(i));
    }
}

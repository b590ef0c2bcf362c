/*
 * Builds a row table of the pictures inside a recorder disk's container files and copies single
 * pictures out to local files. Load opens each container, parses its header and swaps the new
 * tables in at the end; Count and Row then answer from memory. Row fills the record that Copy
 * later takes, with the container path, offset and length, so a copy does not look at the tables.
 * One mutex serialises use of the disk reader and another guards the tables, so rows can still be
 * read during a long load or copy.
 */
#include "ToolBox/Download/screenshotindex.h"

#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "ToolBox/Download/downloadnames.h"
#include "base/sfoutputfile.h"

namespace {

struct Fields {
    unsigned y, mo, d, h, mi, s;
};

// Splits the packed time into 6 bits of year since 2000, 4 of month, 5 of day, 5 of hour, 6 of
// minute and 6 of second. For example 0x60DEA785 gives 2024-03-15 10:30:05. Values are not
// range-checked, so a month of 0 passes through.
Fields Unpack(uint32_t t)
{
    return {(t >> 26) + 2000u, (t >> 22) & 15u, (t >> 17) & 31u, (t >> 12) & 31u, (t >> 6) & 63u, t & 63u};
}

std::wstring Wide(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())).toStdWString(); }

// Reads up to size bytes from the start of the open file.
size_t ReadHead(IRecorderDiskFile* reader, uint8_t* data, size_t size)
{
    size_t got = 0;
    reader->Seek(0, 0);
    while (got < size) {
        // Read may return less than asked, hence the loop. It takes an int, so the request is
        // capped at INT_MAX; an end of file and an error both stop it, and the caller sees a short
        // count.
        const int n = reader->Read(data + got, static_cast<int>(std::min<size_t>(size - got, INT_MAX)));
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

}  // namespace

// For example channel 64 gives camera 1, and channel 5 gives camera 6.
int CScreenshotIndex::PictureChannel(int32_t channel) { return channel >= 63 ? channel - 63 : channel + 1; }

std::string CScreenshotIndex::ContainerPath(const _FILE_INFO& r) { return downloadnames::RecordPath(r, true); }

int CScreenshotIndex::Load(const std::vector<_FILE_INFO>& records, std::shared_ptr<CScreenshotLibrary> library)
{
    std::vector<Container> containers;
    // Held for the whole load, so a running copy finishes before its reader is replaced.
    std::lock_guard<std::mutex> readerLock(m_readerLock);
    m_reader.reset();  // the old reader goes with the old index
    if (library) {
        library->InitDisk();
        m_reader = library->CreateReader();
    }
    if (m_reader) {
        std::vector<uint8_t> head(zkii::kHeaderSize);
        for (const _FILE_INFO& record : records) {
            Container c;
            c.record = record;
            c.path = ContainerPath(record);
            // A container without a path, or one that does not open, is still added below, but
            // with no pictures, so it takes up no rows.
            if (!c.path.empty() && m_reader->Open(c.path.c_str(), 1, 0)) {
                const int64_t size = m_reader->GetSize();
                const size_t got = ReadHead(m_reader.get(), head.data(), head.size());
                // A failed parse may have filled part of the table, so the pictures are cleared
                // rather than kept in part.
                if (size > 0 &&
                    zkii::Parse(head.data(), got, static_cast<uint64_t>(size), &c.pictures) != zkii::Status::Ok)
                    c.pictures.clear();
            }
            m_reader->Close();
            containers.push_back(std::move(c));
        }
    }
    std::vector<uint64_t> firstRow;
    uint64_t total = 0;
    for (const Container& c : containers) {
        // Containers with 3, 0 and 2 pictures start at rows 0, 3 and 3, with a total of 5.
        firstRow.push_back(total);
        total += c.pictures.size();
    }
    // Taken only now that disk reading is over; until this point Count and Row answer from the
    // previous tables.
    std::lock_guard<std::mutex> tableLock(m_tableLock);
    m_containers = std::move(containers);
    m_firstRow = std::move(firstRow);
    // Row numbers are ints, so pictures beyond INT_MAX get no row.
    m_count = std::min<uint64_t>(total, INT_MAX);
    return static_cast<int>(m_count);
}

int CScreenshotIndex::Count() const
{
    std::lock_guard<std::mutex> lock(m_tableLock);
    return static_cast<int>(m_count);
}

bool CScreenshotIndex::HasReader() const
{
    // Load and Copy hold this lock while they work, so the call can wait as long as they run.
    std::lock_guard<std::mutex> lock(m_readerLock);
    return m_reader != nullptr;
}

bool CScreenshotIndex::Row(int row, _JPGFILE_INFO* out) const
{
    std::lock_guard<std::mutex> lock(m_tableLock);
    if (row < 0 || static_cast<uint64_t>(row) >= m_count)
        return false;
    // The last container whose first row is not after the row.
    const auto it = std::upper_bound(m_firstRow.begin(), m_firstRow.end(), static_cast<uint64_t>(row));
    // The first entry is 0, so the search never ends at the beginning and the subtraction holds.
    // With starts 0, 3 and 3, row 3 lands in the third container: taking the last match passes
    // over the empty one.
    const size_t k = static_cast<size_t>(it - m_firstRow.begin()) - 1;
    const Container& c = m_containers[k];
    const size_t j = static_cast<size_t>(static_cast<uint64_t>(row) - m_firstRow[k]);
    if (j >= c.pictures.size())
        return false;
    const zkii::Picture& p = c.pictures[j];
    const Fields t = Unpack(p.time);
    const int channel = PictureChannel(c.record.channel);
    const std::string disk = downloadnames::FieldText(c.record.diskName);
    const std::string folder = downloadnames::FieldText(c.record.partitionName);
    char show[512] = {};
    // The record type is printed as a signed byte, so 0xFF appears as -1. Text longer than the
    // buffer is cut, not overrun.
    std::snprintf(show, sizeof(show), "/mnt/%s/%s/%4u-%02u-%02u/%03d/%02u.%02u.%02u/%d/%u/%u.jpg", disk.c_str(),
                  folder.c_str(), t.y, t.mo, t.d, channel, t.h, t.mi, t.s,
                  static_cast<int>(static_cast<int8_t>(c.record.recordType)), c.record.length, c.record.fileNumber);
    char local[128] = {};
    // Channel 64 at the time in the Unpack example gives "ExternDisk_ch1_20240315103005.jpg".
    std::snprintf(local, sizeof(local), "ExternDisk_ch%d_%4u%02u%02u%02u%02u%02u.jpg", channel, t.y, t.mo, t.d, t.h,
                  t.mi, t.s);
    out->strDiskFile = Wide(c.path);
    out->strShowName = Wide(show);
    out->strLocalName = Wide(local);
    out->nOffset = p.offset;
    out->nLength = p.length;
    out->nTime = p.time;
    out->strState = L" ";
    return true;
}

CScreenshotIndex::CopyResult CScreenshotIndex::Copy(const _JPGFILE_INFO& info, const std::string& target,
                                                     const std::atomic<bool>& cancel,
                                                     const std::function<void(int)>& progress)
{
    std::lock_guard<std::mutex> lock(m_readerLock);
    if (!m_reader)
        return kCopyNoReader;
    if (cancel.load())
        return kCopyCancelled;
    // An empty picture counts as a failure, which also keeps the percent division below from
    // dividing by zero.
    if (info.nLength == 0)
        return kCopyFailed;
    const std::string source = QString::fromStdWString(info.strDiskFile).toStdString();
    if (!m_reader->Open(source.c_str(), 1, 0)) {
        m_reader->Close();
        return kCopyFailed;
    }
    // Beside the target until it is whole on the medium: the name never
    // holds a part of a picture.
    SF_SOFT_BASE::CSFOutputFile out;
    if (!out.Create(target, SF_SOFT_BASE::CSFOutputFile::Placement::kNew, 0644)) {
        m_reader->Close();
        return errno == EEXIST ? kCopyTargetTaken : kCopyFailed;
    }
    CopyResult result = kCopyDone;
    std::vector<uint8_t> buffer(kCopyChunk);
    uint64_t copied = 0;
    int lastPercent = -1;
    if (!m_reader->Seek(info.nOffset, 0))
        result = kCopyFailed;
    while (result == kCopyDone && copied < info.nLength) {
        // Checked before each read but not after the last one, so a cancel that comes later than
        // that still leaves a finished copy.
        if (cancel.load()) {
            result = kCopyCancelled;
            break;
        }
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, info.nLength - copied));
        const int n = m_reader->Read(buffer.data(), static_cast<int>(want));
        if (n <= 0) {
            result = kCopyFailed;  // the container ended or went away
            break;
        }
        if (!out.Write(buffer.data(), static_cast<size_t>(n)))
            result = kCopyFailed;
        copied += static_cast<uint64_t>(n);
        // The product is 64-bit, so a 32-bit length cannot overflow it. For 200000 bytes in full
        // chunks the values are 32, 65, 98 and 100; the loop holds back the 100 because the file
        // is not committed yet.
        const int percent = static_cast<int>(copied * 100 / info.nLength);
        if (result == kCopyDone && percent != lastPercent && percent < 100) {
            lastPercent = percent;
            // Runs with m_readerLock held, so the callback must not call Load, Copy or HasReader
            // on this index: the mutex is not recursive.
            if (progress)
                progress(percent);
        }
    }
    m_reader->Close();
    // The target name can be taken by another file while the copy runs, so Commit has its own
    // check for EEXIST.
    if (result == kCopyDone && !out.Commit())
        result = errno == EEXIST ? kCopyTargetTaken : kCopyFailed;
    if (result != kCopyDone) {
        out.Abort();
        return result;
    }
    if (progress)
        progress(100);  // only once the file is complete
    return kCopyDone;
}

#include "files/diskrecordstore.h"

#include "calendarday.h"

#include <QDebug>
#include <QString>
#include <cstring>
#include <cwchar>

#include "files/filegroupinfo.h"
#include "files/recordorder.h"
#include "files/utf8name.h"
#include "services/recordertime.h"

using SF_SOFT_BASE::CSFDateTime;

namespace {

const wchar_t kGroupName[] = L"Extern";
constexpr int kMaxChannel = 0xFFFFFF;

bool IsRealTime(const CSFDateTime& t)
{
    return orvane_files::IsCalendarDay(t.GetYear(), t.GetMonth(), t.GetDay()) && t.GetHour() <= 23 &&
           t.GetMinute() <= 59 && t.GetSecond() <= 59;
}

// Reads a text field up to its first zero byte or its end and checks it for a
// path component: not empty, valid UTF-8, no "/", "..", "." alone or control
// character.
bool ReadComponent(const char* field, size_t size, std::wstring* out)
{
    const void* zero = std::memchr(field, 0, size);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size;
    if (length == 0 || !orvane_files::DecodeUtf8Strict(field, length, out))
        return false;
    if (*out == L"." || out->find(L"..") != std::wstring::npos)
        return false;
    for (const wchar_t c : *out) {
        if (c == L'/' || c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return false;
    }
    return true;
}

template <size_t N>
bool ReadComponent(const char (&field)[N], std::wstring* out)
{
    return ReadComponent(field, N, out);
}

}  // namespace

CDiskRecordStore::CDiskRecordStore()
{
    InitRecordTypeNames();
}

CDiskRecordStore::~CDiskRecordStore() = default;

void CDiskRecordStore::Clear()
{
    m_groups.clear();
}

bool CDiskRecordStore::MakeVirtualPath(const _FILE_INFO& r, const CSFDateTime& s, const CSFDateTime& e,
                                       std::wstring* path, std::string* why)
{
    wchar_t buffer[1024];
    int written;
    if (r.layout == 0) {
        std::wstring disk;
        std::wstring partition;
        if (!ReadComponent(r.diskName, &disk) || !ReadComponent(r.partitionName, &partition)) {
            *why = "unusable disk or partition name";
            return false;
        }
        const std::wstring prefix = L"/mnt/" + disk + L"/" + partition;
        written = std::swprintf(buffer, sizeof(buffer) / sizeof(buffer[0]),
                                L"%ls/%4d-%02d-%02d/%03d/%02d.%02d.%02d-%02d.%02d.%02d/%d/%u/%u.dav", prefix.c_str(),
                                s.GetYear(), s.GetMonth(), s.GetDay(), r.channel + 1, s.GetHour(), s.GetMinute(),
                                s.GetSecond(), e.GetHour(), e.GetMinute(), e.GetSecond(),
                                static_cast<int>(static_cast<int8_t>(r.recordType)), r.length, r.fileNumber);
    } else {
        std::wstring name;
        if (!ReadComponent(r.fileName, &name)) {
            *why = "unusable file name";
            return false;
        }
        const wchar_t* stream = r.stream == 1 ? L"Main" : r.stream == 2 ? L"Extra1" : r.stream == 3 ? L"Extra2" : L"";
        written = std::swprintf(
            buffer, sizeof(buffer) / sizeof(buffer[0]),
            L"/var/local/%4d-%02d-%02d-%02d-%02d-%02d/%4d-%02d-%02d-%02d-%02d-%02d/%d/dav/%ls/%u/%ls", s.GetYear(),
            s.GetMonth(), s.GetDay(), s.GetHour(), s.GetMinute(), s.GetSecond(), e.GetYear(), e.GetMonth(),
            e.GetDay(), e.GetHour(), e.GetMinute(), e.GetSecond(), r.channel, stream, r.length, name.c_str());
    }
    if (written < 0 || static_cast<size_t>(written) > kMaxRecordPath) {
        *why = "path too long";
        return false;
    }
    path->assign(buffer, static_cast<size_t>(written));
    return true;
}

bool CDiskRecordStore::AddDiskRecord(const _FILE_INFO* record)
{
    if (record == nullptr)
        return false;
    const _FILE_INFO& r = *record;
    CSFDateTime start;
    CSFDateTime end;
    UnpackRecorderTime(&start, r.startTime);
    UnpackRecorderTime(&end, r.endTime);

    std::string why;
    std::wstring path;
    int date = 0;
    if (!IsRealTime(start) || !IsRealTime(end))
        why = "invalid time";
    else if (r.channel < 0 || r.channel >= kMaxChannel)
        why = "invalid channel";
    else if ((date = DateToTime(start)) <= 0)
        why = "date out of range";
    else
        MakeVirtualPath(r, start, end, &path, &why);
    if (!why.empty()) {
        qInfo().noquote() << QStringLiteral("Skipped a disk record (channel %1, start 0x%2): %3")
                                 .arg(r.channel)
                                 .arg(r.startTime, 8, 16, QLatin1Char('0'))
                                 .arg(QString::fromStdString(why));
        return false;
    }

    wchar_t key[64];
    std::swprintf(key, sizeof(key) / sizeof(key[0]), L"%ls|%d", kGroupName, date);

    tagRecordItemInfo item;
    item.nChannel = r.channel + 1;
    const int type = r.recordType <= 5 ? r.recordType + 1 : r.recordType;
    item.nRecordType = NormalizeRecordType(type);
    item.nStreamKind = 1;
    item.file.strPath = std::move(path);
    item.file.stStart = start;
    item.file.stEnd = end;
    item.file.nLength = r.length;
    item.file.nFileKind = 1;

    std::unique_ptr<tagRecordGroupInfo>& group = m_groups[key];
    if (!group) {
        group = std::make_unique<tagRecordGroupInfo>();
        group->strName = kGroupName;
        group->nDate = date;
    }
    group->records.push_back(std::move(item));
    return true;
}

int CDiskRecordStore::AddDiskRecords(const std::list<_FILE_INFO>& records)
{
    Clear();
    unsigned long long total = 0;
    for (const _FILE_INFO& r : records) {
        total += r.length;
        AddDiskRecord(&r);
    }
    qInfo("Search Record, SizeOfAll :%llu", total);
    return 1;
}

void CDiskRecordStore::BuildRecordList(std::vector<tagListRecordInfo>* out,
                                       std::map<int, std::vector<int>>* batches) const
{
    if (out == nullptr)
        return;
    out->clear();
    for (const auto& [key, group] : m_groups) {
        for (const tagRecordItemInfo& item : group->records) {
            tagListRecordInfo info;
            info.nChannel = item.nChannel;
            info.nSize = static_cast<int>(static_cast<uint32_t>(item.file.nLength));
            info.stStart = item.file.stStart;
            info.stEnd = item.file.stEnd;
            info.strPath = item.file.strPath;
            info.nRecordType = item.nRecordType;
            info.nStreamKind = item.nStreamKind;
            info.strGroupName = group->strName;
            info.nBatch = -1;
            info.nFileKind = item.file.nFileKind;
            out->push_back(std::move(info));
        }
    }
    SortRecords(out);
    GroupRecordsByStartTime(out, batches);
}

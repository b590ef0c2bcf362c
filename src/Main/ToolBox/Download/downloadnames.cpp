/*
 * Turns recorder-disk records into text and back: program paths from a record's fixed fields,
 * readable target names, and the times read out of such a name. FieldText feeds the disk number
 * and the paths, since record texts are bounded arrays. RecordFileName ends its names in two
 * underscore-separated 14-digit times, the form ParseFileNameTime looks for, so the two must
 * change together. UniqueTarget may put a bracketed number before the extension, which the parser
 * strips again. No state is kept here; names already handed out live in the caller's set.
 */
#include "ToolBox/Download/downloadnames.h"

#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "services/recordertime.h"

namespace downloadnames {

std::string FieldText(const char* field, size_t size)
{
    // A text that fills its field has no terminator, so the search stops at size where strlen
    // would read on into the next member.
    const void* zero = std::memchr(field, 0, size);
    const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size;
    return std::string(field, n);
}

int PhysicalDiskNumber(const _FILE_INFO& record)
{
    const std::string name = FieldText(record.diskName);
    if (name.size() < 3)
        return -1;
    // A name ending in "2p1" gives '2' - '1' = 1. The character is not checked to be a digit: '0'
    // gives -1, the same as a short name, and letters give large numbers.
    return static_cast<unsigned char>(name[name.size() - 3]) - '1';
}

std::string RecordPath(const _FILE_INFO& r, bool picture)
{
    SF_SOFT_BASE::CSFDateTime start, end;
    UnpackRecorderTime(&start, r.startTime);
    // RecorderEnd is used instead of the record's own end field because that field may have been
    // rewritten for display, and the path needs the recorder's value.
    UnpackRecorderTime(&end, RecorderEnd(r));
    const int s[6] = {start.GetYear(), start.GetMonth(), start.GetDay(), start.GetHour(), start.GetMinute(),
                      start.GetSecond()};
    const int e[6] = {end.GetYear(), end.GetMonth(), end.GetDay(), end.GetHour(), end.GetMinute(), end.GetSecond()};
    const std::string disk = FieldText(r.diskName);
    const std::string folder = FieldText(r.partitionName);
    char buffer[512] = {};
    int n = 0;
    if (r.layout == 0) {
        // This layout numbers channels from 1 in three digits, so channel 0 becomes "001"; the
        // other layout prints the channel as stored. The int8_t cast prints a type byte of 255 as
        // -1.
        n = std::snprintf(buffer, sizeof(buffer), "/mnt/%s/%s/%4d-%02d-%02d/%03d/%02d.%02d.%02d-%02d.%02d.%02d/%d/%u/%u.%s",
                          disk.c_str(), folder.c_str(), s[0], s[1], s[2], r.channel + 1, s[3], s[4], s[5], e[3], e[4],
                          e[5], static_cast<int>(static_cast<int8_t>(RecorderType(r))), r.length, r.fileNumber,
                          picture ? "jpg" : "dav");
    } else {
        const char* stream = r.stream == 1 ? "Main" : r.stream == 2 ? "Extra1" : r.stream == 3 ? "Extra2" : "";
        n = std::snprintf(buffer, sizeof(buffer),
                          "/var/local/%4d-%02d-%02d-%02d-%02d-%02d/%4d-%02d-%02d-%02d-%02d-%02d/%d/%s/%s/%u/%s", s[0],
                          s[1], s[2], s[3], s[4], s[5], e[0], e[1], e[2], e[3], e[4], e[5], r.channel,
                          picture ? "jpg" : "dav", stream, r.length, FieldText(r.fileName).c_str());
    }
    // snprintf returns the length it needed, so a result of 512 or more means the text was cut; a
    // cut path could name something else.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(buffer))
        return std::string();
    return buffer;
}

std::wstring SafeTypeName(const std::wstring& name)
{
    std::wstring out = name;
    // Replacement is one for one, so "A/B" becomes "A_B" and adds no folder level. Extra
    // underscores do not disturb ParseFileNameTime, which counts its parts from the end.
    for (wchar_t& c : out) {
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F)
            c = L'_';
    }
    return out;
}

std::wstring RecordFileName(int language, int channel, const std::wstring& typeName,
                            const SF_SOFT_BASE::CSFDateTime& start, const SF_SOFT_BASE::CSFDateTime& end)
{
    wchar_t buffer[260] = {};
    // The wide arguments need %ls, as a plain %s expects narrow text in standard swprintf.
    std::swprintf(buffer, 260, L"%ls%d_%ls_%4d%02d%02d%02d%02d%02d_%4d%02d%02d%02d%02d%02d",
                  language == 0 ? L"Channel" : L"Canal", channel, SafeTypeName(typeName).c_str(), start.GetYear(),
                  start.GetMonth(), start.GetDay(), start.GetHour(), start.GetMinute(), start.GetSecond(),
                  end.GetYear(), end.GetMonth(), end.GetDay(), end.GetHour(), end.GetMinute(), end.GetSecond());
    buffer[259] = 0;
    return buffer;
}

namespace {

bool NameExists(const std::wstring& path)
{
    // lstat does not follow links, so a dangling link also counts as an existing name.
    struct stat st {};
    const QByteArray local = QFile::encodeName(QString::fromStdWString(path));
    return ::lstat(local.constData(), &st) == 0;
}

}  // namespace

std::wstring UniqueTarget(const std::wstring& wanted, std::set<std::wstring>* taken)
{
    // The set covers names given out earlier whose files may not be on disk yet; the disk check
    // alone would hand out the same name twice.
    if (!taken->count(wanted) && !NameExists(wanted)) {
        taken->insert(wanted);
        return wanted;
    }
    const size_t slash = wanted.rfind(L'/');
    size_t dot = wanted.rfind(L'.');
    // A dot before the last slash belongs to a folder: "/a.b/clip" has no extension and becomes
    // "/a.b/clip[1]", while "/a/x.avi" becomes "/a/x[1].avi".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        dot = wanted.size();
    const std::wstring head = wanted.substr(0, dot);
    const std::wstring ext = wanted.substr(dot);
    for (int n = 1; n <= 9999; ++n) {
        const std::wstring candidate = head + L"[" + std::to_wstring(n) + L"]" + ext;
        if (!taken->count(candidate) && !NameExists(candidate)) {
            taken->insert(candidate);
            return candidate;
        }
    }
    return std::wstring();
}

bool ParseFileNameTime(const std::wstring& path, unsigned* start, unsigned* end)
{
    *start = 0;
    *end = 0;
    QString name = QString::fromStdWString(path);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    // "C_T_20240102030405_20240102040506[1].avi" has lost ".avi" by now; without dropping "[1]"
    // the end time would not parse.
    if (name.endsWith(QLatin1Char(']'))) {
        const int open = name.lastIndexOf(QLatin1Char('['));
        if (open >= 0)
            name.truncate(open);
    }
    const QStringList parts = name.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return false;
    const QString fmt = QStringLiteral("yyyyMMddhhmmss");
    const QDateTime s = QDateTime::fromString(parts[parts.size() - 2], fmt);
    const QDateTime e = QDateTime::fromString(parts[parts.size() - 1], fmt);
    // Times before 1970 are refused because a negative count would wrap in the unsigned results.
    if (!s.isValid() || !e.isValid() || s.toSecsSinceEpoch() < 0 || e.toSecsSinceEpoch() < 0)
        return false;
    *start = static_cast<unsigned>(s.toSecsSinceEpoch());
    *end = static_cast<unsigned>(e.toSecsSinceEpoch());
    return true;
}

QDateTime GetRecordStartTime(const tagListRecordInfo& record)
{
    const QDate date(record.stStart.GetYear(), record.stStart.GetMonth(), record.stStart.GetDay());
    const QTime time(record.stStart.GetHour(), record.stStart.GetMinute(), record.stStart.GetSecond());
    // QDateTime turns an invalid time on a valid date into midnight, so the time is checked
    // separately.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

}  // namespace downloadnames

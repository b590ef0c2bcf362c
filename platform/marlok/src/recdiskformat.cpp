// Pure parts of the recorder-disk support: descriptor, packed times, program
// paths and record paths.
#include <cstdio>
#include <cstring>
#include <set>

#include "marlok/recdisk.h"

namespace MARLOK {
namespace recdisk {

namespace {

// Plain ASCII ranges, so the locale has no say. Neither a dot nor a slash passes, so an accepted
// name cannot be ".." or hold a second path step.
bool NameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool NameOk(const std::string& s, size_t minLen, size_t maxLen) {
  if (s.size() < minLen || s.size() > maxLen) return false;
  for (char c : s)
    if (!NameChar(c)) return false;
  return true;
}

// Returns false so that a caller can fail and give its reason in one statement; why may be null.
bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// Unsigned decimal of 1..maxDigits digits, no sign, no spaces.
bool ParseUnsigned(const std::string& s, size_t maxDigits, uint64_t* out) {
  // The digit limit also guards the sum: the callers allow 10 digits at most, which cannot
  // overflow 64 bits.
  if (s.empty() || s.size() > maxDigits) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = v;
  return true;
}

// "-128" and "127" pass, "128" does not. A lone "-" fails because no digits are left after the
// sign.
bool ParseSignedByte(const std::string& s, int* out) {
  const bool neg = !s.empty() && s[0] == '-';
  uint64_t v = 0;
  if (!ParseUnsigned(neg ? s.substr(1) : s, 3, &v)) return false;
  const int64_t x = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  if (x < -128 || x > 127) return false;
  *out = static_cast<int>(x);
  return true;
}

// "YYYY-MM-DD-hh-mm-ss" (second layout) or the first layout's pieces.
bool ParseFields(const std::string& s, const char* format, int count, int* f) {
  // The formats end in %c, which catches text after the last number: "2024-05-06x" yields 4 items
  // where 3 are wanted, and so fails. Spaces and short numbers that sscanf lets through are caught
  // by the path comparison at the end of ParseRecordPath.
  char tail = 0;
  int n = 0;
  switch (count) {
    case 3: n = std::sscanf(s.c_str(), format, &f[0], &f[1], &f[2], &tail); break;
    case 6: n = std::sscanf(s.c_str(), format, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &tail); break;
    default: return false;
  }
  return n == count;
}

// Cuts the text to cap - 1 characters and ends it with a NUL; cap must be at least 1. The bytes
// after the NUL are left as they were, which is why the record is zeroed first.
void CopyText(char* dst, size_t cap, const std::string& s) {
  const size_t n = std::min(cap - 1, s.size());
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

// A field filled to its last byte has no NUL, so the length is bounded by the field's size.
std::string FieldText(const char* field, size_t cap) { return std::string(field, strnlen(field, cap)); }

// The reverse of the stream names read in ParseRecordPath. Another number gives an empty path
// step.
const char* StreamName(uint8_t stream) {
  switch (stream) {
    case 1: return "Main";
    case 2: return "Extra1";
    case 3: return "Extra2";
    default: return "";
  }
}

}  // namespace

// Works on a local descriptor and hands it over only at the end, so out is untouched on failure. A
// key not known here is accepted as long as it is well formed and not repeated.
bool ParseDescriptor(const uint8_t* data, size_t size, DiskDescriptor* out, std::string* why) {
  if (!data && size) return Fail(why, "no data");
  if (size > kDescriptorMaxSize) return Fail(why, "descriptor larger than 4 KiB");
  DiskDescriptor d;
  std::set<std::string> seen;
  size_t pos = 0;
  while (pos < size) {
    size_t end = pos;
    while (end < size && data[end] != '\n') ++end;
    std::string line(reinterpret_cast<const char*>(data) + pos, end - pos);
    // Without a newline at the end of the data this goes one past size, which ends the loop.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.find('\0') != std::string::npos) return Fail(why, "NUL byte");
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) return Fail(why, "line without key=value");
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    bool keyOk = key.size() <= 64;
    for (char c : key) keyOk = keyOk && (NameChar(c) || c == '.');
    if (!keyOk) return Fail(why, "bad key");
    if (!seen.insert(key).second) return Fail(why, "repeated key");
    if (key == "name") {
      if (!NameOk(value, 3, 31)) return Fail(why, "bad name");
      // The name has at least 3 characters by now, so the index is valid. MakeDisk relies on this
      // digit for the disk's physical number.
      const char c = value[value.size() - 3];
      if (c < '1' || c > '9') return Fail(why, "third-last character of the name not 1..9");
      d.name = value;
    } else if (key == "type" || key == "layout") {
      if (value != "0" && value != "1") return Fail(why, "type and layout are 0 or 1");
      (key == "type" ? d.type : d.layout) = value[0] - '0';
    } else if (key == "partitions") {
      // Splits at the commas. An empty piece fails the length check, so "a,,b" and "a," are both
      // refused.
      size_t p = 0;
      while (true) {
        const size_t comma = value.find(',', p);
        const std::string part = value.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
        if (!NameOk(part, 1, 95)) return Fail(why, "bad partition name");
        d.partitions.push_back(part);
        if (d.partitions.size() > 16) return Fail(why, "more than 16 partitions");
        if (comma == std::string::npos) break;
        p = comma + 1;
      }
    }
  }
  for (const char* k : {"name", "type", "layout", "partitions"})
    if (!seen.count(k)) return Fail(why, "missing key");
  *out = std::move(d);
  return true;
}

// From the top bit down: 6 bits of year since 2000, 4 of month, 5 of day, 5 of hour, 6 of minute
// and 6 of second. 2024-05-06 07:08:09 packs to 1632399881. With the largest unit on top, packed
// values compare in time order, which the search relies on. The day is checked against 31 whatever
// the month, and maxHour may go up to 31, the most that 5 bits hold.
bool PackTime(int year, int month, int day, int hour, int minute, int second, _TIME* out, int maxHour) {
  if (year < 2000 || year > 2063 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > maxHour ||
      maxHour > 31 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  *out = (static_cast<uint32_t>(year - 2000) << 26) | (static_cast<uint32_t>(month) << 22) |
         (static_cast<uint32_t>(day) << 17) | (static_cast<uint32_t>(hour) << 12) |
         (static_cast<uint32_t>(minute) << 6) | static_cast<uint32_t>(second);
  return true;
}

// Undoes the shifts without checking ranges, so a value that PackTime did not make can give month
// 0 or second 63.
void UnpackTime(_TIME t, int* year, int* month, int* day, int* hour, int* minute, int* second) {
  *year = static_cast<int>(t >> 26) + 2000;
  *month = static_cast<int>((t >> 22) & 0xF);
  *day = static_cast<int>((t >> 17) & 0x1F);
  *hour = static_cast<int>((t >> 12) & 0x1F);
  *minute = static_cast<int>((t >> 6) & 0x3F);
  *second = static_cast<int>(t & 0x3F);
}

// "/mnt/A/b" becomes "mnt", "A", "b". A doubled or trailing slash gives an empty step and is
// refused, as are "." and "..". components is written only on success.
bool SplitVirtualPath(const std::string& path, std::vector<std::string>* components) {
  if (path.size() > kMaxVirtualPath || path.find('\0') != std::string::npos) return false;
  std::vector<std::string> parts;
  if (path.empty() || path[0] != '/') return false;
  size_t p = 1;
  while (true) {
    const size_t slash = path.find('/', p);
    std::string c = path.substr(p, slash == std::string::npos ? std::string::npos : slash - p);
    if (c.empty() || c == "." || c == ".." || c.size() > kMaxComponent) return false;
    parts.push_back(std::move(c));
    if (slash == std::string::npos) break;
    p = slash + 1;
  }
  // Both layouts need a step below their fixed beginning, so "/mnt/A" is refused here although
  // LooksVirtual accepts it.
  const bool first = parts.size() >= 3 && parts[0] == "mnt";
  const bool second = parts.size() >= 3 && parts[0] == "var" && parts[1] == "local";
  if (!first && !second) return false;
  *components = std::move(parts);
  return true;
}

bool LooksVirtual(const std::string& path) {
  return path.compare(0, 5, "/mnt/") == 0 || path.compare(0, 11, "/var/local/") == 0;
}

// Builds the path from the fields alone. ParseRecordPath compares its input with this text, so a
// change of format here must be matched there.
std::string ProgramPath(const _FILE_INFO& r) {
  int sy, sm, sd, sh, smi, ss, ey, em, ed, eh, emi, es;
  UnpackTime(r.startTime, &sy, &sm, &sd, &sh, &smi, &ss);
  UnpackTime(r.endTime, &ey, &em, &ed, &eh, &emi, &es);
  char buf[1024];
  if (r.layout == 0) {
    // Channel 0 is written as 001. There is one date, that of the start; the end gives only its
    // time of day. The record type is printed signed, so a stored 255 appears as -1.
    std::snprintf(buf, sizeof(buf), "/mnt/%s/%s/%4d-%02d-%02d/%03d/%02d.%02d.%02d-%02d.%02d.%02d/%d/%u/%u.%s",
                  FieldText(r.diskName, sizeof(r.diskName)).c_str(),
                  FieldText(r.partitionName, sizeof(r.partitionName)).c_str(), sy, sm, sd, r.channel + 1, sh, smi, ss,
                  eh, emi, es, static_cast<int>(static_cast<int8_t>(r.recordType)), r.length, r.fileNumber,
                  r.recordType == 5 ? "jpg" : "dav");
  } else {
    // Both times are written in full, the channel is written as stored, and the extension follows
    // the picture mark instead of the record type.
    std::snprintf(buf, sizeof(buf), "/var/local/%4d-%02d-%02d-%02d-%02d-%02d/%4d-%02d-%02d-%02d-%02d-%02d/%d/%s/%s/%u/%s",
                  sy, sm, sd, sh, smi, ss, ey, em, ed, eh, emi, es, r.channel, r.pictureMark == 2 ? "jpg" : "dav",
                  StreamName(r.stream), r.length, FieldText(r.fileName, sizeof(r.fileName)).c_str());
  }
  return buf;
}

bool ParseRecordPath(const std::vector<std::string>& c, const std::string& diskName, _FILE_INFO* out) {
  if (c.size() != 9) return false;
  _FILE_INFO r;
  std::memset(&r, 0, sizeof(r));
  uint64_t length = 0;
  // Ten digits can exceed 32 bits, hence the second check.
  if (!ParseUnsigned(c[7], 10, &length) || length > 0xFFFFFFFFu) return false;
  r.length = static_cast<uint32_t>(length);
  CopyText(r.diskName, sizeof(r.diskName), diskName);
  if (c[0] == "mnt") {
    if (c[1] != diskName || !NameOk(c[2], 1, 95)) return false;
    int date[3], span[6];
    if (!ParseFields(c[3], "%4d-%2d-%2d%c", 3, date) ||
        !ParseFields(c[5], "%2d.%2d.%2d-%2d.%2d.%2d%c", 6, span))
      return false;
    uint64_t ccc = 0;
    int type = 0;
    // The folder counts channels from 1 and the record from 0, so 0 is refused here.
    if (!ParseUnsigned(c[4], 3, &ccc) || ccc < 1 || !ParseSignedByte(c[6], &type)) return false;
    const std::string& file = c[8];
    const size_t dot = file.find('.');
    if (dot == std::string::npos) return false;
    uint64_t number = 0;
    if (!ParseUnsigned(file.substr(0, dot), 10, &number) || number > 0xFFFFFFFFu) return false;
    const std::string ext = file.substr(dot + 1);
    if (ext != (type == 5 ? "jpg" : "dav")) return false;
    if (!PackTime(date[0], date[1], date[2], span[0], span[1], span[2], &r.startTime) ||
        !PackTime(date[0], date[1], date[2], span[3], span[4], span[5], &r.endTime))
      return false;
    r.channel = static_cast<int32_t>(ccc - 1);
    r.recordType = static_cast<uint8_t>(static_cast<int8_t>(type));
    r.fileNumber = static_cast<uint32_t>(number);
    CopyText(r.partitionName, sizeof(r.partitionName), c[2]);
    r.layout = 0;
    r.stream = 1;
    r.pictureMark = type == 5 ? 2 : 0;
  } else if (c[0] == "var" && c[1] == "local") {
    int s[6], e[6];
    if (!ParseFields(c[2], "%4d-%2d-%2d-%2d-%2d-%2d%c", 6, s) || !ParseFields(c[3], "%4d-%2d-%2d-%2d-%2d-%2d%c", 6, e))
      return false;
    // The end hour may go up to 31; the start keeps the default limit.
    if (!PackTime(s[0], s[1], s[2], s[3], s[4], s[5], &r.startTime) ||
        !PackTime(e[0], e[1], e[2], e[3], e[4], e[5], &r.endTime, 31))
      return false;
    uint64_t channel = 0;
    if (!ParseUnsigned(c[4], 3, &channel)) return false;
    if (c[5] != "dav" && c[5] != "jpg") return false;
    if (c[6] == "Main") r.stream = 1;
    else if (c[6] == "Extra1") r.stream = 2;
    else if (c[6] == "Extra2") r.stream = 3;
    else return false;
    const std::string& file = c[8];
    // Five characters are the least that leave a stem before ".dav" or ".jpg".
    if (file.size() > 100 || file.size() < 5) return false;
    for (char ch : file)
      if (!NameChar(ch) && ch != '.') return false;
    if (file.compare(file.size() - 4, 4, "." + c[5]) != 0) return false;
    const std::string stem = file.substr(0, file.size() - 4);
    const size_t us = stem.rfind('_');
    int type = 0;
    // The type is the number after the last underscore: "a_5.dav" gives 5. A stem without such a
    // number is still a record, of type 0.
    if (us != std::string::npos && !ParseSignedByte(stem.substr(us + 1), &type)) type = 0;
    r.channel = static_cast<int32_t>(channel);
    r.recordType = static_cast<uint8_t>(static_cast<int8_t>(type));
    r.layout = 1;
    r.pictureMark = c[5] == "jpg" ? 2 : 0;
    CopyText(r.fileName, sizeof(r.fileName), file);
  } else {
    return false;
  }
  // Only canonical texts: the program rebuilds the path from the fields and
  // must reach the same file.
  std::string joined;
  // "2024-5-06" reads as a valid date but is rebuilt as "2024-05-06", so it is refused. A text cut
  // to fit its field fails the same way.
  for (const std::string& part : c) joined += "/" + part;
  const std::string program = ProgramPath(r);
  if (program != joined || program.size() > kMaxProgramPath) return false;
  *out = r;
  return true;
}

}  // namespace recdisk
}  // namespace MARLOK

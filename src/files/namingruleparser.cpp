#include "files/namingruleparser.h"

#include <boost/regex.hpp>
#include <cstring>
#include <string_view>

#include "calendarday.h"
#include "files/utf8name.h"

using SF_SOFT_BASE::CSFDateTime;

namespace {

// The rule as one expression over UTF-8 bytes. Each time has exactly 14
// digits, so that the expression and the field read below agree.
const char kNamePiece[] = R"(([A-Za-z0-9\x80-\xff\$\(\)\.\+\[\]\^\{\}#@%!,~&-;`=']+))";
const char kChannelPiece[] = R"(([1-9]\d*))";
const char kStreamPiece[] = R"((main_|extra([1-9]\d*)_)?)";
const char kTimePiece[] =
    R"((([12][0-9]{3})(0[1-9]|1[012])(0[1-9]|[12][0-9]|3[01])([01][0-9]|2[0-3])([0-5][0-9])([0-5][0-9])))";
const char kTailPiece[] = R"((\D[_\w\.\[\]\+\(\)\{\}\$\+\^\&#@%!~&,-`;=']*)*)";
const char kDateFolder[] = R"(^([12][0-9]{3})-(0?[1-9]|1[012])-(0?[1-9]|[12][0-9]|3[01])$)";

constexpr int kMaxChannel = 0xFFFFFF;
constexpr int kMaxExtraIndex = 0xFF;

const boost::regex& NameExpression()
{
    static const boost::regex expression(std::string("^") + kNamePiece + "_ch" + kChannelPiece + "_" +
                                         kStreamPiece + kTimePiece + "_" + kTimePiece + kTailPiece + "$");
    return expression;
}

const boost::regex& DateFolderExpression()
{
    static const boost::regex expression(kDateFolder);
    return expression;
}

bool FullMatch(const boost::regex& expression, std::string_view bytes)
{
    // One result record per thread, so that a match allocates nothing: a
    // folder scan matches every name it meets.
    thread_local boost::cmatch groups;
    try {
        return boost::regex_match(bytes.data(), bytes.data() + bytes.size(), groups, expression);
    } catch (const std::runtime_error&) {
        // The engine gives up on pathological inputs; such a name is no match.
        return false;
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the 14 bytes at 'at' are a time as kTimePiece has it.
bool IsTimePiece(std::string_view s, size_t at)
{
    if (s.size() < at + 14)
        return false;
    for (size_t i = at; i < at + 14; ++i) {
        if (!IsDigit(s[i]))
            return false;
    }
    const auto two = [&s, at](size_t i) { return (s[at + i] - '0') * 10 + (s[at + i + 1] - '0'); };
    const int month = two(4);
    const int day = two(6);
    return (s[at] == '1' || s[at] == '2') && month >= 1 && month <= 12 && day >= 1 && day <= 31 && two(8) <= 23 &&
           two(10) <= 59 && two(12) <= 59;
}

// Whether s is a name of the rule as recorders write it: a device name of
// ASCII letters and digits, no tail. Every such name matches the expression,
// so a folder scan spares the expression for nearly all names; any other
// name is left to the expression.
bool IsPlainName(std::string_view s)
{
    const auto isAlnum = [](char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    size_t at = 0;
    while (at < s.size() && isAlnum(s[at]))
        ++at;
    if (at == 0 || s.compare(at, 3, "_ch") != 0)
        return false;
    at += 3;
    // A number of one digit or more that does not start with 0.
    const auto number = [&s, &at] {
        if (at >= s.size() || s[at] < '1' || s[at] > '9')
            return false;
        while (at < s.size() && IsDigit(s[at]))
            ++at;
        return true;
    };
    if (!number() || at >= s.size() || s[at] != '_')
        return false;
    ++at;
    if (s.compare(at, 5, "main_") == 0) {
        at += 5;
    } else if (s.compare(at, 5, "extra") == 0) {
        at += 5;
        if (!number() || at >= s.size() || s[at] != '_')
            return false;
        ++at;
    }
    return s.size() == at + 29 && IsTimePiece(s, at) && s[at + 14] == '_' && IsTimePiece(s, at + 15);
}

// Reads a decimal number of [from, to) bounded by limit; false when it has no
// digit, holds another character or exceeds limit.
bool ReadBounded(std::string_view s, size_t from, size_t to, int limit, int* out)
{
    if (from >= to)
        return false;
    long long value = 0;
    for (size_t i = from; i < to; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > limit)
            return false;
    }
    *out = static_cast<int>(value);
    return true;
}

int Digits(std::string_view s, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = 0; i < count; ++i)
        value = value * 10 + (s[at + i] - '0');
    return value;
}

// Reads the 14 digits at 'at' (already checked by the expression) into a
// date and time; false for a day that its month does not have.
bool ReadTime(std::string_view s, size_t at, CSFDateTime* out)
{
    if (s.size() < at + 14)
        return false;
    const int year = Digits(s, at, 4);
    const int month = Digits(s, at + 4, 2);
    const int day = Digits(s, at + 6, 2);
    if (!orvane_files::IsCalendarDay(year, month, day))
        return false;
    *out = CSFDateTime(year, month, day, Digits(s, at + 8, 2), Digits(s, at + 10, 2), Digits(s, at + 12, 2));
    return true;
}

}  // namespace

CNamingRuleParser::CNamingRuleParser(const std::set<std::wstring>* extensions)
{
    if (extensions != nullptr && !extensions->empty())
        m_extensions = *extensions;
    else
        m_extensions.insert(L".dav");
    for (const std::wstring& extension : m_extensions) {
        std::string bytes;
        bool ascii = true;
        for (const wchar_t c : extension)
            ascii = ascii && c > 0 && c < 0x80;
        if (ascii && orvane_files::EncodeUtf8Strict(extension, &bytes))
            m_asciiExtensions.push_back(std::move(bytes));
    }
}

CNamingRuleParser::~CNamingRuleParser() = default;

int CNamingRuleParser::Parse(const wchar_t* fileName)
{
    if (fileName == nullptr)
        return 0;
    std::string bytes;
    if (!orvane_files::EncodeUtf8Strict(fileName, std::wcslen(fileName), &bytes))
        return 0;
    return ParseChecked(bytes);
}

int CNamingRuleParser::ParseUtf8(const char* bytes, size_t length)
{
    if (bytes == nullptr || std::memchr(bytes, 0, length) != nullptr)
        return 0;
    return ParseChecked(std::string_view(bytes, length));
}

int CNamingRuleParser::ParseChecked(std::string_view s)
{
    if (!IsPlainName(s) && !FullMatch(NameExpression(), s))
        return 0;

    // The expression has matched, so each step below finds what it looks for;
    // the checks stay for safety.
    const size_t p1 = s.find('_');
    if (p1 == std::string_view::npos)
        return 0;
    // The files of one folder mostly share their device name: it is decoded
    // once for all of them.
    const std::string_view nameBytes = s.substr(0, p1);
    if (nameBytes != m_decodedNameBytes) {
        std::wstring decoded;
        if (!orvane_files::DecodeUtf8Strict(nameBytes.data(), nameBytes.size(), &decoded))
            return 0;
        m_decodedName = std::move(decoded);
        m_decodedNameBytes.assign(nameBytes.data(), nameBytes.size());
    }
    size_t p2 = s.find('_', p1 + 1);
    if (p2 == std::string_view::npos || s.compare(p1 + 1, 2, "ch") != 0)
        return 0;
    int channel = 0;
    if (!ReadBounded(s, p1 + 3, p2, kMaxChannel, &channel))
        return 0;

    int extra = 0;
    int extraIndex = 0;
    if (p2 + 1 < s.size() && s[p2 + 1] > '9') {
        const size_t p3 = s.find('_', p2 + 1);
        if (p3 == std::string_view::npos)
            return 0;
        if (s.compare(p2 + 1, 5, "extra") == 0) {
            if (!ReadBounded(s, p2 + 6, p3, kMaxExtraIndex, &extraIndex))
                return 0;
            extra = 1;
        } else if (s.compare(p2 + 1, p3 - p2 - 1, "main") != 0) {
            return 0;
        }
        p2 = p3;
    }

    CSFDateTime start;
    CSFDateTime end;
    const size_t startAt = p2 + 1;
    const size_t endAt = startAt + 15;
    if (!ReadTime(s, startAt, &start) || s.size() < endAt || s[endAt - 1] != '_' || !ReadTime(s, endAt, &end))
        return 0;

    int32_t dayValue = 0;
    int32_t endDay = 0;
    const int32_t startValue = LocalTimeValue(start, &dayValue);
    const int32_t endValue = LocalTimeValue(end, &endDay);
    if (startValue <= 0 || endValue <= 0 || dayValue <= 0 || startValue >= endValue)
        return 0;

    m_name = m_decodedName;
    m_channel = channel | (extraIndex << 24);
    m_extra = extra;
    m_start = start;
    m_end = end;
    m_startValue = startValue;
    m_endValue = endValue;
    m_dateValue = dayValue;
    return 1;
}

int32_t CNamingRuleParser::LocalTimeValue(const CSFDateTime& t, int32_t* dayStart)
{
    const int key = t.GetYear() * 10000 + t.GetMonth() * 100 + t.GetDay();
    auto it = m_dayCache.find(key);
    if (it == m_dayCache.end()) {
        const int32_t start = CSFDateTime::MakeTime(t.GetYear(), t.GetMonth(), t.GetDay(), 0, 0, 0);
        const int32_t next = CSFDateTime::MakeTime(t.GetYear(), t.GetMonth(), t.GetDay() + 1, 0, 0, 0);
        it = m_dayCache.emplace(key, std::make_pair(start, start > 0 && next - start == 86400 ? 1 : 0)).first;
    }
    *dayStart = it->second.first;
    if (it->second.second == 1)
        return it->second.first + t.GetHour() * 3600 + t.GetMinute() * 60 + t.GetSecond();
    // A day with a daylight-saving change, or out of range: ask the library.
    return t.GetTime();
}

int CNamingRuleParser::IsDateFolderName(const wchar_t* folderName)
{
    if (folderName == nullptr)
        return 0;
    std::string bytes;
    if (!orvane_files::EncodeUtf8Strict(folderName, std::wcslen(folderName), &bytes))
        return 0;
    return IsDateFolderNameUtf8(bytes.data(), bytes.size());
}

int CNamingRuleParser::IsDateFolderNameUtf8(const char* bytes, size_t length)
{
    if (bytes == nullptr || length > 10)
        return 0;
    const std::string_view s(bytes, length);
    if (!FullMatch(DateFolderExpression(), s))
        return 0;
    const size_t dash1 = s.find('-');
    const size_t dash2 = s.find('-', dash1 + 1);
    int year = -1;
    int month = -1;
    int day = -1;
    if (!ReadBounded(s, 0, dash1, 9999, &year) || !ReadBounded(s, dash1 + 1, dash2, 99, &month) ||
        !ReadBounded(s, dash2 + 1, s.size(), 99, &day))
        return 0;
    // No recording of the rule is older than 1970 (its time values start
    // above 0), so older folders are no date folders.
    if (year < 1970)
        return 0;
    m_folderDate = CSFDateTime(year, month, day, m_folderDate.GetHour(), m_folderDate.GetMinute(),
                               m_folderDate.GetSecond());
    return 1;
}

int CNamingRuleParser::IsAcceptedExtensionUtf8(const char* bytes, size_t length) const
{
    if (bytes == nullptr)
        return 0;
    // ASCII, as nearly every extension is: compared as bytes, no copy.
    char lowered[7];
    size_t n = 0;
    for (; n < length && n < sizeof(lowered); ++n) {
        const char c = bytes[n];
        if (c == 0)
            break;
        if (static_cast<unsigned char>(c) >= 0x80) {
            std::wstring wide;
            return orvane_files::DecodeUtf8Strict(bytes, length, &wide) ? IsAcceptedExtension(wide.c_str()) : 0;
        }
        lowered[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(lowered, n);
    for (const std::string& accepted : m_asciiExtensions) {
        if (accepted == key)
            return 1;
    }
    return 0;
}

int CNamingRuleParser::IsAcceptedExtension(const wchar_t* extension) const
{
    if (extension == nullptr)
        return 0;
    std::wstring lowered;
    for (size_t i = 0; i < 7 && extension[i] != 0; ++i) {
        wchar_t c = extension[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        lowered.push_back(c);
    }
    return m_extensions.count(lowered) != 0 ? 1 : 0;
}

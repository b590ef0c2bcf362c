// CNamingRuleParser: the recorder file-name rule
//   <device>_ch<N>_[main_|extra<M>_]<YYYYMMDDhhmmss>_<YYYYMMDDhhmmss>[<tail>]
// where the device name holds no "_", N >= 1 and M >= 1, the tail starts with
// a non-digit (an extension or any suffix). It also recognises recorders' date
// folders (YYYY-MM-DD, month and day with or without a leading zero) and tests
// extensions against the set of accepted recording extensions.
//
// Names are matched as UTF-8 bytes; a name that cannot be encoded as UTF-8 is
// refused. Each time has exactly 14 digits and must be a real calendar date
// and time whose time value is above 0 (0 is the file model's "whole day"
// value), as must the start day's 00:00:00; the start must be strictly
// earlier than the end. Years from 2038 on keep their fields but their time
// values are counted as 2037 (the 32-bit time value of the whole program).
// Channel numbers must fit in 24 bits and extra-stream indexes in 8 bits.
//
// Results: after a call that returned 1 the accessors hold the parsed values;
// after a call that returned 0 they are unspecified.
//
// Threading: one object per caller, not thread-safe; the compiled expressions
// are shared read-only by every object and thread.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/sfdatetime.h"

class CNamingRuleParser {
public:
    // extensions: accepted extensions with their dot, lower case; null or
    // empty means ".dav" only.
    explicit CNamingRuleParser(const std::set<std::wstring>* extensions = nullptr);
    virtual ~CNamingRuleParser();

    // 1 when fileName (a title, or a whole file name with its extension)
    // follows the rule; 0 otherwise.
    int Parse(const wchar_t* fileName);
    // The same for UTF-8 bytes, as a folder listing returns them.
    int ParseUtf8(const char* bytes, size_t length);

    // 1 for a date-folder name, which is then stored as the folder date.
    int IsDateFolderName(const wchar_t* folderName);
    int IsDateFolderNameUtf8(const char* bytes, size_t length);

    // 1 when the extension (with its dot) is accepted; ASCII letters compare
    // without regard to case and only the first 7 characters count.
    int IsAcceptedExtension(const wchar_t* extension) const;
    // The same for UTF-8 bytes.
    int IsAcceptedExtensionUtf8(const char* bytes, size_t length) const;

    const std::wstring& GetName() const { return m_name; }
    // Bits 0-23 channel number, bits 24-31 extra-stream index (0 main).
    int GetChannel() const { return m_channel; }
    const SF_SOFT_BASE::CSFDateTime& GetStartTime() const { return m_start; }
    const SF_SOFT_BASE::CSFDateTime& GetEndTime() const { return m_end; }
    const SF_SOFT_BASE::CSFDateTime& GetFolderDate() const { return m_folderDate; }
    int IsExtraStream() const { return m_extra; }
    // Time values of the last parsed name: start and the start day's
    // 00:00:00 (as CSFDateTime::GetTime and DateToTime give them).
    int32_t GetStartValue() const { return m_startValue; }
    int32_t GetDateValue() const { return m_dateValue; }

private:
    int ParseChecked(std::string_view bytes);
    // The local time value of t, through a cache of the days met (a day
    // without a daylight-saving change is its start plus the seconds).
    int32_t LocalTimeValue(const SF_SOFT_BASE::CSFDateTime& t, int32_t* dayStart);

    std::wstring m_name;
    int m_channel = -1;
    SF_SOFT_BASE::CSFDateTime m_start;
    SF_SOFT_BASE::CSFDateTime m_end;
    SF_SOFT_BASE::CSFDateTime m_folderDate;
    int m_extra = 0;
    int32_t m_startValue = 0;
    int32_t m_endValue = 0;
    int32_t m_dateValue = 0;
    std::set<std::wstring> m_extensions;
    std::vector<std::string> m_asciiExtensions;  // the ASCII ones of m_extensions, as bytes
    // The last device name decoded, as bytes and as wide text.
    std::string m_decodedNameBytes;
    std::wstring m_decodedName;
    // year * 10000 + month * 100 + day -> {day start, 1 when the day is 86400 s long}
    std::unordered_map<int, std::pair<int32_t, int>> m_dayCache;
};

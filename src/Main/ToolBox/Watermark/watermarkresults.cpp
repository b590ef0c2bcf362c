/*
 * Keeps one row per checked file and turns what is reported about it into texts and a verdict.
 * Error reports pile up in the row's errors and watermark texts settle its sign. SetResult with
 * code 1 then judges the file from those two alone, so they must have arrived before it is called.
 * Clearing is split in two: one call empties the errors, the other the sign and the shown columns.
 * A row needs both before it is checked again, or the old findings colour the new verdict.
 */
#include "Watermark/watermarkresults.h"

#include <QDir>
#include <QString>

#include <ctime>
#include <cwchar>

#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/translate.h"

// The returned index stays valid until Clear, because rows are only appended. A Row pointer does
// not: push_back may move the rows, so fetch it again after an Add.
int CWaterMarkResults::Add(const std::wstring& path, int number)
{
    Row row;
    row.path = path;
    row.number = number;
    // Only a forward slash separates. "/a/b.dav" has its last one at 2, so the name is substr(3),
    // "b.dav"; a path without one is its own name.
    const size_t slash = path.find_last_of(L'/');
    row.name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    m_rows.push_back(std::move(row));
    return static_cast<int>(m_rows.size()) - 1;
}

CWaterMarkResults::Row* CWaterMarkResults::Get(int index)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return nullptr;
    return &m_rows[static_cast<size_t>(index)];
}

const CWaterMarkResults::Row* CWaterMarkResults::At(int index) const
{
    // Get only looks the row up, so casting const away changes nothing, and the caller receives
    // the row as const again.
    return const_cast<CWaterMarkResults*>(this)->Get(index);
}

bool CWaterMarkResults::ShowPercent(int index, int percent)
{
    Row* row = Get(index);
    if (!row)
        return false;
    row->percent = std::to_wstring(percent) + L"%";
    return true;
}

bool CWaterMarkResults::SetResult(int index, int code, bool* erasePassword)
{
    // Reset before the index is checked, so the caller's flag is defined even when the call
    // returns false.
    if (erasePassword)
        *erasePassword = false;
    Row* row = Get(index);
    if (!row)
        return false;
    // Red is the starting colour for every code; just "Not signed" and "Original" replace it
    // below.
    row->colour = kFailedColour;
    switch (code) {
    case 1: {
        bool wrongPassword = false;
        bool notSigned = false;
        bool noRecording = false;
        bool otherError = false;
        // The flags gather over all records, since the verdict depends on the mix and not on the
        // order of arrival.
        for (const WaterMarkErrorRecord& e : row->errors) {
            wrongPassword = wrongPassword || e.code == kWrongPasswordCode;
            notSigned = notSigned || e.code == kNotSignedCode;
            noRecording = noRecording || e.code == kNoRecordingCode;
            otherError = otherError || (e.code != kNotSignedCode && e.code != kNoRecordingCode);
        }
        // The order of the tests matters. A wrong password wins over whatever else was recorded.
        // Errors {11} with no sign give "Not signed", while {11, 4}, {11, 12}, or {11} with a sign
        // fall through to "Falsified". So does a file with neither an error nor a sign, because
        // "Original" needs a text that was seen.
        if (wrongPassword) {
            row->result = TranslateString(L"Wrong Password");
            if (erasePassword)
                *erasePassword = true;
        } else if (noRecording && !otherError && !notSigned && row->sign.empty()) {
            row->result = TranslateString(L"Not a recording");
        } else if (notSigned && !otherError && !noRecording && row->sign.empty()) {
            row->result = TranslateString(L"Not signed");
            row->colour = kNotSignedColour;
        } else if (row->errors.empty() && !row->sign.empty() && !row->signChanged) {
            row->result = TranslateString(L"Original");
            row->colour = kOriginalColour;
        } else {
            row->result = TranslateString(L"Falsified");
        }
        break;
    }
    case -1:
        row->percent = L"0%";
        row->result = TranslateString(L"Open the video file unsuccessfully");
        break;
    case -2:
        row->result = TranslateString(L"Read the video file unsuccessfully");
        break;
    case -3:
        row->result = TranslateString(L"Failed to get password from server,Causes no play!");
        break;
    case -4: {
        // Where the key is expected: the setting names the file; a relative
        // one is followed by the full paths it was looked for at.
        const std::wstring& setting = g_config.WatermarkKeyPath;
        // The shown text says "not set" for an empty setting; the lookup below is then skipped, as
        // the path is empty too.
        std::wstring where = setting.empty() ? TranslateString(L"not set") : setting;
        const QString path = QString::fromStdWString(setting);
        if (!path.isEmpty() && !QDir::isAbsolutePath(path))
            where += L"; looked in " + LookedInText(FindSettingPath(path)).toStdWString();
        row->result = TranslateString(L"No watermark key is installed") + L" (WatermarkKeyPath: " + where + L")";
        break;
    }
    default:
        // An unlisted code blanks the text but leaves the failed colour set above.
        row->result.clear();
        break;
    }
    return true;
}

bool CWaterMarkResults::OnWaterMarkText(int index, const std::wstring& text)
{
    Row* row = Get(index);
    if (!row || text.empty())
        return false;
    // An empty sign means no text has been seen yet, which is why empty texts are refused above.
    // For "A", "A", "B", "C" the first sets the sign, the second changes nothing, "B" marks it
    // falsified and stays as the tooltip, and "C" is ignored. Without the signChanged test "C"
    // would replace the tooltip, since the sign no longer holds "A".
    if (row->sign.empty()) {
        row->sign = text;
        row->signCell = text;
        row->signToolTip = text;
    } else if (!row->signChanged && text != row->sign) {
        // A second text: the sign is falsified, and stays so.
        row->signChanged = true;
        row->sign = TranslateString(L"Watermark sign falsified");
        row->signCell = row->sign;
        row->signToolTip = text;
    }
    return true;
}

// The results index the table in DetailCodeText, so both must change together. An unlisted kind
// becomes 6, the unknown error.
int CWaterMarkResults::DetailCode(long kind)
{
    switch (kind) {
    case 1:
        return 0;
    case 2:
        return 8;
    case 3:
        return 4;
    case 4:
        return 7;
    case 5:
        return kNotSignedCode;
    case 6:
        return kNoRecordingCode;
    case 7:
        return kWrongPasswordCode;
    default:
        return 6;
    }
}

std::wstring CWaterMarkResults::TimeText(long time)
{
    const time_t t = static_cast<time_t>(time);
    struct tm local {};
    // Negative times are turned away before the conversion, though localtime_r could convert them.
    // The fields of tm count years from 1900 and months from 0, hence the additions below: 124 and
    // 0 print as 2024-01.
    if (time < 0 || !localtime_r(&t, &local))
        return L"0000-00-00 00:00:00";
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

bool CWaterMarkResults::FormatErrorTime(int index, long time, long kind)
{
    Row* row = Get(index);
    if (!row)
        return false;
    const int code = DetailCode(kind);
    const std::wstring text = TimeText(time);
    // Reports of one code within the same second share a record. Three of kind 3 at one time leave
    // a single record with code 4 and count 3; one a second later starts another. Records keep the
    // order of their first report.
    for (WaterMarkErrorRecord& e : row->errors) {
        if (e.code == code && e.timeText == text) {
            ++e.count;
            return true;
        }
    }
    row->errors.push_back(WaterMarkErrorRecord{code, text, 1});
    return true;
}

bool CWaterMarkResults::ClearErrorRecords(int index)
{
    Row* row = Get(index);
    if (!row)
        return false;
    row->errors.clear();
    return true;
}

// Leaves path, number, name and the errors alone. Emptying sign and signChanged lets the next text
// count as the first again.
bool CWaterMarkResults::ClearResultColumns(int index)
{
    Row* row = Get(index);
    if (!row)
        return false;
    row->percent.clear();
    row->result.clear();
    row->colour = 0;
    row->signCell.clear();
    row->signToolTip.clear();
    row->sign.clear();
    row->signChanged = false;
    return true;
}

std::wstring CWaterMarkResults::DetailCodeText(int code)
{
    static const wchar_t* const kTexts[] = {
        L"The file has not been falsified!", L"Time error. To be developed.", L"Length information error.",
        L"To be developed.", L"Data verification failed.", L"There is no frame head on the data.",
        L"Unknown error. To be developed.", L"Frame loss error.", L"Watermark verification error.", nullptr,
        L"Unknown encode.", L"The recording is not signed.", L"The file holds no recording."};
    // The table ends at index 12, kNoRecordingCode, so a higher bound needs a new entry first.
    // Code 9 has a null entry and 13 lies past the end; both give an empty text.
    if (code < 0 || code > kNoRecordingCode || !kTexts[code])
        return std::wstring();
    return TranslateString(kTexts[code]);
}

std::wstring CWaterMarkResults::DetailRowText(const WaterMarkErrorRecord& record)
{
    // A code without a text leaves just the count, so code 13 seen once reads "(1)".
    return DetailCodeText(record.code) + L"(" + std::to_wstring(record.count) + L")";
}

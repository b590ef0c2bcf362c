// CWaterMarkResults: the result rows of a watermark check, one per file in
// handing order: the texts of the columns "File Name", "Percent", "Results"
// and "Watermark sign", the result colour, and the file's error records for
// the detail window. The watermark window shows these rows; the rules of the
// verdict live here.
//
// "Original" needs all of: the file was read to its end (result code 1), no
// error record came, a watermark text was seen, and the text never changed.
// A changed text turns the sign into "Watermark sign falsified" for good.
// Without a public key of the seals every file says so, naming the setting
// WatermarkKeyPath and its value. A recording without a watermark is "Not
// signed", unless something else went wrong as well or a verified watermark
// text was shown: a file signed in part is "Falsified". A file that holds no
// recording at all is "Not a recording", never a verdict on tampering.
// Texts come from the recording and are kept as plain text.
//
// Threading: GUI thread (Translate); not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WaterMarkErrorRecord {
    int code = 0;           // detail code: 0, 4, 6, 7, 8, 11 (not signed), 12 (no recording) or 13 (wrong password)
    std::wstring timeText;  // "YYYY-MM-DD hh:mm:ss" local time
    int count = 1;
};

class CWaterMarkResults {
public:
    static constexpr uint32_t kOriginalColour = 0x00C029;  // 0xRRGGBB (0, 192, 41)
    // A light red: it stays readable on the list's grey.
    static constexpr uint32_t kFailedColour = 0xFF6B6B;     // (255, 107, 107)
    static constexpr uint32_t kNotSignedColour = 0xE6AA28;  // (230, 170, 40)
    static constexpr int kNotSignedCode = 11;
    static constexpr int kNoRecordingCode = 12;
    static constexpr int kWrongPasswordCode = 13;

    struct Row {
        std::wstring path;
        int number = 0;             // the file's number in the run, from 1
        std::wstring name;          // column 0
        std::wstring percent;       // column 1
        std::wstring result;        // column 2
        uint32_t colour = 0;        // colour of column 2
        std::wstring signCell;      // column 3
        std::wstring signToolTip;
        std::wstring sign;          // first text, or "Watermark sign falsified"
        bool signChanged = false;
        std::vector<WaterMarkErrorRecord> errors;
    };

    void Clear() { m_rows.clear(); }
    // Appends a row for the file; returns its index.
    int Add(const std::wstring& path, int number);
    int Count() const { return static_cast<int>(m_rows.size()); }
    // Null for an index the rows do not hold.
    const Row* At(int index) const;

    // Each returns false (and changes nothing) for an index it does not hold.
    bool ShowPercent(int index, int percent);
    // Sets the result text and colour of the code. *erasePassword: the
    // file's stored password was wrong and must be forgotten.
    bool SetResult(int index, int code, bool* erasePassword = nullptr);
    bool OnWaterMarkText(int index, const std::wstring& text);
    bool FormatErrorTime(int index, long time, long kind);
    bool ClearErrorRecords(int index);
    bool ClearResultColumns(int index);

    // The detail code of a reported error kind.
    static int DetailCode(long kind);
    // Local time of seconds since 1970 as "YYYY-MM-DD hh:mm:ss", or
    // "0000-00-00 00:00:00" when it cannot be converted.
    static std::wstring TimeText(long time);
    // The detail window's text of a code (translated; empty for codes
    // without one).
    static std::wstring DetailCodeText(int code);
    // One detail row: the code's text followed by "(count)".
    static std::wstring DetailRowText(const WaterMarkErrorRecord& record);

private:
    Row* Get(int index);
    std::vector<Row> m_rows;
};

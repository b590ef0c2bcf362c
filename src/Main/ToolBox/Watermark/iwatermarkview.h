// IWaterMarkView: the reports of the watermark UI logic to its window (the
// watermark check dialog, or a test's recorder).
//
// Threading: GUI thread (ML_MAIN) only.
#pragma once

#include <string>

class IWaterMarkView {
public:
    virtual ~IWaterMarkView() = default;
    virtual void ShowPercent(int index, int percent) = 0;
    // 1 read to its end (the verdict follows from the reports), -1 not
    // opened, -2 not read to its end, -3 no key from the key server.
    virtual void SetResult(int index, int code) = 0;
    virtual void StopCheck() = 0;
    virtual void OnWaterMarkText(const std::wstring& text, long time, int index) = 0;
    virtual void FormatErrorTime(long time, long detail, long kind, int index) = 0;
    virtual void ClearErrorRecords(int index) = 0;
    virtual void ClearResultColumns(int index) = 0;
    virtual void SetCheckState(int checking) = 0;
};

/*
 * Builds the path of a cut's output file from plain values. MakeCutName cleans the type name and
 * gives a name ending in "."; MakeCutPath swaps that dot for the extension and numbers the path
 * while it is taken.
 */
#include "ToolBox/Export/exportcutname.h"

#include "base/sfdatetime.h"

#include <cwchar>

std::wstring CleanCutTypeName(const std::wstring& name)
{
    std::wstring out;
    for (wchar_t c : name) {
        // Replaced one for one, so the length stays: "a/b.c" becomes "a_b_c".
        const bool unsafe = c < 0x20 || c == 0x7f || std::wcschr(L"/\\.:*?\"<>|", c) != nullptr;
        out += unsafe ? L'_' : c;
    }
    return out.empty() ? std::wstring(L"_") : out;
}

std::wstring MakeCutName(int window, int channel, const std::wstring& typeName, bool diskRecord, int language,
                         uint32_t start, uint32_t end)
{
    const SF_SOFT_BASE::CSFDateTime a(start), b(end);
    wchar_t buf[256];
    if (diskRecord) {
        std::swprintf(buf, 256, language == 0 ? L"Cut%d_Channel%d_%ls_%04d%02d%02d%02d%02d%02d_%04d%02d%02d%02d%02d%02d."
                                              : L"Cut%d_Canal%d_%ls_%04d%02d%02d%02d%02d%02d_%04d%02d%02d%02d%02d%02d.",
                      window, channel, CleanCutTypeName(typeName).c_str(), a.GetYear(), a.GetMonth(), a.GetDay(),
                      a.GetHour(), a.GetMinute(), a.GetSecond(), b.GetYear(), b.GetMonth(), b.GetDay(), b.GetHour(),
                      b.GetMinute(), b.GetSecond());
    } else {
        std::swprintf(buf, 256, L"Cut%d_%04d%02d%02d%02d%02d%02d_%04d%02d%02d%02d%02d%02d.", window, a.GetYear(),
                      a.GetMonth(), a.GetDay(), a.GetHour(), a.GetMinute(), a.GetSecond(), b.GetYear(), b.GetMonth(),
                      b.GetDay(), b.GetHour(), b.GetMinute(), b.GetSecond());
    }
    buf[255] = L'\0';
    return buf;
}

// Any type but 1 and 2 falls back to DAV. The values are those of CutFormat, so MP4 is 5, not 2;
// the cases must match CutExtensionOfType.
int CutFormatOfType(int type) { return type == 1 ? 1 : (type == 2 ? 5 : 0); }

const wchar_t* CutExtensionOfType(int type) { return type == 1 ? L"avi" : (type == 2 ? L"mp4" : L"dav"); }

std::wstring MakeCutPath(const std::wstring& folder, const std::wstring& name, int type,
                         const std::function<bool(const std::wstring&)>& taken)
{
    std::wstring stem = folder + L"/" + name;  // the name ends in "."
    if (!stem.empty() && stem.back() == L'.') stem.pop_back();
    const std::wstring ext = std::wstring(L".") + CutExtensionOfType(type);
    std::wstring path = stem + ext;
    // Name "x." in "/r" with type 2 gives "/r/x.mp4", then "/r/x[1].mp4" if that is taken. An
    // empty taken skips the check, and the search stops at "[999]", which is returned without a
    // further try.
    for (int n = 1; taken && taken(path) && n <= 999; ++n) path = stem + L"[" + std::to_wstring(n) + L"]" + ext;
    return path;
}

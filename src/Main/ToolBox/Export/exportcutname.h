// Names of the output files of a cut of played recordings:
//   a recorder-disk record: "Cut<w>_Channel<c>_<type>_<start>_<end>." (Language
//   not 0: "Canal" for "Channel"), a local recording: "Cut<w>_<start>_<end>.",
//   times as YYYYMMDDhhmmss of local time; then "dav", "avi" or "mp4".
// The record-type name is cleaned first: characters that would end the name
// early or leave its folder ("/", "\", ".", control characters, ...) become
// "_". A path already taken (by a file or an earlier entry of the same cut)
// gets "[1]", "[2]", ... before the extension.
//
// Threading: pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

std::wstring CleanCutTypeName(const std::wstring& name);
std::wstring MakeCutName(int window, int channel, const std::wstring& typeName, bool diskRecord, int language,
                         uint32_t start, uint32_t end);
// Cut dialog's export type (0 DAV, 1 AVI, 2 MP4) -> container and extension.
int CutFormatOfType(int type);
const wchar_t* CutExtensionOfType(int type);
// folder + "/" + name + extension, with "[n]" while taken(path) holds.
std::wstring MakeCutPath(const std::wstring& folder, const std::wstring& name, int type,
                         const std::function<bool(const std::wstring&)>& taken);

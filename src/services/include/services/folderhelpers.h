// Folder, output-path and small text helpers used across the program.
//
// Threading: all functions may be called from any thread. CreateMultiLevelDir
// serialises folder creation with a private lock. CheckOutputPath shows its
// messages through ShowMsgBox and so belongs on the GUI thread.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

// Creates every level of path up to its last "/" ("/" separates levels; the
// part after the last "/" is not created). Returns 0 when path already exists,
// else the result of the last creation attempted (0 created, -1 failed), or
// -1 when nothing was attempted. When error is given it receives the
// system's error number of a failed last creation (else 0).
int CreateMultiLevelDir(const wchar_t* path, int* error = nullptr);

// Tells the user (ShowMsgBox, titled "Prompt") of a folder that cannot be
// made or written to: the translated "Failed to create path!", then on a
// line of its own the folder and the system's reason, given as text or as
// an error number ("/media/stick/Pictures: Permission denied"). The daily
// log keeps the folder and the reason too.
void TellFolderFailure(const QString& folder, const QString& reason);
void TellFolderFailure(const QString& folder, int error);

// The folder of the snapshots and continuous shots for a SnapPath setting:
// ends with "/"; an empty setting means Pictures/ in the data folder.
std::wstring SnapshotFolderOf(const std::wstring& setting);

// Makes the folder (every missing level) and proves that a new file can be
// made in it (a probe of a fresh name, made and removed). Every refusal is
// told to the user and logged: the folder and the system's reason
// (TellFolderFailure). GUI thread.
bool PrepareWritableFolder(const std::wstring& folder);

// True when files can be created and removed in folder and at least 10 MiB
// are free there. Every refusal but an empty folder is explained to the user
// through ShowMsgBox; a folder no file can be created in is named with the
// reason (TellFolderFailure).
bool CheckOutputPath(const QString& folder);

// 1970 <= year <= 3000, 1 <= month <= 12, 1 <= day <= 31.
bool IsValidDate(int year, int month, int day);

// By the extension from the last "." (cut to 7 characters, lower-cased):
// ".dav" 1, ".avi" 2, ".mp4" 3, ".ps" 4, ".ts" 5, ".asf" 6, ".flv" 7, ".mov" 8,
// ".wmv" 9, ".rmvb" 10; anything else 0.
int GetVideoFileType(const std::wstring& path);

// "yyyyMMddhhmmss" of the local time, then "_NN" (channel -1), "[c]_NN"
// (channel below 0x1000000) or "[low24_high8]_NN", NN the sequence modulo
// 100, then the suffix; at most 260 characters. Returns 1.
int MakeOutputFileName(int channel, uint32_t time, int sequence, std::wstring& out,
                       const std::wstring& suffix);

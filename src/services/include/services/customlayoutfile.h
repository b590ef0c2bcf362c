// The protected custom-layout file "CustomLayout.dat" in the data folder: the
// 16-byte MD5 of the rest, then the plain text (each layout string followed by
// CR LF) enciphered with CDesCipher under the first 8 bytes of the setting
// CConfigManager::CustomLayoutKey.
//
// Loading reads the stored file and never deletes or rewrites it; saving
// replaces it whole in one step.
//
// Threading: GUI thread (the custom-layout dialog); reads g_config's
// CustomLayoutKey.
#pragma once

#include <string>
#include <vector>

// data folder + "/CustomLayout.dat".
std::string GetCustomLayoutFilePath();

// False (nothing written) for an empty vector or when the file cannot be
// written; the previous file then stays.
bool SaveCustomLayouts(std::vector<std::string>& layouts);

// Empties layouts, then fills it with the file's non-empty lines in order,
// each with its line end. A line that is not a valid layout string is replaced
// by the default layout of its slot (same line end). False, with layouts
// empty, when the file is missing, short, changed or holds no line.
bool LoadCustomLayouts(std::vector<std::string>& layouts);

// Enciphers and seals the file at path in place. False when the path has no
// "." or the file cannot be read or replaced (it then keeps its content).
bool ProtectFile(const char* path);
// Checks the seal and deciphers the file at path in place. 0 on success; 1 when
// the file cannot be read, is shorter than 16 bytes, the path has no ".", the
// seal does not match or the plain file cannot be written (the file then
// keeps its content).
int UnprotectFile(const char* path);

// The in-memory forms of the two above.
std::string ProtectText(const std::string& plain, const std::string& key);
bool UnprotectText(const std::string& sealed, const std::string& key, std::string& plain);

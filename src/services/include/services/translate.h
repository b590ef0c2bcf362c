// Translation of user-visible texts. Every text is written in English in the
// code and passed through Translate by that English text, its key. The table
// comes from the language file "Lang_<id>.xml" in the runtime-file folder
// (GetResourceDir: beside the program, or share/orvane/ when installed) for
// the current language g_LanguageId (0 English, 1 Portuguese).
//
// Threading: every function may be called from any thread. The table is
// guarded by a private lock. Translate's result lives in one of five buffers
// that belong to the calling thread, so a result stays valid until that same
// thread has made five more calls; TranslateString returns an owned copy.
#pragma once

#include <QString>
#include <atomic>
#include <string>

class QTranslator;

extern std::atomic<int> g_LanguageId;

// Longest text a Translate result holds (characters, without the terminator);
// longer translations are cut there.
constexpr size_t kTranslateMaxChars = 1023;

// Returns the translation of key in the current language, or a copy of the
// key; a null key gives an empty text. Never null.
const wchar_t* Translate(const wchar_t* key);
std::wstring TranslateString(const wchar_t* key);
QString TranslateQ(const wchar_t* key);

// Forgets every loaded translation (tests start from an empty table).
void ResetTranslationsForTest();

// The Qt translation of the framework's own dialogs.
QTranslator& GetQtTranslator();
// Loads "qt_pt.qm" from the runtime-file folder (GetResourceDir) into the Qt
// translator when the language is not 0 and installs it in the application;
// removes it otherwise.
// Returns whether a translation is installed. GUI thread only.
bool ApplyQtTranslation(int languageId);

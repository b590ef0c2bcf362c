// The player's command line: its own options (--help, --version), the
// options of the Qt platform layer, and the file or folder to open.
//
// A word that starts with "-" is an option; one the program does not know
// is refused, unless a file or folder of that name exists (a file may be
// named "-1.dav"). "--" ends the options: every word after it is a name.
// Only the first name is opened; the others are ignored, as before.
//
// Threading: any thread; no shared state.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

struct ProgramCommandLine {
    enum class Action { Run, Help, Version, BadOption };
    Action action = Action::Run;
    // The file or folder named (its bytes as given; empty: none).
    QByteArray file;
    // The option refused (Action::BadOption).
    QByteArray badOption;
    // The program's name and the Qt options with their values, for the
    // application object; the file is never among them.
    std::vector<QByteArray> qtArguments;
    // The platform named by -platform (empty: none).
    QByteArray platform;
    // The X display named by -display (empty: none).
    QByteArray display;
};

// Reads argv; names that are not options are looked for against startDir
// only to tell a file from an option.
ProgramCommandLine ParseProgramCommandLine(int argc, char** argv, const QString& startDir);

// The forms of the command line, for --help and after a refused option.
QByteArray ProgramUsage();
// "OrvanePlayer <version>".
QByteArray ProgramVersionLine();

// Writes text to standard output and flushes it: false when it could not be
// written whole (a closed or full output).
bool WriteStandardOutput(const QByteArray& text);

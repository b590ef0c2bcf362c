/*
 * Sorts the words of argv into one ProgramCommandLine in a single pass from left to right, and
 * builds the help and version texts. Each word is tried in a fixed order: end of options, help,
 * version, Qt option with a value, Qt flag, unknown option, and last a name. Help, version and an
 * unknown option end the pass at once, so the words after them are not read. Parsing prints
 * nothing; it reports its outcome through the action field.
 */
#include "programcommandline.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "unknown"
#endif

namespace {

// Options of the Qt platform layer the application object reads: those
// that take the next word as their value, and those that stand alone.
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                       "qwindowgeometry", "qwindowicon", "qwindowtitle", "style",
                                       "stylesheet", "session", "display", "geometry", "title", "name"};
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The option's name without its one or two dashes.
QByteArray OptionName(const QByteArray& word)
{
    // A third dash stays in the name; -style and --style both give "style".
    return word.mid(word.startsWith("--") ? 2 : 1);
}

bool IsOneOf(const QByteArray& name, const char* const* names, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (name == names[i])
            return true;
    }
    return false;
}

bool Exists(const QByteArray& name, const QString& startDir)
{
    const QString path = QDir(startDir).absoluteFilePath(QFile::decodeName(name));
    struct stat st {};
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as an
    // existing name.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

}  // namespace

ProgramCommandLine ParseProgramCommandLine(int argc, char** argv, const QString& startDir)
{
    ProgramCommandLine line;
    // The program's name comes first in an argument list, so qtArguments has an entry even when
    // argc is 0.
    line.qtArguments.emplace_back(argc > 0 && argv[0] ? argv[0] : "OrvanePlayer");
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray word(argv[i] ? argv[i] : "");
        // A lone "-" is too short to be an option and is taken as a name.
        const bool option = options && word.size() > 1 && word.startsWith('-');
        if (option && word == "--") {
            options = false;
            continue;
        }
        if (option && (word == "--help" || word == "-h")) {
            line.action = ProgramCommandLine::Action::Help;
            return line;
        }
        if (option && (word == "--version" || word == "-v")) {
            line.action = ProgramCommandLine::Action::Version;
            return line;
        }
        const QByteArray name = option ? OptionName(word) : QByteArray();
        // A value option that is the last word fails the i + 1 test and falls through to the
        // unknown option check.
        if (option && IsOneOf(name, kQtValueOptions, sizeof kQtValueOptions / sizeof *kQtValueOptions) &&
            i + 1 < argc) {
            // The next word is taken whatever it looks like: "-title --help" sets a title and asks
            // for no help.
            const QByteArray value(argv[++i]);
            if (name == "platform")
                line.platform = value;
            else if (name == "display")
                line.display = value;
            line.qtArguments.push_back(word);
            line.qtArguments.push_back(value);
            continue;
        }
        if (option && IsOneOf(name, kQtFlagOptions, sizeof kQtFlagOptions / sizeof *kQtFlagOptions)) {
            line.qtArguments.push_back(word);
            continue;
        }
        if (option && !Exists(word, startDir)) {
            line.action = ProgramCommandLine::Action::BadOption;
            line.badOption = word;
            return line;
        }
        // An empty word leaves file empty, so a later name can still fill it.
        if (line.file.isEmpty())
            line.file = word;
    }
    return line;
}

QByteArray ProgramUsage()
{
    return "usage: OrvanePlayer [FILE | FOLDER]\n"
           "       OrvanePlayer [--] FILE       (a name that starts with \"-\")\n"
           "       OrvanePlayer --help | -h\n"
           "       OrvanePlayer --version | -v\n"
           "Opens the main window and plays the recording FILE, or lists the recordings in FOLDER.\n"
           "When the program already runs on this display, the file goes to it and this start ends.\n"
           "Qt's options (-platform NAME, -display DISPLAY, -style NAME, ...) are taken as well.\n";
}

QByteArray ProgramVersionLine()
{
    return QByteArray("OrvanePlayer ") + ORVANE_VERSION + "\n";
}

bool WriteStandardOutput(const QByteArray& text)
{
    const size_t size = static_cast<size_t>(text.size());
    // Buffered text can still fail after a full fwrite count, so the flush and the stream's error
    // flag decide as well. The flush stands first in the return expression and therefore runs even
    // after a short write.
    const bool written = std::fwrite(text.constData(), 1, size, stdout) == size;
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

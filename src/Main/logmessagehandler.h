// LogMessageHandler: the Qt message handler that writes the daily log. Info
// messages, warnings and errors (critical and fatal) with text are written,
// one line each, to
// "<data folder>/log/yyyy_MM_dd_log.txt": the local time
// "yyyy_MM_dd_hh_mm_ss", "----", the text with CR and LF written as "\r" and
// "\n" (so one message is always one line), then CR LF. The file has mode
// 0600 and is opened, appended to and closed for every line.
//
// Critical and fatal messages also go to standard error, whole, after the
// handler's lock is released and without waiting: a pipe nobody empties
// drops what does not fit, and one nobody reads any more raises no SIGPIPE
// that could end the program. Before a fatal message the last few warnings
// of the platform plugin (which name the display that could not be used) go
// there too; nothing else is written to standard error.
//
// The key library's own lines (those its base library's log filter hands
// to the host) go into the same daily log once InstallProgramLog has run,
// never to the terminal; so do the lines of the decoder and sound libraries
// under the playback layer, through WriteLayerLogLine.
//
// Threading: Qt calls the handler on whatever thread emits a message; a
// function-local mutex serialises the writes, so lines never interleave.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>

void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The program's logging, installed first thing in main: LogMessageHandler
// for Qt's messages, and the daily log as the base library's log sink.
void InstallProgramLog();

// Writes one line of the libraries under the playback layer (their rate
// bounded by the layer) into the daily log: the layer's log sink.
void WriteLayerLogLine(const char* line);

// The log line's text part: CR and LF escaped (and the backslash, so the
// escape reads back unambiguously).
QString EscapeLogText(const QString& message);

// Replaces the clock the handler reads (null: the local time). Tests only;
// set it before messages are emitted.
void SetLogClockForTest(std::function<QDateTime()> clock);

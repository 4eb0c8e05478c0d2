#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

// The program's log lines: "LEVEL: yyyy-MM-dd HH:mm:ss.mmm[uuu]: message" on standard output (the
// window program) or standard error (the command line, whose standard output carries its results),
// for records at INFO and above. Levels: FINE (debug, dropped), INFO, WARNING, SEVERE (critical),
// SHOUT (fatal). The logger (category) name is not printed.
namespace LogFormat {

QString levelName(QtMsgType type);

// The record's creation time in local time; the microsecond digits only when they are not zero.
QString timestamp(std::chrono::system_clock::time_point time);

// One line: control characters and escape sequences in the message are escaped (PrintableText).
QString line(QtMsgType type, std::chrono::system_clock::time_point time, const QString &message);

enum class Stream { standardOutput, standardError };

// Sets the root level to INFO (FINE records are dropped) and installs the message handler, which
// writes the lines to the given stream.
void install(Stream stream = Stream::standardOutput);

} // namespace LogFormat

#pragma once

#include "core/commons.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The camera list as a CSV file, as the Local tab exports it and `nimbora-cli discover --csv`
// prints it: UTF-8, a header line, then one line per camera with its IP address, device name,
// model name, serial number and registration mark; lines end in CR LF.
//
// Fields are quoted where they need it (commas, quotes, surrounding blanks) with quotes doubled.
// Names come from the cameras: their control characters are escaped (PrintableText), and a
// spreadsheet would run a field that starts like a formula ("=", "+", "-", "@", their fullwidth
// forms): such a field gets a leading "'", which spreadsheets show as text.
class AppLocalizations;

namespace CameraListCsv {

struct Row {
    Device device;
    QString registration; // the mark as the list shows it; "" where none is known
};

// The header in the catalogue's language (the Local tab's, in the language in force).
QStringList header(const AppLocalizations &texts);
// The header in English (the command line's).
QStringList englishHeader();

// One field, quoted and guarded as above.
QString field(const QString &text);

// The whole file: header and rows.
QByteArray format(const QStringList &header, const QList<Row> &rows);

// Writes the content to path as a whole: an existing file is replaced only once the new one is
// complete, and kept as it was when writing fails. Gives "" on success, else why it failed.
QString write(const QString &path, const QByteArray &content);

// The UTF-8 byte-order mark that the Local tab's file begins with: spreadsheets in the manner of
// Excel read a CSV file without it in the system's legacy code page (Shift_JIS on a Japanese
// system), which garbles every name that is not plain ASCII; with it they read UTF-8, and so do
// LibreOffice and Python's csv (encoding "utf-8-sig"). The command line's output, meant for
// scripts and pipes, goes without it.
inline constexpr char utf8ByteOrderMark[] = "\xEF\xBB\xBF";

// "cameras-YYYYMMDD-HHMM.csv" for the given local time.
QString proposedName(const QDateTime &now);

} // namespace CameraListCsv

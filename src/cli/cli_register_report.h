#pragma once

#include <QFile>
#include <QString>

#include <memory>

// `register --csv --report FILE`: what became of every row, as CSV (UTF-8, CR LF), one line per
// row as it ends, so the file is the site's record even when the run is cut short. Its columns are
// the site report's (SiteReport, as the window's "Save report…" writes it), whose names are those
// `register --csv` reads, so the report can be given back to it (rows registered before count as
// done there).
class CliRegisterReport {
public:
    enum class Outcome { registered, alreadyRegistered, ready, notFinished, failed };

    struct Row {
        QString ipAddress;
        QString serialNumber;
        QString group;
        QString name;
        QString cameraId;
        Outcome outcome = Outcome::failed;
        QString reason;
    };

    // Creates (or empties) the file and writes the header; "" on success, else why it failed.
    QString open(const QString &path);
    bool isOpen() const { return _file != nullptr; }
    // Appends a row, stamped with the current time; "" on success, else why it failed.
    QString add(const Row &row);

    // "registered", "ready", "not finished", "failed".
    static QString outcomeName(Outcome outcome);

private:
    std::unique_ptr<QFile> _file;
    QString write(const QStringList &fields);
};

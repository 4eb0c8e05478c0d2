/*
 * Exports the rows of the device list to a CSV file and reports the outcome in a snack bar.
 * start() copies the model's rows and hands the exportRows() coroutine to tellWhenWritten(), which
 * awaits its text and shows it. The busy flag goes up before the save dialog opens and comes down
 * once it has answered, before the file is written.
 */
#include "uis/local/camera_list_exporter.h"

#include "discovery/camera_list_csv.h"
#include "l10n/app_localizations.h"
#include "uis/components/file_picker.h"
#include "uis/components/save_path.h"
#include "uis/components/snack_bars.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lc, "camera_list_exporter")

const AppLocalizations &texts() {
    return AppLocalizations::current();
}

QStringList header() {
    return {texts().exportColumnIpAddress(), texts().exportColumnDeviceName(),
            texts().exportColumnModelName(), texts().exportColumnSerialNumber(),
            texts().exportColumnRegistration()};
}
} // namespace

CameraListExporter::CameraListExporter(QObject *parent)
    : QObject(parent) {}

void CameraListExporter::setBusy(bool busy) {
    if (_busy == busy)
        return;
    _busy = busy;
    emit busyChanged();
}

void CameraListExporter::start(LocalDevicesModel *model) {
    if (_busy)
        return;
    // The copy fixes what is exported: scan ticks while the dialog is open do not alter it. A null
    // model counts as an empty list and ends in the "empty" message.
    QList<LocalDevicesModel::Row> rows = model ? model->rows() : QList<LocalDevicesModel::Row>();
    tellWhenWritten(exportRows(std::move(rows)));
}

QCoro::Task<> CameraListExporter::tellWhenWritten(QCoro::Task<QString> writing) {
    QString message;
    try {
        message = co_await std::move(writing);
    } catch (const std::exception &error) {
        message = texts().exportListFailed().arg(QString::fromUtf8(error.what()));
    } catch (...) {
        message = texts().exportListFailed().arg(QString());
    }
    if (!message.isEmpty())
        SnackBars::show(message);
}

QCoro::Task<QString> CameraListExporter::exportRows(QList<LocalDevicesModel::Row> rows) {
    if (rows.isEmpty())
        co_return texts().exportListEmpty();
    setBusy(true);
    // The exporter may be destroyed while the dialog is open. After the co_await, members are
    // touched only behind this pointer; the rest works on locals kept in the coroutine frame.
    QPointer<CameraListExporter> self(this);
    const QString title = texts().exportListDialogTitle();
    const QString proposed = CameraListCsv::proposedName(now());
    // A name typed without an extension gets ".csv"; when a file of that completed name exists,
    // the dialog asks again, so that nothing is replaced the user did not approve.
    const QString path = co_await SavePath::choose(title, proposed, QStringLiteral("csv"));
    if (self)
        setBusy(false);
    if (path.isEmpty())
        co_return QString();

    QList<CameraListCsv::Row> csvRows;
    for (const LocalDevicesModel::Row &row : rows)
        csvRows.append({row.device, row.tooltip});
    const QByteArray content =
        CameraListCsv::utf8ByteOrderMark + CameraListCsv::format(header(), csvRows);
    const QString error = CameraListCsv::write(path, content);
    if (!error.isEmpty())
        co_return texts().exportListFailed().arg(error);
    qCInfo(lc) << "Exported" << csvRows.size() << "cameras";
    const QString shownPath = QDir::toNativeSeparators(path);
    // Both values go into one arg() call, so a "%1" inside the path is not itself replaced.
    co_return csvRows.size() == 1
        ? texts().exportListWrittenOne().arg(shownPath)
        : texts().exportListWritten().arg(QString::number(csvRows.size()), shownPath);
}

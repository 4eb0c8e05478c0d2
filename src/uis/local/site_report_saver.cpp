#include "uis/local/site_report_saver.h"

#include "cloud/redid_ave_api_caller.h"
#include "discovery/camera_list_csv.h"
#include "l10n/app_localizations.h"
#include "uis/app/app_states.h"
#include "uis/components/save_path.h"
#include "uis/local/camera_list_exporter.h"
#include "workflows/camera_registration.h"

#include <QDir>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "site_report_saver")

const AppLocalizations &texts() {
    return AppLocalizations::current();
}
} // namespace

QHash<QString, SiteReportSaver::Action> &SiteReportSaver::lastActions() {
    static QHash<QString, Action> actions;
    return actions;
}

SiteReportSaver::SiteReportSaver(QObject *parent)
    : QObject(parent) {}

void SiteReportSaver::setBusy(bool busy) {
    if (_busy == busy)
        return;
    _busy = busy;
    emit busyChanged();
}

QStringList SiteReportSaver::header() {
    return {texts().exportColumnIpAddress(),    texts().exportColumnDeviceName(),
            texts().exportColumnModelName(),    texts().exportColumnSerialNumber(),
            texts().exportColumnRegistration(), texts().reportColumnGroup(),
            texts().reportColumnName(),         texts().reportColumnCameraId(),
            texts().reportColumnOutcome(),      texts().reportColumnReason(),
            texts().reportColumnTime()};
}

QByteArray SiteReportSaver::content(const QList<LocalDevicesModel::Row> &rows,
                                    const QList<Camera> &cloudCameras,
                                    const QList<CameraGroup> &groups) {
    QHash<QString, QString> groupNames;
    for (const CameraGroup &group : groups)
        groupNames.insert(group.id, group.name);
    QHash<QString, Camera> bySerial;
    for (const Camera &camera : cloudCameras)
        if (!camera.serialNumber.isEmpty())
            bySerial.insert(camera.serialNumber, camera);
    QList<SiteReport::Row> lines;
    for (const LocalDevicesModel::Row &row : rows) {
        SiteReport::Row line;
        line.device = row.device;
        line.registration = row.tooltip;
        const Action action = lastActions().value(LocalDevicesModel::selectionKey(row.device));
        line.group = action.group;
        line.name = action.name;
        line.cameraId = action.cameraId;
        line.outcome = action.outcome;
        line.reason = action.reason;
        line.time = action.time;
        // The cloud's record as it stands now wins over what the batch saw.
        if (const auto found = bySerial.constFind(row.device.serialNumber);
            found != bySerial.cend() && !row.device.serialNumber.isEmpty()) {
            line.group = groupNames.value(found->cameraGroup, found->cameraGroup);
            line.name = found->name;
            line.cameraId = found->id;
        }
        lines.append(line);
    }
    return QByteArray(CameraListCsv::utf8ByteOrderMark) + SiteReport::format(header(), lines);
}

void SiteReportSaver::start(LocalDevicesModel *model) {
    if (_busy)
        return;
    QList<LocalDevicesModel::Row> rows = model ? model->rows() : QList<LocalDevicesModel::Row>();
    CameraListExporter::tellWhenWritten(save(std::move(rows)));
}

QCoro::Task<QString> SiteReportSaver::save(QList<LocalDevicesModel::Row> rows) {
    if (rows.isEmpty())
        co_return texts().exportListEmpty();
    setBusy(true);
    QPointer<SiteReportSaver> self(this);
    const QString title = texts().saveReportDialogTitle();
    const QString proposed = QStringLiteral("site-report-") +
                             now().toString(QStringLiteral("yyyyMMdd-HHmm")) +
                             QStringLiteral(".csv");
    const QString path = co_await SavePath::choose(title, proposed, QStringLiteral("csv"));
    if (path.isEmpty()) {
        if (self)
            setBusy(false);
        co_return QString();
    }
    // The cloud's records as they are now, while signed in; a failed reading leaves the batch's.
    QList<Camera> cameras;
    QList<CameraGroup> groups;
    const QPointer<RedidAveAPICaller> cloud = self ? self->_cloudClient : nullptr;
    const CommonState &state = AppStates::commonStateProvider();
    if (cloud && state.loggedIn()) {
        const QString projectId = state.currentProjectID();
        try {
            cameras = co_await CameraRegistration::readCameras(cloud, projectId);
            if (cloud)
                groups = co_await cloud->getCameraGroups(projectId);
        } catch (const std::exception &error) {
            qCInfo(lc).noquote() << "The cloud's records could not be read:" << error.what();
        }
    }
    if (self)
        setBusy(false);
    const QString error = CameraListCsv::write(path, content(rows, cameras, groups));
    if (!error.isEmpty())
        co_return texts().exportListFailed().arg(error);
    qCInfo(lc) << "Report of" << rows.size() << "cameras written";
    co_return texts().reportWritten().arg(QString::number(rows.size()),
                                          QDir::toNativeSeparators(path));
}

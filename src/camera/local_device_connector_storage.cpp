// The camera's SD card: format and recording quotas.

#include "camera/lapi_operation_support.h"
#include "core/json_values.h"

#include <QLoggingCategory>

#include <limits>

namespace {
Q_LOGGING_CATEGORY(lc, "local_device_connector_storage")

using namespace LapiOperations;

const QString formatPath = QStringLiteral("/LAPI/V1.0/Channel/0/Media/SDFormat");
const QString quotaPath = QStringLiteral("/LAPI/V1.0/Channels/0/Storage/Quota");

// Succeeds only with status 200 and all four quotas present; anything else ends in one
// LAPIException, so a caller never sees a half-filled SDCardQuotas. Taking the Connector by value
// keeps it in the coroutine's frame while the request is pending.
QCoro::Task<SDCardQuotas> getSDCardQuotas(Connector connector) {
    const QString host = connector->ipAddress;
    const LapiResponse response = co_await connector->_requestHTTPGet(host, quotaPath);
    logAnswer(response, "getSDCardQuotas");
    const LapiObject answer = decoded(response, "getSDCardQuotas");
    if (response.statusCode == 200 && answer.is_object()) {
        const auto envelope = answer.find("Response");
        if (envelope != answer.end() && envelope->is_object()) {
            const auto data = envelope->find("Data");
            if (data != envelope->end()) {
                // The accepted range is that of int, because the four values are narrowed to int
                // when the record is built.
                constexpr qint64 low = std::numeric_limits<int>::min();
                constexpr qint64 high = std::numeric_limits<int>::max();
                const auto total = JsonValues::integerMember(*data, "TotalCapability", low, high);
                const auto record = JsonValues::integerMember(*data, "RecordQuota", low, high);
                const auto picture = JsonValues::integerMember(*data, "PictureQuota", low, high);
                const auto aiPicture =
                    JsonValues::integerMember(*data, "AIPictureQuota", low, high);
                // Tests whether each member was found, not its value: a quota of 0 counts as an
                // answer.
                if (total && record && picture && aiPicture)
                    co_return SDCardQuotas{int(*total), int(*record), int(*picture),
                                           int(*aiPicture)};
            }
        }
    }
    qCInfo(lc) << "The quota answer holds no complete quotas.";
    throw LAPIException();
}
} // namespace

QCoro::Task<bool> LocalDeviceConnector::formatSDCard() {
    return command(detached(), formatPath, LapiObject(), "formatSDCard");
}

QCoro::Task<SDCardQuotas> LocalDeviceConnector::getSDCardQuotas() {
    // The leading :: picks the free function above; without it the name would mean this member,
    // which takes no argument.
    return ::getSDCardQuotas(detached());
}

QCoro::Task<bool> LocalDeviceConnector::setSDCardQuotas(int total, int record, int picture,
                                                        int aiPicture) {
    LapiObject body = LapiObject::object();
    // The unit and the four used amounts are fixed values; only the four set after them come from
    // the caller.
    body["StoreCapacityUnit"] = 1;
    body["RecordUsedCapability"] = 0;
    body["PictureUsedCapability"] = 0;
    body["AIPictureUsedCapacity"] = 0;
    body["UsedCapacity"] = 0;
    // These four member names are the ones getSDCardQuotas reads back, so they must change
    // together.
    body["TotalCapability"] = total;
    body["RecordQuota"] = record;
    body["PictureQuota"] = picture;
    body["AIPictureQuota"] = aiPicture;
    return command(detached(), quotaPath, std::move(body), "setSDCardQuotas");
}

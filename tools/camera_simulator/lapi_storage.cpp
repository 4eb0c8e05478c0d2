// The camera's SD card (format and recording quotas), its clock, and going off the air for a while
// as a camera does when it restarts after a format.
//
// Settings ("settings"."lapi"."sdCard", all optional):
//   capacityMB (30000; 0: no card inserted),
//   formatOffAirMs (100000, scaled by NIMBORA_TIME_SCALE): how long the local API is off the air
//     after a format; quotaOffAirMs (0, scaled): the same after a quota change,
//   formatRefused: the format is answered with a non-zero response code and nothing happens,
//   noCapacityAfterFormat: after a format the card reports a total capacity of 0,
//   neverReadyAfterFormat: after a format the local API never answers again,
//   quotaRefused: every quota change is answered with a non-zero response code and changes nothing,
//   cardId: changing it puts a fresh card in, made from these settings, and ends a restart,
//   lenientQuotaBody: take a quota change whatever its members (as "lapi"."lenientBodies").
// State ("state"."lapi"."sdCard"): present, capacityMB, usableMB (what quotas may take), formats
// (how many were done), quotas {TotalCapability, RecordQuota, PictureQuota, AIPictureQuota},
// quotaChanges, offAirPeriods.

#include "lapi_server.h"

#include "body_form.h"

#include "core/clock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <map>

namespace {
Q_LOGGING_CATEGORY(lc, "lapi_storage")

constexpr int failed = 1;
constexpr int defaultCapacityMB = 30000;
// Longer than the 80-s wait that follows a format, as a real camera's restart is, so the
// readiness probes meet a camera still off the air.
constexpr int defaultFormatOffAirMs = 100000;

// Until when each camera's local API stays off the air, and the card it restarts with.
struct OffAir {
    QDeadlineTimer until;
    QJsonValue cardId;
};
std::map<const SimulatedCamera *, OffAir> &offAirPeriods() {
    static std::map<const SimulatedCamera *, OffAir> periods;
    return periods;
}

QJsonObject cardSettingsOf(const SimulatedCamera &camera) {
    return camera.settings.value(QStringLiteral("lapi"))
        .toObject()
        .value(QStringLiteral("sdCard"))
        .toObject();
}

QJsonObject cardSettings(const LapiContext &context) {
    return cardSettingsOf(context.camera);
}

int capacityMB(const LapiContext &context) {
    return std::max(
        0, cardSettings(context).value(QStringLiteral("capacityMB")).toInt(defaultCapacityMB));
}

QJsonObject quotasFor(int total) {
    return QJsonObject{
        {QStringLiteral("TotalCapability"), total},
        {QStringLiteral("RecordQuota"), total},
        {QStringLiteral("PictureQuota"), 0},
        {QStringLiteral("AIPictureQuota"), 0},
    };
}

// The card as the camera holds it, made from the settings the first time it is needed.
QJsonObject cardState(LapiContext &context) {
    QJsonObject card = context.state().value(QStringLiteral("sdCard")).toObject();
    const QJsonValue cardId = cardSettings(context).value(QStringLiteral("cardId"));
    if (!card.isEmpty() && card.value(QStringLiteral("cardId")) == cardId)
        return card;
    const int capacity = capacityMB(context);
    card = QJsonObject{
        {QStringLiteral("cardId"), cardId},       {QStringLiteral("present"), capacity > 0},
        {QStringLiteral("capacityMB"), capacity}, {QStringLiteral("usableMB"), capacity},
        {QStringLiteral("formats"), 0},           {QStringLiteral("quotas"), quotasFor(capacity)},
        {QStringLiteral("quotaChanges"), 0},      {QStringLiteral("offAirPeriods"), 0},
    };
    return card;
}

void setCardState(LapiContext &context, const QJsonObject &card) {
    QJsonObject state = context.state();
    state.insert(QStringLiteral("sdCard"), card);
    context.setState(state);
}

// Takes the local API off the air for `milliseconds` (scaled; below 0: for good).
void goOffAir(LapiContext &context, int milliseconds) {
    QJsonObject card = cardState(context);
    card.insert(QStringLiteral("offAirPeriods"),
                card.value(QStringLiteral("offAirPeriods")).toInt() + 1);
    setCardState(context, card);
    offAirPeriods()[&context.camera] = OffAir{
        milliseconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                         : QDeadlineTimer(Clock::scaled(std::chrono::milliseconds(milliseconds))),
        card.value(QStringLiteral("cardId"))};
    qCInfo(lc).noquote() << context.camera.address.toString() << "off the air for"
                         << (milliseconds < 0 ? QStringLiteral("good")
                                              : QString::number(milliseconds) + " ms (unscaled)");
}

LapiReply format(LapiContext &context, const LapiRequest &) {
    const QJsonObject settings = cardSettings(context);
    QJsonObject card = cardState(context);
    if (!card.value(QStringLiteral("present")).toBool() ||
        settings.value(QStringLiteral("formatRefused")).toBool())
        return context.envelope(QJsonValue(), failed);
    const int total = settings.value(QStringLiteral("noCapacityAfterFormat")).toBool()
                          ? 0
                          : card.value(QStringLiteral("capacityMB")).toInt();
    card.insert(QStringLiteral("formats"), card.value(QStringLiteral("formats")).toInt() + 1);
    card.insert(QStringLiteral("usableMB"), total);
    card.insert(QStringLiteral("quotas"), quotasFor(total));
    setCardState(context, card);
    const int offAir =
        settings.value(QStringLiteral("neverReadyAfterFormat")).toBool()
            ? -1
            : settings.value(QStringLiteral("formatOffAirMs")).toInt(defaultFormatOffAirMs);
    if (offAir != 0)
        goOffAir(context, offAir);
    return context.envelope();
}

LapiReply quotas(LapiContext &context, const LapiRequest &) {
    const QJsonObject card = cardState(context);
    const QJsonObject quotas = card.value(QStringLiteral("quotas")).toObject();
    const QJsonObject data{
        {QStringLiteral("StoreCapacityUnit"), 1},
        {QStringLiteral("RecordUsedCapability"), 0},
        {QStringLiteral("PictureUsedCapability"), 0},
        {QStringLiteral("AIPictureUsedCapacity"), 0},
        {QStringLiteral("UsedCapacity"), 0},
        {QStringLiteral("TotalCapability"), quotas.value(QStringLiteral("TotalCapability"))},
        {QStringLiteral("RecordQuota"), quotas.value(QStringLiteral("RecordQuota"))},
        {QStringLiteral("PictureQuota"), quotas.value(QStringLiteral("PictureQuota"))},
        {QStringLiteral("AIPictureQuota"), quotas.value(QStringLiteral("AIPictureQuota"))},
    };
    return context.envelope(data);
}

// A whole integer member of a JSON object, or -1.
qint64 integerOf(const QJsonObject &object, const char *key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble() || value.toDouble() != double(qint64(value.toDouble())))
        return -1;
    return qint64(value.toDouble());
}

// A quota change as the camera takes it: the nine members in their order, all integers. The
// "lenientQuotaBody" setting takes any body (as "lenientBodies" does for every route).
std::vector<BodyForm::Json> quotaForms(LapiContext &context) {
    if (cardSettings(context).value(QStringLiteral("lenientQuotaBody")).toBool())
        return {};
    static const BodyForm::Json form = BodyForm::form(
        R"({"StoreCapacityUnit":1,"RecordUsedCapability":0,"PictureUsedCapability":0,)"
        R"("AIPictureUsedCapacity":0,"UsedCapacity":0,"TotalCapability":0,"RecordQuota":0,)"
        R"("PictureQuota":0,"AIPictureQuota":0})");
    return {form};
}

LapiReply changeQuotas(LapiContext &context, const LapiRequest &request) {
    QJsonObject card = cardState(context);
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    const QJsonObject body = document.object();
    const qint64 total = integerOf(body, "TotalCapability");
    const qint64 record = integerOf(body, "RecordQuota");
    const qint64 picture = integerOf(body, "PictureQuota");
    const qint64 aiPicture = integerOf(body, "AIPictureQuota");
    const qint64 capacity = card.value(QStringLiteral("usableMB")).toInteger();
    // The camera takes quotas that fit the card; the rest of the total stays unassigned.
    if (!card.value(QStringLiteral("present")).toBool() || total < 1 || record < 0 || picture < 0 ||
        aiPicture < 0 || total > capacity || record + picture + aiPicture > total ||
        integerOf(body, "StoreCapacityUnit") != 1 ||
        cardSettings(context).value(QStringLiteral("quotaRefused")).toBool())
        return context.envelope(QJsonValue(), failed);
    card.insert(QStringLiteral("quotas"), QJsonObject{
                                              {QStringLiteral("TotalCapability"), total},
                                              {QStringLiteral("RecordQuota"), record},
                                              {QStringLiteral("PictureQuota"), picture},
                                              {QStringLiteral("AIPictureQuota"), aiPicture},
                                          });
    card.insert(QStringLiteral("quotaChanges"),
                card.value(QStringLiteral("quotaChanges")).toInt() + 1);
    setCardState(context, card);
    if (const int offAir = cardSettings(context).value(QStringLiteral("quotaOffAirMs")).toInt(0);
        offAir != 0)
        goOffAir(context, offAir);
    return context.envelope();
}

LapiReply systemTime(LapiContext &context, const LapiRequest &) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return context.envelope(QJsonObject{
        {QStringLiteral("TimeZone"), QStringLiteral("GMT+09:00")},
        {QStringLiteral("DeviceTime"), now.toSecsSinceEpoch()},
        {QStringLiteral("DateFormat"), QStringLiteral("YYYY-MM-DD")},
    });
}

const LapiHandlerRegistration formatRoute{"PUT", "/LAPI/V1.0/Channel/0/Media/SDFormat", format};
const LapiHandlerRegistration quotaRoute{"GET", "/LAPI/V1.0/Channels/0/Storage/Quota", quotas};
const LapiHandlerRegistration changeQuotaRoute{"PUT", "/LAPI/V1.0/Channels/0/Storage/Quota",
                                               changeQuotas, quotaForms};
const LapiHandlerRegistration timeRoute{"GET", "/LAPI/V1.0/System/Time", systemTime};
} // namespace

bool lapiOffAir(const SimulatedCamera &camera) {
    const auto it = offAirPeriods().find(&camera);
    if (it == offAirPeriods().end())
        return false;
    if (it->second.until.hasExpired() ||
        it->second.cardId != cardSettingsOf(camera).value(QStringLiteral("cardId"))) {
        offAirPeriods().erase(it);
        return false;
    }
    return true;
}

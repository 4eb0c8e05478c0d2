/*
 * Lets QML and C++ share one cloud client per engine: create() builds it when the engine needs the
 * singleton, and of() fetches it through the engine.
 */
#include "uis/app/cloud_client_foreign.h"

#include "uis/app/home_page.h"
#include "uis/app/home_page_cloud.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_client_foreign")
} // namespace

RedidAveAPICaller *CloudClientForeign::create(QQmlEngine *engine, QJSEngine *) {
    RedidAveAPICaller *client = HomePageCloudState::makeClient(engine);
    // The engine owns it as a QObject child; QML must not collect it.
    QJSEngine::setObjectOwnership(client, QJSEngine::CppOwnership);
    qCDebug(lc) << "cloud client made for the engine";
    return client;
}

RedidAveAPICaller *CloudClientForeign::of(QQmlEngine *engine) {
    if (!engine)
        return nullptr;
    const int typeId = qmlTypeId("Nimbora", 1, 0, "CloudClient");
    // qmlTypeId() returns a negative number for an unregistered type, which becomes nullptr here.
    return typeId < 0 ? nullptr : engine->singletonInstance<RedidAveAPICaller *>(typeId);
}

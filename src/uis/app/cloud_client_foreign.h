#pragma once

#include "cloud/redid_ave_api_caller.h"

#include <QObject>
#include <QQmlEngine>

// The one cloud client of the run, for QML: the singleton `CloudClient` of the Nimbora module.
// The protocol library stays free of QtQml; this is where its client is registered, once.
//
//     SomeDialog { cloudClient: CloudClient }
//
// C++ states take it as a typed `RedidAveAPICaller *cloudClient` property; HomePageCloudState
// signs in and out with this same object. The client is made by HomePageCloudState's client
// factory (tests set their own) and lives as long as the engine.
struct CloudClientForeign {
    Q_GADGET
    QML_FOREIGN(RedidAveAPICaller)
    QML_NAMED_ELEMENT(CloudClient)
    QML_SINGLETON

public:
    static RedidAveAPICaller *create(QQmlEngine *engine, QJSEngine *);
    // The engine's client (made on first use), or nullptr when there is no engine.
    static RedidAveAPICaller *of(QQmlEngine *engine);
};

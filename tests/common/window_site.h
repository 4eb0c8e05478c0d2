#pragma once

// The world of a window test beside a site: the test process is the PC, joined by a veth link to a
// site namespace that holds the simulated cameras (which answer probes and broadcasts); the cloud
// simulator listens on the PC's end of the link, where the window and the cameras' agents both
// reach it. The program's own settings are aimed at it, as the sandbox aims them, and the cloud
// client the program makes follows the stand-in browser.

#include "cloud/token_store.h"
#include "registration_site.h"
#include "site_namespace.h"
#include "uis/app/home_page.h"
#include "uis/app/home_page_cloud.h"
#include "window_driver.h"

#include <QString>

#include <memory>

namespace WindowSite {

// "" once everything is up, else what is not.
inline QString start(const QString &pcAddress, const QList<RegistrationSite::Camera> &cameras,
                     std::unique_ptr<SiteNamespace> &network,
                     std::unique_ptr<RegistrationSite> &site) {
    QStringList siteAddresses;
    for (const auto &camera : cameras)
        siteAddresses << camera.address + QStringLiteral("/24");
    network = std::make_unique<SiteNamespace>(pcAddress + QStringLiteral("/24"), siteAddresses);
    if (!network->made())
        return QStringLiteral("cannot make the site's network");
    WindowDriver::prepareForSite();
    site = std::make_unique<RegistrationSite>(cameras, network->prefix(),
                                              QStringLiteral("lapi,agent,ws-discovery"),
                                              QStringList{QStringLiteral("--listen-broadcast")},
                                              QStringList{QStringLiteral("--listen"), pcAddress});
    if (!site->started())
        return QStringLiteral("the simulators did not start");
    // The program's own settings, as the sandbox gives them.
    qputenv("NIMBORA_CLOUD_HOST", site->cloud.host().toUtf8());
    qputenv("NIMBORA_CA_CERTIFICATES", site->cloud.caFile().toUtf8());
    // The cloud client as the program makes it, with the stand-in browser.
    const RedidAveAPICaller::UrlOpener browser = site->cloud.browser();
    HomePageCloudState::setClientFactory([browser](QObject *parent) {
        auto *client = new RedidAveAPICaller(std::make_shared<KeychainTokenStore>(),
                                             CloudConnection::fromSettings(), parent);
        client->setUrlOpener(browser);
        return client;
    });
    return QString();
}

} // namespace WindowSite

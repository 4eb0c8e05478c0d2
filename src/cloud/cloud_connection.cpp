/*
 * Copies host, client credentials and CA file from the shared settings; redirect address and port
 * keep the struct's defaults.
 */
#include "cloud/cloud_connection.h"

#include "core/settings.h"

CloudConnection CloudConnection::fromSettings() {
    const Settings &settings = Settings::instance();
    CloudConnection connection;
    connection.host = settings.cloudHost;
    connection.clientId = settings.clientId;
    connection.clientSecret = settings.clientSecret;
    connection.caCertificates = settings.caCertificates;
    return connection;
}

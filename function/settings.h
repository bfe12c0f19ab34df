#pragma once
#include <QString>

// settings.ini in the working directory: base_url (the service's https origin)
// and an optional ca_file (a PEM bundle trusted besides the system's roots).
struct ServiceSettings {
    QString baseUrl;
    QString caFile;
};

ServiceSettings loadServiceSettings(const QString &path = QStringLiteral("settings.ini"));
// The settings read at first use and kept for the run (the program reads them once).
ServiceSettings serviceSettings();
// Tests point the program at their own server.
void overrideServiceSettings(const ServiceSettings &settings);

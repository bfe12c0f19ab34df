#pragma once
#include <QString>

// settings.ini in the working directory: base_url (the service's https origin)
// and an optional ca_file (a PEM bundle trusted besides the system's roots);
// batch_parallel, the batch files in flight at once (1 to 8; anything else is
// refused with a record in the error log, and 1 is used).
struct ServiceSettings {
    QString baseUrl;
    QString caFile;
    int batchParallel = 1;
};

ServiceSettings loadServiceSettings(const QString &path = QStringLiteral("settings.ini"));
// The settings read at first use and kept for the run (the program reads them once).
ServiceSettings serviceSettings();
// Tests point the program at their own server.
void overrideServiceSettings(const ServiceSettings &settings);

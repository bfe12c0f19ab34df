#include "settings.h"

#include <QFileInfo>
#include <QSettings>
#include <mutex>

ServiceSettings loadServiceSettings(const QString &path) {
    ServiceSettings result;
    result.baseUrl = QStringLiteral(MOXU_DEFAULT_BASE_URL);
    if (QFileInfo::exists(path)) {
        QSettings ini(path, QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        const QString base = ini.value(QStringLiteral("base_url")).toString().trimmed();
        if (!base.isEmpty())
            result.baseUrl = base;
        result.caFile = ini.value(QStringLiteral("ca_file")).toString().trimmed();
    }
    while (result.baseUrl.endsWith(QLatin1Char('/')))
        result.baseUrl.chop(1);
    return result;
}

namespace {
std::mutex settingsLock;
ServiceSettings *current = nullptr;
} // namespace

ServiceSettings serviceSettings() {
    std::lock_guard<std::mutex> guard(settingsLock);
    if (!current)
        current = new ServiceSettings(loadServiceSettings());
    return *current;
}

void overrideServiceSettings(const ServiceSettings &settings) {
    std::lock_guard<std::mutex> guard(settingsLock);
    if (!current)
        current = new ServiceSettings(settings);
    else
        *current = settings;
}

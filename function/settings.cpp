#include "settings.h"

#include "error_log.h"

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
        if (ini.contains(QStringLiteral("batch_parallel"))) {
            const QString text = ini.value(QStringLiteral("batch_parallel")).toString().trimmed();
            bool whole = false;
            const int count = text.toInt(&whole);
            if (whole && count >= 1 && count <= 8)
                result.batchParallel = count;
            else
                appendErrorLog(startupRecord(QStringLiteral("settings.ini: batch_parallel must be a whole "
                                                            "number from 1 to 8, not \"%1\"; 1 is used")
                                                 .arg(text)));
        }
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

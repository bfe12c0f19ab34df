// The answer of the version check started with the window: offer or force the download page.
#include "main_gui.h"

#include "function/settings.h"
#include "toast_styles.h"

#include <QDesktopServices>
#include <QUrl>

void Myui::backend_update_sig(const ResultMap &map) {
    if (!jsonKeyEquals(map, "code", 200))
        return;
    const ResultMap newest = map.value("banben", ResultMap());
    if (!newest.is_number() || !(banben < newest.get<double>()))
        return;
    const ResultMap info = map.value("info", ResultMap());
    const QString text = info.is_string() ? jsonText(info)
                         : info.is_null() ? QString()
                                          : QString::fromStdString(info.dump());
    if (jsonNumberEquals(map.value("state", ResultMap()), 0)) {
        popup_choose(text, kSuccessStyle, QStringLiteral("下载新版"), QStringLiteral("取消更新"));
    } else {
        // A forced update opens the page whatever the answer.
        popup_choose(text, kSuccessStyle, QStringLiteral("下载新版"), QString());
        choose_button = QStringLiteral("a");
    }
    if (choose_button == QStringLiteral("a"))
        QDesktopServices::openUrl(QUrl(serviceSettings().baseUrl));
}

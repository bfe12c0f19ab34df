#include "remembered_login.h"

#include "mapping_literal.h"
#include "text_file.h"
#include "utf8.h"

#include <QFile>
#include <QFileInfo>

namespace {
QString textAt(const nlohmann::ordered_json &map, const char *key) {
    const auto found = map.find(key);
    if (found == map.end())
        return QString();
    return utf8ToQString(found->get_ref<const std::string &>());
}
} // namespace

std::optional<RememberedLogin> readRememberedLogin(const QString &path) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RememberedLoginError(("userinfo.ini cannot be read: " + file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw RememberedLoginError(("userinfo.ini cannot be read: " + file.errorString()).toStdString());
    nlohmann::ordered_json map;
    try {
        map = readMappingLiteralUtf8(bytes.toStdString());
    } catch (const MappingLiteralError &e) {
        // The reason and offset only: the text around it may be the password.
        throw RememberedLoginError("userinfo.ini is not a mapping literal: " + std::string(e.what()) +
                                   " at " + std::to_string(e.offset()));
    }
    const auto usr = map.find("usr");
    if (usr == map.end() || !usr->is_object())
        throw RememberedLoginError("userinfo.ini has no usr map");
    const auto username = usr->find("username");
    if (username == usr->end() || !username->is_string())
        throw RememberedLoginError("userinfo.ini has no usr -> username");
    RememberedLogin login;
    login.username = textAt(*usr, "username");
    const auto password = usr->find("password");
    if (password != usr->end() && password->is_string())
        login.clearPassword = textAt(*usr, "password");
    return login;
}

void writeRememberedLogin(const QString &username, const QString &path) {
    const nlohmann::ordered_json map = {{"usr", {{"username", qstringToUtf8(username)}}}};
    QString error;
    if (!saveBinaryFile(path, writeMappingLiteral(map).toUtf8(), &error))
        throw RememberedLoginError(error.toStdString());
}

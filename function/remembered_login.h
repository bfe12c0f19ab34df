#pragma once
// userinfo.ini: the remembered user name as one mapping literal
// {'usr': {'username': ...}}. Files of the older form also hold
// usr -> password in clear; they are still read, never written.
#include <QString>
#include <optional>
#include <stdexcept>

inline const QString kRememberedLoginFile = QStringLiteral("userinfo.ini");

struct RememberedLogin {
    QString username;
    std::optional<QString> clearPassword; // only in a file of the older form
};

class RememberedLoginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nothing when the file does not exist. Throws RememberedLoginError when it cannot
// be read, is not a mapping literal, or lacks usr or username; the message never
// quotes the file's content, which may hold a password.
std::optional<RememberedLogin> readRememberedLogin(const QString &path = kRememberedLoginFile);
// Replaces the file whole (QSaveFile) with the user name alone. Throws RememberedLoginError.
void writeRememberedLogin(const QString &username, const QString &path = kRememberedLoginFile);

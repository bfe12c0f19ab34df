#pragma once
// The login of a command-line run. With --user NAME the password comes from the
// environment variable MOXU_PASSWORD, from the first line of standard input
// (--password-stdin), or, on a terminal with neither, from a prompt without echo;
// without --user the remembered login (userinfo.ini and the credential store) is used,
// as the window uses it. The password is never printed, logged or written anywhere.
#include "batch_command.h"
#include "command_output.h"
#include "result_map.h"
#include "service_session.h"

#include <memory>

inline const QString kPasswordVariable = QStringLiteral("MOXU_PASSWORD");

struct CommandLogin {
    enum class Result {
        Guest,      // no login asked for, or no remembered password: a guest run
        LoggedIn,   // session and summary are set
        Refused,    // the service refused the user name or password
        Failed,     // the login could not be made
        NoPassword, // --user without a password to be had
        Stopped     // a stop signal came first
    };
    Result result = Result::Guest;
    std::shared_ptr<ServiceSession> session;
    ResultMap summary; // the account summary (/guiapi/uselist) of a login
};

// Says what became of it (never the password); a refusal or failure is complained of.
CommandLogin commandLineLogin(const BatchCommand &command, CommandOutput &out);

// The exit status of an outcome that ends the run before anything is sent; 0 for
// Guest and LoggedIn, which do not.
int loginExitStatus(CommandLogin::Result result);

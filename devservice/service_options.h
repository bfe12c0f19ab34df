#pragma once
// What the stand-in service is told on its command line (or by a test that starts it in-process).
#include <map>
#include <stdexcept>
#include <string>

// A deliberate misbehaviour of one endpoint, so the client's failure paths can be exercised.
struct Fault {
    int delayMs = 0;        // wait before answering
    bool status500 = false; // answer 500 with an HTML body
    bool nonJson = false;   // answer 200 with a body that is not JSON
    bool drop = false;      // close the connection without an answer

    bool any() const { return delayMs > 0 || status500 || nonJson || drop; }
};

class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "delay:5" (seconds, to the millisecond: "delay:0.2"), "status500", "nonjson", "drop", or several of them
// joined by ",".
Fault parseFault(const std::string &text);

struct ServiceOptions {
    std::string bindHost = "127.0.0.1";
    int port = 8443; // 0: any free port
    std::string stateDir = "devservice-state";
    std::string version = "4.02";        // what gui_update reports
    bool forcedUpdate = false;           // gui_update's state
    std::string updateInfo;              // gui_update's info; empty: a built-in text
    std::string smsLogFile;              // empty: <stateDir>/sms.log
    int guestDailyQuota = 5;             // conversions per day and address without a login
    int passwordIterations = 120000;     // PBKDF2 rounds for new password hashes
    bool quiet = false;                  // no request log on the console
    std::string portFile;                // written with the port once listening
    std::string requestLogFile;          // one JSON line per rating and conversion; empty: none
    std::map<std::string, Fault> faults; // by endpoint path
};

// Parses the command line; throws OptionError with a message for the user.
// Returns false when --help was asked for (the usage text is then in `usage`).
bool parseServiceOptions(int argc, char **argv, ServiceOptions &options, std::string &usage);

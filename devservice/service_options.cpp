#include "service_options.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>

namespace {

const std::set<std::string> &endpointPaths() {
    static const std::set<std::string> paths{
        "/guiapi/gui_update", "/guiapi/gui_sms", "/guiapi/gui_register", "/login",
        "/guiapi/uselist",    "/guiapi/liuyan",  "/function/yjwycapi",   "/function/ycdjcapi",
        "/function/ycdjckc"};
    return paths;
}

long parseInteger(const std::string &text, long low, long high, const std::string &what) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw OptionError(what + " must be a whole number: " + text);
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || value < low || value > high)
        throw OptionError(what + " must lie between " + std::to_string(low) + " and " + std::to_string(high) +
                          ": " + text);
    return value;
}

// Seconds with up to three decimals, so that a benchmark can ask for 0.2 s.
int parseDelayMs(const std::string &text) {
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    if (whole.empty() || fraction.size() > 3 || (point != std::string::npos && fraction.empty()) ||
        fraction.find_first_not_of("0123456789") != std::string::npos)
        throw OptionError("delay must be seconds with at most three decimals: " + text);
    fraction.resize(3, '0');
    return static_cast<int>(parseInteger(whole, 0, 600, "delay") * 1000 + std::stol(fraction));
}

const char *kUsage = R"(moxu_devservice: the local stand-in service for 墨序AI伪原创 (HTTPS on loopback)

  --port N            port on 127.0.0.1 (default 8443; 0 picks a free one)
  --state DIR         state folder: database, certificate, key, SMS log (default ./devservice-state)
  --port-file FILE    write the port in use to FILE once the service listens
  --version X         version number gui_update reports (default 4.02)
  --forced            gui_update reports the update as forced
  --update-info TEXT  gui_update's message
  --sms-log FILE      where SMS codes are written (default <state>/sms.log)
  --guest-quota N     conversions per day without a login (default 5)
  --fault PATH=WHAT   misbehave on one endpoint; WHAT is delay:N (seconds, e.g. 0.2), status500, nonjson or drop,
                      several joined by ","; e.g. --fault /function/yjwycapi=delay:5
  --quiet             no request log on the console
  --request-log FILE  append one JSON line per rating and conversion request, with the text it
                      carried: {"path":"/function/ycdjcapi","text":"..."} (for tests that count them)
  --help
)";

} // namespace

Fault parseFault(const std::string &text) {
    Fault fault;
    std::istringstream parts(text);
    std::string part;
    bool seen = false;
    while (std::getline(parts, part, ',')) {
        seen = true;
        if (part.rfind("delay:", 0) == 0)
            fault.delayMs = parseDelayMs(part.substr(6));
        else if (part == "status500")
            fault.status500 = true;
        else if (part == "nonjson")
            fault.nonJson = true;
        else if (part == "drop")
            fault.drop = true;
        else
            throw OptionError("unknown fault: " + part + " (delay:N, status500, nonjson, drop)");
    }
    if (!seen)
        throw OptionError("empty fault");
    return fault;
}

bool parseServiceOptions(int argc, char **argv, ServiceOptions &options, std::string &usage) {
    usage = kUsage;
    auto value = [&](int &i) -> std::string {
        if (i + 1 >= argc)
            throw OptionError(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return false;
        else if (arg == "--port")
            options.port = static_cast<int>(parseInteger(value(i), 0, 65535, "--port"));
        else if (arg == "--state")
            options.stateDir = value(i);
        else if (arg == "--port-file")
            options.portFile = value(i);
        else if (arg == "--version") {
            options.version = value(i);
            char *end = nullptr;
            std::strtod(options.version.c_str(), &end);
            if (options.version.empty() || *end != '\0' ||
                options.version.find_first_not_of("0123456789.") != std::string::npos)
                throw OptionError("--version must be a decimal number such as 4.02: " + options.version);
        } else if (arg == "--forced")
            options.forcedUpdate = true;
        else if (arg == "--update-info")
            options.updateInfo = value(i);
        else if (arg == "--sms-log")
            options.smsLogFile = value(i);
        else if (arg == "--guest-quota")
            options.guestDailyQuota = static_cast<int>(parseInteger(value(i), 0, 1000000, "--guest-quota"));
        else if (arg == "--request-log")
            options.requestLogFile = value(i);
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg == "--fault") {
            const std::string assignment = value(i);
            const auto eq = assignment.find('=');
            if (eq == std::string::npos)
                throw OptionError("--fault wants PATH=WHAT: " + assignment);
            const std::string path = assignment.substr(0, eq);
            if (!endpointPaths().count(path))
                throw OptionError("--fault: no such endpoint: " + path);
            options.faults[path] = parseFault(assignment.substr(eq + 1));
        } else
            throw OptionError("unknown option: " + arg);
    }
    return true;
}

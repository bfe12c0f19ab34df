#pragma once
// The stand-in service over HTTPS: POCO's HTTPServer on a SecureServerSocket bound to
// loopback, the certificate and database in the state folder, faults per endpoint.
#include "service_logic.h"
#include "service_options.h"

#include <memory>
#include <string>

class DevServer {
public:
    // Prepares the state folder (certificate, key, database, demo account); throws on failure.
    explicit DevServer(const ServiceOptions &options);
    ~DevServer();
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    // Binds and starts serving. Throws PortInUseError when the port is taken.
    void start();
    void stop();

    int port() const;
    std::string baseUrl() const;
    std::string certificateFile() const;
    std::string keyFile() const;
    const DemoAccount &demoAccount() const;
    bool certificateCreated() const;
    ServiceLogic &logic();

    void setFault(const std::string &path, const Fault &fault);
    void clearFaults();

    struct Impl; // defined with the request handler in dev_server.cpp

private:
    std::unique_ptr<Impl> d;
};

class PortInUseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::size_t kMaxRequestBodyBytes = 4 * 1024 * 1024;

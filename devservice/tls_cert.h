#pragma once
// Certificates made on the spot: the stand-in service's first-start certificate and
// the test servers' certificates (trusted, expired, for another host, CA-signed).
#include <stdexcept>
#include <string>
#include <vector>

struct PemPair {
    std::string certificatePem;
    std::string privateKeyPem;
};

class CertificateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A self-signed certificate (EC P-256, SHA-256) that may also sign others (CA:TRUE).
// subjectAltNames are OpenSSL's forms, e.g. "IP:127.0.0.1", "DNS:localhost"; the
// validity runs from now + notBeforeOffsetSeconds to now + notAfterOffsetSeconds.
PemPair makeSelfSignedCertificate(const std::string &commonName,
                                  const std::vector<std::string> &subjectAltNames,
                                  long notBeforeOffsetSeconds, long notAfterOffsetSeconds);

// A server certificate (CA:FALSE, serverAuth) issued by `issuer`, e.g. one made above.
PemPair makeCertificateSignedBy(const PemPair &issuer, const std::string &commonName,
                                const std::vector<std::string> &subjectAltNames, long notBeforeOffsetSeconds,
                                long notAfterOffsetSeconds);

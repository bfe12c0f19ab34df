#pragma once
// The certificates a connection to the service trusts: the system's roots, loaded from
// where libcurl would load them, plus those of the ca_file setting. Parsing the system's
// bundle takes most of the time of a login's first request, so one parsed store per
// ca_file content serves every connection of the process, whichever thread it is on.
#include <QString>
#include <string>

struct x509_store_st; // OpenSSL's X509_STORE

// A reference to the shared store for `caFile` (empty: the system's roots alone), which
// the caller releases with X509_STORE_free. Null with *error set when ca_file cannot be
// read or holds no certificate, or when the system's roots cannot be loaded.
x509_store_st *sharedTrustStore(const QString &caFile, std::string *error);

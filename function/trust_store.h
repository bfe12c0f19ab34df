#pragma once
// The certificates a connection to the service trusts: the system's roots, loaded from
// where libcurl would load them, plus those of the ca_file setting. Parsing the system's
// bundle takes most of the time of a login's first request, so one parsed store per
// ca_file content serves every connection of the process, whichever thread it is on.
#include <QByteArray>
#include <string>

struct x509_store_st; // OpenSSL's X509_STORE

// How many PEM certificates `pem` holds. A PEM block that cannot be read spoils the whole
// text: *problem then names the block (its number and line) and why, and the count stops
// before it. Text between the blocks is no problem.
int pemCertificateCount(const QByteArray &pem, std::string *problem = nullptr);

// A reference to the shared store for `extraPem` (empty: the system's roots alone), which
// the caller releases with X509_STORE_free. Built at the first call for that content;
// call it when a connection needs it, not before: a parse still running as the program
// exits races OpenSSL's own clean-up. Null with *error set when the system's roots
// cannot be loaded.
x509_store_st *sharedTrustStore(const QByteArray &extraPem, std::string *error);

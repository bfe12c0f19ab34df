#include "trust_store.h"

#include "immortal.h"

#include <algorithm>
#include <curl/curl.h>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <vector>

namespace {

// Kept stores: the program uses one ca_file, tests a few at a time.
constexpr size_t kKeptStores = 4;

struct Kept {
    QByteArray extraPem;
    X509_STORE *store;
};

struct StoreCache {
    std::mutex lock;
    std::vector<Kept> stores; // the most recently used last
};

StoreCache &storeCache() {
    return immortal<StoreCache>();
}

std::string curlDefault(CURL *probe, CURLINFO what) {
    char *value = nullptr;
    if (curl_easy_getinfo(probe, what, &value) != CURLE_OK || !value)
        return std::string();
    return value;
}

// Reads every PEM block of `pem` and hands each certificate to `each`; text between the
// blocks is skipped. A block that cannot be read spoils the whole text, as it does for
// OpenSSL's own loading of a CA file: with *problem set to which block and why, nothing
// after it is read. Blocks of other kinds (a CRL, a key) are passed over.
template <typename Each> int forEachCertificate(const QByteArray &pem, Each each, std::string *problem) {
    BIO *bio = BIO_new_mem_buf(pem.constData(), pem.size());
    int count = 0;
    for (int block = 1;; ++block) {
        const int at = pem.size() - int(BIO_pending(bio));
        char *name = nullptr;
        char *header = nullptr;
        unsigned char *data = nullptr;
        long length = 0;
        std::string why;
        ERR_clear_error();
        if (!PEM_read_bio(bio, &name, &header, &data, &length)) {
            if (ERR_GET_REASON(ERR_peek_last_error()) != PEM_R_NO_START_LINE)
                why = ERR_reason_error_string(ERR_peek_last_error());
            else
                break; // no block after the last one
        } else {
            const std::string kind = name;
            if (kind == PEM_STRING_X509 || kind == PEM_STRING_X509_OLD || kind == PEM_STRING_X509_TRUSTED) {
                const unsigned char *cursor = data;
                X509 *cert = kind == PEM_STRING_X509_TRUSTED ? d2i_X509_AUX(nullptr, &cursor, length)
                                                             : d2i_X509(nullptr, &cursor, length);
                if (!cert || cursor != data + length) {
                    why = "not a certificate";
                } else {
                    each(cert);
                    ++count;
                }
                X509_free(cert);
            }
        }
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
        if (!why.empty()) {
            const int begins = pem.indexOf("-----BEGIN", at);
            const int line = int(pem.left(begins < 0 ? pem.size() : begins).count('\n')) + 1;
            if (problem)
                *problem = "PEM block " + std::to_string(block) + ", at line " + std::to_string(line) +
                           ", cannot be read (" + why + ")";
            break;
        }
    }
    BIO_free(bio);
    ERR_clear_error(); // the end of the PEM text reads as an error
    return count;
}

// What libcurl itself would load into each connection's store: its built-in bundle
// and certificate folder, with the same verification flags.
X509_STORE *buildStore(const QByteArray &extraPem, std::string *error) {
    CURL *probe = curl_easy_init();
    if (!probe) {
        *error = "libcurl: cannot create a handle";
        return nullptr;
    }
    const std::string bundle = curlDefault(probe, CURLINFO_CAINFO);
    const std::string folder = curlDefault(probe, CURLINFO_CAPATH);
    curl_easy_cleanup(probe);

    X509_STORE *store = X509_STORE_new();
    if (!store) {
        *error = "out of memory loading the trusted certificates";
        return nullptr;
    }
    const auto fail = [&](const std::string &why) {
        X509_STORE_free(store);
        ERR_clear_error();
        *error = why;
        return nullptr;
    };
    if (!bundle.empty() && !X509_STORE_load_file(store, bundle.c_str()))
        return fail("error setting certificate file: " + bundle);
    if (!folder.empty() && !X509_STORE_load_path(store, folder.c_str()))
        return fail("error setting certificate path: " + folder);
    // X509_STORE_add_cert takes its own reference; a duplicate is harmless.
    forEachCertificate(
        extraPem, [store](X509 *cert) { X509_STORE_add_cert(store, cert); }, nullptr);
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    ERR_clear_error();
    return store;
}

} // namespace

int pemCertificateCount(const QByteArray &pem, std::string *problem) {
    return forEachCertificate(
        pem, [](X509 *) {}, problem);
}

x509_store_st *sharedTrustStore(const QByteArray &extraPem, std::string *error) {
    StoreCache &cache = storeCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    for (auto kept = cache.stores.begin(); kept != cache.stores.end(); ++kept)
        if (kept->extraPem == extraPem) {
            X509_STORE *store = kept->store;
            std::rotate(kept, kept + 1, cache.stores.end());
            X509_STORE_up_ref(store);
            return store;
        }
    // Built under the lock: logins that start together wait for one parse, not do several.
    X509_STORE *store = buildStore(extraPem, error);
    if (!store)
        return nullptr;
    if (cache.stores.size() == kKeptStores) {
        X509_STORE_free(cache.stores.front().store); // connections still using it keep their own reference
        cache.stores.erase(cache.stores.begin());
    }
    cache.stores.push_back({extraPem, store});
    X509_STORE_up_ref(store);
    return store;
}

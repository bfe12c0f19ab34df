#pragma once
// The baseline of the benchmarks that talk to a service: one reused libcurl easy handle
// posting bodies prepared beforehand and parsing each reply as the client does, with
// none of the client's own work around it.
#include "function/result_map.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <curl/curl.h>
#include <string>

class BareCurl {
public:
    BareCurl(const QString &baseUrl, const QString &caFile)
        : base(baseUrl.toStdString()), ca(caFile.toStdString()), easy(curl_easy_init()),
          headers(curl_slist_append(nullptr, "Expect:")) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &BareCurl::collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    }
    ~BareCurl() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
    }
    BareCurl(const BareCurl &) = delete;
    BareCurl &operator=(const BareCurl &) = delete;

    // The full address of `path`, made once before a loop rather than in it.
    std::string url(const QString &path) const { return base + path.toStdString(); }

    // Posts `form` to `url` (from url()); false when the request fails or the reply is not
    // JSON. `form` must live until the next post.
    bool post(const std::string &url, const QByteArray &form) {
        reply.clear();
        // A loop posting to one address sets it once, as a bare loop would.
        if (url != current) {
            current = url;
            curl_easy_setopt(easy, CURLOPT_URL, current.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form.constData());
        return curl_easy_perform(easy) == CURLE_OK && ResultMap::accept(reply);
    }
    // One post of an empty body to `url` before the clock starts: the connection and its
    // TLS handshake (about 4 ms on loopback) are then made, as the client's session has
    // made them before a run, and a timed loop measures the requests alone.
    void warmUp(const std::string &url) {
        if (!post(url, QByteArray()))
            std::fprintf(stderr, "bare warm-up request failed\n");
    }
    // The last reply's body.
    const std::string &body() const { return reply; }

private:
    static size_t collect(char *data, size_t size, size_t count, void *user) {
        static_cast<std::string *>(user)->append(data, size * count);
        return size * count;
    }

    const std::string base, ca;
    CURL *easy;
    curl_slist *headers;
    std::string current;
    std::string reply;
};

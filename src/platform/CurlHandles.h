// Owning handles for libcurl's objects: each frees its object with curl's own function when it
// goes, so no path, error or not, frees one by hand (as SdlHandles.h does for SDL).
#pragma once

#include <curl/curl.h>

#include <memory>

namespace clutch {

// CURL and CURLM are both void to a user of curl's header: each has a deleter of its own.
struct CurlEasyCleanup {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct CurlMultiCleanup {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct CurlDelete {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(char* text) const { curl_free(text); }
};

using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMultiPtr = std::unique_ptr<CURLM, CurlMultiCleanup>;
using CurlListPtr = std::unique_ptr<curl_slist, CurlDelete>;
using CurlUrlPtr = std::unique_ptr<CURLU, CurlDelete>;
using CurlTextPtr = std::unique_ptr<char, CurlDelete>;

// Keeps libcurl started while it lives.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};

// Appends a line to a list; the list stays whole (and owned) when curl cannot add to it.
inline void append(CurlListPtr& list, const char* line) {
    if (curl_slist* longer = curl_slist_append(list.get(), line)) {
        (void)list.release();
        list.reset(longer);
    }
}

} // namespace clutch

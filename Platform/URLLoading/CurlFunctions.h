#pragma once
// libcurl's entry points for the URL loader. Internal to Platform/URLLoading. The library is opened
// with the first connection, not linked: a run that loads no URL never needs it, and linking it
// would load its TLS, name-resolution and authentication libraries into every process at start.
// Any thread; the first call opens the library.

#include <curl/curl.h>

#define ILVAR_CURL_FUNCTIONS(X) \
    X(global_init)              \
    X(global_cleanup)           \
    X(multi_init)               \
    X(multi_cleanup)            \
    X(multi_add_handle)         \
    X(multi_remove_handle)      \
    X(multi_perform)            \
    X(multi_info_read)          \
    X(multi_poll)               \
    X(multi_wakeup)             \
    X(easy_init)                \
    X(easy_cleanup)             \
    X(easy_setopt)              \
    X(easy_getinfo)             \
    X(easy_pause)               \
    X(easy_strerror)            \
    X(slist_append)             \
    X(slist_free_all)

struct CurlFunctions
{
#define ILVAR_CURL_MEMBER(name) decltype(&curl_##name) name = nullptr;
    ILVAR_CURL_FUNCTIONS(ILVAR_CURL_MEMBER)
#undef ILVAR_CURL_MEMBER
};

// The table, or null when the library or one of its functions could not be found.
const CurlFunctions* Curl();
// Why Curl() answered null (empty while it has not).
const char* CurlLoadError();

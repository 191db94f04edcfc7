#include "hub/shared_libraries.h"

#include <dlfcn.h>

namespace velmora::hub {
namespace {

// Looks `name` up in `library`, leaving `ok` false when it is missing.
template <typename Call>
void find(void* library, const char* name, Call& call, bool& ok) {
  call = reinterpret_cast<Call>(::dlsym(library, name));
  ok = ok && call != nullptr;
}

}  // namespace

const CurlCalls* curlCalls() {
  static const CurlCalls* const calls = []() -> const CurlCalls* {
    // Never closed: the calls stay valid for the life of the process.
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static CurlCalls c;
    bool ok = true;
    find(library, "curl_global_init", c.globalInit, ok);
    find(library, "curl_easy_init", c.init, ok);
    find(library, "curl_easy_setopt", c.setopt, ok);
    find(library, "curl_easy_perform", c.perform, ok);
    find(library, "curl_easy_getinfo", c.getinfo, ok);
    find(library, "curl_easy_cleanup", c.cleanup, ok);
    find(library, "curl_easy_strerror", c.strerror, ok);
    find(library, "curl_slist_append", c.slistAppend, ok);
    find(library, "curl_slist_free_all", c.slistFreeAll, ok);
    if (!ok || c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &c;
  }();
  return calls;
}

const DigestCalls* digestCalls() {
  static const DigestCalls* const calls = []() -> const DigestCalls* {
    void* library = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static DigestCalls c;
    bool ok = true;
    find(library, "EVP_MD_CTX_new", c.contextNew, ok);
    find(library, "EVP_MD_CTX_free", c.contextFree, ok);
    find(library, "EVP_DigestInit_ex", c.init, ok);
    find(library, "EVP_DigestUpdate", c.update, ok);
    find(library, "EVP_DigestFinal_ex", c.final, ok);
    find(library, "EVP_sha256", c.sha256, ok);
    find(library, "EVP_sha1", c.sha1, ok);
    return ok ? &c : nullptr;
  }();
  return calls;
}

}  // namespace velmora::hub

#include "hub/shared_libraries.h"

#include <dlfcn.h>

namespace velmora::hub {
namespace {

// Looks calls up in one library: all found, or the library is of no use.
// The library is never closed: the calls stay valid for the life of the
// process.
class Library {
 public:
  explicit Library(const char* name) : handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

  template <typename Call>
  void find(const char* name, Call& call) {
    call = handle_ ? reinterpret_cast<Call>(::dlsym(handle_, name)) : nullptr;
    complete_ = complete_ && call != nullptr;
  }
  bool complete() const { return handle_ && complete_; }

 private:
  void* handle_;
  bool complete_ = true;
};

}  // namespace

const CurlCalls* curlCalls() {
  static const CurlCalls* const calls = []() -> const CurlCalls* {
    static CurlCalls c;
    Library curl("libcurl.so.4");
    curl.find("curl_global_init", c.globalInit);
    curl.find("curl_easy_init", c.init);
    curl.find("curl_easy_setopt", c.setopt);
    curl.find("curl_easy_perform", c.perform);
    curl.find("curl_easy_getinfo", c.getinfo);
    curl.find("curl_easy_cleanup", c.cleanup);
    curl.find("curl_easy_strerror", c.strerror);
    curl.find("curl_slist_append", c.slistAppend);
    curl.find("curl_slist_free_all", c.slistFreeAll);
    if (!curl.complete() || c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &c;
  }();
  return calls;
}

const DigestCalls* digestCalls() {
  static const DigestCalls* const calls = []() -> const DigestCalls* {
    static DigestCalls c;
    Library crypto("libcrypto.so.3");
    crypto.find("EVP_MD_CTX_new", c.contextNew);
    crypto.find("EVP_MD_CTX_free", c.contextFree);
    crypto.find("EVP_DigestInit_ex", c.init);
    crypto.find("EVP_DigestUpdate", c.update);
    crypto.find("EVP_DigestFinal_ex", c.final);
    crypto.find("EVP_sha256", c.sha256);
    crypto.find("EVP_sha1", c.sha1);
    return crypto.complete() ? &c : nullptr;
  }();
  return calls;
}

}  // namespace velmora::hub

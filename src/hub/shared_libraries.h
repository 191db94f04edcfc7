#pragma once

#include <curl/curl.h>
#include <openssl/evp.h>

namespace velmora::hub {

// libcurl and OpenSSL's digests, loaded (dlopen) by the first download that
// needs them rather than linked: every library that the executable maps at
// its start counts against a memory limit, and libcurl's dozen (TLS,
// Kerberos, LDAP, HTTP/2) took the runs under 100 MB of address space past
// theirs. Only the headers' types and constants are used at build time.

struct CurlCalls {
  decltype(&curl_global_init) globalInit;
  decltype(&curl_easy_init) init;
  decltype(&curl_easy_setopt) setopt;
  decltype(&curl_easy_perform) perform;
  decltype(&curl_easy_getinfo) getinfo;
  decltype(&curl_easy_cleanup) cleanup;
  decltype(&curl_easy_strerror) strerror;
  decltype(&curl_slist_append) slistAppend;
  decltype(&curl_slist_free_all) slistFreeAll;
};

struct DigestCalls {
  decltype(&EVP_MD_CTX_new) contextNew;
  decltype(&EVP_MD_CTX_free) contextFree;
  decltype(&EVP_DigestInit_ex) init;
  decltype(&EVP_DigestUpdate) update;
  decltype(&EVP_DigestFinal_ex) final;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_sha1) sha1;
};

// The calls, with libcurl initialised once; null when the library cannot
// be loaded or lacks one of them. Any thread.
const CurlCalls* curlCalls();
const DigestCalls* digestCalls();

}  // namespace velmora::hub

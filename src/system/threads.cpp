#include "system/threads.h"

#include <exception>
#include <system_error>
#include <thread>

namespace velmora {

bool startThread(std::function<void()> body, std::function<void(const std::string&)> failed) {
  try {
    std::thread([body = std::move(body), failed = std::move(failed)] {
      std::string what;
      try {
        body();
        return;
      } catch (const std::exception& error) {
        what = error.what();
      } catch (...) {
        what = "unknown failure";
      }
      if (failed) failed(what);
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace velmora

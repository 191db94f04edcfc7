#include "system/threads.h"

#include <exception>
#include <thread>

namespace velmora {

void startThread(std::function<void()> body, std::function<void(const std::string&)> failed) {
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
}

}  // namespace velmora

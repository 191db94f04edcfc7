#include "events/event.h"

#include <nlohmann/json.hpp>

#include "system/process.h"

namespace velmora {

std::optional<std::string> serializeEvent(const Event& event) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& member : event) {
    std::visit([&](const auto& v) { object[member.first] = v; }, member.second);
  }
  std::string json;
  try {
    // Strict UTF-8 checking: invalid text throws rather than being
    // replaced, and the whole line is dropped.
    json = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::ordered_json::exception&) {
    return std::nullopt;
  }
  // Hosts expect the solidus escaped. A '/' byte can only stand inside a
  // string here (keys and values are strings or literals), and no UTF-8
  // multi-byte sequence contains 0x2F, so escaping every one is exact.
  std::string out;
  out.reserve(json.size() + 8);
  for (char c : json) {
    if (c == '/') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool emit(Process& process, const Event& event) {
  std::optional<std::string> json = serializeEvent(event);
  if (!json) return true;
  json->push_back('\n');
  return process.writeOut(*json);
}

}  // namespace velmora

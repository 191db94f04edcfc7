#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The one write loop and the one read loop of the program: both go on
// after a signal interrupts them (EINTR) and after a short transfer.

// Writes all of `data` to `fd`; false on an error or when nothing more
// can be written. Meant for descriptors in blocking mode.
bool writeAll(int fd, std::string_view data);

// The text of an errno value, safe on any thread (strerror is not).
std::string systemError(int error);

// Reads `fd` to its end; nothing on an error or when more than `limit`
// bytes come.
std::optional<std::string> readAll(int fd, size_t limit);

}  // namespace velmora

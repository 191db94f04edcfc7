#pragma once

#include <string>
#include <string_view>

namespace velmora::hub {

// Whether the file open as `fd` holds what the hub's `etag` names. The hub
// names a large (LFS) file by the SHA-256 of its contents (64 hex digits)
// and any other by its git blob id, the SHA-1 of "blob <size>\0" and the
// contents (40 hex digits). An etag of any other form names nothing that
// can be checked, and fails. Reads the file from its start.
bool holdsContent(int fd, std::string_view etag);

// Whether `etag` has one of the two forms that holdsContent() can check.
bool checkableEtag(std::string_view etag);

}  // namespace velmora::hub

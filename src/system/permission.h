#pragma once

namespace velmora {

// A permission state by meaning.
enum class Permission { notDetermined, denied, restricted, authorized };

}  // namespace velmora

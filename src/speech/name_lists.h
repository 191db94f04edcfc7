#pragma once

#include <memory>
#include <string_view>

#include "format/name_list.h"
#include "kept/kept_files.h"

namespace velmora {

// The names of the language of `localeTag`, from the system's word list
// for it (Debian's wamerican or wbritish): made once from the list and kept
// in the cache, keyed by the list's identity, since reading the whole list
// takes longer than reading the names. Empty when there is no list.
std::shared_ptr<const NameList> loadNameList(const KeptFiles& kept, std::string_view localeTag);

}  // namespace velmora

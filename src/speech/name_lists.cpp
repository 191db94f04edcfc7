#include "speech/name_lists.h"

#include <fcntl.h>
#include <unistd.h>

#include "kept/fingerprint.h"
#include "system/file_io.h"

namespace velmora {
namespace {

constexpr KeptKind kKind{"name-list", 1};
constexpr size_t kLargestList = 16 << 20;

// The word list of a locale's spelling; the other one, then any, when it
// is missing.
std::vector<std::string> candidates(std::string_view localeTag) {
  const bool british = localeTag == "en-GB" || localeTag == "en-AU" || localeTag == "en-NZ" ||
                       localeTag == "en-IE" || localeTag == "en-ZA";
  std::string american = "/usr/share/dict/american-english";
  std::string other = "/usr/share/dict/british-english";
  if (british) std::swap(american, other);
  return {american, other, "/usr/share/dict/words"};
}

}  // namespace

std::shared_ptr<const NameList> loadNameList(const KeptFiles& kept, std::string_view localeTag) {
  for (const std::string& path : candidates(localeTag)) {
    Fingerprint print;
    if (!print.addFile(path)) continue;
    const std::string file = "names/" + print.key();
    if (auto text = kept.read(XdgBase::cache, file, kKind, kLargestList)) {
      return std::make_shared<NameList>(NameList::fromText(*text));
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    auto list = readAll(fd, kLargestList);
    ::close(fd);
    if (!list) continue;
    auto names = std::make_shared<NameList>(NameList::fromWordList(*list));
    kept.write(XdgBase::cache, file, kKind, names->text());
    return names;
  }
  return std::make_shared<NameList>();
}

}  // namespace velmora

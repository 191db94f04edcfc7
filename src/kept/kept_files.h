#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kept/xdg.h"
#include "system/file_bytes.h"

namespace velmora {

// What a kept file holds, named in its header: a file of another kind, or
// of an older version of the same kind, is not read.
struct KeptKind {
  std::string_view name;  // one word, such as "compact-dictionary"
  int version;
};

// Every file this program keeps between runs, under
// <XDG base>/velmora-dictation/: the one place that decides where such a
// file lies, how it is written and whether it may be believed.
//
// A kept file starts with one header line, "velmora-dictation <kind>
// <version> <checksum> <size>", then its body. It is written whole or not
// at all (a temporary file, fsync, rename), owner-only. It is read only
// when it, and every directory from the XDG base directory down to it, is
// this user's own and writable by nobody else, as OpenSSH treats its
// files: anyone else who can change them could steer what we recognise.
// A file that fails a check is ignored, never fatal; a directory that
// fails one is reported once through `warn`.
class KeptFiles {
 public:
  using Warn = std::function<void(const std::string& line)>;

  // The XDG base directories, each possibly unknown.
  KeptFiles(std::optional<std::string> data, std::optional<std::string> state,
            std::optional<std::string> cache, Warn warn = {});
  // The base directories of this process's environment.
  static KeptFiles fromEnvironment(Warn warn = {});

  // Where `relative` lies under `base`, or nothing without that base.
  std::optional<std::string> pathOf(XdgBase base, std::string_view relative) const;

  // The body of a whole, trusted kept file of `kind` no larger than
  // `limit` bytes, or nothing.
  std::optional<std::string> read(XdgBase base, std::string_view relative, KeptKind kind,
                                  size_t limit) const;
  // The same, mapped rather than read: for kept files of megabytes.
  std::optional<FileBytes> map(XdgBase base, std::string_view relative, KeptKind kind,
                               size_t limit) const;

  // Replaces the file with `body`; makes the missing directories (0700).
  // Temporary files that earlier runs left behind in the same directory go
  // first. False on any failure, which leaves the old file as it was.
  bool write(XdgBase base, std::string_view relative, KeptKind kind, std::string_view body) const;

  // A file that the user put there, without a header of ours, read under
  // the same checks; nothing when it is missing, untrusted, not regular or
  // larger than `limit`.
  std::optional<std::string> readUserFile(XdgBase base, std::string_view relative,
                                          size_t limit) const;

  // The names in a folder that the user keeps there (not those that start
  // with "."), sorted; none when it is missing or untrusted.
  std::vector<std::string> listUserFolder(XdgBase base, std::string_view relative) const;

  // Appends `text` to a file of the user's, made owner-only when it is new,
  // whole or not at all (a write cut short is taken back); after a last
  // line that an earlier run left unended, on a line of its own. A link in
  // its place is followed to a file in the user's home, reached through
  // folders that only the user can change; never one that leads nowhere.
  // False when it cannot be, or when the file is not the user's own.
  bool appendUserFile(XdgBase base, std::string_view relative, std::string_view text) const;

  // Removes a kept file that is no longer wanted; false when it cannot
  // be, or is not there.
  bool remove(XdgBase base, std::string_view relative) const;

  // Passes a line for the user on to where warnings go.
  void report(const std::string& line) const;

 private:
  struct Shared;
  const std::optional<std::string>& root(XdgBase base) const;
  // The file open for reading when it passes the checks and holds at most
  // `limit` bytes; -1 otherwise. The caller closes it.
  int openUserFile(XdgBase base, std::string_view relative, size_t limit) const;

  std::optional<std::string> roots_[3];
  std::shared_ptr<Shared> shared_;
};

}  // namespace velmora

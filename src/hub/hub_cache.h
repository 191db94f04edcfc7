#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::hub {

// The folder of a model repository in the hub's own cache layout, shared
// with the hub's own tools: a model fetched by them is used as it is, and
// ours is usable by them.
//
//   <root>/models--<org>--<name>/blobs/<etag>            the files' contents
//   <root>/models--<org>--<name>/snapshots/<commit>/<file> -> ../../blobs/<etag>
//   <root>/models--<org>--<name>/refs/<revision>         the commit, as text
//
// The root is $HF_HUB_CACHE, else $HF_HOME/hub, else huggingface/hub under
// the XDG cache directory (~/.cache by default).
std::optional<std::string> hubCacheRoot();

// Whether `repo` is a repository name that can be used in a path and a
// URL as it is: "name" or "org/name", each part letters, digits, '-', '_'
// and '.', neither starting with '.' or '-' nor holding "..". Anything
// else (a name from the command line that climbs out of the cache, or a
// URL) is refused before it names a file.
bool validRepoName(std::string_view repo);

// "models--org--name" for "org/name". REQUIRES: validRepoName(repo).
std::string repoFolder(std::string_view repo);

// Whether a revision names a branch or commit plainly enough for a path
// ("main", a commit's 40 hex digits).
bool validRevision(std::string_view revision);

// The snapshot of `repo` at `revision` in the cache under `root` that
// holds every one of `files`, each a regular file (or a link to one) that
// this user owns and nobody else can write, in folders of the same kind;
// nothing otherwise. `why`, when given, gets the reason for a snapshot
// that is there but not trusted.
std::optional<std::string> findSnapshot(const std::string& root, std::string_view repo,
                                        std::string_view revision,
                                        const std::vector<std::string>& files,
                                        std::string* why = nullptr);

}  // namespace velmora::hub

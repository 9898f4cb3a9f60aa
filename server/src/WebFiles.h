// The game's web build as static files under one folder: GET and HEAD, each file with its
// type (application/wasm included), a gzip or brotli copy when one lies beside it and the
// browser takes it, an ETag that answers a repeat with 304, a single byte range answered 206, and
// a year's caching for names that carry their content's hash (the rest are checked each time).
//
// Every file is read once, at start, into memory that never changes: each reply shares its
// file's bytes instead of copying them, so a slow reader costs its socket's buffers, not a copy.
// Each path, the compressed copies' included, is resolved and checked then: nothing outside the
// folder is ever served (no "..", no hidden names, no links leading out). A folder of more than
// the limit is refused. A new build is served from the next start.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "WebMessage.h"

namespace clutch::scores {

constexpr size_t kDefaultWebLimit = size_t{64} << 20;

class WebFiles {
  public:
    // Throws std::runtime_error when root is not a folder, a file cannot be read, or the files
    // come to more than limitBytes in all.
    explicit WebFiles(const std::filesystem::path& root, size_t limitBytes = kDefaultWebLimit);

    WebResponse handle(const WebRequest& request) const;
    // The bytes held, every copy counted.
    size_t heldBytes() const { return held_; }

  private:
    struct Copy {
        std::shared_ptr<const std::string> bytes;
        std::string etag;
    };
    struct File {
        std::string type;
        bool hashed = false;
        Copy plain;
        std::unique_ptr<Copy> brotli, gzip; // null: no such copy
    };

    void load(const std::filesystem::path& rel, const std::filesystem::path& file, size_t limit);
    const File* find(const WebRequest& request, WebResponse& refusal) const;

    std::filesystem::path root_;                  // canonical
    std::unordered_map<std::string, File> files_; // by path under the folder, "/"-separated
    size_t held_ = 0;
};

// The Content-Type for a file name.
std::string contentTypeFor(const std::filesystem::path& file);

} // namespace clutch::scores

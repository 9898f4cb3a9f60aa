// The game's web build as static files under one folder: GET and HEAD, each file with its
// type (application/wasm included), a gzip or brotli copy when one lies beside it and the
// browser takes it, an ETag that answers a repeat with 304, and a year's caching for names
// that carry their content's hash (the rest are checked each time). Nothing outside the
// folder is ever served: no "..", no hidden names, no links leading out.
#pragma once

#include <filesystem>

#include "WebMessage.h"

namespace clutch::scores {

class WebFiles {
  public:
    // Throws std::runtime_error when root is not a folder.
    explicit WebFiles(const std::filesystem::path& root);

    WebResponse handle(const WebRequest& request) const;

  private:
    std::filesystem::path root_; // canonical
};

// The Content-Type for a file name.
std::string contentTypeFor(const std::filesystem::path& file);

} // namespace clutch::scores

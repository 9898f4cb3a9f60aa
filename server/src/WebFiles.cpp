#include "WebFiles.h"

#include "AsciiText.h"
#include "Form.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <stdexcept>
#include <system_error>

namespace clutch::scores {

namespace fs = std::filesystem;

namespace {
constexpr const char* kLongCache = "public, max-age=31536000, immutable";
// Names without a hash may change under the same name: the browser asks each time (and gets a
// 304 while the ETag holds).
constexpr const char* kRevalidate = "no-cache";

struct Type {
    const char* ext;
    const char* type;
};
constexpr Type kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".data", "application/octet-stream"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".css", "text/css; charset=utf-8"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".txt", "text/plain; charset=utf-8"},
    {".ttf", "font/ttf"},
};

WebResponse plain(int status, const std::string& text) {
    return {status, {{"Content-Type", "text/plain; charset=utf-8"}}, text};
}

// True when the browser's Accept-Encoding takes this coding (a q of 0 turns it away).
bool accepts(const std::string& acceptEncoding, std::string_view coding) {
    size_t pos = 0;
    while (pos <= acceptEncoding.size()) {
        size_t comma = acceptEncoding.find(',', pos);
        if (comma == std::string::npos) comma = acceptEncoding.size();
        std::string item = acceptEncoding.substr(pos, comma - pos);
        pos = comma + 1;
        const size_t semi = item.find(';');
        std::string name = item.substr(0, semi);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        // Coding names are case-insensitive ("GZIP" is gzip).
        if (!iequals(name, coding) && name != "*") continue;
        if (semi != std::string::npos) {
            const std::string params = item.substr(semi + 1);
            const size_t q = params.find("q=");
            if (q != std::string::npos && std::strtod(params.c_str() + q + 2, nullptr) <= 0) return false;
        }
        return true;
    }
    return false;
}

// A name with a hash of its content ("index.3f9a1c2e.wasm", "app-3f9a1c2e0b.js").
bool hashedName(const std::string& name) {
    static const std::regex kHashed(R"(.*[.-][0-9a-f]{8,}\.[A-Za-z0-9]+)");
    return std::regex_match(name, kHashed);
}

bool inside(const fs::path& root, const fs::path& file) {
    return std::mismatch(root.begin(), root.end(), file.begin(), file.end()).first == root.end();
}

std::shared_ptr<const std::string> readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("--web: cannot read " + file.string());
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                               std::istreambuf_iterator<char>());
}

// The ETag of a file's bytes as they were read: its size and time, and the coding of a copy.
std::string etagOf(const fs::path& file, size_t size, std::string_view coding) {
    std::error_code ec;
    const auto stamp = fs::last_write_time(file, ec).time_since_epoch().count();
    char tag[96];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx%s%.*s\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(stamp), coding.empty() ? "" : "-",
                  static_cast<int>(coding.size()), coding.data());
    return tag;
}

bool parseSize(std::string_view text, size_t& out) {
    if (text.empty()) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

struct ByteRange {
    size_t first = 0, last = 0;
    bool satisfiable = true;
};

// One range of bytes=FIRST-LAST, bytes=FIRST- or bytes=-SUFFIX within a body of size bytes;
// nothing for anything else (several ranges, another unit, a malformed one: the whole body).
std::optional<ByteRange> singleRange(std::string_view header, size_t size) {
    while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
    while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
    if (header.size() < 6 || !iequals(header.substr(0, 6), "bytes=")) return std::nullopt;
    std::string_view spec = header.substr(6);
    const size_t dash = spec.find('-');
    if (spec.find(',') != std::string_view::npos || dash == std::string_view::npos) return std::nullopt;
    size_t first = 0, last = 0;
    if (dash == 0) {
        if (!parseSize(spec.substr(1), last)) return std::nullopt;
        if (last == 0 || size == 0) return ByteRange{0, 0, false};
        return ByteRange{size > last ? size - last : 0, size - 1};
    }
    if (!parseSize(spec.substr(0, dash), first)) return std::nullopt;
    if (dash + 1 == spec.size()) {
        last = size == 0 ? 0 : size - 1;
    } else if (!parseSize(spec.substr(dash + 1), last) || last < first) {
        return std::nullopt;
    }
    if (first >= size) return ByteRange{0, 0, false};
    return ByteRange{first, std::min(last, size - 1)};
}

// Sends only the range asked for, when it is one range of this representation (and If-Range, if
// given, names it); a range past the end is 416.
void applyRange(const WebRequest& req, const std::string& etag, WebResponse& r) {
    const std::string range = req.header("Range");
    if (range.empty()) return;
    const std::string ifRange = req.header("If-Range");
    if (!ifRange.empty() && ifRange != etag) return;
    const size_t size = r.sharedBody->size();
    auto want = singleRange(range, size);
    if (!want) return;
    if (!want->satisfiable) {
        r.status = 416;
        r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        r.sharedBody.reset();
        r.sharedLength = 0;
        return;
    }
    r.status = 206;
    r.headers.emplace_back("Content-Range", "bytes " + std::to_string(want->first) + "-" +
                                                std::to_string(want->last) + "/" + std::to_string(size));
    r.sharedOffset = want->first;
    r.sharedLength = want->last - want->first + 1;
}

bool ifNoneMatch(const std::string& header, const std::string& etag) {
    if (header.empty()) return false;
    if (header == "*") return true;
    size_t pos = 0;
    while (pos < header.size()) {
        size_t comma = header.find(',', pos);
        if (comma == std::string::npos) comma = header.size();
        std::string tag = header.substr(pos, comma - pos);
        tag.erase(0, tag.find_first_not_of(' '));
        tag.erase(tag.find_last_not_of(' ') + 1);
        if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
        if (tag == etag) return true;
        pos = comma + 1;
    }
    return false;
}
} // namespace

std::string contentTypeFor(const fs::path& file) {
    const std::string ext = file.extension().string();
    for (const auto& t : kTypes)
        if (ext == t.ext) return t.type;
    return "application/octet-stream";
}

WebFiles::WebFiles(const fs::path& root, size_t limitBytes) {
    std::error_code ec;
    root_ = fs::canonical(root, ec);
    if (ec || !fs::is_directory(root_)) throw std::runtime_error("--web " + root.string() + ": not a folder");
    // Every file that may be served, by its path under the folder, and where it really is. Hidden
    // names are never served, so never read; a link is followed only to a file inside the folder.
    std::vector<std::pair<fs::path, fs::path>> found;
    size_t total = 0;
    auto it = fs::recursive_directory_iterator(root_, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().starts_with('.')) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code e;
        const fs::path real = fs::canonical(it->path(), e);
        if (e || !inside(root_, real) || !fs::is_regular_file(real, e)) continue;
        const auto bytes = fs::file_size(real, e);
        if (e) continue;
        total += static_cast<size_t>(bytes);
        if (total > limitBytes)
            throw std::runtime_error("--web " + root.string() + ": more than " + std::to_string(limitBytes) +
                                     " bytes of files (--web-limit)");
        found.emplace_back(it->path().lexically_relative(root_), real);
    }
    if (ec) throw std::runtime_error("--web " + root.string() + ": cannot list the folder");
    for (const auto& [rel, real] : found) load(rel, real, limitBytes);
    // Each file's compressed copies are files of the folder too, checked as they are: shared, not
    // read again.
    for (auto& [key, file] : files_) {
        auto copy = [this, &key = key](const char* ext) -> std::unique_ptr<Copy> {
            auto c = files_.find(key + ext);
            return c == files_.end() ? nullptr : std::make_unique<Copy>(c->second.plain);
        };
        file.brotli = copy(".br");
        file.gzip = copy(".gz");
        if (file.brotli) file.brotli->etag.insert(file.brotli->etag.size() - 1, "-br");
        if (file.gzip) file.gzip->etag.insert(file.gzip->etag.size() - 1, "-gzip");
    }
}

void WebFiles::load(const fs::path& rel, const fs::path& real, size_t limit) {
    File f;
    f.type = contentTypeFor(rel);
    f.hashed = hashedName(rel.filename().string());
    f.plain.bytes = readWhole(real);
    // Read as it is now: a file that grew since the folder was measured still counts.
    held_ += f.plain.bytes->size();
    if (held_ > limit) throw std::runtime_error("--web: the files grew past the limit while being read");
    f.plain.etag = etagOf(real, f.plain.bytes->size(), {});
    files_.emplace(rel.generic_string(), std::move(f));
}

const WebFiles::File* WebFiles::find(const WebRequest& req, WebResponse& refusal) const {
    std::string path;
    if (!percentDecode(req.path(), path, false) || path.empty() || path[0] != '/') {
        refusal = plain(400, "bad path");
        return nullptr;
    }
    if (path.back() == '/') path += "index.html";
    // Every part of the path a plain name: nothing hidden, no way up, no NUL or backslash.
    std::string key;
    size_t pos = 1;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) continue;
        if (part[0] == '.' || part.find('\0') != std::string::npos || part.find('\\') != std::string::npos)
            break;
        key += (key.empty() ? "" : "/") + part;
        if (pos > path.size()) {
            auto it = files_.find(key);
            if (it != files_.end()) return &it->second;
        }
    }
    refusal = plain(404, "not found");
    return nullptr;
}

WebResponse WebFiles::handle(const WebRequest& req) const {
    if (req.method != "GET" && req.method != "HEAD") {
        WebResponse r = plain(405, "use GET");
        r.headers.emplace_back("Allow", "GET, HEAD");
        return r;
    }
    WebResponse r;
    const File* file = find(req, r);
    if (!file) return r;
    // The precompressed copy, when the browser takes it: brotli first, it is the smaller.
    const std::string acceptEncoding = req.header("Accept-Encoding");
    const Copy* send = &file->plain;
    std::string coding;
    if (file->brotli && accepts(acceptEncoding, "br")) {
        send = file->brotli.get();
        coding = "br";
    } else if (file->gzip && accepts(acceptEncoding, "gzip")) {
        send = file->gzip.get();
        coding = "gzip";
    }
    r.headers.emplace_back("Content-Type", file->type);
    r.headers.emplace_back("ETag", send->etag);
    r.headers.emplace_back("Cache-Control", file->hashed ? kLongCache : kRevalidate);
    r.headers.emplace_back("Vary", "Accept-Encoding");
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.headers.emplace_back("Accept-Ranges", "bytes");
    if (!coding.empty()) r.headers.emplace_back("Content-Encoding", coding);
    if (ifNoneMatch(req.header("If-None-Match"), send->etag)) {
        r.status = 304;
        return r;
    }
    r.sharedBody = send->bytes;
    r.sharedLength = send->bytes->size();
    applyRange(req, send->etag, r);
    return r;
}

} // namespace clutch::scores

#include "WebFiles.h"

#include "Form.h"

#include <fstream>
#include <iterator>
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
// Larger files are not read into memory for one reply.
constexpr std::uintmax_t kMaxFileBytes = 256ull * 1024 * 1024;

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
        if (name != coding && name != "*") continue;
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

WebFiles::WebFiles(const fs::path& root) {
    std::error_code ec;
    root_ = fs::canonical(root, ec);
    if (ec || !fs::is_directory(root_)) throw std::runtime_error("--web " + root.string() + ": not a folder");
}

WebResponse WebFiles::handle(const WebRequest& req) const {
    if (req.method != "GET" && req.method != "HEAD") {
        WebResponse r = plain(405, "use GET");
        r.headers.emplace_back("Allow", "GET, HEAD");
        return r;
    }
    std::string path;
    if (!percentDecode(req.path(), path, false) || path.empty() || path[0] != '/')
        return plain(400, "bad path");
    if (path.back() == '/') path += "index.html";
    // Every part of the path a plain name: nothing hidden, no way up, no NUL or backslash.
    fs::path rel;
    size_t pos = 1;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) continue;
        if (part[0] == '.' || part.find('\0') != std::string::npos || part.find('\\') != std::string::npos)
            return plain(404, "not found");
        rel /= part;
    }
    if (rel.empty()) return plain(404, "not found");

    std::error_code ec;
    const fs::path file = fs::canonical(root_ / rel, ec);
    // A link may not lead out of the folder.
    if (ec || std::mismatch(root_.begin(), root_.end(), file.begin(), file.end()).first != root_.end() ||
        !fs::is_regular_file(file, ec))
        return plain(404, "not found");

    // The precompressed copy, when the browser takes it: brotli first, it is the smaller.
    const std::string acceptEncoding = req.header("Accept-Encoding");
    fs::path send = file;
    std::string coding;
    for (const auto& [c, ext] : {std::pair<const char*, const char*>{"br", ".br"}, {"gzip", ".gz"}}) {
        fs::path alt = file;
        alt += ext;
        if (accepts(acceptEncoding, c) && fs::is_regular_file(alt, ec)) {
            send = alt;
            coding = c;
            break;
        }
    }
    const auto size = fs::file_size(send, ec);
    const auto mtime = fs::last_write_time(send, ec);
    if (ec || size > kMaxFileBytes) return plain(500, "cannot read the file");
    const auto stamp = mtime.time_since_epoch().count();
    char tag[96];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx%s%s\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(stamp), coding.empty() ? "" : "-", coding.c_str());
    const std::string etag = tag;

    WebResponse r;
    r.headers.emplace_back("Content-Type", contentTypeFor(file));
    r.headers.emplace_back("ETag", etag);
    r.headers.emplace_back("Cache-Control", hashedName(file.filename().string()) ? kLongCache : kRevalidate);
    r.headers.emplace_back("Vary", "Accept-Encoding");
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    if (!coding.empty()) r.headers.emplace_back("Content-Encoding", coding);
    if (ifNoneMatch(req.header("If-None-Match"), etag)) {
        r.status = 304;
        return r;
    }
    std::ifstream in(send, std::ios::binary);
    if (!in) return plain(500, "cannot read the file");
    r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

} // namespace clutch::scores

#include "app/Options.h"

#include "app/Paths.h"
#include "online/ScoreServer.h"
#include "platform/CurlHttpClient.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace clutch {

namespace {
template <class T>
bool parseWhole(std::string_view s, T& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
} // namespace

std::string usageText() {
    // The folders as this run would find them.
    std::string pictures = findPictureFolder(executableDir()).string();
    if (pictures.empty()) {
        pictures = "none found; looked in";
        for (const auto& d : pictureFolders(executableDir())) pictures += " " + d.string();
    }
    std::filesystem::path fontDir;
    std::string fontError;
    const std::string fonts = findFontFolder(fontDir, fontError) ? fontDir.string() : "none found by fontconfig";
    std::string text = R"(Usage: clutch [options]

Plays Clutch in a window, or runs it headless for tests and simulation.

  --headless             run without a window (off-screen), as fast as possible
  --data-dir DIR         where the save files and debug.log live
                         (default: @DATA@)
  --seed N               seed of the random draws (default: from the clock)
  --steps N              stop after N steps (headless default: one past the
                         script's last step, or 1)
  --script FILE          input events, one per line: STEP VERB ARGS
  --dump-state FILE      write the game's state as JSON at the end
  --screenshot FILE.png  draw the last frame off-screen at 720 x 1280 and save it
  --start-time DAYS      headless clock start, in days since 1970-01-01 UTC
                         (default: now); the clock then runs 1/60 s per step
  --score-server URL     https://HOST[:PORT] of a score server, or "off";
                         default: an embedded server on loopback
  --score-ca FILE        an extra CA certificate for a self-hosted score server
  --os KIND              desktop (default) or android (the treasure chest then
                         plays a rewarded video first: a simulated one here)
  --ad-loads WHAT        ok (default) or fail: whether simulated videos load
  --assets DIR           folder of the pictures (default: @PICTURES@)
  --fonts DIR            folder holding DejaVuSans-Bold.ttf and DejaVuSans.ttf
                         (default: as fontconfig finds them, @FONTS@)
  --export-save FILE     write both save files as one text to FILE and exit
  --import-save FILE     check the text in FILE, back up the current save and
                         replace it by the text's; exit 2 when it is refused
  --restore-backup N     bring back backup N (1 is the newest of the last 5)
  --help                 this text
  --version              the version
)";
    auto fill = [&](const std::string& key, const std::string& value) {
        text.replace(text.find(key), key.size(), value);
    };
    fill("@DATA@", defaultDataDir().string() + "/");
    fill("@PICTURES@", pictures);
    fill("@FONTS@", fonts);
    return text;
}

std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = std::string(a) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") o.headless = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--version") o.version = true;
        else if (a == "--data-dir") { if (!value(o.dataDir)) return std::nullopt; }
        else if (a == "--script") { if (!value(o.script)) return std::nullopt; }
        else if (a == "--dump-state") { if (!value(o.dumpState)) return std::nullopt; }
        else if (a == "--screenshot") { if (!value(o.screenshot)) return std::nullopt; }
        else if (a == "--assets") { if (!value(o.assetDir)) return std::nullopt; }
        else if (a == "--fonts") { if (!value(o.fontDir)) return std::nullopt; }
        else if (a == "--score-server") {
            if (!value(o.scoreServer)) return std::nullopt;
            std::string why;
            if (o.scoreServer != "off" && !urlAllowed(scoreEndpoint(o.scoreServer), &why)) {
                error = "--score-server " + o.scoreServer + ": " + why;
                return std::nullopt;
            }
        }
        else if (a == "--score-ca") { if (!value(o.scoreCa)) return std::nullopt; }
        else if (a == "--export-save") { if (!value(o.exportSave)) return std::nullopt; }
        else if (a == "--import-save") { if (!value(o.importSave)) return std::nullopt; }
        else if (a == "--restore-backup") {
            int n = 0;
            if (!value(v)) return std::nullopt;
            if (!parseWhole(v, n) || n < 1) {
                error = "--restore-backup takes a generation number, 1 or more";
                return std::nullopt;
            }
            o.restoreBackup = n;
        }
        else if (a == "--os") {
            if (!value(o.os)) return std::nullopt;
            if (o.os != "desktop" && o.os != "android") {
                error = "--os takes desktop or android";
                return std::nullopt;
            }
        } else if (a == "--ad-loads") {
            if (!value(o.adLoads)) return std::nullopt;
            if (o.adLoads != "ok" && o.adLoads != "fail") {
                error = "--ad-loads takes ok or fail";
                return std::nullopt;
            }
        } else if (a == "--seed") {
            std::uint64_t n;
            if (!value(v) || !parseWhole(v, n)) {
                error = "--seed takes a whole number";
                return std::nullopt;
            }
            o.seed = n;
        } else if (a == "--steps") {
            std::int64_t n;
            if (!value(v) || !parseWhole(v, n) || n < 0) {
                error = "--steps takes a whole number of 0 or more";
                return std::nullopt;
            }
            o.steps = n;
        } else if (a == "--start-time") {
            if (!value(v)) return std::nullopt;
            char* end = nullptr;
            double d = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end) {
                error = "--start-time takes a number of days";
                return std::nullopt;
            }
            o.startTime = d;
        } else {
            error = "unknown option " + std::string(a);
            return std::nullopt;
        }
    }
    return o;
}

} // namespace clutch

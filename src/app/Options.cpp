#include "app/Options.h"

#include "app/Paths.h"
#include "online/ScoreServer.h"
#include "platform/CurlHttpClient.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace clutch {

namespace {
template <class T> bool parseWhole(std::string_view s, T& out) {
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
    const auto fontDir = findFontFolder();
    const std::string fonts = fontDir ? fontDir->string() : "none found by fontconfig";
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

Keys in the window: Escape closes the panel or dialog in front, Space or Enter
presses the egg on the egg screen, 1 to 5 switch tabs from left to right.
)";
    auto fill = [&](const std::string& key, const std::string& value) {
        text.replace(text.find(key), key.size(), value);
    };
    fill("@DATA@", defaultDataDir().string() + "/");
    fill("@PICTURES@", pictures);
    fill("@FONTS@", fonts);
    return text;
}

Result<Options> parseOptions(int argc, char** argv) {
    Options o;
    std::string error; // why an option lacks its value, from value() below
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
        if (a == "--headless")
            o.headless = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "--data-dir") {
            if (!value(o.dataDir)) return Failure{error};
        } else if (a == "--script") {
            if (!value(o.script)) return Failure{error};
        } else if (a == "--dump-state") {
            if (!value(o.dumpState)) return Failure{error};
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return Failure{error};
        } else if (a == "--assets") {
            if (!value(o.assetDir)) return Failure{error};
        } else if (a == "--fonts") {
            if (!value(o.fontDir)) return Failure{error};
        } else if (a == "--score-server") {
            if (!value(o.scoreServer)) return Failure{error};
            if (o.scoreServer != "off") {
                if (const Status allowed = urlAllowed(scoreEndpoint(o.scoreServer)); !allowed) {
                    return Failure{"--score-server " + o.scoreServer + ": " + allowed.message()};
                }
            }
        } else if (a == "--score-ca") {
            if (!value(o.scoreCa)) return Failure{error};
        } else if (a == "--export-save") {
            if (!value(o.exportSave)) return Failure{error};
        } else if (a == "--import-save") {
            if (!value(o.importSave)) return Failure{error};
        } else if (a == "--restore-backup") {
            int n = 0;
            if (!value(v)) return Failure{error};
            if (!parseWhole(v, n) || n < 1) {
                return Failure{"--restore-backup takes a generation number, 1 or more"};
            }
            o.restoreBackup = n;
        } else if (a == "--os") {
            if (!value(o.os)) return Failure{error};
            if (o.os != "desktop" && o.os != "android") {
                return Failure{"--os takes desktop or android"};
            }
        } else if (a == "--ad-loads") {
            if (!value(o.adLoads)) return Failure{error};
            if (o.adLoads != "ok" && o.adLoads != "fail") {
                return Failure{"--ad-loads takes ok or fail"};
            }
        } else if (a == "--seed") {
            std::uint64_t n;
            if (!value(v) || !parseWhole(v, n)) {
                return Failure{"--seed takes a whole number"};
            }
            o.seed = n;
        } else if (a == "--steps") {
            std::int64_t n;
            if (!value(v) || !parseWhole(v, n) || n < 0) {
                return Failure{"--steps takes a whole number of 0 or more"};
            }
            o.steps = n;
        } else if (a == "--start-time") {
            if (!value(v)) return Failure{error};
            char* end = nullptr;
            double d = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end) {
                return Failure{"--start-time takes a number of days"};
            }
            o.startTime = d;
        } else {
            return Failure{"unknown option " + std::string(a)};
        }
    }
    return o;
}

} // namespace clutch

/*
 * Turns the command line into an Options by way of a table: a row of kOptions ties a flag to the
 * member it fills or to a function that checks its value, and parseOptions looks up the words of
 * argv there and applies the rows. A row is tried as a switch, then as plain text, then through
 * its function, so it must fill one of the three. The first bad word ends the parse with a
 * message. The help text is written by hand beside the table, so a new flag needs a row and a line
 * there.
 */
#include "app/Options.h"

#include "app/Paths.h"
#include "online/ScoreServer.h"
#include "platform/CurlHttpClient.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace clutch {

namespace {
// Succeeds only when the whole text is one number that fits T: "12x" stops at the x and fails the
// pointer test, while an empty text or one out of range sets an error code. A leading space or
// plus sign is refused, and so is a minus sign when T is unsigned.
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
    // A failed font search does not stop the help; it only changes the default shown.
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
    // Replaces the first place where the key stands. The key must be in the text: otherwise find
    // gives npos and replace throws std::out_of_range.
    auto fill = [&](const std::string& key, const std::string& value) {
        text.replace(text.find(key), key.size(), value);
    };
    fill("@DATA@", defaultDataDir().string() + "/");
    fill("@PICTURES@", pictures);
    fill("@FONTS@", fonts);
    return text;
}

namespace {
// One option of the command line: its flag, and how its value (if it takes one) goes into the
// options; `set` fails with what is wrong with the value.
struct Option {
    const char* flag;
    const char* alias = nullptr;                           // another spelling of the flag
    std::string Options::*text = nullptr;                  // a text taken as it stands
    bool Options::*on = nullptr;                           // a switch: no value
    Status (*set)(Options&, const std::string&) = nullptr; // a value that is checked
    bool missingIsBad = false; // a missing value is reported as a bad one ("--seed takes ...")
};

// Checks the endpoint made from the value, not the bare value, so what is refused here is the
// address that scoreEndpoint builds. "off" returns before that, as it is no URL.
Status setScoreServer(Options& o, const std::string& v) {
    o.scoreServer = v;
    if (v == "off") return {};
    if (const Status allowed = urlAllowed(scoreEndpoint(v)); !allowed)
        return Failure{"--score-server " + v + ": " + allowed.message()};
    return {};
}

// Only the lower bound is checked: 0 and "2a" are refused here, but whether backup N exists is not
// known at this point.
Status setRestoreBackup(Options& o, const std::string& v) {
    int n = 0;
    if (!parseWhole(v, n) || n < 1) return Failure{"--restore-backup takes a generation number, 1 or more"};
    o.restoreBackup = n;
    return {};
}

Status setOs(Options& o, const std::string& v) {
    if (v != "desktop" && v != "android") return Failure{"--os takes desktop or android"};
    o.os = v;
    return {};
}

Status setAdLoads(Options& o, const std::string& v) {
    if (v != "ok" && v != "fail") return Failure{"--ad-loads takes ok or fail"};
    o.adLoads = v;
    return {};
}

// Takes the full unsigned 64-bit range, 0 included. An empty text fails, which parseOptions relies
// on when the value is missing.
Status setSeed(Options& o, const std::string& v) {
    std::uint64_t n = 0;
    if (!parseWhole(v, n)) return Failure{"--seed takes a whole number"};
    o.seed = n;
    return {};
}

// A given 0 is kept apart from no --steps at all: the headless driver then runs 0 steps instead of
// taking the count from the script.
Status setSteps(Options& o, const std::string& v) {
    std::int64_t n = 0;
    if (!parseWhole(v, n) || n < 0) return Failure{"--steps takes a whole number of 0 or more"};
    o.steps = n;
    return {};
}

// strtod leaves end at the start when it reads no number, and before the first character it cannot
// use otherwise; both are refused. Fractions are parts of a day, so 20000.5 is noon UTC of day
// 20000.
Status setStartTime(Options& o, const std::string& v) {
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    if (end == v.c_str() || *end) return Failure{"--start-time takes a number of days"};
    o.startTime = d;
    return {};
}

// The values are positional, in the order of Option's fields, with nullptr holding the place of
// those skipped. A row that ends in true must have a function that refuses an empty text.
const Option kOptions[] = {
    {"--headless", nullptr, nullptr, &Options::headless},
    {"--help", "-h", nullptr, &Options::help},
    {"--version", nullptr, nullptr, &Options::version},
    {"--data-dir", nullptr, &Options::dataDir},
    {"--script", nullptr, &Options::script},
    {"--dump-state", nullptr, &Options::dumpState},
    {"--screenshot", nullptr, &Options::screenshot},
    {"--assets", nullptr, &Options::assetDir},
    {"--fonts", nullptr, &Options::fontDir},
    {"--score-server", nullptr, nullptr, nullptr, setScoreServer},
    {"--score-ca", nullptr, &Options::scoreCa},
    {"--export-save", nullptr, &Options::exportSave},
    {"--import-save", nullptr, &Options::importSave},
    {"--restore-backup", nullptr, nullptr, nullptr, setRestoreBackup},
    {"--os", nullptr, nullptr, nullptr, setOs},
    {"--ad-loads", nullptr, nullptr, nullptr, setAdLoads},
    {"--seed", nullptr, nullptr, nullptr, setSeed, true},
    {"--steps", nullptr, nullptr, nullptr, setSteps, true},
    {"--start-time", nullptr, nullptr, nullptr, setStartTime},
};

// Matches the whole word, so "--seed=5" is not found; a value has to be the next word. The alias
// is tested for null first, because a string_view cannot be compared with a null pointer.
const Option* findOption(std::string_view flag) {
    for (const Option& o : kOptions)
        if (flag == o.flag || (o.alias && flag == o.alias)) return &o;
    return nullptr;
}
} // namespace

// For "clutch --seed 42 --headless", i = 1 finds --seed, the value is read at i = 2, and the loop
// goes on with the switch at i = 3. A flag given twice keeps its last value.
Result<Options> parseOptions(int argc, char** argv) {
    Options out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const Option* o = findOption(arg);
        if (!o) return Failure{"unknown option " + std::string(arg)};
        if (o->on) {
            out.*o->on = true;
            continue;
        }
        if (i + 1 >= argc) {
            // Runs the option's own check on an empty text just to get its message: a final
            // "--seed" gives "--seed takes a whole number", where a final "--script" gives
            // "--script needs a value".
            if (o->missingIsBad) return Failure{o->set(out, {}).message()};
            return Failure{std::string(arg) + " needs a value"};
        }
        // Steps past the value so that the loop does not read it as a flag. The word is taken
        // whatever it looks like, so "--start-time -1" reaches its function.
        const std::string value = argv[++i];
        if (o->text) {
            out.*o->text = value;
        } else if (const Status set = o->set(out, value); !set) {
            return Failure{set.message()};
        }
    }
    return out;
}

} // namespace clutch

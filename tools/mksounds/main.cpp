// mksounds: draws the game's sound effects as small WAV files (mono, 16 bit, 22050 Hz).
// Every effect is a few notes of simple waves (square, triangle, sine, saw, noise), each with
// a pitch slide, an optional vibrato and a short attack and decay, mixed and levelled. Noise
// comes from a fixed-seed generator, so the same source always makes the same bytes.
//
//   mksounds --out DIR [--credits FILE]
#include "platform/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using clutch::Sfx;

// Samples per second. It turns note times into sample positions, and writeWav puts it in the
// header, so pitch and playback speed change together.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPeak = 0.7;     // the loudest sample of every effect, of full scale
constexpr double kAttack = 0.004; // s: no click at a note's start
// Every effect starts a new generator from this seed, so changing the notes of one effect leaves
// the noise in the others as it was.
constexpr std::uint32_t kSeed = 0x5eed1234u;

enum class Wave { Square, Triangle, Sine, Saw, Noise };

// One tone of an effect, with times counted from the effect's start. The length and both pitches
// must be above 0, because render divides by the length and raises to / from to a power. For noise
// the pitch is the rate at which new random values are drawn.
struct Note {
    double start, length; // s
    Wave wave;
    double from, to; // Hz at the start and at the end (an exponential slide)
    double volume;
    // The fade is exp(-decay * t): a decay of 40 leaves about 0.14 of the level after 0.05 s.
    double decay;       // 0: holds, then a short release; larger: fades faster (per s)
    double duty = 0.5;  // of a square
    // A depth of 0.012 on a 1000 Hz note swings it between 988 and 1012 Hz, vibratoHz times a
    // second.
    double vibrato = 0; // depth, a fraction of the pitch
    double vibratoHz = 0;
};

struct Effect {
    Sfx sfx; // the game's effect; its file is named after it (sfxName)
    // Plain words for the credits list; they have no part in the sound.
    const char* what;
    std::vector<Note> notes;
};

// Note names used below, Hz.
constexpr double C4 = 261.63, E4 = 329.63, G4 = 392.00, A4 = 440.00, C5 = 523.25, D5 = 587.33, E5 = 659.25,
                 F5 = 698.46, G5 = 783.99, A5 = 880.00, B5 = 987.77, C6 = 1046.50, E6 = 1318.51, G6 = 1567.98,
                 C7 = 2093.00;

// Notes start one step apart and last step * hold, so a hold above 1 lets each ring into the next.
// Three pitches with step 0.08 and hold 1.5 start at 0, 0.08 and 0.16 s, last 0.12 s each and end
// at 0.28 s. Duty and vibrato keep their defaults.
std::vector<Note> arpeggio(std::initializer_list<double> pitches, double step, Wave w, double volume,
                           double decay, double hold = 1.5) {
    std::vector<Note> out;
    double t = 0;
    for (double p : pitches) {
        out.push_back({t, step * hold, w, p, p, volume, decay});
        t += step;
    }
    return out;
}

// Joins two note lists without moving any start time, so both parts play from the same zero. Wrap
// the second part in later() to put it after the first.
std::vector<Note> operator+(std::vector<Note> a, const std::vector<Note>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Moves a whole phrase by the same number of seconds. In the chest the chime is moved by 0.14 s,
// so it begins just before the 0.16 s creak ends.
std::vector<Note> later(std::vector<Note> v, double by) {
    for (auto& n : v) n.start += by;
    return v;
}

// The recipes stand in the order of the Sfx values, and main refuses to run if one is out of
// place. Volumes count only against the other notes of the same effect, because main brings each
// effect to the same peak afterwards. The table is built on the first call and then shared.
const std::vector<Effect>& effects() {
    static const std::vector<Effect> all = {
        {Sfx::Press,
         "a press on the egg: a short soft tap",
         {{0, 0.05, Wave::Triangle, 420, 300, 0.9, 40}, {0, 0.02, Wave::Noise, 3000, 3000, 0.25, 120}}},
        {Sfx::Critical,
         "a critical press: a brighter double tap",
         {{0, 0.05, Wave::Square, 620, 520, 0.5, 30, 0.25},
          {0.05, 0.09, Wave::Square, 930, 880, 0.5, 25, 0.25},
          {0, 0.03, Wave::Noise, 4000, 4000, 0.3, 90}}},
        {Sfx::Hatch,
         "the egg hatches: a crack and a thump",
         {{0, 0.18, Wave::Noise, 2500, 2500, 0.8, 22},
          {0, 0.22, Wave::Sine, 190, 70, 1.0, 12},
          {0.04, 0.10, Wave::Noise, 1200, 1200, 0.5, 30}}},
        {Sfx::Gold,
         "gold paid: a coin",
         {{0, 0.07, Wave::Square, B5, B5, 0.45, 6, 0.5}, {0.07, 0.22, Wave::Square, E6, E6, 0.45, 14, 0.5}}},
        {Sfx::Gem, "a gem: a glassy sparkle", arpeggio({G6, C7, E6 * 2}, 0.06, Wave::Sine, 0.8, 10, 2.5)},
        {Sfx::RevealCommon, "a common dinosaur revealed",
         arpeggio({C5, E5, G5}, 0.08, Wave::Triangle, 0.9, 8)},
        {Sfx::RevealRare, "a rare dinosaur revealed",
         arpeggio({C5, E5, G5, C6}, 0.08, Wave::Triangle, 0.9, 7)},
        {Sfx::RevealEpic, "an epic dinosaur revealed",
         arpeggio({C5, E5, G5, C6, E6}, 0.08, Wave::Square, 0.45, 6) +
             std::vector<Note>{{0.40, 0.40, Wave::Triangle, E6, E6, 0.6, 5, 0.5, 0.01, 6}}},
        {Sfx::RevealLegendary, "a legendary dinosaur revealed: a fanfare",
         arpeggio({G4, C5, E5, G5}, 0.09, Wave::Square, 0.4, 4, 1.2) +
             std::vector<Note>{{0.36, 0.55, Wave::Square, C6, C6, 0.4, 3, 0.5, 0.012, 6},
                               {0.36, 0.55, Wave::Triangle, G5, G5, 0.6, 3, 0.5, 0.012, 6},
                               {0.36, 0.55, Wave::Triangle, E5, E5, 0.5, 3}}},
        {Sfx::MultiHatch,
         "a double or triple hatch: two quick rising sweeps",
         {{0, 0.12, Wave::Square, 400, 900, 0.45, 8, 0.3},
          {0.12, 0.16, Wave::Square, 600, 1400, 0.45, 8, 0.3}}},
        {Sfx::Achievement, "an achievement unlocked",
         arpeggio({G5, C6, E6}, 0.07, Wave::Square, 0.4, 6) +
             std::vector<Note>{{0.21, 0.35, Wave::Triangle, G6, G6, 0.6, 6, 0.5, 0.01, 7}}},
        {Sfx::Purchase,
         "an upgrade bought",
         {{0, 0.06, Wave::Square, A5, A5, 0.4, 10, 0.25},
          {0.06, 0.16, Wave::Square, A5 * 2, A5 * 2, 0.4, 14, 0.25},
          {0, 0.03, Wave::Noise, 5000, 5000, 0.2, 100}}},
        {Sfx::Unaffordable,
         "a press on what cannot be paid: a low buzz",
         {{0, 0.09, Wave::Saw, 160, 140, 0.6, 6}, {0.11, 0.12, Wave::Saw, 130, 110, 0.6, 10}}},
        {Sfx::Piggybank, "the piggybank collected: a cascade of coins",
         arpeggio({B5, E6, B5 * 1.12, E6 * 1.12, B5 * 1.26, E6 * 1.26}, 0.045, Wave::Square, 0.35, 18, 2)},
        {Sfx::Chest, "the chest opened: a creak and a chime",
         std::vector<Note>{{0, 0.16, Wave::Saw, 90, 160, 0.35, 4},
                           {0, 0.12, Wave::Noise, 800, 800, 0.25, 20}} +
             later(arpeggio({E5, A5, C6 * 1.06}, 0.07, Wave::Triangle, 0.9, 7, 2), 0.14)},
        {Sfx::Prestige, "a prestige: a long rising sweep into a chord",
         std::vector<Note>{{0, 0.6, Wave::Sine, 180, 900, 0.8, 0, 0.5, 0.02, 5}} +
             later(std::vector<Note>{{0, 0.6, Wave::Triangle, C5, C5, 0.5, 4},
                                     {0, 0.6, Wave::Triangle, E5, E5, 0.5, 4},
                                     {0, 0.6, Wave::Triangle, G5, G5, 0.5, 4},
                                     {0, 0.6, Wave::Square, C6, C6, 0.2, 4}},
                   0.55)},
    };
    return all;
}

// A linear congruential generator whose state wraps at 32 bits. Using integer steps and a fixed
// start makes the sequence repeatable from run to run.
struct Noise {
    std::uint32_t s = kSeed;
    double next() { // -1 .. 1
        s = s * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random ones in this kind of generator. The 24 bits left
        // run from 0 to 2^24 - 1, so dividing by 2^23 and taking off 1 gives -1 up to just under
        // 1.
        return static_cast<double>(s >> 8) / static_cast<double>(1u << 23) - 1;
    }
};

// Adds one note to the effect's samples, which is how notes that overlap are mixed. The noise
// generator is shared by the notes of an effect, so the order of its noise notes decides which
// random values each one gets.
void render(const Note& n, std::vector<double>& out, Noise& noise) {
    const int first = static_cast<int>(n.start * kRate);
    const int count = static_cast<int>(n.length * kRate);
    // Only ever grows the buffer, with silence, so a short note rendered after a long one does not
    // cut it off.
    if (static_cast<int>(out.size()) < first + count) out.resize(first + count, 0);
    // The phase is summed sample by sample instead of worked out from f * t, so the wave has no
    // jumps while the pitch slides or wavers.
    double phase = 0, held = 0;
    int holdLeft = 0;
    // The closing fade takes at most a third of the note: 0.02 s for a note of 0.22 s, but about
    // 0.017 s for one of 0.05 s.
    const double release = std::min(0.02, n.length / 3);
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Equal times give equal pitch ratios, as the ear hears them. A slide from 190 to 70 Hz
        // passes about 115 Hz halfway, not 130.
        const double f0 = n.from * std::pow(n.to / n.from, t / n.length);
        const double f = f0 * (1 + n.vibrato * std::sin(2 * kPi * n.vibratoHz * t));
        phase += f / kRate;
        // Keeps the phase in 0 to 1, the range the wave shapes below are written for.
        phase -= std::floor(phase);
        double v = 0;
        switch (n.wave) {
        case Wave::Square:
            // At duty 0.25 the two levels become 1.5 and -0.5, and 0.25 * 1.5 - 0.75 * 0.5 is 0. A
            // narrow square thus goes beyond 1, which the levelling in main takes care of.
            v = (phase < n.duty ? 1 : -1) - (2 * n.duty - 1); // centred on zero at any duty
            break;
        case Wave::Triangle:
            v = 4 * std::abs(phase - 0.5) - 1;
            break;
        case Wave::Sine:
            v = std::sin(2 * kPi * phase);
            break;
        case Wave::Saw:
            v = 2 * phase - 1;
            break;
        case Wave::Noise: // a new random value at the note's rate: lower rates sound duller
            // At 3000 Hz, 22050 / 3000 cuts to 7, so holdLeft becomes 6 and each value lasts 7
            // samples. The max with 0 means a rate above the sample rate draws a new value for
            // every sample.
            if (holdLeft-- <= 0) {
                held = noise.next();
                holdLeft = std::max(0, static_cast<int>(kRate / f) - 1);
            }
            v = held;
            break;
        }
        // Attack, decay and release multiply together. The level climbs in a straight line from 0
        // over about 88 samples.
        double env = std::min(1.0, t / kAttack);
        if (n.decay > 0) env *= std::exp(-n.decay * t);
        // Always above 0 inside the loop, and the fade brings the last sample close to silence, so
        // the note does not end in a click.
        const double left = n.length - t;
        if (left < release) env *= left / release;
        out[first + i] += v * env * n.volume;
    }
}

// WAV numbers are stored low byte first. Writing the bytes one by one keeps that order on any
// machine: 22050 is 0x5622 and goes out as 22 56.
void put16(std::ofstream& f, std::uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    f.write(b, 2);
}
void put32(std::ofstream& f, std::uint32_t v) {
    put16(f, static_cast<std::uint16_t>(v & 0xffff));
    put16(f, static_cast<std::uint16_t>(v >> 16));
}

// Writes the 44-byte header and then the samples. The header needs the data size first, so the
// whole effect must be rendered before this is called.
bool writeWav(const std::filesystem::path& path, const std::vector<double>& samples) {
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for the WAVE tag, 24 for the format chunk and 8
    // for the data chunk's head make 36, plus the samples.
    put32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    // The length of the format fields that follow, up to the bits per sample.
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 1); // mono
    put32(f, kRate);
    // Bytes per second: 22050 samples of 2 bytes are 44100. The next two fields are the bytes per
    // sample frame and the bits per sample.
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    f.write("data", 4);
    put32(f, bytes);
    // The clamp keeps the rounded value within 16 bits. A sample at the usual peak of 0.7 becomes
    // 22937.
    for (double s : samples)
        put16(f, static_cast<std::uint16_t>(
                     static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767))));
    return static_cast<bool>(f);
}

} // namespace

// Exits with 2 for a wrong command line and 1 when the recipes do not fit the game's list or a
// file cannot be written. The recipes are checked before the folder is touched.
int main(int argc, char** argv) {
    std::filesystem::path out, credits;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last without its value fails both tests and ends in the unknown option
        // message.
        if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--credits" && i + 1 < argc)
            credits = argv[++i];
        else {
            std::fprintf(stderr, "mksounds: unknown option %s\nusage: mksounds --out DIR [--credits FILE]\n",
                         a.c_str());
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "mksounds: --out DIR is needed\n");
        return 2;
    }
    // One recipe per effect of the game, in its order: the game's list is the only list.
    if (effects().size() != static_cast<std::size_t>(clutch::kSfxCount)) {
        std::fprintf(stderr, "mksounds: %zu recipes for the game's %d effects\n", effects().size(),
                     clutch::kSfxCount);
        return 1;
    }
    // With the counts already equal, a match at every position means each effect has exactly one
    // recipe.
    for (std::size_t i = 0; i < effects().size(); ++i)
        if (static_cast<std::size_t>(effects()[i].sfx) != i) {
            std::fprintf(stderr, "mksounds: the recipe for %s is out of the game's order\n",
                         clutch::sfxName(effects()[i].sfx));
            return 1;
        }
    // Errors from making the folder are not reported here; a missing folder shows up when the
    // first WAV cannot be opened.
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    // A WAV of an effect the game no longer has goes, so the folder holds exactly the effects.
    for (const auto& f : std::filesystem::directory_iterator(out, ec)) {
        // Only .wav files whose name is not in the game's list are removed; files of other kinds
        // stay.
        const std::string stem = f.path().stem().string();
        if (f.path().extension() == ".wav" && std::none_of(clutch::kSfxNames.begin(), clutch::kSfxNames.end(),
                                                           [&](const char* n) { return stem == n; }))
            std::filesystem::remove(f.path(), ec);
    }
    std::size_t total = 0;
    for (const Effect& e : effects()) {
        Noise noise;
        std::vector<double> s;
        for (const Note& n : e.notes) render(n, s, noise);
        // Scales by the loudest sample, so a mix that peaks at 1.4 is halved to 0.7. An effect
        // that is all silence is left alone, as there would be a division by 0.
        double peak = 0;
        for (double v : s) peak = std::max(peak, std::abs(v));
        if (peak > 0)
            for (double& v : s) v *= kPeak / peak;
        const std::string name = clutch::sfxName(e.sfx);
        if (!writeWav(out / (name + ".wav"), s)) {
            std::fprintf(stderr, "mksounds: cannot write %s\n", (out / name).string().c_str());
            return 1;
        }
        // Two bytes per sample plus the 44-byte header that writeWav puts in front.
        total += s.size() * 2 + 44;
    }
    if (!credits.empty()) {
        std::ofstream f(credits);
        f << "# Sound credits\n\nEvery sound effect of the game is drawn by its own sound tool "
             "(tools/mksounds) from\n"
             "the note tables in tools/mksounds/main.cpp, at build time, into build/assets/sounds/. No\n"
             "recording or sample of any other work is used. They are part of the game and share its "
             "licence.\n\n";
        for (const Effect& e : effects()) f << "- `" << clutch::sfxName(e.sfx) << ".wav`: " << e.what << "\n";
    }
    std::printf("mksounds: %zu effects, %zu WAV bytes\n", effects().size(), total);
    return 0;
}

/*
 * Plays short effects through SDL_mixer, with the work on the samples done up front. The
 * constructor opens the device, then builds copies of each WAV at several speeds; play() picks a
 * copy, starts it on a free channel and sets the volume. A table of what each channel last played,
 * read together with Mix_Playing, limits the voices and tells when to duck gold. A callback bends
 * the finished mix. If the device did not open, play() and the destructor do nothing.
 */
#include "platform/MixerSound.h"

#include "platform/DebugLog.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace clutch {

namespace {
constexpr int kRate = 44100;
constexpr int kBufferFrames = 512; // low latency for presses
constexpr int kStereo = 2;

double gainOf(double db) {
    return std::pow(10.0, db / 20);
}

// The soft limiter on the whole mix, after the channels are summed.
void limitMix(void*, Uint8* stream, int len) {
    // SDL_mixer runs this on the audio thread, so it touches no MixerSound object, only the static
    // curve. The ceiling of -1.2 dBFS is about 0.871, at most 28540 after scaling, which fits 16
    // bits.
    auto* s = reinterpret_cast<std::int16_t*>(stream);
    for (int i = 0; i < len / static_cast<int>(sizeof(std::int16_t)); ++i) {
        const double v = MixerSound::limit(s[i] / 32768.0);
        s[i] = static_cast<std::int16_t>(std::lround(v * 32768.0));
    }
}

// A copy of 16-bit interleaved audio played `factor` times faster (higher), by linear
// interpolation, at `gain`.
std::vector<std::uint8_t> resample(const Mix_Chunk& c, int channels, double factor, double gain) {
    const auto* in = reinterpret_cast<const std::int16_t*>(c.abuf);
    const size_t frames = c.alen / sizeof(std::int16_t) / static_cast<size_t>(channels);
    // Stops short of the last frame so that interpolation has a right-hand neighbour: 1001 frames
    // at factor 1.06 give 943, the last read at position 998.52, between frames 998 and 999.
    const size_t outFrames = frames > 1 ? static_cast<size_t>(static_cast<double>(frames - 1) / factor) : 0;
    std::vector<std::uint8_t> out(outFrames * static_cast<size_t>(channels) * sizeof(std::int16_t));
    auto* o = reinterpret_cast<std::int16_t*>(out.data());
    for (size_t i = 0; i < outFrames; ++i) {
        const double pos = static_cast<double>(i) * factor;
        const size_t a = static_cast<size_t>(pos);
        const size_t b = std::min(a + 1, frames - 1);
        const double t = pos - static_cast<double>(a);
        // The gains in kGainDb are all below 0 dB, so the product stays within 16 bits; a gain
        // above 1 could overflow the cast.
        for (int ch = 0; ch < channels; ++ch)
            o[i * channels + ch] = static_cast<std::int16_t>(
                std::lround((in[a * channels + ch] * (1 - t) + in[b * channels + ch] * t) * gain));
    }
    return out;
}

// ALSA's library writes its complaints to stderr (nine lines of "cannot find card" on a machine
// with no sound device) while SDL tries it among its audio drivers. They go here instead: the
// first one is kept for the debug log's "Sound is off" line. SDL loads the library itself; the
// handler is set on that same library when it is there, and nothing is loaded where it is not.
std::string gAlsaFirst;
int gAlsaLines = 0;

extern "C" void keepAlsaLine(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                             const char* fmt, ...) {
    if (gAlsaLines++ > 0) return;
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    gAlsaFirst = text;
}

void quietenAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    static void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(keepAlsaLine);
}

std::string alsaSaid() {
    if (gAlsaLines == 0) return "";
    return " (ALSA: " + gAlsaFirst +
           (gAlsaLines > 1 ? ", and " + std::to_string(gAlsaLines - 1) + " lines more)" : ")");
}
} // namespace

MixerSound::MixerSound(const std::filesystem::path& dir, DebugLog* log) {
    playing_.fill(-1);
    auto say = [&](const std::string& line) {
        if (log) log->line(line);
    };
    // Must come before SDL_InitSubSystem, which is when the audio drivers are tried.
    quietenAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        say(std::string("Sound is off: ") + SDL_GetError() + alsaSaid());
        return;
    }
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, kStereo, kBufferFrames) != 0) {
        say(std::string("Sound is off: ") + Mix_GetError() + alsaSaid());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The device may have opened with other settings than those asked for; resample needs its real
    // channel count, and the limiter reads only 16-bit samples.
    Mix_QuerySpec(&rate, &format, &channels);
    Mix_AllocateChannels(kChannels);
    if (format == AUDIO_S16SYS) Mix_SetPostMix(limitMix, nullptr);
    open_ = true;
    for (int e = 0; e < kSfxCount; ++e) {
        const std::filesystem::path file = dir / (std::string(kSfxNames[static_cast<size_t>(e)]) + ".wav");
        Mix_Chunk* base = Mix_LoadWAV(file.string().c_str());
        if (!base) {
            say("Sound " + file.string() + " could not be loaded: " + Mix_GetError());
            continue;
        }
        for (int p = 0; p < kPitches; ++p) {
            // With three pitches the factors are 0.94, 1 and 1.06.
            const double factor = 1 + kPitchSpread * (static_cast<double>(p) / (kPitches - 1) * 2 - 1);
            Pitched& out = effects_[static_cast<size_t>(e)].pitches[static_cast<size_t>(p)];
            const double gain = gainOf(kGainDb[static_cast<size_t>(e)]);
            if (format == AUDIO_S16SYS) {
                out.samples = resample(*base, channels, factor, gain);
            } else { // a device in another format: one pitch, as loaded
                out.samples.assign(base->abuf, base->abuf + base->alen);
            }
            // The chunk does not copy the samples, so the vector must have its final size here and
            // stay unchanged while the chunk lives.
            out.chunk = Mix_QuickLoad_RAW(out.samples.data(), static_cast<Uint32>(out.samples.size()));
            // In this format the gain is not yet in the samples, so the chunk's volume carries it:
            // gold's 0.1 of 128 rounds to 13.
            if (out.chunk && format != AUDIO_S16SYS)
                Mix_VolumeChunk(out.chunk, static_cast<int>(std::lround(MIX_MAX_VOLUME * gain)));
        }
        Mix_FreeChunk(base);
    }
}

MixerSound::~MixerSound() {
    if (!open_) return;
    // Playback stops first, since the channels read the sample vectors the chunks point to; those
    // vectors are freed only after this body ends.
    Mix_HaltChannel(-1);
    Mix_SetPostMix(nullptr, nullptr);
    for (auto& e : effects_)
        for (auto& p : e.pitches)
            if (p.chunk) Mix_FreeChunk(p.chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerSound::play(Sfx effect) {
    if (!open_ || effect == Sfx::Count) return;
    const int e = static_cast<int>(effect);
    int busy = 0;
    // Entries are not cleared when an effect ends, so Mix_Playing has to confirm each one.
    for (int ch = 0; ch < kChannels; ++ch)
        if (playing_[static_cast<size_t>(ch)] == e && Mix_Playing(ch)) ++busy;
    if (busy >= kVoicesPerEffect) return;
    pick_ = pick_ * 1664525u + 1013904223u;
    const Pitched& p = effects_[static_cast<size_t>(e)].pitches[(pick_ >> 16) % kPitches];
    if (!p.chunk) return;
    const int ch = Mix_PlayChannel(-1, p.chunk, 0);
    if (ch < 0) return;
    ++started_;
    // Gold under a hatch: the gold that plays with a hatch, whichever of them comes first.
    const int ducked = static_cast<int>(std::lround(MIX_MAX_VOLUME * gainOf(kDuckDb)));
    const auto sounding = [&](Sfx s) {
        for (int c = 0; c < kChannels; ++c)
            if (c != ch && playing_[static_cast<size_t>(c)] == static_cast<int>(s) && Mix_Playing(c))
                return true;
        return false;
    };
    // Volume stays with a channel after its effect ends, so it is set at every start. Ducked is
    // 0.398 of 128, rounded to 51.
    Mix_Volume(ch, effect == Sfx::Gold && sounding(Sfx::Hatch) ? ducked : MIX_MAX_VOLUME);
    if (effect == Sfx::Hatch)
        for (int c = 0; c < kChannels; ++c)
            if (playing_[static_cast<size_t>(c)] == static_cast<int>(Sfx::Gold) && Mix_Playing(c))
                Mix_Volume(c, ducked);
    if (ch < kChannels) playing_[static_cast<size_t>(ch)] = e;
}

double MixerSound::limit(double v) {
    const double knee = gainOf(kKneeDbfs), ceiling = gainOf(kCeilingDbfs), room = ceiling - knee;
    const double a = std::abs(v);
    if (a <= knee) return v;
    // tanh starts with slope 1, so the curve has no kink at the knee. With the knee at 0.447 and
    // 0.424 of room, an input of 1.0 comes out at about 0.81.
    return std::copysign(knee + room * std::tanh((a - knee) / room), v);
}

MixerSound::Level MixerSound::level(Sfx effect) const {
    Level out;
    const Pitched& p = effects_[static_cast<size_t>(effect)].pitches[kPitches / 2];
    const auto* s = reinterpret_cast<const std::int16_t*>(p.samples.data());
    const size_t n = p.samples.size() / sizeof(std::int16_t);
    if (n == 0) return out;
    constexpr size_t kWindow = kRate / 10 * kStereo; // 100 ms of samples
    const size_t window = std::min(n, kWindow);
    double sum = 0, loudest = 0, peak = 0;
    for (size_t i = 0; i < n; ++i) {
        const double v = s[i] / 32768.0;
        sum += v * v;
        // Running sum of squares: the sample leaving the window is taken off, and the sum counts
        // only once the window is full. A steady 0.1 over 8820 samples sums to 88.2, a mean of
        // 0.01, so -20 dBFS.
        if (i >= window) sum -= (s[i - window] / 32768.0) * (s[i - window] / 32768.0);
        if (i + 1 >= window) loudest = std::max(loudest, sum);
        peak = std::max(peak, std::abs(v));
    }
    const auto db = [](double x) { return x > 0 ? 20 * std::log10(x) : -120.0; };
    out.rmsDbfs = db(std::sqrt(loudest / static_cast<double>(window)));
    out.peakDbfs = db(peak);
    return out;
}

} // namespace clutch

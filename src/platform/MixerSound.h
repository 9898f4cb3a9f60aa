// Sound effects with SDL2_mixer. Each effect is loaded once from its WAV file and kept in three
// pitches a little apart, one picked at random for each play, so repeats do not sound
// mechanical. An effect plays in at most `kVoicesPerEffect` voices at once: a press while
// they are all busy is not heard, so that rapid presses never pile up into noise. Without an
// audio device, or without the files, it stays silent and says why in the debug log.
#pragma once

#include "platform/Sound.h"

#include <SDL_mixer.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace clutch {

class DebugLog;

class MixerSound final : public Sound {
  public:
    static constexpr int kVoicesPerEffect = 2;
    static constexpr int kPitches = 3;
    static constexpr double kPitchSpread = 0.06; // the highest and lowest pitch, of the file's own
    static constexpr int kChannels = 24;

    // Opens the audio device and loads every effect from `dir`; silent if either fails.
    MixerSound(const std::filesystem::path& dir, DebugLog* log);
    ~MixerSound() override;
    MixerSound(const MixerSound&) = delete;
    MixerSound& operator=(const MixerSound&) = delete;

    bool open() const { return open_; }
    void play(Sfx effect) override;
    int started() const { return started_; } // effects started since the device opened

  private:
    struct Pitched {
        std::vector<std::uint8_t> samples; // owned here: the chunk points into it
        Mix_Chunk* chunk = nullptr;
    };
    struct Loaded {
        std::array<Pitched, kPitches> pitches;
    };

    bool open_ = false;
    std::array<Loaded, kSfxCount> effects_{};
    std::array<int, kChannels> playing_{}; // the effect each channel last played, -1 none
    std::uint32_t pick_ = 0x9e3779b9u;     // for the pitch: looks only, never the game's rules
    int started_ = 0;
};

} // namespace clutch

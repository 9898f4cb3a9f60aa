// The browser: save files in a folder kept in IndexedDB (IDBFS), HTTP through the browser's
// fetch to the page's own origin, the save's copies through the page's clipboard, downloads
// and file picker, the sound effects through SDL2_mixer and vibration through the page, and the
// debug log on the console.
#include "platform/Platform.h"

#include "platform/MixerSound.h"

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

extern "C" void clutch_sdl_audio_needs();

namespace clutch {

namespace {
constexpr unsigned short kHttpOkFirst = 200, kHttpOkLast = 299;

// Copies the in-memory folder to IndexedDB. A copy asked for while one runs follows it, so
// the last write always reaches storage.
EM_JS(void, clutch_sync_saves, (), {
    if (Module.clutchSyncing) {
        Module.clutchSyncAgain = true;
        return;
    }
    Module.clutchSyncing = true;
    FS.syncfs(
        false, function(err) {
            Module.clutchSyncing = false;
            if (err) console.error("clutch: the saves could not be stored", err);
            if (Module.clutchSyncAgain) {
                Module.clutchSyncAgain = false;
                _clutch_sync_saves_again();
            }
            if (Module.onSavesStored) Module.onSavesStored();
        });
});

EM_JS(char*, clutch_page_origin, (), {
    const s = location.origin;
    const n = lengthBytesUTF8(s) + 1;
    const p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

EM_JS(void, clutch_abort_fetch, (unsigned id), {
    const xhr = Fetch.xhrs[id - 1];
    if (xhr) xhr.abort();
});

std::string pageOrigin() {
    char* p = clutch_page_origin();
    std::string s = p;
    std::free(p);
    return s;
}

// The folder on disk, and after every change that reached it, a copy to IndexedDB: the atomic
// replace keeps its meaning (write, rename, then store).
class IdbDisk final : public SaveDisk {
  public:
    explicit IdbDisk(const std::filesystem::path& dir) : folder_(dir) {}
    std::optional<std::string> read(const std::string& name) override { return folder_.read(name); }
    bool replace(const std::string& name, std::string_view data, bool durable, std::string& why) override {
        return synced(folder_.replace(name, data, durable, why));
    }
    bool remove(const std::string& name, bool durable) override {
        return synced(folder_.remove(name, durable));
    }
    std::string keepAside(const std::string& name) override {
        std::string kept = folder_.keepAside(name);
        synced(!kept.empty());
        return kept;
    }

  private:
    bool synced(bool changed) {
        if (changed) clutch_sync_saves();
        return changed;
    }
    FolderDisk folder_;
};

// Posts through emscripten_fetch; replies are collected by the callbacks, which run between
// frames, and handed out by poll().
class FetchHttpClient final : public HttpClient {
  public:
    explicit FetchHttpClient(const HttpSettings& s) : settings_(s), origin_(pageOrigin()) {}
    ~FetchHttpClient() override {
        for (emscripten_fetch_t* f : std::set<emscripten_fetch_t*>(running_)) drop(f);
    }
    FetchHttpClient(const FetchHttpClient&) = delete;
    FetchHttpClient& operator=(const FetchHttpClient&) = delete;

    RequestId post(const std::string& url, const std::string& body) override {
        const RequestId id = next_++;
        // Only the server the page came from: its scores are the page's own.
        if (url.rfind(origin_ + "/", 0) != 0) {
            done_.push_back({id, false, {}, "not the page's own server: " + url});
            return id;
        }
        auto* req = new Request{this, id, body};
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, "POST");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.timeoutMSecs = static_cast<unsigned>(std::max(settings_.totalTimeoutMs, 1L));
        attr.requestHeaders = kHeaders;
        attr.requestData = req->body.data();
        attr.requestDataSize = req->body.size();
        attr.userData = req;
        attr.onsuccess = &FetchHttpClient::finished;
        attr.onerror = &FetchHttpClient::finished;
        attr.onprogress = &FetchHttpClient::progress;
        if (emscripten_fetch_t* f = emscripten_fetch(&attr, url.c_str())) running_.insert(f);
        return id;
    }

    std::vector<HttpReply> poll() override {
        std::vector<HttpReply> out = std::exchange(done_, {});
        for (const HttpReply& r : out) // the player never sees why; the console tells the curious
            if (!r.ok)
                std::fprintf(stderr, "clutch: a post to the score server failed: %s\n", r.error.c_str());
        return out;
    }

  private:
    struct Request {
        FetchHttpClient* client;
        RequestId id;
        std::string body; // kept alive for the transfer
    };
    static constexpr const char* kHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};

    // A reply growing past the limit ends the transfer at once.
    static void progress(emscripten_fetch_t* f) {
        auto* req = static_cast<Request*>(f->userData);
        if (req && f->totalBytes > req->client->settings_.maxReplyBytes) {
            req->client->done_.push_back({req->id, false, {}, "the reply is larger than the limit"});
            req->client->drop(f);
        }
    }
    static void finished(emscripten_fetch_t* f) {
        auto* req = static_cast<Request*>(f->userData);
        if (!req) return; // dropped: its close is under way
        FetchHttpClient& c = *req->client;
        const bool ok = f->status >= kHttpOkFirst && f->status <= kHttpOkLast;
        std::string error;
        if (ok && f->numBytes > c.settings_.maxReplyBytes)
            error = "the reply is larger than the limit";
        else if (!ok && f->status == 0)
            error = "no reply (timed out, or the server is out of reach)";
        else if (!ok)
            error = "HTTP " + std::to_string(f->status) + " " + f->statusText;
        HttpReply r{req->id, error.empty(), {}, error};
        if (r.ok) r.body.assign(f->data, static_cast<size_t>(f->numBytes));
        c.done_.push_back(std::move(r));
        c.drop(f);
    }
    // Forgets a transfer and frees it. A transfer still under way is aborted first: freeing
    // alone would leave the browser's request running, its handlers writing into freed memory.
    void drop(emscripten_fetch_t* f) {
        running_.erase(f);
        delete static_cast<Request*>(f->userData);
        f->userData = nullptr;
        if (f->readyState != kDone) clutch_abort_fetch(f->id);
        emscripten_fetch_close(f); // calls finished() once more for an aborted one, which ignores it
    }
    static constexpr unsigned short kDone = 4;

    HttpSettings settings_;
    std::string origin_;
    std::set<emscripten_fetch_t*> running_;
    std::vector<HttpReply> done_;
    RequestId next_ = 1;
};
// The save's copies in a browser: the page's asynchronous clipboard, a download for the file,
// and a file picker besides the clipboard for an import (web/shell.html does the page's part).
// The page's answers come through clutch_copies_answer() and are handed out by poll().
EM_JS(int, clutch_copy_text, (const char* text),
      { return Module.clutchCopy ? (Module.clutchCopy(UTF8ToString(text)) ? 1 : 0) : 0; });
EM_JS(int, clutch_download, (const char* name, const char* text), {
    return Module.clutchDownload ? (Module.clutchDownload(UTF8ToString(name), UTF8ToString(text)) ? 1 : 0)
                                 : 0;
});
EM_JS(int, clutch_ask_text, (), { return Module.clutchAskText ? (Module.clutchAskText() ? 1 : 0) : 0; });

std::vector<ClipboardAndFolder::Answer> pageAnswers;

// The effects through SDL2_mixer, as on the desktop (the page lets the browser's audio start
// on the first touch), and the phone's vibration through the page.
EM_JS(int, clutch_can_vibrate, (),
      { return typeof navigator.vibrate == "function" && matchMedia("(pointer: coarse)").matches ? 1 : 0; });
EM_JS(void, clutch_vibrate, (int ms), {
    try {
        navigator.vibrate(ms);
    } catch (e) {
    }
});

// The mixer opens and loads its effects when the page says (clutch_open_sound, at the player's
// first touch or key): no sound can play before it anyway, and the start has less to do.
class PageSound final : public Sound {
  public:
    PageSound(const std::filesystem::path& dir, DebugLog* log) : dir_(dir), log_(log) {
        if (opensAtOnce) open(); // made again after the start (a new run)
    }
    static inline bool opensAtOnce = false; // the page has said so once
    void open() {
        if (!mixer_) mixer_.emplace(dir_, log_);
    }
    ~PageSound() override;
    PageSound(const PageSound&) = delete;
    PageSound& operator=(const PageSound&) = delete;
    void play(Sfx effect) override {
        if (mixer_) mixer_->play(effect);
    }
    bool canVibrate() const override { return clutch_can_vibrate() != 0; }
    void vibrate(int ms) override { clutch_vibrate(ms); }
    int started() const { return mixer_ ? mixer_->started() : 0; }

  private:
    std::filesystem::path dir_;
    DebugLog* log_;
    std::optional<MixerSound> mixer_;
};
PageSound* pageSound = nullptr; // the page's one game's, for soundsPlayed()
PageSound::~PageSound() {
    if (pageSound == this) pageSound = nullptr;
}

class PageClipboardAndFolder final : public ClipboardAndFolder {
  public:
    bool copy(const std::string& text) override { return clutch_copy_text(text.c_str()) != 0; }
    std::optional<std::string> paste() override { return std::nullopt; }
    std::string writeFile(const std::string& name, const std::string& text, std::string& why) override {
        if (!clutch_download(name.c_str(), (text + "\n").c_str())) {
            why = "this browser offers no downloads";
            return {};
        }
        return "your downloads as " + name; // the browser's own folder, never one inside it
    }
    bool askForText() override {
        pageAnswers.clear(); // what an earlier ask left is not this one's answer
        return clutch_ask_text() != 0;
    }
    std::vector<Answer> poll() override { return std::exchange(pageAnswers, {}); }
};
} // namespace

std::unique_ptr<ClipboardAndFolder> makeClipboardAndFolder(const std::filesystem::path&, bool) {
    return std::make_unique<PageClipboardAndFolder>();
}

std::unique_ptr<SaveDisk> makeSaveDisk(const std::filesystem::path& dir) {
    return std::make_unique<IdbDisk>(dir);
}

bool savesWrittenInBackground() {
    return false;
}

std::unique_ptr<HttpClient> makeHttpClient(const HttpSettings& settings) {
    return std::make_unique<FetchHttpClient>(settings);
}

std::unique_ptr<Sound> makeSound(const std::filesystem::path& dir, DebugLog* log) {
    clutch_sdl_audio_needs(); // keeps the runtime's parts SDL's audio calls (web/sdl-audio.js)
    auto sound = std::make_unique<PageSound>(dir, log);
    pageSound = sound.get();
    return sound;
}

std::filesystem::path debugLogPath(const std::filesystem::path&) {
    return "/dev/stdout";
}

// The page's own server is the only one the game talks to; the browser applies its rules on
// plain http (the game itself came that way).
Status urlAllowed(const std::string& url) {
    if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) return {};
    return Failure{"not an http or https URL"};
}

} // namespace clutch

extern "C" {
EMSCRIPTEN_KEEPALIVE void clutch_sync_saves_again() {
    clutch::clutch_sync_saves();
}

// The player has touched the page: the effects open (once; a new run's open at once).
EMSCRIPTEN_KEEPALIVE void clutch_open_sound() {
    clutch::PageSound::opensAtOnce = true;
    if (clutch::pageSound) clutch::pageSound->open();
}

// How many effects have started: the page's window.clutch.soundsPlayed().
EMSCRIPTEN_KEEPALIVE int clutch_sounds_played() {
    return clutch::pageSound ? clutch::pageSound->started() : 0;
}

// The page's answer to a copy or an import: 0 a text (chosen or pasted), 1 not copied, 2 none chosen.
EMSCRIPTEN_KEEPALIVE void clutch_copies_answer(int kind, const char* text) {
    using K = clutch::ClipboardAndFolder::Answer::Kind;
    const K k = kind == 0 ? K::Text : kind == 1 ? K::NotCopied : K::NoText;
    clutch::pageAnswers.push_back({k, text ? text : ""});
}
}

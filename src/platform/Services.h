// The seams to the outside world that the World hands to every entity: asynchronous HTTP
// posts, the one-line text dialog, the rewarded-video advertising service and the game's
// settings. Each has a real implementation elsewhere and a null stand-in here; replies and
// events are collected by the World once per step and handed to every entity.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clutch {

class Canvas;

using RequestId = std::uint64_t;
constexpr RequestId kNoRequest = 0;

struct HttpReply {
    RequestId id = kNoRequest;
    bool ok = false;   // a reply came (any HTTP 2xx); false: no reply, or a failure status
    std::string body;  // the reply text on success
    std::string error; // why it failed, for the log; never shown to the player
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // Starts a form post and returns its handle at once; the reply arrives through poll().
    virtual RequestId post(const std::string& url, const std::string& body) = 0;
    virtual std::vector<HttpReply> poll() = 0;
    // Waits up to `wait` for every post made so far to have its reply ready for poll() (each
    // post has its own time-out, so the replies always come); true when they all have. A run
    // driven step by step uses it to see each reply at a defined step. Clients whose replies
    // are always ready at once never wait.
    virtual bool settle(std::chrono::milliseconds /*wait*/) { return true; }
};

// No network: every post fails at the next poll.
class NullHttpClient final : public HttpClient {
  public:
    RequestId post(const std::string& url, const std::string& body) override;
    std::vector<HttpReply> poll() override;

  private:
    RequestId next_ = 1;
    std::vector<HttpReply> pending_;
};

using DialogId = std::uint64_t;
constexpr DialogId kNoDialog = 0;

struct DialogReply {
    DialogId id = kNoDialog;
    bool confirmed = false;
    std::string text;
};

class TextDialog {
  public:
    virtual ~TextDialog() = default;
    virtual DialogId open(const std::string& prompt, const std::string& defaultText) = 0;
    virtual std::vector<DialogReply> poll() = 0;
    virtual bool isOpen() const = 0;
    // Headless scripts answer the open dialog directly.
    virtual void answer(bool confirmed, const std::string& text) = 0;
};

// Answers every dialog as cancelled.
class NullTextDialog final : public TextDialog {
  public:
    DialogId open(const std::string& prompt, const std::string& defaultText) override;
    std::vector<DialogReply> poll() override;
    bool isOpen() const override { return false; }
    void answer(bool, const std::string&) override {}

  private:
    DialogId next_ = 1;
    std::vector<DialogReply> pending_;
};

struct AdEvent {
    enum class Kind { Loaded, LoadFailed, Opened, Started, Watched, Closed };
    Kind kind = Kind::Loaded;
    int errorCode = 0;
};

class AdService {
  public:
    virtual ~AdService() = default;
    virtual void setTestDevice(const std::string& deviceId) = 0;
    virtual void initialise(const std::string& applicationId) = 0;
    virtual void loadRewarded(const std::string& unitId) = 0;
    virtual bool rewardedReady() const = 0;
    virtual void showRewarded() = 0;
    virtual std::vector<AdEvent> poll() = 0;
};

// No advertising: nothing ever loads.
class NullAdService final : public AdService {
  public:
    void setTestDevice(const std::string&) override {}
    void initialise(const std::string&) override {}
    void loadRewarded(const std::string&) override {}
    bool rewardedReady() const override { return false; }
    void showRewarded() override {}
    std::vector<AdEvent> poll() override { return {}; }
};

// Where a save leaves the game as text and comes back: the system clipboard, and a file in the
// data folder (on the desktop), or the browser's clipboard, downloads and file picker, whose
// answers come a moment later, through poll().
class ClipboardAndFolder {
  public:
    virtual ~ClipboardAndFolder() = default;
    // Puts the text on the clipboard; false when there is no clipboard to put it on. Where the
    // clipboard answers later, true means asked, and a refusal comes from poll().
    virtual bool copy(const std::string& text) = 0;
    // The clipboard's text; nothing when it is empty or cannot be read.
    virtual std::optional<std::string> paste() = 0;
    // Writes a file of that name in the data folder and returns where it went, as the player
    // would look for it; empty (and why) when it could not be written.
    virtual std::string writeFile(const std::string& name, const std::string& text, std::string& why) = 0;

    // Where the text to import comes later (a browser's file picker and clipboard): starts
    // asking for it and returns true; the text arrives from poll(). False: paste() answers now.
    virtual bool askForText() { return false; }
    struct Answer {
        enum class Kind { Text, NotCopied, NoText } kind;
        std::string text; // Text: what was chosen or pasted
    };
    // The answers that came since the last call.
    virtual std::vector<Answer> poll() { return {}; }
};

// No clipboard and nowhere to write.
class NullClipboardAndFolder final : public ClipboardAndFolder {
  public:
    bool copy(const std::string&) override { return false; }
    std::optional<std::string> paste() override { return std::nullopt; }
    std::string writeFile(const std::string&, const std::string&, std::string& why) override {
        why = "there is no data folder";
        return {};
    }
};

enum class OsKind { Desktop, Android };

// The operator's settings: values chosen by whoever runs the game, not the player's own (PlayerSettings).
struct OperatorSettings {
    OsKind os = OsKind::Desktop;
    std::string scoreServerUrl; // full URL of the score endpoint; empty: no score server
    std::string adApplicationId = "ca-app-pub-3940256099942544~3347511713";
    std::string adRewardedUnitId = "ca-app-pub-3940256099942544/5224354917";
    std::string adTestDeviceId = "CLUTCH-TEST-DEVICE";
    bool adLoadsFail = false; // the simulated advertising service fails every load
};

// Input as the World receives it from the window or a script, in logical px.
// Confirm is the Return key and Cancel the Escape (or back) key; Key is any other key the game
// knows, named in `text` as SDL names it ("Space", "1").
struct InputEvent {
    enum class Kind { Down, Move, Up, Text, Backspace, Confirm, Cancel, Key };
    Kind kind = Kind::Down;
    int pointer = 0;
    double x = 0, y = 0;
    std::string text;
};

// Something drawn over every screen that takes input first while it is active (the name
// dialog, a playing rewarded video).
class Overlay {
  public:
    virtual ~Overlay() = default;
    virtual bool active() const = 0;
    // True when the overlay used the event, which then goes nowhere else.
    virtual bool input(const InputEvent& e) = 0;
    virtual void step() {}
    virtual void draw(Canvas& c) = 0;
};

} // namespace clutch

// Stand-ins for the services with a network or a person behind them, for tests: an HTTP
// client that records every post and answers when told, and a text dialog answered by hand.
#pragma once

#include "platform/Services.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace clutch {

class FakeHttpClient final : public HttpClient {
  public:
    struct Post {
        RequestId id;
        std::string url, body;
    };

    RequestId post(const std::string& url, const std::string& body) override {
        posts.push_back({next_, url, body});
        return next_++;
    }
    std::vector<HttpReply> poll() override { return std::exchange(replies_, {}); }

    // Queues a reply for the next step.
    void reply(RequestId id, bool ok, std::string body) {
        replies_.push_back({id, ok, std::move(body), ok ? std::string() : std::string("failed")});
    }
    const Post* last() const { return posts.empty() ? nullptr : &posts.back(); }

    std::vector<Post> posts;

  private:
    RequestId next_ = 1;
    std::vector<HttpReply> replies_;
};

class FakeTextDialog final : public TextDialog {
  public:
    DialogId open(const std::string& prompt, const std::string& defaultText) override {
        this->prompt = prompt;
        this->defaultText = defaultText;
        open_ = next_;
        return next_++;
    }
    std::vector<DialogReply> poll() override { return std::exchange(replies_, {}); }
    bool isOpen() const override { return open_ != kNoDialog; }
    void answer(bool confirmed, const std::string& text) override {
        if (open_ == kNoDialog) return;
        replies_.push_back({open_, confirmed, text});
        open_ = kNoDialog;
    }

    std::string prompt, defaultText;

  private:
    DialogId next_ = 1, open_ = kNoDialog;
    std::vector<DialogReply> replies_;
};

// An advertising service driven by the test: it records what was asked of it and sends the
// events it is told to.
class FakeAdService final : public AdService {
  public:
    void setTestDevice(const std::string& id) override { calls.push_back("test:" + id); }
    void initialise(const std::string& id) override { calls.push_back("init:" + id); }
    void loadRewarded(const std::string& id) override { calls.push_back("load:" + id); }
    bool rewardedReady() const override { return ready; }
    void showRewarded() override { calls.push_back("show"); }
    std::vector<AdEvent> poll() override { return std::exchange(events, {}); }
    void send(AdEvent::Kind k, int code = 0) { events.push_back({k, code}); }

    bool ready = false;
    std::vector<std::string> calls;
    std::vector<AdEvent> events;
};

// A clipboard and a data folder in memory, recording what the game puts there.
class RecordingClipboardAndFolder final : public ClipboardAndFolder {
  public:
    bool copy(const std::string& text) override {
        if (!hasClipboard) return false;
        clipboard = text;
        return true;
    }
    std::optional<std::string> paste() override { return hasClipboard ? clipboard : std::nullopt; }
    std::string writeFile(const std::string& name, const std::string& text, std::string& why) override {
        if (failWrites) {
            why = "the disk is full";
            return {};
        }
        files[name] = text;
        return folder + "/" + name;
    }

    // As a browser: an import asks, and the answers come later, from `answers`.
    bool askForText() override {
        asked += later;
        return later;
    }
    std::vector<Answer> poll() override { return std::exchange(answers, {}); }

    std::optional<std::string> clipboard;
    std::map<std::string, std::string> files;
    std::string folder = "/home/player/.local/share/clutch";
    bool hasClipboard = true;
    bool failWrites = false;
    bool later = false;
    int asked = 0;
    std::vector<Answer> answers;
};

} // namespace clutch

// The one-line text dialog, drawn in the game: a prompt, a text field with a caret, and
// confirm and cancel buttons, over a darkened screen. It takes UTF-8 text from the
// platform's text input (which brings up the on-screen keyboard where there is one),
// Backspace, Enter and Escape, and presses on its buttons. Its answer arrives on the game
// loop like every other asynchronous reply.
#pragma once

#include "platform/Pictures.h"
#include "platform/Services.h"

#include <functional>
#include <string>
#include <vector>

namespace clutch {

class InGameDialog final : public TextDialog, public Overlay {
  public:
    static constexpr std::size_t kMaxLetters = 24;

    explicit InGameDialog(const Pictures& pictures) : pictures_(pictures) {}

    // Called with true when the dialog wants text input, false when it is done with it.
    std::function<void(bool)> onTextInput;

    DialogId open(const std::string& prompt, const std::string& defaultText) override;
    std::vector<DialogReply> poll() override;
    bool isOpen() const override { return open_ != kNoDialog; }
    void answer(bool confirmed, const std::string& text) override;

    bool active() const override { return isOpen(); }
    bool input(const InputEvent& e) override;
    void step() override { ++blink_; }
    void draw(Canvas& c) override;

    const std::string& text() const { return text_; }

  private:
    const Pictures& pictures_;
    DialogId next_ = 1, open_ = kNoDialog;
    std::string prompt_, text_;
    std::vector<DialogReply> replies_;
    int blink_ = 0;
};

// Removes the last UTF-8 letter of a text.
void popLetter(std::string& s);
std::size_t letterCount(const std::string& s);

} // namespace clutch

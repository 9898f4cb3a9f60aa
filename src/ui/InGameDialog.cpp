/*
 * Asks the player for one line of text at a time. open sets the question up under a new id, input
 * edits the text while it is up, and answer turns it into a reply that waits in replies_ until
 * poll fetches it. Buttons and keys both finish through answer, which closes the dialog and tells
 * onTextInput to stop.
 */
#include "ui/InGameDialog.h"

#include "platform/Canvas.h"
#include "platform/Stage.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <utility>

namespace clutch {

namespace {
constexpr double kCx = Stage::kWidth / 2, kCy = 560;
constexpr double kPromptY = kCy - 152, kFieldY = kCy - 20,
                 kButtonsY = kCy + 110; // the prompt on the header band
constexpr double kOkX = kCx + 150, kCancelX = kCx - 150, kButtonScale = 0.8;
constexpr double kDarken = 0.6;
constexpr int kBlinkSteps = 30;
constexpr double kFieldPad = 240; // text starts this far left of the field's centre
constexpr const char* kOk = "OK";
constexpr const char* kCancel = "Cancel";

// Uses the same scale as draw does, so the area that reacts matches the button on screen.
bool onButton(const Pictures& p, double bx, double by, double x, double y) {
    const Sprite& s = p.get("spr_button");
    return std::abs(x - bx) < s.width * kButtonScale / 2 && std::abs(y - by) < s.height * kButtonScale / 2;
}

bool controlChar(const std::string& s) {
    // The bytes have to be unsigned: where char is signed, the 0xC3 that starts an é would be
    // negative, count as below 0x20 and get the letter refused.
    for (unsigned char ch : s)
        if (ch < 0x20 || ch == 0x7f) return true;
    return false;
}
} // namespace

void popLetter(std::string& s) {
    while (!s.empty()) {
        const unsigned char last = static_cast<unsigned char>(s.back());
        s.pop_back();
        // An é is the bytes C3 A9: A9 & C0 is 80, so the loop goes on; C3 & C0 is C0, so it ends
        // with both gone.
        if ((last & 0xC0) != 0x80) break; // stop after the letter's first byte
    }
}

std::size_t letterCount(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
    return n;
}

DialogId InGameDialog::open(const std::string& prompt, const std::string& defaultText) {
    prompt_ = prompt;
    text_ = defaultText;
    open_ = next_++;
    if (onTextInput) onTextInput(true);
    return open_;
}

std::vector<DialogReply> InGameDialog::poll() {
    // Leaves replies_ empty, so each reply is handed out once.
    return std::exchange(replies_, {});
}

void InGameDialog::answer(bool confirmed, const std::string& text) {
    // A second answer, or one with no dialog up, adds no reply.
    if (open_ == kNoDialog) return;
    // Goes before open_ is cleared, since the reply carries that id.
    replies_.push_back({open_, confirmed, confirmed ? text : std::string()});
    open_ = kNoDialog;
    if (onTextInput) onTextInput(false);
}

bool InGameDialog::input(const InputEvent& e) {
    using K = InputEvent::Kind;
    switch (e.kind) {
    case K::Text:
        if (!controlChar(e.text))
            for (size_t i = 0; i < e.text.size();) { // letter by letter, up to the limit
                size_t len = 1;
                const unsigned char c = static_cast<unsigned char>(e.text[i]);
                if (c >= 0xF0)
                    len = 4;
                else if (c >= 0xE0)
                    len = 3;
                else if (c >= 0xC0)
                    len = 2;
                // Checked before each whole letter: a paste of 30 letters into an empty field
                // keeps the first 24, each with all its bytes.
                if (letterCount(text_) >= kMaxLetters) break;
                text_ += e.text.substr(i, len);
                i += len;
            }
        return true;
    case K::Backspace:
        popLetter(text_);
        return true;
    case K::Confirm:
        answer(true, text_);
        return true;
    case K::Cancel:
        answer(false, {});
        return true;
    case K::Down:
        if (onButton(pictures_, kOkX, kButtonsY, e.x, e.y))
            answer(true, text_);
        else if (onButton(pictures_, kCancelX, kButtonsY, e.x, e.y))
            answer(false, {});
        return true; // nothing behind the dialog is pressed while it is open
    default:
        return true;
    }
}

void InGameDialog::draw(Canvas& c) {
    c.rect(0, 0, Stage::kWidth, Stage::kHeight, palette::kBlack, kDarken);
    c.sprite(pictures_.get("spr_dialog"), 0, kCx, kCy, {});
    TextStyle title = centred(f_title, palette::kWhite);
    c.text(prompt_, kCx, kPromptY, title);

    c.sprite(pictures_.get("spr_textfield"), 0, kCx, kFieldY, {});
    TextStyle field;
    field.font = f_title;
    field.color = palette::kBlack;
    field.valign = VAlign::Middle;
    // Shown for steps 0 to 29, hidden for 30 to 59, and so on.
    const bool caret = (blink_ / kBlinkSteps) % 2 == 0;
    c.text(text_ + (caret ? "|" : ""), kCx - kFieldPad, kFieldY, field);

    SpriteStyle button;
    button.xscale = button.yscale = kButtonScale;
    TextStyle label = title;
    label.color = palette::kInk; // dark on the buttons' light face
    c.sprite(pictures_.get("spr_button"), 0, kOkX, kButtonsY, button);
    c.text(kOk, kOkX, kButtonsY, label);
    c.sprite(pictures_.get("spr_button"), 1, kCancelX, kButtonsY, button);
    c.text(kCancel, kCancelX, kButtonsY, label);
}

} // namespace clutch

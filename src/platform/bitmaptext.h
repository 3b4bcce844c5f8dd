#pragma once
// Texts drawn from bitmap fonts: one sheet frame per character, laid out with the font's own
// spacing, and an in-out animation that brings the characters in one by one and takes them
// out again (the banners of the game).
//
//   registerBitmapFont("SMALL", sheet, {.characters = "0123456789AB...", .spaceWidth = 16});
//   auto t = BitmapText::create({.text = "HELLO", .font = "SMALL", .x = 240, .y = 160});
//   t->inOut({.inDelay = 1000, .inCharDelay = 40, .start = {...}, .end = {...}});
//
// A character outside the font's set, and every character of a font without a sheet, draws
// nothing and advances by the space width; the animation keeps its timing all the same.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/easing.h"
#include "platform/sprite.h"
#include "platform/timer.h"

namespace platform {

struct BitmapFontInfo {
    // UTF-8; the k-th character is drawn by the k-th frame of the sheet.
    std::string characters;
    double spaceWidth = 0;
    double charSpacing = 0;  // added after every character but the last of a line
    double lineSpacing = 0;  // added between lines
};

// Registers or replaces a font. A null sheet makes a font that draws nothing.
void registerBitmapFont(const std::string& name, std::shared_ptr<ImageSheet> sheet,
                        BitmapFontInfo info);
bool hasBitmapFont(std::string_view name);
// Moves one character of a registered font down by `dy` points (up when negative) wherever it
// is drawn; nothing for an unknown font.
void setBitmapCharOffset(std::string_view font, std::string_view character, double dy);

struct BitmapTextOptions {
    std::string text;  // UTF-8; "\n" breaks a line
    std::string font;
    double x = 0, y = 0;     // the text's origin: the centre of its block of lines
    double wrapWidth = 0;    // > 0: lines break between words to stay within it
    Color color;             // tints every character
    Group* parent = nullptr;  // null: the top of the stage
};

// The values a character animates from or to, in the text's own coordinates; unset values
// keep the character's resting one.
struct BitmapCharState {
    std::optional<double> x{}, y{}, xScale{}, yScale{}, rotation{}, alpha{};
    double time = 0;  // ms
};

struct BitmapInOut {
    double inDelay = 0;      // ms from the start until the first character comes in
    double inCharDelay = 0;  // ms between two characters coming in
    BitmapCharState start;
    Easing inEasing = Easing::OutQuad;
    double outDelay = 0;  // ms from the end of the in part until the first goes out
    double outCharDelay = 0;
    BitmapCharState end;
    Easing outEasing = Easing::InQuad;
    bool removeWhenDone = true;
    std::function<void()> onComplete{};  // once, after the last character is out
};

class BitmapText : public Group {
  public:
    // Use create(); public for make_shared.
    explicit BitmapText(Runtime& rt) : Group(rt) {}
    static std::shared_ptr<BitmapText> create(const BitmapTextOptions& options);

    // Characters laid out (every one but line breaks, spaces and unknown ones included).
    std::size_t charCount() const { return slots_.size(); }
    // The display object of character i (0-based): a sprite, or an empty group when the
    // character draws nothing.
    const std::shared_ptr<DisplayObject>& character(std::size_t i) const { return slots_[i]; }
    // Size of the block of lines.
    double contentWidth() const { return width_; }
    double contentHeight() const { return height_; }
    void setColor(Color color);

    // Starts the in-out animation from its beginning (a running one first stops). Every
    // character is hidden until it comes in and after it goes out.
    void inOut(BitmapInOut params);
    // Halts the animation where it is; its completion does not come.
    void stop();
    // Runs the last in-out animation again from its beginning; nothing when none was started.
    void restart();
    bool isAnimating() const;
    // ms from the start of the in-out animation until its completion.
    static double inOutDuration(const BitmapInOut& params, std::size_t charCount);

  protected:
    void onRemove() override;

  private:
    struct Rest {
        double x = 0, y = 0;
    };
    void finish();
    std::vector<std::shared_ptr<DisplayObject>> slots_;
    std::vector<Rest> rest_;
    double width_ = 0, height_ = 0;
    std::optional<BitmapInOut> params_;
    std::vector<TimerHandle> timers_;
};

}  // namespace platform

/*
 * Builds a text from one display object per character and can play a staggered entrance and exit
 * over them. Fonts sit in a registry shared by the whole process; create() looks one up, wraps the
 * characters into lines and places a slot for each around the text's own origin. The lists slots_
 * and rest_ run in parallel, and a slot's index also sets its delays, so their order must stay in
 * step. inOut() sets timers whose callbacks start transitions on the slots, finish() closes the
 * run, and stop() cancels timers and transitions alike.
 */
#include "platform/bitmaptext.h"

#include <algorithm>
#include <map>

#include <utf8.h>

#include "platform/runtime.h"
#include "platform/transition.h"
#include "platform/utf8text.h"

namespace platform {

namespace {

// The sheet may be null; frameOf is then empty and every character becomes a blank.
struct BitmapFont {
    std::shared_ptr<ImageSheet> sheet;
    BitmapFontInfo info;
    std::map<char32_t, int> frameOf;  // character to 1-based sheet frame
    std::map<char32_t, double> offset;
    double lineHeight = 0;
};

// Built on first call, so there is no start-up order to respect. The transparent comparator lets a
// string_view be looked up without making a string.
std::map<std::string, BitmapFont, std::less<>>& fonts() {
    static std::map<std::string, BitmapFont, std::less<>> registry;
    return registry;
}

// Sanitising must come first: the unchecked converter trusts its input and could run past the end
// of malformed text.
std::u32string codepoints(std::string_view text) {
    const std::string clean = utf8Sanitize(text);
    std::u32string out;
    utf8::unchecked::utf8to32(clean.begin(), clean.end(), std::back_inserter(out));
    return out;
}

// One character as laid out: its frame (0 = nothing drawn), width and line.
struct Placed {
    char32_t c;
    int frame;
    double width;
};

}  // namespace

void registerBitmapFont(const std::string& name, std::shared_ptr<ImageSheet> sheet,
                        BitmapFontInfo info) {
    BitmapFont f;
    f.sheet = std::move(sheet);
    f.info = std::move(info);
    if (f.sheet) {
        const std::u32string chars = codepoints(f.info.characters);
        // Characters beyond the last frame, or frames beyond the last character, are left
        // unmapped.
        const std::size_t n = std::min(chars.size(), f.sheet->frameCount());
        for (std::size_t k = 0; k < n; ++k) {
            // A repeated character keeps its first frame but still uses up a position: "aba" maps
            // a to 1 and b to 2, and nothing to frame 3.
            f.frameOf.emplace(chars[k], static_cast<int>(k + 1));
            f.lineHeight = std::max(f.lineHeight, f.sheet->frame(k + 1).boxHeight());
        }
    }
    // Registering a name again replaces the whole font, including offsets set for its characters.
    fonts()[name] = std::move(f);
}

bool hasBitmapFont(std::string_view name) { return fonts().find(name) != fonts().end(); }

// Takes effect only for texts created afterwards, because create() reads the offset while placing.
// The font must already be registered, and the character must be exactly one code point; otherwise
// the call does nothing.
void setBitmapCharOffset(std::string_view font, std::string_view character, double dy) {
    auto it = fonts().find(font);
    const std::u32string c = codepoints(character);
    if (it == fonts().end() || c.size() != 1) return;
    it->second.offset[c[0]] = dy;
}

std::shared_ptr<BitmapText> BitmapText::create(const BitmapTextOptions& options) {
    Runtime& rt = Runtime::current();
    auto text = std::make_shared<BitmapText>(rt);
    if (options.parent)
        options.parent->insert(text);
    else
        rt.stage().insert(text);
    text->x = options.x;
    text->y = options.y;

    // An unknown font name does not fail: this empty font turns each character into a blank of its
    // spaceWidth.
    static const BitmapFont kNoFont;
    auto it = fonts().find(options.font);
    const BitmapFont& font = it != fonts().end() ? it->second : kNoFont;
    const double spacing = font.info.charSpacing;

    // Lines of placed characters: greedy word wrap at spaces.
    std::vector<std::vector<Placed>> lines(1);
    // Spacing goes between characters, not after the last: widths 10 and 12 with spacing 2 give
    // 24.
    auto lineWidth = [&](const std::vector<Placed>& line) {
        double w = 0;
        for (const auto& p : line) w += p.width + spacing;
        return line.empty() ? 0.0 : w - spacing;
    };
    auto place = [&](char32_t c) {
        auto f = font.frameOf.find(c);
        if (c == U' ' || f == font.frameOf.end()) return Placed{c, 0, font.info.spaceWidth};
        return Placed{c, f->second, font.sheet->frame(static_cast<std::size_t>(f->second)).boxWidth()};
    };
    std::vector<Placed> word;
    // Words move to the next line whole. One wider than wrapWidth is not split; it overflows a
    // line of its own.
    auto flushWord = [&] {
        if (word.empty()) return;
        auto& line = lines.back();
        if (options.wrapWidth > 0 && !line.empty()) {
            std::vector<Placed> joined = line;
            joined.insert(joined.end(), word.begin(), word.end());
            if (lineWidth(joined) > options.wrapWidth) {
                while (!line.empty() && line.back().c == U' ') line.pop_back();
                lines.emplace_back();
            }
        }
        // Asks for lines.back() again because emplace_back above may have reallocated the vector
        // and left `line` dangling.
        lines.back().insert(lines.back().end(), word.begin(), word.end());
        word.clear();
    };
    for (char32_t c : codepoints(options.text)) {
        if (c == U'\n') {
            flushWord();
            lines.emplace_back();
        } else if (c == U' ') {
            flushWord();
            // A space that wrapping put at the start of a line is dropped.
            if (!(options.wrapWidth > 0 && lines.back().empty() && lines.size() > 1))
                lines.back().push_back(place(c));
        } else {
            word.push_back(place(c));
        }
    }
    // The last word has no space or newline after it to flush it.
    flushWord();

    const double lineHeight = font.lineHeight;
    const double step = lineHeight + font.info.lineSpacing;
    // Three lines of 20 with spacing 4 make 68. There is always at least one line, so size() - 1
    // cannot wrap round.
    text->height_ = lines.size() * lineHeight + (lines.size() - 1) * font.info.lineSpacing;
    for (const auto& line : lines) text->width_ = std::max(text->width_, lineWidth(line));

    // Lines are centred on the origin: in that example top starts at -34, and the line centres
    // fall at -24, 0 and 24.
    double top = -text->height_ / 2;
    for (const auto& line : lines) {
        double cursor = -lineWidth(line) / 2;
        for (const auto& p : line) {
            std::shared_ptr<DisplayObject> slot;
            if (p.frame > 0)
                slot = newSprite(font.sheet, {{.name = "c", .frames = {p.frame}}}, text.get());
            // Blanks get an empty group so that every placed character owns a slot and the indexes
            // of slots_ and rest_ agree.
            if (!slot) slot = newGroup(text.get());
            auto off = font.offset.find(p.c);
            const Rest rest{cursor + p.width / 2,
                            top + lineHeight / 2 + (off != font.offset.end() ? off->second : 0)};
            slot->x = rest.x;
            slot->y = rest.y;
            slot->tint = options.color;
            text->slots_.push_back(slot);
            text->rest_.push_back(rest);
            cursor += p.width + spacing;
        }
        top += step;
    }
    return text;
}

void BitmapText::setColor(Color color) {
    for (auto& s : slots_) s->tint = color;
}

// Counts n character delays although the last character waits only n - 1, so the end falls one
// outCharDelay after the last exit. For 3 characters with inDelay 100, both character delays 50,
// both times 200 and outDelay 500, it gives 1300, while the last exit ends at 1250.
double BitmapText::inOutDuration(const BitmapInOut& p, std::size_t n) {
    const double chars = static_cast<double>(n);
    return p.inDelay + p.inCharDelay * chars + p.start.time + p.outDelay +
           p.outCharDelay * chars + p.end.time;
}

namespace {

// Fields left unset keep the object's present value.
void applyState(DisplayObject& d, const BitmapCharState& s) {
    if (s.x) d.x = *s.x;
    if (s.y) d.y = *s.y;
    if (s.xScale) d.xScale = *s.xScale;
    if (s.yScale) d.yScale = *s.yScale;
    if (s.rotation) d.rotation = *s.rotation;
    if (s.alpha) d.alpha = *s.alpha;
}

}  // namespace

// Taken by value because restart() passes the stored params_ itself, which is overwritten below.
// The text must be owned by a shared_ptr.
void BitmapText::inOut(BitmapInOut params) {
    if (isRemoved()) return;
    // Timers of an earlier run would otherwise fire on the new parameters.
    stop();
    params_ = std::move(params);
    const BitmapInOut& p = *params_;
    // An interrupted run can leave slots anywhere, so each returns to its rest state, hidden until
    // its own entrance timer fires.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        auto& s = *slots_[i];
        s.x = rest_[i].x;
        s.y = rest_[i].y;
        s.xScale = s.yScale = 1;
        s.rotation = 0;
        s.alpha = 1;
        s.isVisible = false;
    }
    auto self = std::static_pointer_cast<BitmapText>(shared_from_this());
    // The callbacks hold the text weakly, so a pending timer's callback does not keep it alive.
    std::weak_ptr<BitmapText> weak = self;
    const double n = static_cast<double>(slots_.size());
    const double outStart = p.inDelay + p.inCharDelay * n + p.start.time + p.outDelay;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const double k = static_cast<double>(i);
        timers_.push_back(performWithDelay(
            p.inDelay + p.inCharDelay * k,
            [weak, i](const TimerEvent&) {
                auto t = weak.lock();
                if (!t || !t->params_) return;
                const auto& slot = t->slots_[i];
                const BitmapCharState& from = t->params_->start;
                applyState(*slot, from);
                slot->isVisible = true;
                // Only the fields that `start` set are animated back, each toward its rest value;
                // the others are already there.
                TransitionParams to{.time = from.time, .easing = t->params_->inEasing};
                if (from.x) to.x = t->rest_[i].x;
                if (from.y) to.y = t->rest_[i].y;
                if (from.xScale) to.xScale = 1;
                if (from.yScale) to.yScale = 1;
                if (from.rotation) to.rotation = 0;
                if (from.alpha) to.alpha = 1;
                transitionTo(slot, std::move(to));
            },
            1, self));
        timers_.push_back(performWithDelay(
            outStart + p.outCharDelay * k,
            [weak, i](const TimerEvent&) {
                auto t = weak.lock();
                if (!t || !t->params_) return;
                const auto& slot = t->slots_[i];
                // An entrance still running would fight the exit over the same fields.
                cancelTransitions(*slot);
                const BitmapCharState& e = t->params_->end;
                TransitionParams to{.x = e.x,
                                    .y = e.y,
                                    .alpha = e.alpha,
                                    .xScale = e.xScale,
                                    .yScale = e.yScale,
                                    .rotation = e.rotation,
                                    .time = e.time,
                                    .easing = t->params_->outEasing};
                std::weak_ptr<DisplayObject> ws = slot;
                to.onComplete = [ws] {
                    if (auto s = ws.lock()) s->isVisible = false;
                };
                transitionTo(slot, std::move(to));
            },
            1, self));
    }
    timers_.push_back(performWithDelay(
        inOutDuration(p, slots_.size()),
        [weak](const TimerEvent&) {
            if (auto t = weak.lock()) t->finish();
        },
        1, self));
}

void BitmapText::finish() {
    if (!params_) return;
    // Removal may drop the last outside reference, so this one keeps the object alive until the
    // function returns.
    auto keep = std::static_pointer_cast<BitmapText>(shared_from_this());
    for (auto& s : slots_) {
        cancelTransitions(*s);
        s->isVisible = false;
    }
    timers_.clear();
    // Copied out and called last, because the listener may call inOut() or restart(), which
    // replace params_. The timers are cleared by then, so it also sees isAnimating() as false.
    std::function<void()> done = params_->onComplete;
    if (params_->removeWhenDone) removeSelf();
    if (done) done();
}

// Leaves the slots as they stand and keeps params_, so restart() still works. The finishing timer
// is cancelled too, so the run's onComplete is not called.
void BitmapText::stop() {
    for (auto& t : timers_) t.cancel();
    timers_.clear();
    for (auto& s : slots_) cancelTransitions(*s);
}

// Replays the last parameters from the beginning; does nothing before the first inOut().
void BitmapText::restart() {
    if (params_) inOut(*params_);
}

// Stays true through the pause between entrance and exit, since the exit and finishing timers are
// still pending.
bool BitmapText::isAnimating() const {
    return std::any_of(timers_.begin(), timers_.end(), [](const TimerHandle& t) { return t.isActive(); });
}

void BitmapText::onRemove() {
    stop();
    Group::onRemove();
}

}  // namespace platform

/*
 * Gathers display helpers: image paths and JSON files chosen by language and screen scale, a
 * progress bar, a spinner, and the black bars around the content area. The path and scale helpers
 * all rest on imageSuffix, so they agree on whether the screen is double scale. The two widgets
 * each own a display and one transition, which is cancelled before a new one starts or the display
 * goes. The letterbox is one shared static, tied to the stage it was built for.
 */
#include "foundation/addeddisplay.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "foundation/jsonparse.h"
#include "foundation/preference.h"
#include "platform/runtime.h"

namespace foundation {

// The anchor is moved to the corner, so x and y give the image's top left and not its centre.
std::shared_ptr<platform::Image> imageResize(const std::string& path, double x, double y, double w,
                                             double h, platform::Group* group) {
    auto image = platform::newImage(path, platform::BaseDir::Resource, w, h, group);
    if (!image) return nullptr;
    image->anchorX = 0;
    image->anchorY = 0;
    image->x = x;
    image->y = y;
    return image;
}

// The path comes without an extension. For English, title becomes title.png; for a language code
// of ko it becomes title_ko.png.
std::string convertLanguage(const std::string& path) {
    const std::string lang = currentLanguage();
    return lang == "en" ? path + ".png" : path + "_" + lang + ".png";
}

// Only a content scale of exactly 2 gives the suffix. Without a runtime the plain names are used.
std::string imageSuffix() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt && rt->contentScale() == 2 ? "@2x" : "";
}

std::string nameSuffix(const std::string& name) {
    const std::string suffix = imageSuffix();
    if (suffix.empty()) return name;
    std::string out;
    for (char c : name) {
        if (c == '.') out += suffix;
        out += c;
    }
    return out;
}

std::string suffixFileName(const std::string& name) {
    return nameSuffix(name);
}

std::vector<std::string> urlToFileName(const std::string& url, bool withSuffix, bool withPath) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        auto slash = url.find('/', start);
        // For the last piece slash is npos; the length is then huge and substr cuts it at the end
        // of the string.
        pieces.push_back(url.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    const std::string last = pieces.back();
    // A bare name has no folder to put in front of it.
    const std::string name = pieces.size() > 1 ? pieces[pieces.size() - 2] + "_" + last : last;
    std::vector<std::string> out{name};
    if (withSuffix) out.push_back(nameSuffix(name));
    if (withPath) {
        pieces.back() = nameSuffix(last);
        std::string path;
        for (std::size_t i = 0; i < pieces.size(); ++i) path += (i ? "/" : "") + pieces[i];
        out.push_back(path);
    }
    return out;
}

// Tries the double scale file first and the plain one next. The fallback covers only a file that
// cannot be read: if the first one is read but does not parse, the plain one is not tried.
std::optional<nlohmann::json> requireSuffix(const std::string& name) {
    auto* rt = platform::Runtime::currentOrNull();
    if (!rt) return std::nullopt;
    auto read = [&](const std::string& file) -> std::optional<std::string> {
        // With an error code the file test reports failure as false and does not throw.
        std::error_code ec;
        auto path = rt->resolve(file, platform::BaseDir::Resource);
        if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::optional<std::string> text;
    if (const std::string suffix = imageSuffix(); !suffix.empty())
        text = read(name + suffix + ".json");
    if (!text) text = read(name + ".json");
    if (!text) return std::nullopt;
    return parseJsonText(*text);
}

double scaleValue() {
    return imageSuffix() == "@2x" ? 2 : 1;
}

// Turns image pixels into content units: 100 becomes 50 at double scale and stays 100 otherwise.
std::optional<double> scaleCalc(std::optional<double> n) {
    if (!n) return std::nullopt;
    return *n / scaleValue();
}

// A base of 1 gives 0.5 at double scale, which brings a double-size image back to its intended
// size. The factor is also kept on the object as its origin scale, and is returned even when there
// is no object.
double scaleSuffix(platform::DisplayObject* obj, double base) {
    const double factor = base / scaleValue();
    if (obj) {
        obj->xScale = obj->yScale = factor;
        obj->game.xOrigin = obj->game.yOrigin = factor;
    }
    return factor;
}

// --- widgets ---

namespace {

constexpr double kMaskStart = 14;
constexpr double kMaskEnd = 180;

std::shared_ptr<platform::Image> centredImage(const char* path, double w, double h,
                                              platform::Group* group) {
    return platform::newImage(path, platform::BaseDir::Resource, w, h, group);
}

}  // namespace

// The empty bar lies behind a full one whose mask hides part of it; progress is shown by sliding
// that mask and not by resizing an image.
ProgressBar::ProgressBar(double total) : total_(total) {
    auto& rt = platform::Runtime::current();
    display_ = platform::newGroup();
    display_->x = 260;
    display_->y = rt.contentHeight() / 2 + 40;
    back_ = centredImage("resource/image/ui_loading_back.png", 208, 60, display_.get());
    front_ = centredImage("resource/image/ui_loading_front.png", 208, 60, display_.get());
    if (front_) {
        if (auto mask = platform::newMask("resource/image/ui_loading_mask.png"))
            front_->setMask(mask);
        front_->maskX = kMaskStart;
    }
}

ProgressBar::~ProgressBar() {
    remove();
}

// The mask position is the fetched share of 180: with a total of 4, one file moves it to 45 and
// two to 90. The running move is cancelled first, so two transitions never pull on the same mask.
void ProgressBar::value(double n) {
    if (!display_) return;
    std::exchange(transition_, {}).cancel();
    if (!front_) return;
    // No files to fetch counts as all fetched.
    double to = total_ > 0 ? kMaskEnd * n / total_ : kMaskEnd;
    // A count that is not finite would give the transition no usable target, so the bar is shown
    // full.
    if (!std::isfinite(to)) to = kMaskEnd;
    platform::TransitionParams p;
    p.maskX = to;
    p.time = 10;
    transition_ = platform::transitionTo(front_, p);
}

// Can be called again, as the destructor does. Once the display is gone, value returns without
// doing anything.
void ProgressBar::remove() {
    std::exchange(transition_, {}).cancel();
    if (display_) display_->removeSelf();
    display_.reset();
    back_.reset();
    front_.reset();
}

SpinnerIndicator::~SpinnerIndicator() {
    std::exchange(transition_, {}).cancel();
    if (display_) display_->removeSelf();
}

// Turns the image by a further 180 and starts itself again on completion, so two rounds make a
// full turn. The loop ends when the display is gone or the spinner is destroyed; the weak pointer
// keeps the pending callback from holding the spinner alive.
void SpinnerIndicator::action() {
    if (!display_) return;
    std::exchange(transition_, {}).cancel();
    platform::TransitionParams p;
    p.rotation = 180;
    p.delta = true;
    p.time = 720;
    std::weak_ptr<SpinnerIndicator> weak = weak_from_this();
    p.onComplete = [weak] {
        if (auto self = weak.lock()) self->action();
    };
    transition_ = platform::transitionTo(display_, p);
}

// Shows the hidden target again, which the destructor does not do, so a spinner placed on a target
// has to be ended through this call.
void SpinnerIndicator::remove() {
    if (target_) target_->isVisible = true;
    target_.reset();
    std::exchange(transition_, {}).cancel();
    if (display_) display_->removeSelf();
    display_.reset();
}

std::unique_ptr<ProgressBar> addProgress(double total) {
    return std::make_unique<ProgressBar>(total);
}

// The spinner stands at the centre of the target's bounds and hides the target. With no target, or
// one with empty bounds, it goes to the top right corner, 30 in from both edges.
std::shared_ptr<SpinnerIndicator> addIndicator(std::shared_ptr<platform::DisplayObject> target) {
    auto& rt = platform::Runtime::current();
    std::shared_ptr<SpinnerIndicator> s(new SpinnerIndicator());
    platform::Bounds area{rt.contentWidth() - 60, 0, rt.contentWidth(), 60};
    if (target) {
        auto b = target->contentBounds();
        if (!b.empty()) area = b;
        target->isVisible = false;
        s->target_ = std::move(target);
    }
    s->display_ = centredImage("resource/image/ui_indicator.png", 40, 40, nullptr);
    if (s->display_) {
        s->display_->x = (area.xMin + area.xMax) / 2;
        s->display_->y = (area.yMin + area.yMax) / 2;
    }
    // Called only once a shared pointer owns the spinner, because action takes a weak pointer to
    // itself.
    s->action();
    return s;
}

// --- letterbox ---

namespace {

struct Letterbox {
    std::weak_ptr<platform::Group> stage;  // expires with the runtime
    std::shared_ptr<platform::Group> bars;
    platform::ListenerId raise = 0;
};

Letterbox& letterbox() {
    static Letterbox l;
    return l;
}

}  // namespace

void loadAddedDisplay() {
    auto* rt = platform::Runtime::currentOrNull();
    if (!rt) return;
    auto& l = letterbox();
    // Repeated calls for the same stage keep the existing bars; a new runtime has another stage
    // and gets new ones.
    if (auto stage = l.stage.lock(); stage && stage == rt->stagePtr() && l.bars) return;
    l.stage = rt->stagePtr();
    const double cw = rt->contentWidth(), ch = rt->contentHeight();
    // Tests set the origin directly; the SDL shell publishes it with its display metrics.
    platform::Point o = rt->screenOrigin();
    if (o.x == 0 && o.y == 0)
        o = {rt->displayMetrics().screenOriginX, rt->displayMetrics().screenOriginY};
    l.bars = platform::newGroup();
    l.bars->name = "letterbox";
    // The bars are top, bottom, left and right, each as thick as the origin's offset. With an
    // origin of -40, 0 and a width of 480, the left bar covers -40 to 0, the right one 480 to 520,
    // and the other two have no height.
    const double bars[4][4] = {{0, o.y, cw, std::abs(o.y)},
                               {0, ch, cw, std::abs(o.y)},
                               {o.x, 0, std::abs(o.x), ch},
                               {cw, 0, std::abs(o.x), ch}};
    for (const auto& b : bars) {
        auto r = platform::newRect(b[0], b[1], b[2], b[3], l.bars.get());
        r->anchorX = r->anchorY = 0;
        r->setFillColor(0, 0, 0);
    }
    std::weak_ptr<platform::Group> weak = l.bars;
    // Whatever is added to the stage later would cover the bars, so they are raised again on each
    // frame.
    l.raise = rt->addEnterFrameListener([weak](const platform::EnterFrameEvent&) {
        if (auto g = weak.lock()) g->toFront();
    });
}

// Bars left from an earlier runtime are not handed out: the stage they were built for must be the
// current one.
std::shared_ptr<platform::Group> letterboxBars() {
    auto* rt = platform::Runtime::currentOrNull();
    auto& l = letterbox();
    if (!rt || l.stage.lock() != rt->stagePtr()) return nullptr;
    return l.bars;
}

}  // namespace foundation

/*
 * Shows a one-off result screen and reports which of its two buttons was released. create() closes
 * the open screen, stores the new one in a shared slot, builds the background layers and then
 * calls show() for the buttons, the blinking highlight, the texts and the picture request. Timer,
 * button and download callbacks hold the screen weakly and do nothing to it once it has been
 * removed. A report leaves the screen open; remove() ends the timer, drops the display objects and
 * frees the slot.
 */
#include "play/rankup.h"

#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/addednetwork.h"
#include "foundation/soundmanager.h"
#include "platform/runtime.h"

namespace play::rankup {

namespace {

using nlohmann::json;

std::shared_ptr<RankUpScreen>& open() {
    static std::shared_ptr<RankUpScreen> s;
    return s;
}

// Tests the scheme prefix alone, case-sensitively; a record whose image has neither prefix starts
// no download.
bool webAddress(const std::string& a) {
    return a.rfind("http://", 0) == 0 || a.rfind("https://", 0) == 0;
}

// A place below 100 is a rise; the empty record has none to show.
std::string rankString(const RankUpRecord& r) {
    // Rank 7 gives "7" and 99 gives "99", while 0 and 100 both give an empty string, so the text
    // object exists but is blank.
    return r.rank >= 1 && r.rank < 100 ? std::to_string(r.rank) : "";
}

// The score may come as a JSON number or as a string, and both get thousands separators; null or
// another type gives an empty text.
std::string scoreString(const json& score) {
    if (score.is_number())
        return foundation::comma_value(foundation::numberText(score.get<double>()));
    if (score.is_string()) return foundation::comma_value(score.get<std::string>());
    return "";
}

std::shared_ptr<platform::Text> newText(const std::string& name, const std::string& string,
                                        double x, double y, double w, double h, double size,
                                        platform::Group* parent) {
    platform::TextOptions t;
    t.text = string;
    t.width = w;
    t.height = h;
    t.font = "bold";
    t.fontSize = size;
    t.parent = parent;
    auto text = platform::newText(t);
    // With the anchor at the top left, x and y name the corner of the box rather than its centre.
    text->anchorX = text->anchorY = 0;
    text->x = x;
    text->y = y;
    text->name = name;
    return text;
}

}  // namespace

platform::Point rankTextPlace(const std::string& rank) {
    // An empty rank counts as short and takes the first place. A second digit widens the text, so
    // "12" starts 8 points further left than "7".
    return rank.size() <= 1 ? platform::Point{235, 129} : platform::Point{227, 130};
}

RankUpScreen::RankUpScreen(foundation::Delegate delegate, RankUpRecord data)
    : delegate_(std::move(delegate)), data_(std::move(data)) {}

std::shared_ptr<foundation::CustomButton> RankUpScreen::button(const std::string& name) const {
    auto it = btn_.find(name);
    return it == btn_.end() ? nullptr : it->second;
}

std::shared_ptr<platform::Text> RankUpScreen::text(const std::string& name) const {
    auto it = texts_.find(name);
    return it == texts_.end() ? nullptr : it->second;
}

void RankUpScreen::build() {
    group_ = platform::newGroup();
    group_->name = "rankup";
    auto view = platform::newImage("resource/image/bg1_night.png", platform::BaseDir::Resource, 480,
                                   320, group_.get());
    if (view) {
        view->anchorX = view->anchorY = 0;
        view->name = "view";
    }
    auto mask = platform::newRect(0, 0, 480, 320, group_.get());
    mask->anchorX = mask->anchorY = 0;
    mask->fill = {0, 0, 0, 255};
    mask->alpha = 0.8;
    mask->name = "mask";
    // The veil keeps every touch from what lies below.
    mask->addTouchListener([](const platform::TouchEvent&) { return true; });
    mask->addTapListener([](const platform::TapEvent&) { return true; });
    if (auto board = foundation::imageResize("resource/image/bg_rankingup.png", 240 - 269.0 / 2,
                                             160 - 215.0 / 2, 269, 215, group_.get()))
        board->name = "board";
}

void RankUpScreen::show() {
    // Needs build() to have made the group, and runs once: a second call would add the buttons,
    // texts and timer again.
    if (removed_ || shown_ || !group_) return;
    shown_ = true;
    std::weak_ptr<RankUpScreen> weak = std::static_pointer_cast<RankUpScreen>(self());

    // 1. The buttons, side by side under the board, "timeline" on the left.
    auto makeButton = [&](const std::string& name, std::string none, std::string over, double x,
                          double w) {
        foundation::ButtonParams p;
        p.none = std::move(none);
        p.over = std::move(over);
        p.x = x;
        // The board ends at 160 + 107.5 = 267.5, so the buttons start at 271.5 and end at 309.5,
        // inside the 320-point height. Across, "timeline" covers 94 to 236 and "ok" 244 to 328,
        // which leaves 8 points between them.
        p.y = 160 + 215.0 / 2 + 4;
        p.w = w;
        p.h = 38;
        p.evt = {{"name", name}};
        p.onEvent = [weak, name](const foundation::ButtonEvent& e) {
            if (e.phase != "release") return;
            if (auto s = weak.lock()) s->report(name);
        };
        auto b = foundation::CustomButton::create(std::move(p));
        b->button()->name = name;
        group_->insert(b->button());
        btn_[name] = b;
    };
    makeButton("timeline", "resource/image/btn_post_timeline.png",
               "resource/image/btn_post_timeline_over.png", 240 - 142 - 4, 142);
    makeButton("ok", foundation::convertLanguage("resource/image/btn_ok_small"),
               foundation::convertLanguage("resource/image/btn_ok_small_over"), 240 + 4, 84);

    // 2. The highlight, alternating four times a second.
    highLight1_ =
        foundation::imageResize("resource/image/highlight_1.png", 180, 60, 120, 120, group_.get());
    highLight2_ =
        foundation::imageResize("resource/image/highlight_2.png", 180, 60, 120, 120, group_.get());
    if (highLight1_) highLight1_->name = "highLight1";
    if (highLight2_) {
        highLight2_->name = "highLight2";
        // One image starts hidden so that the timer, which swaps the two, has exactly one visible
        // at a time.
        highLight2_->isVisible = false;
    }
    effectTimer_ = group_->runtime().performWithDelay(
        250,
        [weak](const platform::TimerEvent&) {
            auto s = weak.lock();
            if (!s || s->removed_ || !s->highLight1_ || !s->highLight2_) return;
            // The state is read once before either image changes; the second assignment would
            // otherwise see the value the first had just written.
            const bool first = s->highLight1_->isVisible;
            s->highLight1_->isVisible = !first;
            s->highLight2_->isVisible = first;
        },
        0, group_);

    // 3. The frame over the highlight.
    if (auto back = foundation::imageResize("resource/image/img_rankingup.png", 240 - 229.0 / 2, 60,
                                            229, 154, group_.get()))
        back->name = "back";

    // 4. and 5. The rank, the name and the score.
    const std::string rank = rankString(data_);
    const auto at = rankTextPlace(rank);
    auto rankText = newText("rankText", rank, at.x, at.y, 50, 0, 24, group_.get());
    rankText->align = platform::TextAlign::Center;
    texts_["rankText"] = rankText;
    texts_["name"] = newText("name", data_.name, 175, 181, 80, 50, 10, group_.get());
    texts_["score"] = newText("score", scoreString(data_.score), 262, 188, 0, 0, 13, group_.get());

    // 6. The picture; a fresh cached copy answers inside the call.
    if (!webAddress(data_.img)) return;
    // Asked for last, because the answer may come at once and the picture must be inserted above
    // the frame and texts already in the group.
    foundation::network::image(data_.img, [weak](const foundation::network::DownloadEvent& e) {
        auto s = weak.lock();
        if (!s || s->removed_) {
            // An image that arrives after the screen has closed has no owner here, so it is taken
            // off the display at once.
            if (e.image) e.image->removeSelf();
            return;
        }
        if (e.code == 200 && e.image) s->pictureArrived(e.image);
    });
}

void RankUpScreen::pictureArrived(std::shared_ptr<platform::Image> image) {
    // A later picture replaces the earlier one, so two never lie over each other.
    if (picture_) picture_->removeSelf();
    picture_ = std::move(image);
    picture_->name = "picture";
    group_->insert(picture_);
    picture_->anchorX = picture_->anchorY = 0.5;
    // Whatever size and scale the download came with, it ends as a 25-point square centred on
    // (155, 194).
    picture_->setSize(25, 25);
    picture_->xScale = picture_->yScale = 1;
    picture_->x = 155;
    picture_->y = 194;
}

void RankUpScreen::report(const std::string& phase) {
    if (removed_) return;
    foundation::makeSound().play("ui_button.wav");
    foundation::NotifyEvent e;
    e.name = "rankup";
    e.phase = phase;
    e.target = self();
    // The receiver may call remove() during the report, which clears delegate_; the copy stays
    // valid until notify returns.
    const foundation::Delegate delegate = delegate_;
    foundation::notify(delegate, e);
}

void RankUpScreen::remove() {
    if (removed_) return;
    // Set first, so that a nested call returns at once and callbacks see the screen as closed
    // while it is being taken apart.
    removed_ = true;
    if (picture_) picture_->removeSelf();
    picture_.reset();
    for (auto& [name, b] : btn_) b->remove();
    btn_.clear();
    if (highLight1_) highLight1_->removeSelf();
    if (highLight2_) highLight2_->removeSelf();
    highLight1_.reset();
    highLight2_.reset();
    effectTimer_.cancel();
    texts_.clear();
    if (group_) group_->removeSelf();
    group_.reset();
    delegate_ = nullptr;
    // The slot may hold the last reference to this screen. The local copy keeps the object alive
    // until the function ends, and the comparison leaves a newer screen in the slot alone.
    auto keep = open();
    if (keep.get() == this) open().reset();
}

std::shared_ptr<RankUpScreen> create(foundation::Delegate delegate, RankUpRecord data) {
    if (auto old = open()) old->remove();
    auto screen = std::make_shared<RankUpScreen>(std::move(delegate), std::move(data));
    // Stored before building, so current() already finds the screen while build() and show() run.
    open() = screen;
    screen->build();
    screen->show();
    return screen;
}

std::shared_ptr<RankUpScreen> current() {
    return open();
}

void show() {
    if (auto s = open()) s->show();
}

void remove() {
    if (auto s = open()) s->remove();
}

}  // namespace play::rankup

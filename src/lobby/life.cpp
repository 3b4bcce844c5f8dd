/*
 * Draws the hearts bar from the count and due time in the store, and runs a countdown to the next
 * heart while fewer than five are held. Creation builds the board and the timer, starts the timer
 * or first asks the server for a due time, then draws. When the timer ends, the player's record is
 * requested, and a usable reply redraws the hearts and starts the next countdown or shows MAX. The
 * callbacks hold the bar weakly and check removed_, so a late one changes nothing.
 */
#include "lobby/life.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/addeddisplay.h"
#include "foundation/datamanager.h"
#include "foundation/preference.h"

namespace lobby {
namespace {

// The strip, from its top-left corner: the countdown at its left end, five heart places, the
// overflow count at its right end.
constexpr double kLeft = 86, kTop = 6, kWidth = 180, kHeight = 30;
constexpr double kTimeX = kLeft + 24, kTextY = kTop + kHeight / 2;
constexpr double kHeartLeft = kLeft + 48, kHeartTop = kTop + 6, kHeartStep = 22;
constexpr double kHeartW = 20, kHeartH = 18;
constexpr double kOverX = kLeft + kWidth - 12;
// Before the first heart comes; a time long past.
constexpr double kUnsetDue = 60;
// The server is asked this long after the heart is due.
constexpr double kAskAfter = 2;

// NAN stands for a missing entry, so absence and a non-finite stored value both come back as
// nullopt, and the callers put kUnsetDue in their place.
std::optional<double> storedDue() {
    const double d = foundation::TempPreference.get("info", "next_heart_restore_date", NAN);
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace

std::shared_ptr<Life> Life::init(LifeParams params) {
    std::shared_ptr<Life> life(new Life(std::move(params)));
    // onCreate runs after the shared pointer exists, because weak_from_this would be empty inside
    // the constructor and no callback would ever reach the bar.
    life->onCreate();
    return life;
}

int Life::storedCount() {
    auto n = foundation::DataManager::getHeart();
    if (!n || !std::isfinite(*n)) return 0;
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined. The fraction is dropped, so 4.9 gives 4.
    return static_cast<int>(std::clamp(*n, -1e9, 1e9));
}

void Life::onCreate() {
    bar_ = platform::newGroup(params_.group.get());
    bar_->name = "life";
    heartBoard_ = foundation::imageResize("resource/image/bg_heart_box.png", kLeft, kTop, kWidth,
                                          kHeight, bar_.get());

    std::weak_ptr<Life> weak = weak_from_this();
    foundation::CountdownParams c;
    c.x = kTimeX;
    c.y = kTextY;
    c.fontSize = 11;
    c.listener = [weak] {
        if (auto self = weak.lock(); self && !self->removed_) self->restore();
    };
    t_ = foundation::CountdownTimerView::create(std::move(c));
    t_->time()->name = "life_time";

    if (storedCount() >= kMaxShown) {
        t_->time()->setText("MAX");
    } else {
        const double due = storedDue().value_or(kUnsetDue);
        if (due < 0) {
            // No due time yet: the server gives one first.
            foundation::network::userInfo([weak](foundation::NotifyEvent& e) {
                auto self = weak.lock();
                if (!self || self->removed_ || e.code.value_or(0) != 200) return;
                self->startCountdown(storedDue().value_or(kUnsetDue));
            });
        } else {
            startCountdown(due);
        }
    }
    drawHeart();
    showText();
}

void Life::startCountdown(double due) {
    if (!t_) return;
    // A due time of 0 is passed on unchanged; any other value is moved two seconds later, so 60
    // becomes 62.
    t_->countDown(due == 0 ? 0 : due + kAskAfter);
}

void Life::showText() {
    if (t_ && t_->time() && bar_) bar_->insert(t_->time());
}

void Life::restore() {
    std::weak_ptr<Life> weak = weak_from_this();
    foundation::network::userInfo([weak](foundation::NotifyEvent& e) {
        auto self = weak.lock();
        if (!self || self->removed_) return;
        // Any other answer leaves the bar waiting: the client has shown its alert. A record
        // without the count is no answer either, or the bar would ask again every second.
        if (e.code.value_or(0) != 200) return;
        if (!e.data.is_object() || !e.data.contains("heart")) return;
        const double due = storedDue().value_or(kUnsetDue);
        self->drawHeart();
        if (storedCount() >= kMaxShown) {
            if (self->t_) {
                self->t_->stop();
                self->t_->time()->setText("MAX");
            }
            return;
        }
        self->startCountdown(due);
        self->showText();
    });
}

void Life::drawHeart() {
    if (removed_ || !bar_) return;
    const int count = storedCount();
    // The owner's number gets the whole count, while the bar splits it: with 7 hearts the owner
    // shows 7, the bar five full hearts and a 2. A missing owner or number skips this.
    if (auto* owner = dynamic_cast<HeartsNumberOwner*>(params_.delegate.object().get()))
        if (auto number = owner->heartsNumber()) number->setText(std::to_string(count));
    if (count >= kMaxShown && t_ && t_->time()) {
        t_->time()->setText("MAX");
        t_->stop();
    }
    for (auto& h : backHeart_) h->removeSelf();
    for (auto& h : fillHeart_) h->removeSelf();
    backHeart_.clear();
    fillHeart_.clear();
    // The empty hearts are drawn first so that the full ones, at the same places, cover them.
    // Places start at x 134 and step by 22, so the fifth spans 222 to 242, left of the overflow
    // count at 254.
    for (int i = 0; i < kMaxShown; ++i) {
        auto h = foundation::imageResize("resource/image/img_heart_off.png",
                                         kHeartLeft + i * kHeartStep, kHeartTop, kHeartW, kHeartH,
                                         bar_.get());
        if (h) backHeart_.push_back(h);
    }
    for (int i = 0; i < std::min(count, kMaxShown); ++i) {
        auto h = foundation::imageResize("resource/image/img_heart_on.png",
                                         kHeartLeft + i * kHeartStep, kHeartTop, kHeartW, kHeartH,
                                         bar_.get());
        if (h) {
            h->name = "life_heart";
            fillHeart_.push_back(h);
        }
    }
    const std::string over = std::to_string(count > kMaxShown ? count - kMaxShown : 0);
    if (!overHeart_) {
        platform::TextOptions o;
        o.text = over;
        o.font = "bold";
        o.fontSize = 12;
        o.x = kOverX;
        o.y = kTextY;
        o.parent = bar_.get();
        overHeart_ = platform::newText(o);
        overHeart_->name = "life_over";
    } else {
        overHeart_->setText(over);
    }
    // The count stays above the hearts.
    overHeart_->toFront();
    if (t_ && t_->time() && t_->time()->parent() == bar_.get()) t_->time()->toFront();
}

void Life::remove() {
    if (removed_) return;
    // The flag is set before anything is taken down, so a listener or reply that runs meanwhile or
    // later stops at its check. A second call returns at once.
    removed_ = true;
    if (t_) t_->remove();
    t_.reset();
    backHeart_.clear();
    fillHeart_.clear();
    overHeart_.reset();
    heartBoard_.reset();
    if (bar_) bar_->removeSelf();
    bar_.reset();
    params_ = {};
}

}  // namespace lobby

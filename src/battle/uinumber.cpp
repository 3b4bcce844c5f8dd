/*
 * Draws the gold, score, hit and combo counters with picture digits under one common group. Gold
 * and score are redrawn in place, while hits and combos share one routine that shows number and
 * title together as a pop-up. That routine builds the pop-up at the first count above or below
 * zero, then reuses it with a new random place, tilt and size, and hides it at zero.
 */
#include "battle/uinumber.h"

#include "battle/services.h"

namespace battle {
namespace {

// Maps each digit to its picture name: with the prefix "hit", '7' becomes "hit7".
std::map<char, std::string> digits(const std::string& prefix) {
    std::map<char, std::string> out;
    for (char c = '0'; c <= '9'; ++c) out[c] = prefix + c;
    return out;
}

}  // namespace

std::shared_ptr<UiNumber> UiNumber::create(const UiNumberParams& params) {
    return start(std::make_shared<UiNumber>(), params);
}

void UiNumber::onNew(const UiNumberParams& params) {
    // Must come before the numbers, which take this group as their parent.
    viewGroup_ = platform::newGroup();
    auto make = [&](double x, double y, const char* align, const char* sheet, const char* prefix) {
        ImageNumberParams p;
        p.x = x;
        p.y = y;
        p.align = align;
        p.filepath = sheet;
        p.imageName = digits(prefix);
        p.parent = viewGroup_.get();
        return ImageNumber::create(p);
    };
    gold_ = make(460, 51, "right", "resource/sprite/number_small", "number");
    score_ = make(80, 5, "left", "resource/sprite/number_small", "number");
    hit_ = make(310, 110, "right", "resource/sprite/number_combo", "hit");
    combo_ = make(260, 170, "right", "resource/sprite/number_combo", "combo");
}

// Without a value the last number drawn stays.
void UiNumber::gold(std::optional<double> n) {
    if (!alive() || !n) return;
    gold_->draw(*n);
}

void UiNumber::score(std::optional<double> n) {
    if (!alive() || !n) return;
    score_->draw(*n);
}

void UiNumber::hit(double n) {
    static const PopUp rule{350, 460, 200, 300, 2, "resource/image/typo_hit.png", 42, 32, 310, 112};
    count(n, rule, hit_, hitGroup_);
}

void UiNumber::combo(double n) {
    static const PopUp rule{400, 460, 270, 300, 3, "resource/image/typo_combo.png",
                            82,  34,  260, 170};
    count(n, rule, combo_, comboGroup_);
}

// The group is passed by reference, so the first count stores the new pop-up in the caller's own
// member and later counts find it there.
void UiNumber::count(double n, const PopUp& rule, const std::shared_ptr<ImageNumber>& number,
                     std::shared_ptr<platform::Group>& group) {
    if (!alive()) return;
    if (n == 0) {
        if (group) group->isVisible = false;
        return;
    }
    // Drawn before the group is measured below, so the first pop-up's bounds include the digits.
    number->draw(n);
    if (group) {
        group->isVisible = true;
        const double x = static_cast<double>(randomInt(rule.xLow, rule.xHigh));
        const double y = static_cast<double>(randomInt(rule.yLow, rule.yHigh));
        const double t = static_cast<double>(randomInt(5, 15));
        const double k = static_cast<double>(randomInt(1, rule.kHigh));
        // The group turns and grows about its bottom-right corner, which lands on (x, y).
        group->x = x;
        group->y = y;
        group->rotation = -t;
        // A k of 2 gives a scale of 1.2.
        group->xScale = group->yScale = 1 + k / 10;
        group->toFront();
    } else {
        group = platform::newGroup(viewGroup_.get());
        // Moves the digits into the pop-up so that they turn and grow with the title.
        if (number->display()) group->insert(number->display()->shared_from_this());
        auto title = platform::newImage(rule.title, platform::BaseDir::Resource, rule.titleW,
                                        rule.titleH, group.get());
        if (title) {
            title->anchorX = 0;
            title->anchorY = 0;
            title->x = rule.titleX;
            title->y = rule.titleY;
        }
        // Anchored at its bottom-right corner without moving: the first count shows where it
        // was built, upright and at full size.
        const platform::Bounds b = group->localBounds();
        group->anchorChildren = true;
        group->anchorX = 1;
        group->anchorY = 1;
        if (!b.empty()) {
            group->x = b.xMax;
            group->y = b.yMax;
        }
    }
    // Done for new and reused pop-ups alike, so the latest count lies above the other one.
    viewGroup_->insert(group);
    viewGroup_->toFront();
}

// Only hides the pop-up; the next count other than zero shows it again.
void UiNumber::hitHide() {
    if (alive() && hitGroup_) hitGroup_->isVisible = false;
}

void UiNumber::comboHide() {
    if (alive() && comboGroup_) comboGroup_->isVisible = false;
}

void UiNumber::onRemove() {
    // Looping over the members' addresses lets reset clear the members themselves and not copies.
    // The numbers go before the groups that hold their digits.
    for (auto* n : {&gold_, &score_, &hit_, &combo_}) {
        if (*n) (*n)->remove();
        n->reset();
    }
    for (auto* g : {&hitGroup_, &comboGroup_}) {
        if (*g) (*g)->removeSelf();
        g->reset();
    }
    if (viewGroup_) viewGroup_->removeSelf();
    viewGroup_.reset();
    Lifecycle::onRemove();
}

}  // namespace battle

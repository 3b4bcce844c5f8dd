/*
 * Draws a paged help dialog and lets the player leaf through it. `init` closes the dialog opened
 * before, then `show` builds the view set and its button handlers. A press on next or previous
 * goes through `turn`, which moves `page_` and has `showPage` redraw the picture and the texts
 * from it. The X only reports to the delegate: the dialog stays up until `remove` runs, called
 * from outside, by the next `init` or by the destructor.
 */
#include "equipment/help.h"

#include <array>

#include "equipment/layout.h"
#include "foundation/addeddisplay.h"
#include "foundation/addedlocalization.h"
#include "platform/runtime.h"

namespace equipment {

using foundation::Anchor;
using foundation::ViewSpec;

namespace {

constexpr double kBoardW = 420, kBoardH = 300;
constexpr double kImageW = 300, kImageH = 140;

// Held weakly, so remembering the open dialog doesn't keep it alive; once its owners let go,
// `lock` gives null and `init` has nothing to close.
std::weak_ptr<HelpDialog>& currentHelp() {
    static std::weak_ptr<HelpDialog> h;
    return h;
}

void setVisible(const foundation::ViewSet& set, const std::string& name, bool on) {
    if (auto b = set.button(name); b && b->button()) b->button()->isVisible = on;
}

}  // namespace

// Pages count from 1 and the array from 0. The page is clamped first, so no number reads outside
// the array: 0 gives the first text, 3 gives `texts[2]` and 9 gives the last.
const std::string& helpPageText(int page) {
    static const std::array<std::string, HelpDialog::kPages> texts = {
        "A heart is needed to play the game and\nwill be acquired every 8 minutes.\nYou may ask your friends to "
        "send you\nfree hearts.",
        "Tap the screen to attack the zombies.",
        "You can use skills with swiping the screen\nvertically. Skills need coldown time.",
        "Upgrade your weapons and equip\nan elemental orb to defeat zombies easily.",
        "Effective use of items will bring you more score.",
    };
    return texts[static_cast<std::size_t>(std::clamp(page, 1, HelpDialog::kPages) - 1)];
}

std::shared_ptr<HelpDialog> HelpDialog::init(std::weak_ptr<OlderDelegate> delegate) {
    if (auto old = currentHelp().lock()) old->remove();
    std::shared_ptr<HelpDialog> help(new HelpDialog());
    currentHelp() = help;
    help->delegate_ = std::move(delegate);
    // `show` calls `shared_from_this`, so it must wait until a shared pointer owns the dialog and
    // can't move into the constructor.
    help->show();
    return help;
}

HelpDialog::~HelpDialog() { remove(); }

std::shared_ptr<platform::Group> HelpDialog::viewGroup() const { return view_ ? view_->group() : nullptr; }

void HelpDialog::show() {
    auto& rt = platform::Runtime::current();
    const double W = rt.contentWidth(), H = rt.contentHeight();
    // Centres the board: on a 480 by 320 screen, left is 30 and top is 10.
    const double left = (W - kBoardW) / 2, top = (H - kBoardH) / 2;
    std::weak_ptr<HelpDialog> weak = std::static_pointer_cast<HelpDialog>(shared_from_this());

    std::vector<ViewSpec> specs;
    specs.push_back(maskSpec("mask", 0.9));
    specs.push_back(foundation::imageSpec("view", "resource/image/bg_help.png", left, top, kBoardW, kBoardH));
    struct Button {
        const char* name;
        const char* image;
        double x, y, w, h;
    };
    // All three buttons stand 8 units inside the board's side edges; for next that is 44 - 36, for
    // the X 39 - 31.
    const Button buttons[] = {
        {"next", "resource/image/btn_next.png", left + kBoardW - 44, top + 70, 36, 56},
        {"prev", "resource/image/btn_previous.png", left + 8, top + 70, 36, 56},
        {"cancel", "resource/image/btn_x.png", left + kBoardW - 39, top + 8, 31, 28},
    };
    for (const auto& b : buttons) {
        ViewSpec s;
        s.type = "button";
        s.name = b.name;
        s.none = b.image;
        s.x = b.x;
        s.y = b.y;
        s.w = b.w;
        s.h = b.h;
        s.evt = nlohmann::json{{"name", b.name}};
        const std::string name = b.name;
        // The dialog holds the view set, which holds this handler, so a strong capture would form
        // a cycle. `self` then keeps the dialog alive to the end of the handler, even if the
        // delegate drops it during the report.
        s.onEvent = [weak, name](const foundation::ButtonEvent& e) {
            auto self = weak.lock();
            if (!self || self->removed_) return;
            // Pages turn on the press; every button sounds on the release.
            if (e.phase == "press" && name != "cancel") self->turn(name == "next" ? 1 : -1);
            if (e.phase != "release") return;
            buttonSound();
            if (name != "cancel") return;
            OlderEvent report;
            report.title = "help";
            report.status = "cancel";
            report.target = self;
            if (auto d = self->delegate_.lock()) d->notifyOlder(report);
        };
        specs.push_back(std::move(s));
    }
    auto page = foundation::textSpec("txtPage", "", W / 2, top + 36 + kImageH + 6, 13, Anchor::TopCenter);
    specs.push_back(page);
    specs.push_back(foundation::textSpec("str", "", W / 2, top + 36 + kImageH + 28, 11, Anchor::TopCenter,
                                         kBoardW - 100));
    view_ = foundation::ViewManager.create(keepLoadable(std::move(specs)));
    view_->group()->name = "help";
    page_ = 1;
    setVisible(*view_, "prev", false);
    showPage();
}

// A step past either end is ignored. From page 4, a step of 1 gives 5, which equals `kPages`, so
// next is hidden and previous stays.
void HelpDialog::turn(int step) {
    const int to = page_ + step;
    if (to < 1 || to > kPages) return;
    page_ = to;
    setVisible(*view_, "next", page_ < kPages);
    setVisible(*view_, "prev", page_ > 1);
    showPage();
}

// The picture isn't part of the view set's specs, so it is swapped by hand; without removing the
// old one, each turn would leave another picture in the group.
void HelpDialog::showPage() {
    if (!view_) return;
    auto& rt = platform::Runtime::current();
    const double W = rt.contentWidth(), H = rt.contentHeight();
    if (img_) img_->removeSelf();
    img_ = foundation::imageResize("resource/image/img_help_" + std::to_string(page_) + "p.png", (W - kImageW) / 2,
                                   (H - kBoardH) / 2 + 36, kImageW, kImageH, view_->group().get());
    if (auto t = view_->as<platform::Text>("txtPage")) t->setText(std::to_string(page_) + "/" + std::to_string(kPages));
    if (auto t = view_->as<platform::Text>("str")) t->setText(foundation::localization(helpPageText(page_)));
}

// Setting the flag first makes a second call, such as the destructor's, do nothing.
void HelpDialog::remove() {
    if (removed_) return;
    removed_ = true;
    if (img_) img_->removeSelf();
    img_.reset();
    foundation::ViewManager.remove(view_);
    view_.reset();
    delegate_.reset();
}

}  // namespace equipment

/*
 * Turns the touches on a display group into press, drag and release reports for one handler. A
 * touch that begins on the group takes the focus, and until it ends only events with its id count.
 * Moves swap the two images and report whether the finger is inside, and the end reports a release
 * only if the finger is still over the button. The handler may remove the button during a report,
 * so the code after a report must not rely on the group.
 */
#include "foundation/custombutton.h"

#include "platform/runtime.h"

namespace foundation {

namespace {

std::shared_ptr<platform::Image> image(const std::string& path, double w, double h,
                                       platform::Group& parent) {
    if (path.empty()) return nullptr;
    auto img = platform::newImage(path, platform::BaseDir::Resource, w, h, &parent);
    if (!img) return nullptr;
    img->anchorX = 0;
    img->anchorY = 0;
    return img;
}

}  // namespace

std::shared_ptr<CustomButton> CustomButton::create(ButtonParams params) {
    std::shared_ptr<CustomButton> b(new CustomButton(std::move(params)));
    // Must come after the shared_ptr exists, since newButton takes a weak pointer to the button.
    b->group_ = b->newButton();
    b->group_->x = b->params_.x;
    b->group_->y = b->params_.y;
    return b;
}

CustomButton::~CustomButton() = default;

std::shared_ptr<platform::Group> CustomButton::newButton() {
    auto g = platform::newGroup();
    none_ = image(params_.none, params_.w, params_.h, *g);
    over_ = image(params_.over, params_.w, params_.h, *g);
    if (over_) over_->isVisible = false;
    // The button owns the group and the group owns this listener; a strong pointer here would be a
    // cycle that keeps both alive.
    std::weak_ptr<CustomButton> weak = weak_from_this();
    g->addTouchListener([weak](const platform::TouchEvent& e) {
        if (auto self = weak.lock()) self->onTouch(e);
        return false;
    });
    return g;
}

bool CustomButton::inside(double x, double y) const {
    return group_ && group_->contentBounds().contains(x, y);
}

void CustomButton::showPressed(bool pressed) {
    // Without a released image there is nothing to swap back to, so the pressed one stays
    // hidden.
    if (!none_ || !over_) return;
    none_->isVisible = !pressed;
    over_->isVisible = pressed;
}

void CustomButton::report(const char* phase) {
    if (!params_.onEvent) return;
    ButtonEvent ev{phase, shared_from_this(), params_.id, params_.evt};
    auto handler = params_.onEvent;  // the handler may remove the button
    handler(ev);
}

bool CustomButton::onTouch(const platform::TouchEvent& e) {
    if (!group_) return false;
    // The handler may drop the last outside reference, and members are still used after the
    // report.
    auto keep = shared_from_this();
    using platform::TouchPhase;
    if (e.phase == TouchPhase::Began) {
        // Another finger holds it, unless that touch lost the focus without ending here.
        if (focused_ && e.id != touchId_ && group_->runtime().focus(touchId_) == group_)
            return false;
        focused_ = true;
        touchId_ = e.id;
        group_->runtime().setFocus(group_, e.id);
        showPressed(true);
        report("press");
        return false;
    }
    if (!focused_ || e.id != touchId_) return false;
    if (e.phase == TouchPhase::Moved) {
        // Without a pressed image no drag phases are reported at all.
        if (!over_) return false;
        const bool in = inside(e.x, e.y);
        showPressed(in);
        report(in ? "pressin" : "pressover");
        return false;
    }
    // Phases other than Began and Moved end the press here.
    showPressed(false);
    const bool in = inside(e.x, e.y);
    focused_ = false;
    // Fetched before the report, because a handler that calls remove empties `group_`. `focused_`
    // is already false by then, so remove leaves the focus alone and it is given back below.
    auto& rt = group_->runtime();
    if (in) report("release");
    rt.setFocus(nullptr, e.id);
    return false;
}

void CustomButton::remove() {
    if (!group_) return;
    if (focused_) group_->runtime().setFocus(nullptr, touchId_);
    focused_ = false;
    // Emptying the member first makes isRemoved true, and a nested remove harmless, while the
    // group is being taken down.
    auto g = std::move(group_);
    g->removeSelf();
    none_.reset();
    over_.reset();
}

}  // namespace foundation

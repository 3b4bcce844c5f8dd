/*
 * Keeps two matching images and swaps them by fading one in while the other stays as it is
 * underneath. onChange picks the direction from the night image's alpha and fade does the work,
 * with the images, the current one and the running transitions all kept in v under string keys.
 * bgNow changes as soon as a fade starts, and the image left behind is hidden only when the fade
 * completes.
 */
#include "stage/createbackground.h"

#include "foundation/addeddisplay.h"
#include "foundation/random.h"
#include "platform/transition.h"

namespace stage {

namespace {
constexpr double kWidth = 480, kHeight = 320;
}

std::shared_ptr<DayNightBackground> DayNightBackground::create() {
    std::shared_ptr<DayNightBackground> bg(new DayNightBackground());
    // One draw serves both images, so they match: 3 gives "bg3_night.png" and "bg3.png".
    const auto index = foundation::randomInt(1, 4);
    const std::string base = std::string("resource/image/") + "bg" + std::to_string(index);
    // Night first, so that the day image lies in front of it.
    auto night = foundation::imageResize(base + "_night.png", 0, 0, kWidth, kHeight);
    // Starting at 0 makes the first onChange choose night.
    if (night) night->alpha = 0;
    auto day = foundation::imageResize(base + ".png", 0, 0, kWidth, kHeight);
    bg->v->set("index", Value(index));
    bg->v->set("bgNight", Value(DisplayRef::wrap(night)));
    bg->v->set("bgDay", Value(DisplayRef::wrap(day)));
    bg->v->set("bgNow", bg->v->get("bgDay"));
    return bg;
}

int DayNightBackground::index() const {
    // 0 lies outside the drawn range of 1 to 4 and marks a removed background.
    return live() ? static_cast<int>(v->get("index").number()) : 0;
}
std::shared_ptr<platform::Image> DayNightBackground::bgDay() const {
    return live() ? displayAs<platform::Image>(v->get("bgDay")) : nullptr;
}
std::shared_ptr<platform::Image> DayNightBackground::bgNight() const {
    return live() ? displayAs<platform::Image>(v->get("bgNight")) : nullptr;
}
std::shared_ptr<platform::Image> DayNightBackground::bgNow() const {
    return live() ? displayAs<platform::Image>(v->get("bgNow")) : nullptr;
}

void DayNightBackground::fade(const char* toKey, const char* otherKey, const char* handleKey) {
    const Value to = v->get(toKey);
    // Set before the transition, so a caller can bring the incoming image forward as soon as
    // onChange returns.
    v->set("bgNow", to);
    auto image = displayOf(to);
    if (!image) return;
    std::weak_ptr<DayNightBackground> weak =
        std::static_pointer_cast<DayNightBackground>(shared_from_this());
    // Copied into strings because the completion step runs long after this call has returned.
    const std::string other = otherKey, now = toKey;
    auto handle = platform::transitionTo(
        image, {.alpha = 1, .time = kFadeMs, .onComplete = [weak, other, now] {
                    auto self = weak.lock();
                    if (!self || !self->live()) return;
                    // Hidden only now, when the incoming image is opaque, so no gap shows during
                    // the fade. After a fade to day this is also what lets the next onChange
                    // choose night.
                    if (auto o = displayOf(self->v->get(other))) o->alpha = 0;
                    self->v->set("bgNow", self->v->get(now));
                }});
    // Kept under "day" or "night" so that onRemove can find the transition and cancel it.
    v->set(handleKey, Value(TransitionRef::wrap(handle)));
}

std::string DayNightBackground::onChange() {
    if (!live()) return {};
    auto night = bgNight();
    // Exact equality: a night image part-way in counts as night shown.
    if (!night || night->alpha == 0) {
        fade("bgNight", "bgDay", "night");
        return "night";
    }
    fade("bgDay", "bgNight", "day");
    return "day";
}

void DayNightBackground::onRemove() {
    if (live()) {
        // The transitions stop before their images go, so none is left running on a removed image.
        for (const char* key : {"day", "night"})
            if (auto t = v->get(key).as<TransitionRef>()) t->handle.cancel();
        for (const char* key : {"bgDay", "bgNight"})
            if (auto d = displayOf(v->get(key))) d->removeSelf();
    }
    Object::onRemove();
}

}  // namespace stage

/*
 * Timed modifiers that are actors themselves and hang on another actor, lending it their stat
 * model. Hanging stamps the start time, starts either a repeating timer or an expiry timer, and
 * enters the modifier in the target's views and its model in the target's outer stats; removal
 * undoes these entries. The expiry timer itself removes nothing: it reports an "expire" event to
 * the model's delegate, which has to end the modifier. The name passes through a static slot that
 * create fills and onNew empties, so the two must follow one another directly.
 */
#include "battle/buffer.h"

#include "battle/battleevent.h"
#include "battle/services.h"

namespace battle {
namespace {

// The name travels beside the construction record, which is the actor base's.
std::string& pendingName() {
    static std::string name;
    return name;
}

ActorParams actorParams(const BufferParams& params) {
    ActorParams p;
    p.model = params.model;
    p.x = params.x;
    p.y = params.y;
    p.delegate = params.delegate;
    return p;
}

}  // namespace

const ClassData& Buffer::classData() {
    static const ClassData data = [] {
        // Built once, since derived records point at this one by address.
        ClassData d;
        d.name = "buffer";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<Buffer>(); };
        return d;
    }();
    return data;
}

const ClassData& ItemActor::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "itemactor";
        d.base = &Buffer::classData();
        d.make = [] { return std::make_shared<ItemActor>(); };
        return d;
    }();
    return data;
}

std::shared_ptr<Buffer> Buffer::create(const BufferParams& params) {
    pendingName() = params.name;
    return std::static_pointer_cast<Buffer>(Actor::create(classData(), actorParams(params)));
}

std::shared_ptr<ItemActor> ItemActor::create(const BufferParams& params) {
    pendingName() = params.name;
    return std::static_pointer_cast<ItemActor>(Actor::create(classData(), actorParams(params)));
}

void Buffer::onNew(const ActorParams& params) {
    Actor::onNew(params);
    // The clear that follows matters because a moved-from string has unspecified content; it
    // leaves no name behind for the next one made.
    name_ = std::move(pendingName());
    pendingName().clear();
    group->x = params.x;
    group->y = params.y;
}

void Buffer::reportModel(const std::string& phase) {
    if (!alive() || !model) return;
    auto event = makeEvent("model", phase, model);
    foundation::notify(model->delegate, event);
}

void Buffer::hang(const std::shared_ptr<Actor>& target) {
    // If this turns back, hung_ is not set, and ItemActor::apply then reports nothing.
    if (!alive() || !target || !target->alive() || !target->model) return;
    auto self = std::static_pointer_cast<Buffer>(shared());
    model->inner.set("create_time", static_cast<double>(now()));
    const double interval = model->inner.numberOr("interval_time", 0);
    const double duration = model->inner.numberOr("duration_time", 0);
    target_ = target;
    // The interval goes first: with an interval of 500 and a duration of 5000 the model is applied
    // every 500 ms and no expiry is set.
    if (interval > 0) {
        inntervalTimer();
    } else if (duration > 0) {
        model->inner.set("expire_time", model->inner.numberOr("create_time", 0) + duration);
        expireTimer();
    }
    target->view.set(static_cast<const void*>(this), makeView(self));
    if (target->group) target->group->insert(group);
    // A model already hanging under the same name is replaced, whereas the view key is the
    // object's address and so differs for each living modifier.
    target->model->outer[name_] = model;
    hung_ = true;
}

void Buffer::apply(const std::shared_ptr<Actor>& target) {
    hang(target);
}

void ItemActor::apply(const std::shared_ptr<Actor>& target) {
    hang(target);
    if (hung_) reportModel("apply");
}

void Buffer::expireTimer() {
    if (!alive() || !model) return;
    // A renewal comes through here while the old timer still runs; without this removal both would
    // fire.
    if (expire_) expire_->remove();
    expire_.reset();
    const double remaining = model->inner.numberOr("expire_time", 0) - static_cast<double>(now());
    if (remaining <= 0) return;
    std::weak_ptr<Actor> weak = shared();
    expire_ = timer(remaining, [weak](const platform::TimerEvent&) {
        auto self = std::static_pointer_cast<Buffer>(weak.lock());
        if (!self || !self->alive() || !self->model) return;
        // The timer fires on the frame of the end itself, where the strict lookup test would
        // still keep the modifier: at or after its end it has expired.
        const double end = self->model->inner.numberOr("expire_time", 0);
        if (end > 0 && static_cast<double>(now()) >= end) {
            self->reportModel("expire");
        } else {
            // The end was moved on after this timer was set, so it waits again for what is left.
            self->expireTimer();
        }
    });
}

void Buffer::inntervalTimer() {
    if (!alive() || !model) return;
    if (interval_) interval_->remove();
    interval_.reset();
    const double interval = model->inner.numberOr("interval_time", 0);
    if (interval <= 0) return;
    std::weak_ptr<Actor> weak = shared();
    interval_ = timer(
        interval,
        [weak](const platform::TimerEvent&) {
            auto self = weak.lock();
            if (self && self->alive() && self->model) self->model->apply();
        },
        0);
}

void ItemActor::renewal(double ms) {
    if (!alive() || !model || ms <= 0) return;
    auto held = target();
    if (!held || !held->model || !held->model->outer.count(name_)) return;
    // A repeating modifier only has its interval started afresh, and no "renewal" is reported.
    if (model->inner.numberOr("interval_time", 0) > 0) {
        inntervalTimer();
        return;
    }
    const double remaining = model->inner.numberOr("expire_time", 0) - static_cast<double>(now());
    // The new end counts from now and does not add up: with 2000 ms left, a renewal by 5000 leaves
    // 5000, not 7000. An item with its full duration still ahead is left alone.
    if (remaining < model->inner.numberOr("duration_time", 0)) {
        model->inner.set("expire_time", static_cast<double>(now()) + ms);
        expireTimer();
        reportModel("renewal");
    }
}

std::shared_ptr<Buffer> Buffer::newBarrier(const std::shared_ptr<Actor>& target) {
    if (!target || !target->alive()) return nullptr;
    auto sprite = std::make_shared<std::weak_ptr<ActionSprite>>();
    auto absorbed = std::make_shared<double>(0);
    auto holder = std::make_shared<std::weak_ptr<Buffer>>();
    BufferParams p;
    p.name = "barrier";
    p.model = StatBlock{{"anti_attack_chance_force", true},
                        {"anti_knockback", 100},
                        {"immunity", 100},
                        {"immunity_chance", 100},
                        {"duration_time", 1000}};
    p.delegate = foundation::Delegate([sprite, absorbed, holder](foundation::NotifyEvent& e) {
        auto self = holder->lock();
        if (!self || !self->alive() || e.name != "model") return;
        if (e.phase == "anti_attack_chance_force") {
            if (const auto* f = findBattleFields(e); f && f->value) *absorbed += *f->value;
            const double age =
                static_cast<double>(now()) - (self->model->inner.numberOr("create_time", 0) +
                                              self->model->inner.numberOr("paused_time", 0));
            if (*absorbed > 100 && age > 1000) self->remove();
        } else if (e.phase == "expire") {
            self->remove();
        }
    });
    auto barrier = create(p);
    *holder = barrier;
    ActionSpriteParams s;
    s.filename = "effect_item_active";
    s.motion = std::vector<MotionRow>{{"effect", "barrierfront", 0}};
    s.parent = barrier->group.get();
    // Made here and not on an "apply" event, because Buffer::apply, unlike ItemActor's, reports
    // none.
    if (auto made = barrier->newSprite(s)) {
        barrier->view.set("effect", makeView(made));
        made->play("effect");
        *sprite = made;
    }
    barrier->apply(target);
    return barrier;
}

void Buffer::onRemove() {
    if (expire_) expire_->remove();
    if (interval_) interval_->remove();
    expire_.reset();
    interval_.reset();
    // The target is held weakly and may be gone by now. Its entries are taken out before the base
    // class's own removal runs.
    if (auto held = target_.lock()) {
        held->view.erase(static_cast<const void*>(this));
        if (held->model) held->model->outer.erase(name_);
    }
    target_.reset();
    hung_ = false;
    Actor::onRemove();
}

}  // namespace battle

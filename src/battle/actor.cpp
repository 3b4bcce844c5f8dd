/*
 * Builds battle actors from chained class records and carries them through pause, resume, cancel
 * and removal. Class fields are looked up from the kind towards its bases, copied, and overlaid
 * with the record's values, so an actor changes its own copy and not the shared class record.
 * Views are kept in order and get a pause, resume or cancel before the group does. Once the actor
 * is no longer alive, those calls do nothing.
 */
#include "battle/actor.h"

namespace battle {

// Only fields the other state has set are taken, so an overlay can replace a value but not clear
// one: count 2 overlaid with a state that sets only capacity 3 gives count 2, capacity 3.
void ActorState::overlay(const ActorState& o) {
    auto take = [](auto& mine, const auto& theirs) {
        if (theirs) mine = theirs;
    };
    take(camp, o.camp);
    take(type, o.type);
    take(name, o.name);
    take(count, o.count);
    take(capacity, o.capacity);
    take(splash, o.splash);
    take(effect, o.effect);
    take(manualCollision, o.manualCollision);
    take(ignoreBullet, o.ignoreBullet);
    // Hit counts merge key by key: {a:1, b:2} overlaid with {b:5} gives {a:1, b:5}.
    for (const auto& [k, v] : o.collision) collision[k] = v;
    take(collisionType, o.collisionType);
    take(easing, o.easing);
    take(timeScale, o.timeScale);
    take(feature, o.feature);
    take(boss_type, o.boss_type);
    if (!o.masterActor.expired()) masterActor = o.masterActor;
    take(isAlive, o.isAlive);
}

// A known key keeps its place in the order and only its handle changes; the old handle is released
// here, not cancelled or removed.
void ViewTable::put(ViewEntry entry) {
    for (auto& e : entries_) {
        if (e.key == entry.key) {
            e.handle = std::move(entry.handle);
            return;
        }
    }
    entries_.push_back(std::move(entry));
}

void ViewTable::set(const std::string& name, std::shared_ptr<ViewHandle> handle) {
    put({name, std::move(handle)});
}

void ViewTable::set(const void* object, std::shared_ptr<ViewHandle> handle) {
    put({object, std::move(handle)});
}

std::shared_ptr<ViewHandle> ViewTable::get(const std::string& name) const {
    for (const auto& e : entries_)
        if (auto* k = std::get_if<std::string>(&e.key); k && *k == name) return e.handle;
    return nullptr;
}

void ViewTable::erase(const std::string& name) {
    std::erase_if(entries_, [&](const ViewEntry& e) {
        auto* k = std::get_if<std::string>(&e.key);
        return k && *k == name;
    });
}

void ViewTable::erase(const void* object) {
    std::erase_if(entries_, [&](const ViewEntry& e) {
        auto* k = std::get_if<const void*>(&e.key);
        return k && *k == object;
    });
}

// The table is empty before the caller walks the result, so a handle that erases itself on removal
// cannot disturb that loop.
std::vector<ViewEntry> ViewTable::takeAll() {
    auto out = std::move(entries_);
    entries_.clear();
    return out;
}

// Each field falls through to the base kind's.
#define VAROZ_FIELD(type, fn, member)                   \
    const type& ClassData::fn() const {                 \
        for (const ClassData* c = this; c; c = c->base) \
            if (c->member) return c->member;            \
        return member;                                  \
    }
// Stops at the first kind that sets the field and takes its value whole, not merged with the
// base's. When none sets it, this kind's own empty optional comes back, so callers need a default.
VAROZ_FIELD(std::optional<std::string>, codeField, code)
VAROZ_FIELD(std::optional<StatBlock>, modelField, model)
VAROZ_FIELD(std::optional<ActorState>, stateField, state)
VAROZ_FIELD(std::optional<SpriteData>, spriteDataField, spriteData)
#undef VAROZ_FIELD

std::shared_ptr<Controller> ClassData::controllerField() const {
    for (const ClassData* c = this; c; c = c->base)
        if (c->controller) return c->controller;
    return nullptr;
}

const SpriteData* ClassData::sprite(const std::string& name) const {
    for (const ClassData* c = this; c; c = c->base)
        if (auto it = c->sprites.find(name); it != c->sprites.end()) return &it->second;
    return nullptr;
}

const ClassEvent* ClassData::eventField() const {
    for (const ClassData* c = this; c; c = c->base)
        if (c->event) return &*c->event;
    return nullptr;
}

// A kind without a factory uses its nearest base's, and gets a plain Actor when the chain has
// none.
std::shared_ptr<Actor> ClassData::makeInstance() const {
    for (const ClassData* c = this; c; c = c->base)
        if (c->make) return c->make();
    return std::make_shared<Actor>();
}

const ClassData& ClassData::actor() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "actor";
        d.event = ClassEvent{"actor", "new", "exit"};
        return d;
    }();
    return data;
}

std::shared_ptr<Actor> Actor::create(const ClassData& cls, const ActorParams& params) {
    auto instance = cls.makeInstance();
    // The class is kept as a bare pointer, so cls must outlive the actor. It is set before start()
    // because onNew and classEvent read it.
    instance->class_ = &cls;
    return start(std::move(instance), params);
}

const ClassEvent* Actor::classEvent() const {
    return class_->eventField();
}

void Actor::onNew(const ActorParams& params) {
    // The class's tables are copied; the record's values are laid over the copy.
    StatBlock stats = class_->modelField().value_or(StatBlock{});
    if (params.model) stats.overlay(*params.model);
    group = foundation::newManagedGroup();
    state = class_->stateField().value_or(ActorState{});
    if (params.state) state.overlay(*params.state);
    model = StatModel::create(stats);
    // The actor itself is the model's delegate; shared() needs it to be owned by a shared_ptr
    // already.
    model->delegate = foundation::Delegate(shared());
    controller = params.controller ? params.controller : class_->controllerField();
    if (!controller) controller = DefaultController::instance();
    base_ = group;
    x = params.x;
    y = params.y;
    // The state's scale wins over the parameter's: state 0.5 with parameter 2 gives 0.5.
    timeScale = state.timeScale ? state.timeScale : params.timeScale;
    world_ = params.world;
    chase_ = params.chase;
}

std::shared_ptr<ActionSprite> Actor::newSprite(ActionSpriteParams params) {
    if (!alive()) return nullptr;
    return ActionSprite::create(params);
}

foundation::ManagedTimerRef Actor::timer(double delayMs, platform::TimerListener fn,
                                         int iterations) {
    if (!alive() || !group) return nullptr;
    return group->timer(delayMs, std::move(fn), iterations);
}

void Actor::transition(platform::TransitionParams params) {
    if (!alive() || !group) return;
    group->transition(std::move(params));
}

void Actor::pause() {
    if (!alive()) return;
    for (const auto& e : view.entries()) e.handle->pause();
    if (group) group->pause();
    if (model) model->pause();
}

void Actor::resume() {
    if (!alive()) return;
    for (const auto& e : view.entries()) e.handle->resume();
    if (group) group->resume();
    if (model) model->resume();
}

void Actor::cancel() {
    if (!alive()) return;
    for (const auto& e : view.entries()) e.handle->cancel();
    if (group) group->cancel();
}

ActionResult Actor::action(const ActionEvent& event) {
    if (!alive() || !controller) return std::nullopt;
    // Keeps the actor in memory until the controller returns, even if handling the event drops the
    // last other reference.
    auto hold = shared();
    return controller->notify(*this, event);
}

foundation::Reply Actor::notify(foundation::NotifyEvent& event) {
    if (!alive()) return nullptr;
    return foundation::notify(delegate, event);
}

// The group doubles as the guard: once it is reset, a second call skips the teardown and only runs
// the base's part.
void Actor::onRemove() {
    if (group) {
        cancel();
        // Views go one by one: a modifier's removal still finds this actor's model.
        for (auto& entry : view.takeAll()) entry.handle->remove();
        model.reset();
        base_.reset();
        group->remove();
        group.reset();
    }
    Lifecycle::onRemove();
}

}  // namespace battle

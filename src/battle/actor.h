#pragma once
// The base of every battle actor: a stat model merged from its class and its record, a
// controller, an owning display group, the views that pause, resume, cancel and go with it,
// the world and a delegate. Every actor reports {name "actor", phase "new"} when made and
// {name "actor", phase "exit"} when removed.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "battle/actionsprite.h"
#include "battle/controller.h"
#include "battle/lifecycle.h"
#include "battle/model.h"
#include "foundation/managedgroup.h"
#include "platform/easing.h"

namespace battle {

class Actor;

// The actor's own state. A record's state is laid over the class's field by field.
struct ActorState {
    std::optional<std::string> camp;  // "player", "enemy"
    std::optional<std::string> type;  // "entity", "bullet", "effect"
    std::optional<std::string> name;
    std::optional<int> count;     // hits per enemy
    std::optional<int> capacity;  // enemies before a projectile is spent
    std::optional<bool> splash;
    std::optional<EffectData> effect;
    std::optional<bool> manualCollision;
    std::optional<bool> ignoreBullet;
    std::map<std::string, int> collision;      // per-enemy hit counts
    std::optional<std::string> collisionType;  // "y", "full"
    std::optional<platform::Easing> easing;
    std::optional<double> timeScale;
    std::optional<std::string> feature;
    std::optional<std::string> boss_type;
    std::weak_ptr<Actor> masterActor;
    std::optional<bool> isAlive;

    void overlay(const ActorState& other);
};

// A request to the world's modifier service ("barrier", "superbomb", "drain_dual",
// "hppotion", "mppotion", ...).
struct BufferRequest {
    std::string name;
    std::weak_ptr<Actor> target;
    std::optional<double> time, value, hpValue, spValue;
};

// The world as actors see it.
class ActorWorld {
  public:
    virtual ~ActorWorld() = default;
    virtual void buffer(const BufferRequest& request) = 0;
    // A one-shot effect at a display object, at a scale.
    virtual void effect(const EffectData& effect, platform::DisplayObject& at, double scale) = 0;
    virtual void notify(foundation::NotifyEvent& event) = 0;
};

// Anything an actor pauses, resumes, cancels and removes with itself.
class ViewHandle {
  public:
    virtual ~ViewHandle() = default;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void cancel() = 0;
    virtual void remove() = 0;
};

template <class T>
struct ViewOf : ViewHandle {
    std::shared_ptr<T> o;
    void pause() override { o->pause(); }
    void resume() override { o->resume(); }
    void cancel() override { o->cancel(); }
    void remove() override { o->remove(); }
};

template <class T>
std::shared_ptr<ViewHandle> makeView(std::shared_ptr<T> object) {
    auto w = std::make_shared<ViewOf<T>>();
    w->o = std::move(object);
    return w;
}

// The object a view wraps when it was made from a T, else null.
template <class T>
std::shared_ptr<T> viewObject(const std::shared_ptr<ViewHandle>& handle) {
    auto* typed = dynamic_cast<ViewOf<T>*>(handle.get());
    return typed ? typed->o : nullptr;
}

// Ordered views, keyed by a name or by the object itself.
struct ViewEntry {
    std::variant<std::string, const void*> key;
    std::shared_ptr<ViewHandle> handle;
};
class ViewTable {
  public:
    void set(const std::string& name, std::shared_ptr<ViewHandle> handle);
    void set(const void* object, std::shared_ptr<ViewHandle> handle);
    // A literal name is a name, not an object key.
    void set(const char* name, std::shared_ptr<ViewHandle> handle) {
        set(std::string(name), std::move(handle));
    }
    void erase(const char* name) { erase(std::string(name)); }
    std::shared_ptr<ViewHandle> get(const std::string& name) const;
    void erase(const std::string& name);
    void erase(const void* object);
    const std::vector<ViewEntry>& entries() const { return entries_; }
    // Takes every entry out, in order.
    std::vector<ViewEntry> takeAll();

  private:
    void put(ViewEntry entry);
    std::vector<ViewEntry> entries_;
};

struct ActorParams {
    std::optional<StatBlock> model;
    std::optional<ActorState> state;
    std::shared_ptr<Controller> controller;
    double x = 0, y = 0;
    std::optional<double> timeScale;
    std::weak_ptr<ActorWorld> world;
    foundation::Delegate delegate;
    std::weak_ptr<Actor> chase;  // enemies: the actor they walk to and attack
};

// The class fields of a kind. Absent fields fall through to the base kind's.
struct ClassData {
    std::string name;
    const ClassData* base = nullptr;
    std::function<std::shared_ptr<Actor>()> make;
    std::optional<std::string> code;
    std::optional<StatBlock> model;
    std::optional<ActorState> state;
    std::shared_ptr<Controller> controller;
    std::optional<SpriteData> spriteData;
    std::map<std::string, SpriteData> sprites;  // further sprite records by name
    std::optional<ClassEvent> event;

    const std::optional<std::string>& codeField() const;
    const std::optional<StatBlock>& modelField() const;
    const std::optional<ActorState>& stateField() const;
    std::shared_ptr<Controller> controllerField() const;
    const std::optional<SpriteData>& spriteDataField() const;
    const SpriteData* sprite(const std::string& name) const;
    const ClassEvent* eventField() const;
    std::shared_ptr<Actor> makeInstance() const;

    // The actor base's own class data.
    static const ClassData& actor();
};

class Actor : public Lifecycle, public foundation::Notifier {
  public:
    // Makes an instance of the kind `cls` (its factory, else a plain actor).
    static std::shared_ptr<Actor> create(const ClassData& cls, const ActorParams& params);

    // The base set-up; every kind's onNew calls it first.
    virtual void onNew(const ActorParams& params);

    std::shared_ptr<ActionSprite> newSprite(ActionSpriteParams params);
    // A timer of the actor's group, nothing once the actor is removed.
    foundation::ManagedTimerRef timer(double delayMs, platform::TimerListener fn,
                                      int iterations = 1);
    // A transition of the actor's group; a new one cancels the one running.
    void transition(platform::TransitionParams params);
    void pause();
    void resume();
    void cancel();
    // Hands the event to the controller; kinds override it with their own actions.
    virtual ActionResult action(const ActionEvent& event);
    // Forwards the event to the delegate; kinds override it to act on their sprites' and
    // model's events first.
    foundation::Reply notify(foundation::NotifyEvent& event) override;

    // The kind's alive flag, wherever it keeps it; kinds that keep it elsewhere override this.
    virtual bool isAlive() const {
        if (!alive()) return false;
        if (model && model->state.isAlive) return *model->state.isAlive;
        return state.isAlive.value_or(true);
    }

    const ClassData& classData() const { return *class_; }
    std::shared_ptr<ActorWorld> world() const { return world_.lock(); }
    std::shared_ptr<Actor> chase() const { return chase_.lock(); }
    void setChase(std::weak_ptr<Actor> chase) { chase_ = std::move(chase); }
    // The display object that places the actor and carries its collision box.
    platform::DisplayObject* base() const { return base_.get(); }
    void setBase(std::shared_ptr<platform::DisplayObject> base) { base_ = std::move(base); }
    std::shared_ptr<Actor> shared() { return std::static_pointer_cast<Actor>(shared_from_this()); }

    std::shared_ptr<StatModel> model;
    ActorState state;
    ViewTable view;
    std::shared_ptr<foundation::ManagedGroup> group;
    std::shared_ptr<Controller> controller;
    double x = 0, y = 0;
    std::optional<double> timeScale;
    // Running renewable effects by "buff" + the effect's word.
    std::map<std::string, std::shared_ptr<Actor>> buff;

  protected:
    const ClassEvent* classEvent() const override;
    void onRemove() override;

  private:
    const ClassData* class_ = &ClassData::actor();
    std::weak_ptr<ActorWorld> world_;
    std::weak_ptr<Actor> chase_;
    std::shared_ptr<platform::DisplayObject> base_;
};

}  // namespace battle

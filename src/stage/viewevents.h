#pragma once
// What the stage's grid objects (entities, impacts) share: weak references kept in tables,
// the bridge from a view's reports to stage event tables, sounds by name, and the lenient
// readers of template numbers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "battle/view.h"
#include "stage/value.h"

namespace stage {

// An object held weakly, for lists that must not keep what they name alive (an entity's
// fired impacts, an impact's struck targets). Nothing once the object is gone or removed.
class WeakRef : public Object {
  public:
    static std::shared_ptr<WeakRef> wrap(const ObjectPtr& object);
    ObjectPtr get() const;

  private:
    WeakRef() = default;
    std::weak_ptr<Object> object_;
};
// The object in `v` (itself, or what a WeakRef names), or null when gone or removed.
ObjectPtr objectOf(const Value& v);

// Turns a view's report into an event table {name, phase, target, view, ...}: `target` is
// the sprite's wrapper (the view's when it has no sprite), `view` the holder's view value,
// and `noMotion` and `actuator` are carried over. The sprite wrapper is made once per sprite.
class ViewEventBridge {
  public:
    TablePtr toEvent(const foundation::NotifyEvent& event, const Value& viewValue);
    // The same event with the holder's own fields already in: `holderKey` (a name that sorts
    // before "name", such as "entity" or "impact") with `holder`, and "nowMotion" when
    // `nowMotion` is given and not empty. The holder's later writes of them then find their
    // entries, and every entry goes in at the end of the table.
    TablePtr toEvent(const foundation::NotifyEvent& event, const Value& viewValue,
                     std::string_view holderKey, const Value& holder,
                     const std::string* nowMotion = nullptr);
    // To be called once the holder's event is done with (and the caller's own hold on it
    // dropped): the table is kept for the next event, without its references, unless somebody
    // kept it. Frame events come by the thousand, and nearly every listener only reads them.
    void release();
    // An event that nobody is there to hear: no table is made, but the serials that its table
    // (and a new sprite wrapper) would take are taken, so that every later identity stays the
    // same, and the wrapper is kept as `toEvent` would keep it.
    void pass(const Value& viewValue);

  private:
    // Wraps the holder's sprite anew when it changed or its wrapper no longer names it; true
    // when it did. `beforeWrap` runs first (a new table takes its serial before the wrapper).
    template <class F>
    bool rewrap(const Value& viewValue, F&& beforeWrap);
    TablePtr build(const foundation::NotifyEvent& e, const Value& viewValue,
                   std::string_view holderKey, const Value& holder, const std::string* nowMotion,
                   bool keep);
    TablePtr last_;
    std::shared_ptr<DisplayRef> spriteRef_;
    const platform::Sprite* sprite_ = nullptr;
    // What the wrapper's own look-up would check, kept here so that a check is a few loads:
    // the sprite's runtime (null when the sprite was removed when wrapped) and the sprite.
    platform::Runtime* spriteRuntime_ = nullptr;
    std::uint64_t spriteSerial_ = 0;
    std::weak_ptr<platform::DisplayObject> spriteWeak_;
};

// Lets go of a holder's event when its handling ends, however it ends: the holder's own hold
// first, then the bridge's references.
struct BridgeRelease {
    ViewEventBridge& bridge;
    Value& event;
    ~BridgeRelease() {
        event = Value();
        bridge.release();
    }
};

// A view record from a view spec table: `resource`, the `motion` texts, `xSize`, `ySize`,
// `xUnit`, `yUnit` and `flip`; every other field goes to `extra`.
battle::ViewData viewDataFromSpec(const Value& spec);

// Plays a sound by name (a path when it holds "/", else a file of "resource/sound/") through
// the global player; nothing without a player or a name.
void playSound(const Value& name);

// A number or numeric text; `fallback` for anything else (NaN included).
double numberOr(const Value& v, double fallback = 0);
// A time in ms: a number or numeric text, 0 for anything else, and never below 0.
double timeOf(const Value& v);

// Keeps an object alive until `release`: a timer that never fires holds it, so the end of
// the runtime frees it too. (No release at destruction: the object only dies once the timer
// let go of it.)
class KeepAlive {
  public:
    void hold(std::shared_ptr<void> object);
    void release();

  private:
    platform::TimerHandle timer_;
};

}  // namespace stage

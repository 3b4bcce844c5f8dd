#pragma once
// Timed modifiers: small actors whose stat model, while hung on a target, adds its values to
// the target's through the target's `outer`. A modifier stands in the target's view table, so
// the target's pause, resume and removal reach it; its expiry and interval timers run on its
// own group. `ItemActor` announces when it is applied and can be renewed.
#include <memory>
#include <string>

#include "battle/actor.h"

namespace battle {

struct BufferParams {
    std::string name;  // the key in the target's `outer`
    StatBlock model;   // stats plus duration_time / interval_time (ms, 0 = none)
    foundation::Delegate delegate;
    double x = 0, y = 0;  // the modifier's group inside the target's
};

class Buffer : public Actor {
  public:
    static const ClassData& classData();
    static std::shared_ptr<Buffer> create(const BufferParams& params);

    void onNew(const ActorParams& params) override;

    // Hangs the modifier on `target` and starts its timing.
    virtual void apply(const std::shared_ptr<Actor>& target);
    void expireTimer();
    void inntervalTimer();
    // A 1000 ms attack block on `target` that ends once older than 1000 ms with more than 100
    // absorbed. Nothing calls it; the live barrier is the catalogue's.
    static std::shared_ptr<Buffer> newBarrier(const std::shared_ptr<Actor>& target);

    const std::string& name() const { return name_; }
    std::shared_ptr<Actor> target() const { return target_.lock(); }
    bool hung() const { return hung_; }

  protected:
    void onRemove() override;
    // ModelEvent `phase` with the modifier's model as target, through the model's delegate.
    void reportModel(const std::string& phase);
    void hang(const std::shared_ptr<Actor>& target);

    std::string name_;
    std::weak_ptr<Actor> target_;
    bool hung_ = false;
    foundation::ManagedTimerRef expire_;
    foundation::ManagedTimerRef interval_;
};

class ItemActor : public Buffer {
  public:
    static const ClassData& classData();
    static std::shared_ptr<ItemActor> create(const BufferParams& params);

    void apply(const std::shared_ptr<Actor>& target) override;
    // Lets `ms` remain (see the catalogue's renewal rule).
    void renewal(double ms);
};

}  // namespace battle

/*
 * Ties timers and one transition to a display group so they pause, resume and end together.
 * Handles are collected as timers start, and expired ones are dropped before each new timer, pause
 * or resume. After remove() the other calls do nothing, and those that return a handle give an
 * inactive one.
 */
#include "battle/battlegroup.h"

namespace battle {

std::shared_ptr<BattleGroup> BattleGroup::create(platform::Group* parent) {
    std::shared_ptr<BattleGroup> group(new BattleGroup());
    group->display_ = platform::newGroup(parent);
    return group;
}

BattleGroup::~BattleGroup() = default;

void BattleGroup::prune() {
    std::erase_if(timers_, [](const platform::TimerHandle& t) { return t.isExpired(); });
}

platform::TimerHandle BattleGroup::timer(double delayMs, platform::TimerListener fn,
                                         int iterations) {
    if (removed_) return {};
    prune();
    auto handle = platform::performWithDelay(delayMs, std::move(fn), iterations, display_);
    timers_.push_back(handle);
    return handle;
}

platform::TransitionHandle BattleGroup::transition(platform::TransitionParams params) {
    if (removed_) return {};
    transition_.cancel();
    transition_ = platform::transitionTo(display_, std::move(params));
    return transition_;
}

void BattleGroup::pause() {
    if (removed_) return;
    prune();
    for (const auto& t : timers_) t.pause();
    transition_.pause();
}

void BattleGroup::resume() {
    if (removed_) return;
    prune();
    for (const auto& t : timers_) t.resume();
    transition_.resume();
}

void BattleGroup::cancel() {
    if (removed_) return;
    // The list is moved out first, so the loop does not depend on timers_ while it runs.
    const auto timers = std::move(timers_);
    timers_.clear();
    for (const auto& t : timers) t.cancel();
    transition_.cancel();
}

void BattleGroup::remove() {
    if (removed_) return;
    // Must come before removed_ is set, since cancel() returns at once on a removed group.
    cancel();
    removed_ = true;
    display_->removeSelf();
}

}  // namespace battle

/*
 * Keeps a BattleFields record in an event's extra map under one fixed key, made on first mutable
 * access and only looked up on const access.
 */
#include "battle/battleevent.h"

namespace battle {
namespace {
constexpr const char* kFieldsKey = "battle";
}

BattleFields& battleFields(foundation::NotifyEvent& event) {
    auto it = event.extra.find(kFieldsKey);
    // A value of another type under the key makes any_cast return null, and is then replaced by an
    // empty BattleFields.
    if (it == event.extra.end() || !std::any_cast<BattleFields>(&it->second))
        it = event.extra.insert_or_assign(kFieldsKey, BattleFields{}).first;
    return *std::any_cast<BattleFields>(&it->second);
}

const BattleFields* findBattleFields(const foundation::NotifyEvent& event) {
    return event.get<BattleFields>(kFieldsKey);
}

foundation::NotifyEvent makeEvent(std::string name, std::string phase,
                                  std::shared_ptr<foundation::EventTarget> target) {
    foundation::NotifyEvent event;
    event.name = std::move(name);
    event.phase = std::move(phase);
    event.target = std::move(target);
    return event;
}

}  // namespace battle

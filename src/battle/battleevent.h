#pragma once
// The battle's fields of an event (actor, model and sprite events are NotifyEvents that carry
// them): who hit, with which stats, and the value a modifier is told of.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/addedvalidation.h"

namespace battle {

class StatModel;
class Actor;

struct BattleFields {
    std::shared_ptr<StatModel> subject;
    std::shared_ptr<StatModel> object;
    std::weak_ptr<Actor> shooter;
    std::weak_ptr<Actor> sender;
    std::optional<double> value;
    std::optional<nlohmann::json> bullet;  // {position}
};

// The event's battle fields, made on first use.
BattleFields& battleFields(foundation::NotifyEvent& event);
// The event's battle fields, or null when it has none.
const BattleFields* findBattleFields(const foundation::NotifyEvent& event);

foundation::NotifyEvent makeEvent(std::string name, std::string phase,
                                  std::shared_ptr<foundation::EventTarget> target);

}  // namespace battle

#pragma once
// What an actor does by default when asked: one step toward the chased actor or an attack, the
// resolution of a hit, a push back, the mana check and payment of a skill, and the regeneration
// of health and mana that follows damage or spending. It keeps no state: all of it lives in the
// actor and its stat model.
#include <memory>
#include <optional>
#include <string>

namespace battle {

class Actor;
class StatModel;

// The record an actor's `action` takes.
struct ActionEvent {
    std::string name;  // "move", "hit", "knockback", "skill", "attack", "death", "idle", ...
    std::shared_ptr<StatModel> subject{};  // the attacker's or pusher's stats
    std::weak_ptr<Actor> shooter{};        // the attacking actor
    std::optional<std::string> state{};    // "wind" for the wind's skill
    bool noAttack = false;                 // move: step only
    bool check = false;                    // skill: ask, do not pay
    std::optional<double> x{}, y{};        // move, attack, skill: the touch's point
    std::weak_ptr<Actor> target{};         // hit: the object that delivered it (the bomb)
};

// true / false / nothing, as each rule gives.
using ActionResult = std::optional<bool>;

class Controller {
  public:
    virtual ~Controller() = default;
    virtual ActionResult notify(Actor& actor, const ActionEvent& event) = 0;
};

class DefaultController : public Controller {
  public:
    ActionResult notify(Actor& actor, const ActionEvent& event) override;

    static const std::shared_ptr<DefaultController>& instance();
    // Starts the 100 ms regeneration of "health" or "mana" when it is due and not running.
    static void regenerate(Actor& actor, const std::string& kind);

  private:
    ActionResult move(Actor& actor, const ActionEvent& event);
    ActionResult hit(Actor& actor, const ActionEvent& event);
    ActionResult knockback(Actor& actor, const ActionEvent& event);
    ActionResult skill(Actor& actor, const ActionEvent& event);
};

}  // namespace battle

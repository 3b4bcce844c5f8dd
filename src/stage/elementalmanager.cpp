/*
 * Turns the damage type of a hit into effects on the enemy that was hit. The entry point walks the
 * type table and writes the effect's name and chance into the shared parameter table just before
 * each named effect runs, since the effects read them from there. Slows, stuns and transforms keep
 * their state in a named slot under the enemy's control.debuff table. Delayed parts hold the enemy
 * weakly and look it up again when they fire, because it may have died in between.
 */
#include "stage/elementalmanager.h"

#include <map>
#include <string>

#include "foundation/defaultdata.h"
#include "foundation/random.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/enemyfactory.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/tablejson.h"

namespace stage::elementalmanager {

using namespace actionfactory::support;
using actionfactory::checkTargetNil;
using foundation::randomInt;

namespace {

using Effect = void (*)(const Value&);

// Gives null for an object that is gone, is no Entity or is no longer live, so a delayed callback
// needs just one test before it touches the enemy.
std::shared_ptr<Entity> liveEntity(const std::weak_ptr<Object>& weak) {
    auto e = std::dynamic_pointer_cast<Entity>(weak.lock());
    return e && e->isLive() ? e : nullptr;
}

// The pointer is not owning and depends on the view, so callers fetch it again in each callback
// and do not store it.
platform::Sprite* spriteOf(const Value& entity) {
    auto v = viewOfEntity(entity);
    return v ? v->sprite() : nullptr;
}

// Replaces the whole tint, so the last effect to call it decides the color. The channels are
// narrowed to 8 bits without clamping and must be within 0 to 255. An entity without a sprite is
// left alone.
void tint(const Value& entity, int r, int g, int b, int a = 255) {
    if (auto* s = spriteOf(entity))
        s->tint = platform::Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                  static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a)};
}

platform::Sprite* eventSprite(const Value& event) {
    auto v = viewOf(event["view"]);
    return v ? v->sprite() : nullptr;
}

// A number of an elemental's effect record; 0 where the record has none.
double effectNumber(const char* name, const char* key) {
    // A key that is missing or holds no number reads as 0, so an incomplete record gives an effect
    // with no duration or no bonus instead of an error.
    const auto& rec = foundation::defaultdata::elementalEffect(name);
    const auto it = rec.find(key);
    return it != rec.end() && it->is_number() ? it->get<double>() : 0;
}

// The chance, then the exception words (key + "less", then those of the record).
bool gate(const Value& params) {
    // The lowest roll is 1, so a percent of 0 never passes, 30 passes on rolls 1 to 30, and 100
    // passes on any roll.
    const double percent = numberOr(params["percent"]);
    if (static_cast<double>(randomInt(1, 100)) > percent) return false;
    auto words = L{params["key"].text() + "less"};
    if (const auto& more = params["exception"].table())
        more->forEach([&](const Key&, const Value& w) { words.ptr()->append(w); });
    // Any answer other than false lets the effect through, a nil included. The transforms are
    // stricter and ask for true.
    return actionfactory::checkActionException(
               T{{"target", params["oneself"]}, {"exception", Value(words)}}) != Value(false);
}

// The debuff slot of the enemy, made on first use.
TablePtr slotOf(const Value& entity, const std::string& name) {
    // Without a control table there is nowhere to keep state, and the result is null. The
    // elementals then return true without doing anything further.
    const TablePtr control = tableOf(entity, "control");
    return control ? ensureTable(*ensureTable(*control, "debuff"), name) : nullptr;
}

// A slot's timer when it is a live action record.
std::shared_ptr<ActionRecord> runningOf(const TablePtr& slot) {
    auto r = slot ? slot->get("timer").as<ActionRecord>() : nullptr;
    return r && !r->ended() ? r : nullptr;
}

// Takes the null that runningOf gives for an idle slot and does nothing with it. An ended record
// is skipped too, so its remove function is not called a second time.
void removeRecord(const std::shared_ptr<ActionRecord>& r) {
    if (!r || r->ended()) return;
    const Value remove = r->f->get("remove");
    if (remove.isFunction()) remove();
}

// A following effect view on the elemental damage sheet.
void elementView(const Value& entity, const char* motion, double ms, bool front,
                 std::function<void(platform::Sprite&)> drawn,
                 std::function<void(platform::Sprite&)> frame) {
    // The order flag is a key whose name depends on the argument, so it is added after the table
    // is made. Screen blending is set before the drawn callback, which may therefore still
    // override it.
    auto type = T{{"loop", 0}};
    type.ptr()->set(Key(front ? "toFront" : "toBack"), true);
    actionfactory::view(
        T{{"target", entity},
          {"resource", T{{"resource", "resource/sprite/effect_damage_elemental"}, {"motion", motion}}},
          {"time", T{{"continuousTime", ms}}},
          {"type", type},
          {"listener", T{{"ondraw", Function::make([drawn](const Value& e) -> Value {
                              if (auto* s = eventSprite(e)) {
                                  s->blendMode = platform::BlendMode::Screen;
                                  drawn(*s);
                              }
                              return {};
                          })},
                         {"sprite", Function::make([frame](const Value& e) -> Value {
                              if (auto* s = eventSprite(e)) frame(*s);
                              return {};
                          })}}}});
}

// Keeps a view on the enemy with a jitter while it lives, else lets it drift.
void jitterOn(platform::Sprite& s, const std::weak_ptr<Object>& enemy, int yLow, int yHigh) {
    // While the enemy lives, the position is computed afresh from its sprite, so the jitter does
    // not add up. Once it is gone, the offsets accumulate from the last place, and y can only stay
    // or grow by 1 at a time.
    if (auto e = liveEntity(enemy); e && spriteOf(Value(e))) {
        auto* es = spriteOf(Value(e));
        s.x = es->x + static_cast<double>(randomInt(-10, 10));
        s.y = es->y + static_cast<double>(randomInt(yLow, yHigh));
    } else {
        s.x += static_cast<double>(randomInt(-10, 10));
        s.y += static_cast<double>(randomInt(0, 1));
    }
}

// The growing cloud of a transform: a third of its size, growing 5/3 twice a second apart.
void cloudView(const Value& entity, const char* sheet, const char* motion,
               std::function<void(platform::Sprite&)> tintAt) {
    actionfactory::view(
        T{{"target", entity},
          {"resource", T{{"resource", sheet}, {"motion", motion}}},
          {"time", T{{"continuousTime", 3000}}},
          {"type", T{{"loop", 0}, {"toFront", true}}},
          {"listener",
           T{{"ondraw", Function::make([](const Value& e) -> Value {
                  auto* s = eventSprite(e);
                  auto ref = e["view"].as<ViewRef>();
                  if (!s || !ref) return {};
                  s->xScale /= 3;
                  s->yScale /= 3;
                  // The timer is stored in the view's own table below, so a strong reference
                  // captured in its callback could keep the view alive through its own timer.
                  std::weak_ptr<ViewRef> weak = ref;
                  const Value timer = actionfactory::actionTimer(
                      T{{"name", "change_effect_view_scale_timer"},
                        {"time", T{{"millisecond", 1000}}},
                        {"type", T{{"loop", 2}}},
                        {"items", T{{1, Function::make([weak](const Value&) -> Value {
                                         auto r = weak.lock();
                                         auto v = r && r->live() ? r->get() : nullptr;
                                         if (v && v->sprite()) {
                                             // Starting from a third, two steps give 1/3 × 5/3 ×
                                             // 5/3 = 25/27, so the cloud ends at about 93% of its
                                             // original size.
                                             v->sprite()->xScale *= 5.0 / 3;
                                             v->sprite()->yScale *= 5.0 / 3;
                                         }
                                         return {};
                                     })}}}});
                  ref->v->set(Key("scaleTimer"), timer);
                  return {};
              })},
             {"began", Function::make([tintAt](const Value& e) -> Value {
                  auto* s = eventSprite(e);
                  if (!s) return {};
                  // Alpha falls between 0.1 and 1 and is replaced, as is the rotation, while the
                  // offsets below are added to the current position.
                  s->alpha = static_cast<double>(randomInt(1, 10)) / 10;
                  tintAt(*s);
                  s->x += static_cast<double>(randomInt(-10, 10));
                  s->y += static_cast<double>(randomInt(-10, 10));
                  s->rotation = static_cast<double>(randomInt(-15, 15));
                  return {};
              })}}}});
}

// The elementals return a bool and the map holds void functions, hence the wrapping lambdas that
// drop the result. A name must be listed here for a damage type to reach its effect by text.
const std::map<std::string, Effect>& effects() {
    static const std::map<std::string, Effect> m = {
        {"iceElemental", [](const Value& p) { iceElemental(p); }},
        {"fireElemental", [](const Value& p) { fireElemental(p); }},
        {"lightningElemental", [](const Value& p) { lightningElemental(p); }},
        {"changeFeatureGold", changeFeatureGold},
        {"changeMushroom", changeMushroom},
        {"selfDeternination", selfDeternination},
        {"knockback", knockback}};
    return m;
}

}  // namespace

// Writes into the caller's own table. With an impact present, damageType is overwritten from the
// impact's model; without one, the caller's damageType stays. The exception list is replaced in
// both cases, so words the caller put there are lost. Gives nil when the argument is no table.
Value updateParamsForDamage(const Value& params) {
    const TablePtr t = params.table();
    if (!t) return {};
    const Value impact = t->get("impact");
    if (!impact.isNil()) t->set(Key("damageType"), fieldOf(impact, "model")["type"]);
    t->set(Key("exception"), L{"immunity"});
    return params;
}

void doDamage(const Value& params) {
    const TablePtr t = params.table();
    if (!t || !checkTargetNil(t->get("oneself"))) return;
    updateParamsForDamage(params);
    const TablePtr type = t->get("damageType").table();
    if (!type) return;
    // An entry can take three forms: a known effect name as key with its chance as value, a known
    // name as value with a chance of 100, or a function called with the parameters. So {knockback:
    // 40} sets percent to 40, and a list holding "knockback" sets it to 100. Text that matches no
    // effect is ignored.
    type->forEach([&](const Key& key, const Value& value) {
        // The target is checked again for each entry, because an earlier effect may have removed
        // the enemy.
        if (value.isNil() || !checkTargetNil(t->get("oneself"))) return;
        const auto& all = effects();
        if (!key.isInteger()) {
            if (auto it = all.find(key.text()); it != all.end()) {
                // All entries share one parameter table, so key and percent must be overwritten
                // before the call, or the effect would read those of the entry before it.
                t->set(Key("key"), key.text());
                t->set(Key("percent"), value);
                it->second(params);
                return;
            }
        }
        if (value.isText()) {
            if (auto it = all.find(value.text()); it != all.end()) {
                t->set(Key("key"), value.text());
                t->set(Key("percent"), 100);
                it->second(params);
            }
            return;
        }
        if (value.isFunction()) {
            t->set(Key("percent"), 100);
            value(params);
        }
    });
}

// False means that the chance or an exception stopped the effect. True is also returned when there
// is no stage state or no slot and nothing was slowed.
bool iceElemental(const Value& params) {
    if (!gate(params)) return false;
    const Value entity = params["oneself"];
    const TablePtr slot = slotOf(entity, params["key"].text() + "Elemental");
    if (!stageManager().v || !slot) return true;
    const double ms = effectNumber("ice", "continuousTime");
    const double addPercent = effectNumber("ice", "addPercent");
    const double addValue = effectNumber("ice", "addValue");
    // The new slow starts from the values the old one restores.
    removeRecord(runningOf(slot));
    // The targets are absolute values worked out from the current model. With addPercent 50 and
    // addValue 2, a duration of 1000 becomes 1000 + 2 + 500 = 1502, and a distance of 10 becomes
    // 10 + 2 - 5 = 7. The percentage slows both, while a positive addValue raises both numbers.
    const TablePtr model = modelOf(entity);
    const double duration = numberOr(model->get("actionDuration"));
    const double distance = numberOr(model->get("moveDistance"));
    std::weak_ptr<Object> weak = entity.object();
    const Value slow = actionfactory::changeStatusEntity(
        T{{"target", entity},
          {"change", T{{"model", T{{"actionDuration", duration + (addValue + duration * addPercent / 100)},
                                   {"moveDistance", distance + (addValue - distance * addPercent / 100)}}}}},
          {"time", T{{"millisecond", ms}}},
          {"type", T{{"loop", 1}}},
          {"listener", T{{"start", Function::make([weak](const Value&) -> Value {
                              if (auto e = weak.lock()) tint(Value(e), static_cast<int>(randomInt(0, 20)), 125, 255);
                              return {};
                          })},
                         {"finish", Function::make([weak](const Value&) -> Value {
                              // White is the untinted state. The object is only locked here,
                              // without the live test, and tint does nothing if no sprite is left.
                              if (auto e = weak.lock()) tint(Value(e), 255, 255, 255);
                              return {};
                          })}}}});
    // A stopped AI gets the bare parameters back: no slow runs then.
    auto record = slow.as<ActionRecord>();
    slot->set(Key("timer"), record && !record->ended() ? slow : Value());
    elementView(entity, "icefront", ms, true,
                [](platform::Sprite& s) {
                    // The cast to double comes before the division, since an integer 3 / 10 would
                    // be 0. The factors are 0.3 to 0.5 across and 0.5 to 0.7 down.
                    s.xScale *= 0.2 + static_cast<double>(randomInt(1, 3)) / 10;
                    s.yScale *= 0.4 + static_cast<double>(randomInt(1, 3)) / 10;
                },
                [](platform::Sprite& s) {
                    s.alpha = static_cast<double>(randomInt(0, 5)) / 10;
                    s.rotation = static_cast<double>(randomInt(-30, 30));
                });
    return true;
}

// The stun has two stages: when its time is up the tint is cleared, and the AI is started again
// only after one more action duration. Only the first timer is kept in the slot.
bool lightningElemental(const Value& params) {
    if (!gate(params)) return false;
    const Value entity = params["oneself"];
    const TablePtr slot = slotOf(entity, params["key"].text() + "Elemental");
    if (!stageManager().v || !slot) return true;
    const double ms = effectNumber("lightning", "continuousTime");
    // A second stun moves the end; an AI restart already waiting still comes.
    removeRecord(runningOf(slot));
    std::weak_ptr<Object> weak = entity.object();
    slot->set(Key("timer"), oneShot("lightning_stun_delay", ms, [weak] {
                  auto e = liveEntity(weak);
                  if (!e) return;
                  tint(Value(e), 255, 255, 255);
                  // Read when the stun ends and not when it begins, so a change to the action
                  // duration made in the meantime counts.
                  const double wait = numberOr(modelOf(Value(e))->get("actionDuration"));
                  std::weak_ptr<Object> again = e;
                  oneShot("lightning_stun_restart", wait, [again] {
                      if (auto live = liveEntity(again)) actionfactory::actionPlay(T{{"target", Value(live)}});
                  });
              }));
    tint(entity, static_cast<int>(randomInt(0, 100)), 200, 255);
    actionfactory::actionStop(T{{"target", entity}});
    // Each of the two views draws its own extra time, so they outlast the stun and usually end
    // apart. A stun of 2000 ms gives views of 2100 to 3000 ms.
    const double front = ms + static_cast<double>(randomInt(100, 1000));
    elementView(entity, "lightningfront", front, true,
                [](platform::Sprite& s) {
                    s.xScale *= 0.2 + static_cast<double>(randomInt(1, 3)) / 10;
                    s.yScale *= 0.2 + static_cast<double>(randomInt(1, 3)) / 10;
                },
                [weak](platform::Sprite& s) {
                    jitterOn(s, weak, -10, 10);
                    s.alpha = static_cast<double>(randomInt(0, 5)) / 10;
                    s.rotation = static_cast<double>(randomInt(-30, 30));
                });
    const double back = ms + static_cast<double>(randomInt(100, 1000));
    elementView(entity, "lightningfront", back, false,
                [](platform::Sprite& s) {
                    s.xScale *= 0.5 + static_cast<double>(randomInt(1, 5)) / 10;
                    s.yScale *= 0.5 + static_cast<double>(randomInt(1, 5)) / 10;
                },
                [weak](platform::Sprite& s) {
                    jitterOn(s, weak, -10, 10);
                    s.alpha = static_cast<double>(randomInt(0, 8)) / 10;
                    // The bolt behind the enemy is turned a quarter with a small sway, which sets
                    // it across the one in front, whose angle stays within 30 degrees of zero.
                    s.rotation = 90 + static_cast<double>(randomInt(-10, 10));
                });
    return true;
}

// Burns once, at the end of the delay, and not in ticks. The slot is only tested for here and the
// timer is not stored in it, so a second hit does not cancel or move a burn already waiting.
bool fireElemental(const Value& params) {
    if (!gate(params)) return false;
    const Value entity = params["oneself"];
    const TablePtr slot = slotOf(entity, params["key"].text() + "Elemental");
    if (!stageManager().v || !slot) return true;
    const double ms = effectNumber("fire", "continuousTime");
    const Value model = fieldOf(params["impact"], "model");
    // damageBase takes precedence over damage when the model has it. With a base of 20, addValue 5
    // and addPercent 50, the burn is 20 + 5 + 10 = 35. The sum is fixed at the hit and captured by
    // the timer, so later changes to the impact do not alter it.
    const double base = model["damageBase"].isNil() ? numberOr(model["damage"]) : numberOr(model["damageBase"]);
    const double burn = base + effectNumber("fire", "addValue") + base * effectNumber("fire", "addPercent") / 100;
    tint(entity, 255, static_cast<int>(randomInt(20, 100)), static_cast<int>(randomInt(20, 100)));
    std::weak_ptr<Object> weak = entity.object();
    oneShot("fire_burn_delay", ms, [weak, burn] {
        auto e = liveEntity(weak);
        if (!e) return;
        // The tint is cleared before the damage, which may kill the enemy.
        tint(Value(e), 255, 255, 255);
        actionfactory::damageTarget(T{{"target", Value(e)}, {"value", burn}, {"type", T{{"score", false}}}});
    });
    elementView(entity, "fireback", ms + static_cast<double>(randomInt(100, 1000)), false,
                [](platform::Sprite& s) {
                    // One factor, 0.6 to 1, is used for both axes, so the flame keeps its
                    // proportions.
                    const double scale = 0.5 + static_cast<double>(randomInt(1, 5)) / 10;
                    s.xScale *= scale;
                    s.yScale *= scale;
                },
                [weak](platform::Sprite& s) {
                    jitterOn(s, weak, -5, 20);
                    s.alpha = static_cast<double>(randomInt(0, 8)) / 10;
                });
    return true;
}

// Only the entity is passed on; chance and exceptions have been dealt with by the gate.
void selfDeternination(const Value& params) {
    if (!gate(params)) return;
    actionfactory::selfDeternination(T{{"oneself", params["oneself"]}});
}

// Rolls no chance here: percent and the exception words are not read, and the push is a fixed one
// with the weight flag set.
void knockback(const Value& params) {
    actionfactory::knockback(T{{"target", params["oneself"]},
                               {"move", T{{"x", 2}, {"y", 0}, {"duration", 300}}},
                               {"type", T{{"weight", true}}}});
}

namespace {

// The chance, the transform's own condition and its exceptions; the slot when it may start.
TablePtr transformSlot(const Value& params, bool (*condition)(const Value&)) {
    // The tests run from the roll to the exceptions, and nothing is written on the enemy until
    // they have passed. Percent works as in the gate.
    if (static_cast<double>(randomInt(1, 100)) > numberOr(params["percent"])) return nullptr;
    const Value entity = params["oneself"];
    if (!condition(entity)) return nullptr;
    const std::string key = params["key"].text();
    const Value applies = actionfactory::checkActionException(
        T{{"target", entity}, {"exception", L{key + "less", "immunity"}}});
    // Only an explicit true goes on; a nil answer stops the transform.
    if (applies != Value(true)) return nullptr;
    const TablePtr control = tableOf(entity, "control");
    if (!control) return nullptr;
    const TablePtr debuff = ensureTable(*control, "debuff");
    // The mere presence of the slot marks the transform as started. It is entered before the
    // caller sets a timer and is not taken out again here, so a second hit, during the delay or
    // after it, does not start the same transform twice.
    if (debuff->has(Key(key))) return nullptr;
    auto slot = Table::make();
    debuff->set(Key(key), slot);
    return slot;
}

}  // namespace

void changeFeatureGold(const Value& params) {
    const TablePtr slot = transformSlot(params, [](const Value& e) {
        return fieldOf(e, "model")["feature"] != Value("gold");
    });
    if (!slot) return;
    const Value entity = params["oneself"];
    cloudView(entity, "resource/sprite/effect_gold", "gold", [](platform::Sprite& s) {
        s.tint = platform::Color{255, 255, static_cast<std::uint8_t>(randomInt(100, 150)), 255};
    });
    std::weak_ptr<Object> weak = entity.object();
    // The delay equals the cloud's 3000 ms, so the change happens as the cloud ends.
    slot->set(Key("timer"), oneShot("debuff_changeFeatureGold_delay", 3000, [weak] {
                  auto e = liveEntity(weak);
                  if (!e) return;
                  const TablePtr model = modelOf(Value(e));
                  model->set(Key("name"), modelName(Value(e)) + "_gold");
                  model->set(Key("feature"), "gold");
                  // Without a factory the name and feature still change, but there is no buff
                  // effect and the old money stays.
                  if (auto factory = enemyfactory::stageFactory()) {
                      factory->createBuffEffect(Value(e));
                      const Value roll = factory->getIndemnity(Value("gold"));
                      // Only the money of the new roll is taken over; other entries of the enemy's
                      // indemnity are kept.
                      ensureTable(*model, "indemnity")->set(Key("money"), roll["money"]);
                  }
              }));
}

// Applies to enemies whose model name contains "standard". The enemy is not altered into a
// mushroom: after the delay a new one is spawned in its place and the old one is removed.
void changeMushroom(const Value& params) {
    const TablePtr slot = transformSlot(params, [](const Value& e) {
        return modelName(e).find("standard") != std::string::npos;
    });
    if (!slot) return;
    const Value entity = params["oneself"];
    auto cloudTint = [](platform::Sprite& s) {
        s.tint = platform::Color{100, static_cast<std::uint8_t>(randomInt(150, 200)),
                                 static_cast<std::uint8_t>(randomInt(0, 50)), 255};
    };
    cloudView(entity, "resource/sprite/effect_transformcloud", "transformcloud", cloudTint);
    std::weak_ptr<Object> weak = entity.object();
    slot->set(Key("timer"), oneShot("debuff_changeMushroom_delay", 3000, [weak] {
                  auto e = liveEntity(weak);
                  if (!e) return;
                  auto view = e->view();
                  auto factory = enemyfactory::stageFactory();
                  // The spawn takes its position and feature from the old enemy, so it has to come
                  // before the removal. An elite yields a normal mushroom; other features carry
                  // over.
                  if (factory && view) {
                      std::string feature = fieldOf(Value(e), "model")["feature"].text();
                      if (feature == "elite") feature = "normal";
                      factory->spawnMushroom(T{{"spawnPosition", T{{"xUnit", view->data().xUnit},
                                                                   {"yUnit", view->data().yUnit}}},
                                               {"feature", L{feature}}});
                  }
                  // Runs even when no factory or view was found, in which case the enemy goes
                  // without a replacement.
                  actionfactory::remove(T{{"target", Value(e)}});
              }));
    // Slows the enemy for the same 3000 ms as the delay, starting from its values at the hit,
    // which may already be slowed by ice. A distance of 40 becomes 20, a duration of 1000 becomes
    // 1500, and defense is set to 10 outright, not increased by it.
    const TablePtr model = modelOf(entity);
    const double duration = numberOr(model->get("actionDuration"));
    const double distance = numberOr(model->get("moveDistance"));
    actionfactory::changeStatusEntity(
        T{{"target", entity},
          {"change", T{{"model", T{{"moveDistance", distance / 2}, {"actionDuration", duration * 1.5}, {"defense", 10}}}}},
          {"time", T{{"millisecond", 3000}}},
          {"type", T{{"loop", 1}}},
          {"listener", T{{"start", Function::make([weak, cloudTint](const Value&) -> Value {
                              if (auto e = weak.lock())
                                  if (auto* s = spriteOf(Value(e))) cloudTint(*s);
                              return {};
                          })},
                         {"finish", Function::make([weak](const Value&) -> Value {
                              // The removal is due at about the same time, so the enemy may be
                              // gone already and is locked first.
                              if (auto e = weak.lock()) tint(Value(e), 255, 255, 255);
                              return {};
                          })}}}});
}

}  // namespace stage::elementalmanager

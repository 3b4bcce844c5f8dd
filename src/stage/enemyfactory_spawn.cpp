// The ordinary enemies: the template pick, the drop roll, the auras, the group timer, the six
// spawners and the pieces a dying enemy leaves.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "foundation/addedlocation.h"
#include "foundation/addedlog.h"
#include "foundation/random.h"
#include "platform/transition.h"
#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/defaultentity.h"
#include "stage/defaultindemnity.h"
#include "stage/enemyfactory.h"
#include "stage/entity.h"
#include "stage/stagemanager.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"
#include "stage/tablephase.h"
#include "stage/targeteffectview.h"

namespace stage {

using namespace actionfactory::support;
using actionfactory::checkTargetNil;
using foundation::randomInt;

namespace {

// Draws from 1 to 100 and widens to double, so the result compares directly with the running
// totals and row weights, which are doubles.
double roll() {
    return static_cast<double>(randomInt(1, 100));
}

// Reads default / slot / key from the stage state. Without a state the result is nil, which
// callers detect by testing the value or its fields with isTable before using them.
Value defaults(const char* slot, const std::string& key) {
    const auto& s = stageManager().v;
    return s ? s->path({"default", slot, key}) : Value();
}

// The pointer is non-owning and may be null. Fetch it afresh inside each callback instead of
// capturing it, because the entity can lose its sprite between two events.
platform::Sprite* spriteOf(const Value& entity) {
    auto v = viewOfEntity(entity);
    return v ? v->sprite() : nullptr;
}

// Callbacks capture a weak reference and resolve it here, so a pending effect or timer does not
// keep an enemy alive. The result is null when the object is gone, is not an Entity, or is no
// longer live.
std::shared_ptr<Entity> liveEntity(const std::weak_ptr<Object>& weak) {
    auto e = std::dynamic_pointer_cast<Entity>(weak.lock());
    return e && e->live() ? e : nullptr;
}

platform::Sprite* eventSprite(const Value& event) {
    auto v = viewOf(event["view"]);
    return v ? v->sprite() : nullptr;
}

// The view's initiative scale (1 when it has none).
std::pair<double, double> viewScale(const battle::View& view) {
    // Each axis falls back to 1 on its own: an extra record holding just xScale = 2 yields {2, 1}.
    // Non-numeric entries are ignored in the same way.
    const auto& extra = view.data().extra;
    double xs = 1, ys = 1;
    if (extra.is_object()) {
        if (auto it = extra.find("xScale"); it != extra.end() && it->is_number()) xs = *it;
        if (auto it = extra.find("yScale"); it != extra.end() && it->is_number()) ys = *it;
    }
    return {xs, ys};
}

// The row layer of the stage state's display for a grid row.
Value rowLayer(double row) {
    const Value display = Value(stageManager().v)["display"];
    // Layers run opposite to rows: row 0 gives Y_MAX, and a row 2.5 below Y_MAX gives floor(2.5) =
    // 2. The clamp keeps out-of-range rows on a real layer; row Y_MAX itself would give 0 and
    // becomes 1.
    const auto layer = static_cast<std::int64_t>(
        std::clamp(std::floor(foundation::Y_MAX - row), 1.0, static_cast<double>(foundation::Y_MAX)));
    auto g = stageview::rowGroup(display, layer);
    return g ? Value(DisplayRef::wrap(g)) : Value();
}

// Stores the handler under its event name in the delegate's "listener" table, so one name holds
// one handler and a second call replaces the first. An entity whose delegate has no table is left
// unchanged.
void setListener(const Value& entity, const char* kind, Value fn) {
    if (const auto& d = delegateOf(entity).table()) ensureTable(*d, "listener")->set(Key(kind), std::move(fn));
}

void playOnce(const std::string& file) {
    actionfactory::soundEffect(T{{"resource", file}});
}

using Drift = enemyfactory::PieceDrift;

// How one kind of enemy falls apart. The defaults serve any kind that makeDeathPieces does not
// name, such as "standard".
struct PieceRule {
    bool twoPieces = true;
    // Vertical offset given to the head view; it has no effect when twoPieces is false.
    double headY = -40;
    // Applies to the body piece; moveDeathPiece moves the head without consulting it.
    Drift body = Drift::Standard;
};

// Replaces a dying enemy with loose pieces. The enemy must still have its view here, since the
// sheet name and position are read from it. It is not removed by this call but by the notify
// handler, when the first piece begins to play, so there is no gap with neither on screen.
void makeDeathPieces(EnemyFactory& f, const Value& enemy, const std::string& kind) {
    auto view = viewOfEntity(enemy);
    auto* s = view ? view->sprite() : nullptr;
    if (!view) return;
    PieceRule rule;
    if (kind == "turtle") rule = {true, -5, Drift::NoSlide};
    if (kind == "rabbit") rule = {true, -5, Drift::Still};
    if (kind == "mushroom") rule = {false, 0, Drift::Standard};
    const std::string sheet = view->data().resource;
    Value views;
    if (rule.twoPieces) {
        views = T{{"front", T{{"resource", sheet}, {"motion", "head"}, {"y", rule.headY}}},
                  {"back", T{{"resource", sheet}, {"motion", "body"}}}};
    } else {
        // The single-piece case plays one motion from a separate "_die" sheet: "specialdie" when
        // the model name contains "elite", "normaldie" otherwise.
        const bool elite = modelName(enemy).find("elite") != std::string::npos;
        views = T{{"back", T{{"resource", sheet + "_die"}, {"motion", std::string(elite ? "special" : "normal") + "die"}}}};
    }
    std::weak_ptr<Object> weak = enemy.object();
    // Counts "next" events per piece. The map sits behind a shared pointer because the handler's
    // captures are const and copies of the handler must go on counting in the same map.
    auto frames = std::make_shared<std::map<std::string, int>>();
    auto notify = [weak, frames, rule](const Value& n) -> Value {
        auto* piece = eventSprite(n);
        const Value name = n["name"];
        if (name == Value("ondraw")) {
            // The enemy's scale can be read only while the enemy is live, so this has to come
            // before the "began" step that removes it. The factor multiplies the piece's own scale
            // instead of replacing it.
            auto e = liveEntity(weak);
            auto ev = e ? e->view() : nullptr;
            if (piece && ev) {
                const auto [xs, ys] = viewScale(*ev);
                piece->xScale *= xs;
                piece->yScale *= ys;
            }
            return {};
        }
        if (name != Value("sprite") || !piece) return {};
        const Value phase = n["phase"];
        if (phase == Value("began")) {
            // From here on the pieces stand in the enemy's place.
            if (auto e = liveEntity(weak)) {
                // Hide and removal happen together, and both are skipped if the enemy has already
                // gone, for instance when a second piece reports "began" after the first.
                if (auto* es = spriteOf(Value(e))) es->isVisible = false;
                e->remove();
            }
        } else if (phase == Value("next")) {
            // The first "next" of a piece inserts 0 and leaves it there, the second makes it 1,
            // the third 2. moveDeathPiece subtracts this count from the sideways step, so the
            // drift weakens as the animation goes on.
            auto [it, fresh] = frames->try_emplace(n["viewname"].text(), 0);
            if (!fresh) ++it->second;
            enemyfactory::moveDeathPiece(n, *piece, it->second, rule.body);
        } else if (phase == Value("ended")) {
            // The count is passed as 0 because the "ended" branch of moveDeathPiece does not read
            // it.
            enemyfactory::moveDeathPiece(n, *piece, 0, rule.body);
        }
        return {};
    };
    enemyfactory::showDeathPieces(f, s, views, Function::make(notify));
}

// The aura behind an enemy: endless, 0.8 of its width, its alpha changing at every loop.
Value makeAura(const Value& entity, std::optional<platform::Color> color) {
    // The aura watches its enemy weakly and ends itself: each "began" checks whether the enemy is
    // still live, so nobody has to remove the aura when the enemy dies.
    std::weak_ptr<Object> weak = entity.object();
    return actionfactory::view(
        T{{"target", entity},
          {"resource", T{{"resource", "resource/sprite/effect_gold"}, {"motion", "gold"}}},
          {"type", T{{"loop", 0}, {"toBack", true}}},
          {"listener",
           T{{"ondraw", Function::make([color](const Value& e) -> Value {
                  if (auto* s = eventSprite(e)) {
                      s->xScale *= 0.8;
                      if (color) s->tint = *color;
                  }
                  return {};
              })},
             {"began", Function::make([weak](const Value& e) -> Value {
                  auto* s = eventSprite(e);
                  if (!s) return {};
                  if (liveEntity(weak)) {
                      // Gives an alpha from 0.1 to 0.5. The cast comes before the division;
                      // dividing integers would give 0 in each case.
                      s->alpha = static_cast<double>(randomInt(1, 5)) / 10;
                      return {};
                  }
                  // With the enemy gone, the aura grows by a tenth while fading to nothing, and
                  // the view is removed when that transition completes.
                  platform::TransitionParams p;
                  p.xScale = s->xScale * 1.1;
                  p.yScale = s->yScale * 1.1;
                  p.alpha = 0;
                  p.time = 500;
                  // A weak reference, so the pending transition does not hold the view; if
                  // something else removes it first, the completion does nothing.
                  std::weak_ptr<ViewRef> ref = e["view"].as<ViewRef>();
                  p.onComplete = [ref] {
                      if (auto r = ref.lock(); r && r->live()) r->remove();
                  };
                  platform::transitionTo(std::static_pointer_cast<platform::DisplayObject>(s->shared_from_this()), p);
                  return {};
              })}}}});
}

}  // namespace

// Run this after the entity has its model, including the indemnity, because both the name and the
// dropped items decide which aura appears. It returns false when there is no usable target or no
// effect table, and nil otherwise.
Value EnemyFactory::createBuffEffect(const Value& entity) {
    if (!checkTargetNil(entity) || !entity.object()) return false;
    const TablePtr effect = tableOf(entity, "effect");
    if (!effect) return false;
    if (modelName(entity).find("gold") != std::string::npos) {
        if (auto* s = spriteOf(entity))
            s->tint = platform::Color{255, static_cast<std::uint8_t>(randomInt(200, 250)),
                                      static_cast<std::uint8_t>(randomInt(100, 150)), 255};
        effect->set(Key("gold"), makeAura(entity, std::nullopt));
    }
    const Value items = fieldOf(entity, "model")["indemnity"]["items"];
    // Both nil and false count as carrying no item. An enemy that will drop one is marked by the
    // coloured aura, whatever its name.
    if (!items.isNil() && items != Value(false))
        effect->set(Key("gold"), makeAura(entity, platform::Color{250, 50, 200, 150}));
    return {};
}

// Decides what an enemy will drop. The subject may be the kind itself as text, an entity object,
// or a plain template table with a model; spawnOrdinary passes the template, before any entity
// exists. The result is a table with "money", with "items", or with neither, an empty table
// meaning no drop.
Value EnemyFactory::getIndemnity(const Value& subject) const {
    std::string kind = "normal";
    if (subject.isText()) {
        kind = subject.text();
    } else {
        const Value model = subject.isObject() ? fieldOf(subject, "model") : subject["model"];
        const std::string name = model["name"].isText() ? model["name"].text() : std::string();
        // "gold" is tested first, so a name containing both words counts as gold. A missing name
        // gives "normal".
        kind = name.find("gold") != std::string::npos   ? "gold"
               : name.find("boss") != std::string::npos ? "boss"
                                                        : "normal";
    }
    // This roll is made before the boss test, so a boss uses up one draw too although its reward
    // does not depend on it.
    const Value category = defaultindemnity::dropKindForRoll(roll());
    auto out = Table::make();
    if (kind == "boss") {
        out->set(Key("money"), defaultindemnity::moneyAmount(3));
        return out;
    }
    if (category == Value("items")) {
        const Value item = defaultindemnity::dropItemForRoll(roll());
        // A roll that yields no item name falls back to "hppotion", so the items category does not
        // end up empty.
        out->set(Key("items"), item.isText() ? item : Value("hppotion"));
    } else if (category == Value("money")) {
        const double r = roll();
        // A mode without rows rolls on the nearest mode that has them.
        out->set(Key("money"), defaultindemnity::moneyForModeRoll(value("gameMode"), kind, r));
    }
    return out;
}

// Picks a template in two stages: the caller's feature list may fix a word such as "gold", then a
// row of the group is chosen, by that word if there is one and by a roll if not. Returns nil when
// the group is not a table or the chosen row has no model.
Value EnemyFactory::spawnEnemyTypeProbability(const Value& params) const {
    const Value feature = params["feature"];
    std::string chosen;
    if (const auto& list = feature.table()) {
        // A list of exactly one text is taken as the word without a roll. A first entry that is a
        // table selects the weighted form; other shapes leave the word empty.
        const Value first = list->get(1);
        if (list->length() == 1 && first.isText()) {
            chosen = first.text();
        } else if (first.isTable()) {
            // Pairs {word, weight} in order: the first running total above the roll.
            const double r = roll();
            double total = 0;
            for (std::size_t i = 1; i <= list->length(); ++i) {
                const Value pair = list->get(static_cast<std::int64_t>(i));
                const double weight = numberOr(pair[2]);
                if (weight == 0 || !pair[1].isText()) continue;
                total += weight;
                // With {"gold", 10} and {"elite", 30}, a roll of 9 picks gold, a roll of 10 picks
                // elite because 10 is not above 10, and a roll of 45 exceeds both totals. Nothing
                // is chosen then, and the row is picked by its own roll below.
                if (total > r) {
                    chosen = pair[1].text();
                    break;
                }
            }
        }
    }
    const Value group = params["group"];
    if (!group.isTable()) return {};
    // A fresh roll, independent of the one that picked the word.
    const double r = roll();
    const Value phased = tablephase::phase(group);
    Value row;
    if (chosen.empty()) {
        row = defaultentity::spawnRowForRoll(phased, r);
    } else {
        phased.table()->forEach([&](const Key& k, const Value& v) {
            if (!k.isInteger()) return true;
            // The word matches anywhere in the row's name, and returning false ends the walk at
            // the first hit. If no row matches, row stays nil and the caller gets nil.
            if (v["name"].text().find(chosen) != std::string::npos) {
                row = v;
                return false;
            }
            return true;
        });
    }
    const Value copy = row["spawnEntity"];
    const TablePtr model = copy["model"].table();
    if (!model) return {};
    // The name written here is what getIndemnity later searches for "gold" and "boss" when it is
    // given this template.
    model->set(Key("name"), row["name"]);
    model->set(Key("feature"), chosen.empty() ? row["feature"] : Value(chosen));
    return copy;
}

// Sets up a timer whose doSpawn calls spawnByName with the same params record each time. Anything
// a spawner writes into that record is therefore seen by the later spawns of the group, which
// spawnGhoul relies on.
void EnemyFactory::spawnEnemyGroup(const Value& params) {
    if (!live()) return;
    const Value p = params.isTable() ? params : Value(T{});
    const std::string name = p["name"].isText() ? p["name"].text() : std::string();
    Value time = p["time"];
    if (!time.isTable()) time = T{};
    Value type = p["type"];
    if (!type.isTable()) type = T{};
    // Held weakly because the timer may fire after the factory has gone; the live() test also
    // covers a factory that still exists but has been shut down.
    std::weak_ptr<EnemyFactory> weak = std::static_pointer_cast<EnemyFactory>(shared_from_this());
    actionfactory::actionTimer(
        T{{"name", name + "_enemy_spawnGroup_spwan_delay"},
          {"time", time},
          {"type", type},
          {"items", T{{"doSpawn", Function::make([weak, name, p](const Value&) -> Value {
                           if (auto f = weak.lock(); f && f->live()) f->spawnByName(name, p);
                           return {};
                       })}}}});
}

Value EnemyFactory::spawnByName(const std::string& name, const Value& params) {
    if (name == "mushroom") return spawnMushroom(params);
    if (name == "rabbit") return spawnRabbit(params);
    if (name == "turtle") return spawnTurtle(params);
    if (name == "ghoul") return spawnGhoul(params);
    if (name == "skull") return spawnSkull(params);
    // Any other name, including an empty one, spawns the standard kind.
    return spawnStandard(params);
}

// Common path of the standard, turtle, mushroom and rabbit kinds. The kind string builds the keys
// of the defaults and the sound files: "rabbit" reads "rabbitSpawnProbability" and "rabbitAction"
// and plays "rabbit_dead.wav". Returns nil if the factory is not live, no complete template is
// found or the spawn fails.
Value EnemyFactory::spawnOrdinary(const std::string& kind, const Value& given) {
    if (!live()) return {};
    const Value p = given.isTable() ? given : Value(T{});
    const Value at = p["spawnPosition"].isTable() ? p["spawnPosition"] : getCommonSpawnPosition();
    Value tmpl;
    if (kind == "turtle" && p["entity"].isTable()) {
        tmpl = p["entity"];
    } else {
        tmpl = spawnEnemyTypeProbability(
            T{{"group", defaults("entity", kind + "SpawnProbability")}, {"feature", p["feature"]}});
    }
    if (!tmpl["model"].isTable() || !tmpl["view"].isTable()) return {};
    Value drop;
    if (kind == "standard") drop = p["indemnity"];
    if (kind == "rabbit") drop = p["indemnty"];
    // Turtles and mushrooms reach this with no drop and roll for one; the other two kinds roll
    // only if the caller supplied none.
    if (drop.isNil()) drop = getIndemnity(tmpl);
    // The drop has to be in the model before the spawn, since createBuffEffect reads it back from
    // the entity to choose the aura.
    tmpl["model"].table()->set(Key("indemnity"), drop);
    const Value action = kind == "turtle" && p["action"].isTable() ? p["action"] : defaults("ai", kind + "Action");
    const Value entity = actionfactory::spawn(
        T{{"entity", tmpl}, {"spawnPosition", at}, {"action", action}, {"delegate", v->get("delegate")}});
    if (!checkTargetNil(entity)) return {};
    setCommonEnemyInitative(entity);
    createBuffEffect(entity);
    setCommonEnemyHealth(entity);
    if (kind != "rabbit") {
        const std::string sound = "resource/sound/" + kind + "_damaged.wav";
        setListener(entity, "damage", Function::make([sound](const Value&) -> Value {
                        // Values 1 to 49 play the sound, so slightly under half of the hits are
                        // heard.
                        if (randomInt(1, 100) < 50) playOnce(sound);
                        return {};
                    }));
    }
    std::weak_ptr<EnemyFactory> weak = std::static_pointer_cast<EnemyFactory>(shared_from_this());
    const std::string dead = "resource/sound/" + kind + "_dead.wav";
    const Value listener = p["deathListener"];
    // The factory is held weakly because an enemy's death can come after it. The sound plays
    // before any check, so it is heard even when the target or factory is no longer usable.
    setListener(entity, "death", Function::make([weak, dead, kind, listener](const Value& event) -> Value {
                    playOnce(dead);
                    const Value target = event["target"];
                    auto f = weak.lock();
                    if (!checkTargetNil(target) || !f || !f->live()) return {};
                    // With the "death" switch off the enemy is removed at once: no pieces appear
                    // and the caller's deathListener is not called.
                    if (!f->switchOn("death")) {
                        if (kind == "standard") foundation::print("death");
                        actionfactory::remove(T{{"target", target}});
                        return true;
                    }
                    makeDeathPieces(*f, target, kind);
                    // Called after the pieces are requested; the enemy itself is removed later, by
                    // the pieces' notify handler.
                    if (listener.isFunction()) listener(event);
                    return {};
                }));
    return entity;
}

Value EnemyFactory::spawnStandard(const Value& params) {
    return spawnOrdinary("standard", params);
}
Value EnemyFactory::spawnTurtle(const Value& params) {
    return spawnOrdinary("turtle", params);
}
Value EnemyFactory::spawnMushroom(const Value& params) {
    // A mushroom takes neither the caller's template nor its AI.
    const Value p = params.isTable() ? params : Value(T{});
    return spawnOrdinary("mushroom", T{{"spawnPosition", p["spawnPosition"]},
                                       {"feature", p["feature"]},
                                       {"deathListener", p["deathListener"]}});
}
Value EnemyFactory::spawnRabbit(const Value& params) {
    return spawnOrdinary("rabbit", params);
}

// Skulls do not go through spawnOrdinary: they get no drop roll, aura, damage sound or death
// pieces. The entity is spawned without an action, which is assigned either at once or after the
// intro effect and a random wait.
Value EnemyFactory::spawnSkull(const Value& params) {
    if (!live()) return {};
    const Value p = params.isTable() ? params : Value(T{});
    // When the caller passed a table, this writes into that same record.
    if (!p["type"].isTable()) p.table()->set(Key("type"), T{});
    const Value action = p["action"].isTable() ? p["action"] : defaults("ai", "skullAction");
    Value at = p["spawnPosition"];
    if (!at.isTable()) {
        const auto x = randomInt(15, 30);
        at = T{{"xUnit", x}, {"yUnit", randomInt(5, 20)}};
    }
    // Only the first feature entry is looked at, and it must be the plain word. A {word, weight}
    // pair matches neither test and gives a normal skull.
    const Value word = p["feature"][1];
    // A "gold" request spawns nothing and returns nil.
    if (word == Value("gold")) return {};
    Value tmpl;
    std::string prefix = "normal";
    if (word == Value("elite")) {
        tmpl = defaults("entity", "skull_elite");
        prefix = "special";
        // An elite skull gets its own random cell, x from 20 to 40 and y from 2 to 18, even if the
        // caller gave a spawnPosition.
        const auto x = randomInt(20, 40);
        at = T{{"xUnit", x}, {"yUnit", randomInt(2, 18)}};
    } else {
        tmpl = defaults("entity", "skull");
    }
    if (!tmpl["model"].isTable() || !tmpl["view"].isTable()) return {};
    const Value entity = actionfactory::spawn(
        T{{"entity", tmpl}, {"spawnPosition", at}, {"delegate", v->get("delegate")}});
    if (!checkTargetNil(entity)) return {};
    setCommonEnemyHealth(entity);
    const Value listener = p["deathListener"];
    setListener(entity, "death", Function::make([listener](const Value& event) -> Value {
                    if (listener.isFunction()) listener(event);
                    return {};
                }));
    // Only an explicit false skips the intro; an absent spawnEffect shows it.
    if (p["type"]["spawnEffect"] == Value(false)) {
        actionfactory::setAction(T{{"target", entity}, {"action", action}});
        return entity;
    }
    std::weak_ptr<Object> weak = entity.object();
    auto* s = spriteOf(entity);
    auto view = viewOfEntity(entity);
    // The skull exists during the intro but is hidden from the effect's "ondraw" until its
    // "remove". Both handlers must stay paired, or the skull would remain invisible.
    actionfactory::view(
        T{{"resource", T{{"resource", "resource/sprite/effect_skull"}, {"motion", prefix + "intro"}}},
          {"displayGroup", rowLayer(view ? view->data().yUnit : 1)},
          {"position", T{{"x", s ? s->x : 0}, {"y", s ? s->y : 0}}},
          {"type", T{{"toBack", true}}},
          {"listener", T{{"ondraw", Function::make([weak](const Value&) -> Value {
                              if (auto e = liveEntity(weak))
                                  if (auto* es = spriteOf(Value(e))) es->isVisible = false;
                              return {};
                          })},
                         {"remove", Function::make([weak, action](const Value&) -> Value {
                              auto e = liveEntity(weak);
                              if (!e) return {};
                              if (auto* es = spriteOf(Value(e))) es->isVisible = true;
                              // Looked up again after the wait, because the skull may die in the
                              // meantime and must not be given an action then.
                              std::weak_ptr<Object> again = e;
                              oneShot("skull_spawned_wait_delay", static_cast<double>(randomInt(1000, 5000)),
                                      [again, action] {
                                          if (auto live = liveEntity(again))
                                              actionfactory::setAction(T{{"target", Value(live)}, {"action", action}});
                                      });
                              return {};
                          })}}}});
    return entity;
}

// A ghoul is a standard enemy, with that kind's template, drop and sounds, held back while a
// summoning effect plays. Params must be a table because the chosen cell is stored in it.
Value EnemyFactory::spawnGhoul(const Value& params) {
    if (!live() || !params.isTable()) return {};
    // One cell for the whole group: the params record is shared by its spawns.
    if (!params["spawnPosition"].isTable()) {
        const auto x = randomInt(15, 30);
        params.table()->set(Key("spawnPosition"), T{{"xUnit", x}, {"yUnit", randomInt(1, 20)}});
    }
    const Value entity = spawnStandard(params);
    if (!checkTargetNil(entity)) return {};
    const TablePtr model = modelOf(entity);
    // While the effect plays, the ghoul is guarded by high immunity and defense and its action is
    // stopped. The stop has to follow spawnStandard, which is what gives the entity its action.
    ensureTable(*model, "quality")->set(Key("immunity"), 100);
    model->set(Key("defense"), 10000);
    actionfactory::actionStop(T{{"target", entity}});
    std::weak_ptr<Object> weak = entity.object();
    auto* s = spriteOf(entity);
    auto view = viewOfEntity(entity);
    actionfactory::view(
        T{{"resource", T{{"resource", "resource/sprite/entity_boss_standby"}, {"motion", "summon"}}},
          {"displayGroup", rowLayer(view ? view->data().yUnit : 1)},
          {"position", T{{"x", s ? s->x : 0}, {"y", s ? s->y : 0}}},
          {"type", T{{"toBack", true}}},
          {"listener", T{{"ondraw", Function::make([weak](const Value& e) -> Value {
                              if (auto g = liveEntity(weak)) {
                                  if (auto* gs = spriteOf(Value(g))) gs->isVisible = false;
                              } else if (auto ref = e["view"].as<ViewRef>(); ref && ref->live()) {
                                  ref->remove();
                              }
                              return {};
                          })},
                         {"remove", Function::make([weak](const Value&) -> Value {
                              auto g = liveEntity(weak);
                              if (!g) return {};
                              const TablePtr m = modelOf(Value(g));
                              // Undoes the guard when the effect is removed. Immunity ends as nil
                              // and defense as 0, whatever the template held, so a ghoul's defense
                              // cannot be set through its template.
                              ensureTable(*m, "quality")->set(Key("immunity"), Value());
                              m->set(Key("defense"), 0);
                              if (auto* gs = spriteOf(Value(g))) gs->isVisible = true;
                              actionfactory::actionPlay(T{{"target", Value(g)}});
                              return {};
                          })}}}});
    return entity;
}

namespace enemyfactory {

// Copies the position out of the sprite, so the enemy may be removed once this returns; a null
// sprite places the pieces at 0, 0. The endDelay of 5000 equals the fade time in moveDeathPiece,
// so change the two together.
void showDeathPieces(const EnemyFactory& f, const platform::Sprite* at, const Value& views,
                     const FunctionPtr& notify) {
    targetEffectView::create(T{{"x", at ? at->x : 0},
                               {"y", at ? at->y : 0},
                               {"displayGroup", f.display()["die"]},
                               {"type", T{{"loop", 1}, {"endDelay", 5000}}},
                               {"view", views},
                               {"delegate", T{{"notify", notify}}}});
}

namespace {

// One step of a piece's drift: `actionTransition` over these numbers, without its record.
void drift(const Value& ref, double x, double y, std::optional<double> rotation, double ms) {
    const Value given = actionfactory::getParam(ref);
    auto target = actionfactory::support::transitionTarget(given);
    // A piece that has already been removed is skipped silently.
    if (!target || target->isRemoved()) return;
    platform::TransitionParams p;
    // A NaN coordinate becomes an absent one, so that axis is left out of the transition instead
    // of being sent to NaN.
    auto number = [](double v) { return std::isnan(v) ? std::nullopt : std::optional<double>(v); };
    p.x = number(x);
    p.y = number(y);
    if (rotation) p.rotation = number(*rotation);
    p.time = std::max(0.0, ms);
    actionfactory::support::startTransition(given, std::move(target), std::move(p));
}

}  // namespace

// Moves a piece one step for "next" and settles it for "ended"; other phases do nothing. Steps are
// relative to where the piece stands now, so successive ones add up to a wandering path.
void moveDeathPiece(const Value& n, platform::Sprite& piece, double c, PieceDrift body) {
    const Value phase = n["phase"];
    if (phase == Value("ended")) {
        platform::TransitionParams p;
        // The piece stays mostly visible, easing to 0.8 alpha, while its view is stopped.
        p.alpha = 0.8;
        p.time = 5000;
        platform::transitionTo(std::static_pointer_cast<platform::DisplayObject>(piece.shared_from_this()), p);
        if (auto v = viewOf(n["view"])) v->setStop(true);
        return;
    }
    if (phase != Value("next")) return;
    const Value ref = n["view"];
    if (n["viewname"] == Value("backView")) {
        // Still leaves the body where it fell; NoSlide drops just the sideways part and keeps the
        // vertical jitter and rotation.
        if (body == PieceDrift::Still) return;
        // With a draw of 15, the step is 15 at count 0 and 3 at count 12; from count 21 on it is
        // negative for any draw, and the body slides back.
        const double dx = body == PieceDrift::Standard ? static_cast<double>(randomInt(10, 20)) - c : 0;
        const double dy = static_cast<double>(randomInt(-5, 10));
        const double rot = static_cast<double>(randomInt(-10, 10));
        const double ms = static_cast<double>(randomInt(250, 500));
        drift(ref, piece.x + dx, piece.y + dy, rot, ms);
    } else {
        // The head is thrown wider and in shorter steps than the body, and no rotation is passed,
        // so its angle is left alone.
        const double dx = static_cast<double>(randomInt(10, 40)) - c;
        const double dy = static_cast<double>(randomInt(-30, 50));
        const double ms = static_cast<double>(randomInt(150, 300));
        drift(ref, piece.x + dx, piece.y + dy, std::nullopt, ms);
    }
}

}  // namespace enemyfactory

}  // namespace stage

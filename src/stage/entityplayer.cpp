/*
 * Sets up the heroine and reacts to what happens to her. spawn fills the owner record in a fixed
 * order (stage, delegate, entity, ability), because each step reads what an earlier one stored.
 * Afterwards her entity sends its events to the delegate's notify, which asks the listeners first
 * and then updates the gauge, plays sounds, clears buffs, tries a revival and tells the stage. The
 * delegate, the timer and the owner record refer to each other weakly where a strong reference
 * would close a cycle.
 */
#include "stage/entityplayer.h"

#include <cmath>
#include <memory>
#include <optional>

#include "foundation/addedlocation.h"
#include "foundation/defaultdata.h"
#include "foundation/preference.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/consumable.h"
#include "stage/entity.h"
#include "stage/stagecontext.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/tablejson.h"

namespace stage::entityplayer {

using namespace actionfactory;
using support::fieldOf;
using foundation::unitX;
using foundation::unitY;

namespace {

Value json(const nlohmann::json& j) {
    return tablejson::fromJson(j);
}

// The number at `key`, or nothing (texts that read as numbers count; anything else not).
std::optional<double> numberAt(const Value& record, const char* key) {
    auto n = record[key].toNumber();
    // NaN is treated as absent, so it can't spread into an attack's type values, the sp delay or
    // the cure amount.
    if (n && std::isnan(*n)) return std::nullopt;
    return n;
}

Value playOnce(const char* file) {
    return soundEffect(T{{"resource", file}, {"type", T{{"loop", 1}}}});
}

void tellStage(const TablePtr& owner, const char* name) {
    // Nothing is told while the owner's `stage` is not a StageContext, so spawn stores it before
    // the first event can arrive.
    if (auto context = owner->get("stage").as<StageContext>()) context->tell(name);
}

// The HP gauge of the status panel (`ui.plant.display.HP`), when the composer put one.
void setGauge(double health) {
    const Value plant = stageManager().v->path({"ui", "plant"});
    if (plant.isNil()) return;
    const Value hp = fieldOf(fieldOf(plant, "display"), "HP");
    const Value set = fieldOf(hp, "setValue");
    if (set.isFunction()) set(health);
}

void callDanger(const std::shared_ptr<Entity>& e, const Value& argument) {
    // The effect is looked up at each call, since it may be attached after the heroine is made. A
    // health change passes false, a hit passes nothing.
    const Value danger = e->v->path({"control", "effect", "danger"});
    if (danger.isFunction()) danger(argument);
}

// Step 2 of her death: forget every buff that does not outlive it. A name is taken out of
// the list, and the count lowered, only where the list still holds it, so the count stays
// the list's length (a buff's own "remove" may have delisted it already).
void forgetBuffs(const std::shared_ptr<Entity>& e) {
    const TablePtr buff = e->v->path({"control", "buff"}).table();
    if (!buff) return;
    const TablePtr group = buff->get("group").table();
    const TablePtr list = ensureTable(*buff, "list");
    if (!group) return;
    for (const Key& name : group->keys()) {
        const Value record = group->get(name);
        // Only an explicit false keeps a buff through her death; a record without the field is
        // forgotten.
        if (fieldOf(record, "type")["targetDeath"] == Value(false)) continue;
        group->set(name, Value());
        const Value text = name.toValue();
        // Walks from the end so that closing a gap moves only entries already checked. Taking a
        // out of {a, b, a} clears position 3, then shifts b down to 1 and clears 2, leaving {b}.
        // Repeated names all go, and the list keeps no holes, which the length taken below relies
        // on.
        for (auto i = static_cast<std::int64_t>(list->length()); i >= 1; --i) {
            if (!(list->get(i) == text)) continue;
            const auto n = static_cast<std::int64_t>(list->length());
            for (std::int64_t j = i; j < n; ++j) list->set(Key(j), list->get(j + 1));
            list->set(Key(n), Value());
        }
    }
    buff->set(Key("count"), static_cast<std::int64_t>(list->length()));
}

// Step 3: the first slot whose devil's blessing revives her is spent.
bool revive(const TablePtr& owner, const std::shared_ptr<Entity>& e) {
    const TablePtr items = e->v->path({"control", "items"}).table();
    if (!items) return false;
    // Maps a slot number to the name under which the "shop" preference files that slot.
    const Value slotNames = stageManager().v->path({"ui", "slot", "slot", "list"});
    for (const Key& slot : items->keys()) {
        const TablePtr record = items->get(slot).table();
        if (!record) continue;
        auto item = record->get("blassofdevil").as<Consumable>();
        // An item that was already removed can't revive her, even if its slot still refers to it.
        if (!item || !item->live()) continue;
        const Value use = item->v->path({"f", "blassofdevil"});
        if (!use.isFunction()) continue;
        const Value tDefault = json(foundation::defaultdata::getItem())["blassofdevil"];
        const Value answer = use(T{{"keyName", "blassofdevil"}, {"target", e}, {"tDefault", tDefault}});
        // Any answer but true leaves the item in its slot, and the search moves on to the next
        // one.
        if (answer != Value(true)) continue;
        tellStage(owner, "playerAlive");
        item->remove();
        // The slot lets go of the spent item, so a later death can't find it here again.
        record->set(Key("blassofdevil"), Value());
        // Only integer slots have an entry in the name list. For those the stored preference is
        // set to null as well, so the spent item is not left recorded there.
        if (slot.isInteger()) {
            const Value name = slotNames[slot.integer()];
            if (name.isText()) foundation::TempPreference.set("shop", name.text(), nullptr);
        }
        return true;
    }
    return false;
}

Value notify(const TablePtr& owner, const TablePtr& self, const std::weak_ptr<Entity>& heroine,
             const Value& event) {
    // A listener that answers true ends the event here: no sound, gauge update, buff clearing or
    // stage message follows, even for a death.
    if (groupNotify(self->get("eventListener"), event)) return true;
    auto e = heroine.lock();
    if (!e || !e->live()) {
        // Her removal still ends the stage.
        if (event["name"] == Value("remove")) tellStage(owner, "gameover");
        return {};
    }
    const Value name = event["name"];
    // Her health as the event found it (read before the hit motion plays).
    auto health = [&] { return numberOr(e->v->path({"model", "health"})); };
    if (name == Value("sprite")) {
        if (event["phase"] == Value("ended")) setDisplayLayer(T{{"view", e->v->get("view")}});
    } else if (name == Value("changeHealth")) {
        setGauge(health());
        callDanger(e, false);
    } else if (name == Value("damage")) {
        // One reading serves both the gauge and the death test, so the two can't disagree if
        // playing the hit motion changes something.
        const double now = health();
        e->motion("hit");
        playOnce("resource/sound/varoz_damaged.wav");
        setGauge(now);
        callDanger(e, Value());
        if (now <= 0) tellStage(owner, "playerDie");
    } else if (name == Value("death")) {
        playOnce("resource/sound/varoz_dead.wav");
        // Buffs go before the revival is tried, so a revived heroine keeps only those marked to
        // outlive her death.
        forgetBuffs(e);
        // True tells the sender that the death was answered by a revival; otherwise the event ends
        // with nothing, like an unclaimed one.
        if (revive(owner, e)) return true;
    } else if (name == Value("remove")) {
        tellStage(owner, "gameover");
    }
    return {};
}

TablePtr impactRecord(const Value& sound, const Value& view, const Value& model) {
    return T{{"sound", sound}, {"view", view}, {"model", model}};
}

}  // namespace

TablePtr module() {
    // Built once, on the first call, and kept for the rest of the program, so all callers share
    // one heroine record.
    static TablePtr owner = [] {
        auto t = Table::make();
        auto f = Table::make();
        auto put = [&](const char* name, Function::Fn fn) { f->set(Key(name), Function::make(std::move(fn))); };
        put("setDelegate", [](const Value& o) { return Value(setDelegate(o.table())); });
        put("setEntity", [](const Value& o) { return setEntity(o.table()); });
        // Passes on the owner alone, so through this entry the ability comes from getAbility; a
        // given record needs the C++ function.
        put("setAbility", [](const Value& o) {
            setAbility(o.table());
            return Value();
        });
        put("setAttackBase", [](const Value&) { return Value(setAttackBase()); });
        put("setAttackBoom", [](const Value&) { return Value(setAttackBoom()); });
        put("setAttackLaser", [](const Value&) { return Value(setAttackLaser()); });
        put("spawnPostion", [](const Value& p) {
            spawnPostion(p["entity"], numberOr(p["x"]), numberOr(p["y"]));
            return Value();
        });
        t->set(Key("f"), f);
        return t;
    }();
    return owner;
}

TablePtr HeroineDelegate::create(const TablePtr& owner) {
    auto d = Table::make();
    d->set(Key("eventListener"), T{});
    const Value display = stageManager().v->get("display");
    d->set(Key("displayGroup"), display["layer"]);
    // The owner holds this delegate and the delegate holds the function, so the function takes
    // both weakly; once either is gone, notify answers nothing.
    std::weak_ptr<Table> weak = d;
    std::weak_ptr<Table> weakOwner = owner;
    // The entity is made after its delegate: the delegate finds her through the owner at
    // the first event and keeps her weakly.
    auto heroine = std::make_shared<std::weak_ptr<Entity>>();
    d->set(Key("notify"), Function::make([weak, weakOwner, heroine](const Value& event) -> Value {
               auto self = weak.lock();
               auto o = weakOwner.lock();
               if (!self || !o) return {};
               if (heroine->expired()) {
                   // During a second spawn the owner still lists the former heroine while the new
                   // one is being made. Comparing delegates keeps this one from binding to her.
                   auto e = o->get("entity").as<Entity>();
                   if (e && e->r && e->r->get("delegate") == Value(self)) *heroine = e;
               }
               // Events sent during Entity::create arrive before setEntity has stored the new
               // entity, so the one named in the event is taken instead. Once bound, the heroine
               // is not looked up again until she is destroyed.
               if (auto given = event["entity"].as<Entity>(); given && heroine->expired()) *heroine = given;
               return notify(o, self, *heroine, event);
           }));
    return d;
}

TablePtr setDelegate(const TablePtr& owner) {
    if (!owner) return nullptr;
    auto d = HeroineDelegate::create(owner);
    // Must come before setEntity, which hands this entry to the new entity.
    owner->set(Key("delegate"), d);
    return d;
}

TablePtr setAttackBase() {
    const Value el = json(foundation::defaultdata::getElemental());
    const Value level = json(foundation::defaultdata::getWeaponLevel());
    const Value bullet = el["sprite"]["bullet"];
    // Mixes two kinds of entry: numbered ones that just name a type, and named ones that carry a
    // value. The elemental's debuff starts at 100; if it is "paralysis", a paralysis ability later
    // writes its own percent over that.
    const Value type = T{{el["debuff"].text(), 100}, {1, "knockback"}, {2, "vertical"}, {3, "missile"}};
    return impactRecord(
        T{{"action", el["sound"]["attack"]}, {"apply", el["sound"]["hit"]}},
        T{{"xUnit", 1}, {"yUnit", 1},
          {"xSize", unitX(1) + numberOr(level["now"], 1) / 5},
          {"ySize", unitY(1.0 / 3)},
          {"resource", bullet["resource"]},
          {"motion", T{{"normal", bullet["motion"]}}}},
        T{{"damage", level["damage"][1]}, {"delay", 300}, {"count", 1}, {"capacity", 1},
          {"interval", 1000}, {"type", type}, {"effect", T{}}});
}

TablePtr setAttackBoom() {
    const Value el = json(foundation::defaultdata::getElemental());
    const Value level = json(foundation::defaultdata::getWeaponLevel());
    const Value skill = el["sprite"]["skill"];
    // Uses the second entry of the level's damage list plus 50, so an entry of 30 gives 80. The
    // area is seven units each way.
    return impactRecord(
        T{{"action", el["sound"]["skill"]}, {"apply", el["sound"]["hit"]}},
        T{{"xUnit", 1}, {"yUnit", 1}, {"xSize", unitX(7)}, {"ySize", unitY(7)},
          {"resource", skill["resource"]},
          {"motion", T{{"normal", skill["motion"]}}}},
        T{{"name", "boomAttack"}, {"damage", 50 + numberOr(level["damage"][2])}, {"delay", 6000},
          {"count", 4}, {"capacity", 1}, {"interval", 1000},
          {"type", L{"piercing", "paralysis"}}, {"effect", T{}}});
}

TablePtr setAttackLaser() {
    // The laser sounds like lightning whatever is equipped.
    const Value lightning = json(foundation::defaultdata::getElemental("lightning"));
    const Value level = json(foundation::defaultdata::getWeaponLevel());
    // Takes the same second damage entry as the boom attack but without the added 50, and covers
    // seven units by one.
    return impactRecord(
        T{{"action", lightning["sound"]["skill"]}, {"apply", lightning["sound"]["hit"]}},
        T{{"xUnit", 1}, {"yUnit", 1}, {"xSize", unitX(7)}, {"ySize", unitY(1)},
          {"resource", "resource/sprite/effect_skill_laser"},
          {"motion", T{{"normal", "laseractive"}}}},
        T{{"name", "laserAttack"}, {"damage", level["damage"][2]}, {"delay", 10}, {"count", 0},
          {"capacity", 1}, {"interval", 1000},
          {"type", L{"knockback", "piercing", "paralysis"}}, {"effect", T{}}});
}

Value setEntity(const TablePtr& owner) {
    if (!owner) return {};
    const Value model = T{{"name", "varoz"},
                          {"health", 50},
                          {"maxHealth", 50},
                          {"defense", 0},
                          {"immediatelyRemove", true},
                          {"quality", T{}},
                          {"sp", 100},
                          {"spMax", 100},
                          {"spDelay", 6000},
                          {"spDecreasePercent", 100}};
    const Value view = T{{"direction", 1},
                         {"xSize", unitX(1.2)},
                         {"ySize", unitY(0.6)},
                         {"resource", "resource/sprite/entity_varoz"},
                         {"motion", T{{"idle", "standby"},
                                      {"attack", "attack"},
                                      {"move", "move"},
                                      {"death", "die"},
                                      {"skill", "skill"},
                                      {"hit", "damage"}}},
                         {"physics", T{}}};
    // The attacks are made anew for each heroine, so a changed elemental or weapon level takes
    // effect at the next spawn. The empty buff record has the count, list and group that
    // forgetBuffs expects.
    const Value control =
        T{{"impact",
           T{{"attack", setAttackBase()}, {"boomAttack", setAttackBoom()}, {"laserAttack", setAttackLaser()}}},
          {"buff", T{{"count", 0}, {"list", T{}}, {"group", T{}}}}};
    auto e = Entity::create(T{{"manager", getPlayerEntityManager()},
                              {"delegate", owner->get("delegate")},
                              {"model", model},
                              {"view", view},
                              {"control", control}});
    // Replaces the owner's reference to an earlier heroine; from here on setAbility and the
    // delegate can find the new one.
    owner->set(Key("entity"), e);
    return Value(e);
}

void setAbility(const TablePtr& owner, const Value& given) {
    if (!owner) return;
    auto e = owner->get("entity").as<Entity>();
    // Without a live heroine there is nothing to write to, so this has to run after setEntity.
    if (!e || !e->live()) return;
    const Value record = given.isNil() ? json(foundation::defaultdata::getAbility()) : given;
    const TablePtr control = ensureTable(*e->v, "control");
    auto ability = Table::make();
    // The empty table goes in before the record is checked, so an unknown or incomplete ability
    // leaves no earlier one in place.
    control->set(Key("ability"), ability);
    const Value now = record["now"];
    if (!now.isText()) return;
    const Value params = record[now.text()];
    const TablePtr model = ensureTable(*e->v, "model");
    // Only the basic attack gets the extra type; the boom and laser attacks keep theirs. The
    // entity's own copy is changed, not the template.
    const TablePtr attackType = control->path({"impact", "attack", "model", "type"}).table();
    if (now.text() == "paralysis") {
        auto p = numberAt(params, "percent");
        if (!p) return;
        ability->set(Key("paralysis"), T{{"baseValue", 0}, {"changeValue", 100}});
        if (attackType) attackType->set(Key("paralysis"), *p);
    } else if (now.text() == "explosion") {
        // This ability reads "percents", while paralysis and booster read "percent".
        auto p = numberAt(params, "percents");
        if (!p || !attackType) return;
        attackType->set(Key("explosion"), *p);
    } else if (now.text() == "booster") {
        auto p = numberAt(params, "percent");
        if (!p) return;
        const double old = numberOr(model->get("spDelay"));
        // The percent is what remains of the delay: 80 turns 6000 into 4800. It works on the
        // current model value, and the ability record keeps both numbers.
        const double changed = old * *p / 100;
        ability->set(Key("booster"), T{{"baseValue", old}, {"changeValue", changed}});
        model->set(Key("spDelay"), changed);
    } else if (now.text() == "cure") {
        auto cool = numberAt(params, "coolTime");
        auto add = numberAt(params, "addValue");
        // Both numbers are needed before anything is made, so a partial record creates neither the
        // view nor the timer.
        if (!cool || !add) return;
        const TablePtr effect = ensureTable(*e->v, "effect");
        // The potion view is kept in the entity's effects and reused if the ability is set again.
        if (effect->get("hppotion").isNil()) {
            auto scale = fn([](const Value& ev) -> Value {
                if (auto v = viewOf(ev["view"]); v && v->sprite()) {
                    v->sprite()->xScale *= 2;
                    v->sprite()->yScale *= 2;
                }
                return {};
            });
            auto shown = [](bool on) {
                return fn([on](const Value& ev) -> Value {
                    if (auto v = viewOf(ev["view"]); v && v->sprite()) v->sprite()->isVisible = on;
                    return {};
                });
            };
            // It does not play by itself; each cure tick starts it, "began" shows it and "ended"
            // hides it again.
            effect->set(Key("hppotion"),
                        view(T{{"target", e},
                               {"position", T{{"x", 10}, {"y", -10}}},
                               {"resource", T{{"resource", "resource/sprite/effect_item_active"},
                                              {"motion", "hppotionback"}}},
                               {"type", T{{"loop", 0}, {"toFront", true}, {"autoPlay", false}}},
                               {"listener", T{{"ondraw", scale}, {"began", shown(true)}, {"ended", shown(false)}}}}));
        }
        // The timer is stored in her own control record, so its tick must not own her.
        std::weak_ptr<Entity> weak = e;
        const double amount = *add;
        auto tick = Function::make([weak, amount](const Value& timer) -> Value {
            auto self = weak.lock();
            if (!self || !self->live()) {
                // She is gone: the timer ends itself.
                if (auto r = timer.as<ActionRecord>(); r && r->f) r->f->get("remove")();
                return {};
            }
            // The old motion is cleared first so that the animation starts over at each tick. The
            // healing below doesn't depend on the view being there.
            if (auto potion = viewOf(self->v->path({"effect", "hppotion"}))) {
                potion->clearMotion();
                potion->play("normal");
            }
            // Healing goes through the same call as damage, marked as heal and kept out of the
            // score.
            damageTarget(T{{"target", self}, {"value", amount}, {"type", T{{"score", false}, {"heal", true}}}});
            return {};
        });
        // coolTime is used as milliseconds, so 5000 waits five seconds. Keeping the timer in the
        // ability table ties it to her control record.
        ability->set(Key("cure"), actionTimer(T{{"name", "player_ability_cure"},
                                                {"time", T{{"millisecond", *cool}}},
                                                {"type", T{{"loop", 0}}},
                                                {"items", T{{1, tick}}}}));
    }
}

void spawnPostion(const Value& entity, double x, double y) {
    auto e = entity.as<Entity>();
    // Accepts the empty value that setEntity can give, so spawn needs no check of its own.
    if (!e || !e->live()) return;
    e->moveUnitTo(T{{"x", x}, {"y", y}, {"r", 0}});
    e->motion("idle");
}

Value spawn(const Value& params) {
    const TablePtr owner = module();
    // Stored first, because events sent while the entity is being made may already have to reach
    // the stage.
    owner->set(Key("stage"), params["stage"]);
    setDelegate(owner);
    const Value e = setEntity(owner);
    setAbility(owner);
    spawnPostion(e, 0, 10);
    return e;
}

}  // namespace stage::entityplayer

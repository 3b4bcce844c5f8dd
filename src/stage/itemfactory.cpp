/*
 * Carries out six usable stage items and builds the tappable icon that sets one off. A tap travels
 * from the icon's delegate to the operation found by name; the operation plays the opening in
 * `ready`, does its work, and by returning true has the icon removed. Three operations go through
 * `runBuffItem`, which keeps one running buff per name and target and prolongs it on repeated use.
 * Buff events return through a delegate to `itemBuffListener`, and barrier puts a delegate of its
 * own in front to take down its views first. Visual effects are closures on view events, which
 * keep their state in shared flags or in the target's `effect` table.
 */
#include "stage/itemfactory.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/addedlocation.h"
#include "foundation/addedlog.h"
#include "foundation/random.h"
#include "platform/display.h"
#include "platform/runtime.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/consumable.h"
#include "stage/entity.h"
#include "stage/entitymanager.h"
#include "stage/skillbuff.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/uibuffmanager.h"

namespace stage::itemfactory {

using namespace actionfactory;
using support::fieldOf;

namespace {

constexpr const char* kTitleSheet = "resource/sprite/effect_item_title";
constexpr const char* kActiveSheet = "resource/sprite/effect_item_active";
constexpr const char* kBombSheet = "resource/sprite/effect_item_superbomb";

struct Screen {
    double width, height;
};
// With no current runtime the size comes from the foundation constants, so callers can compute
// positions either way.
Screen screen() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt ? Screen{rt->contentWidth(), rt->contentHeight()}
              : Screen{foundation::X_MAX * foundation::X_UNIT, foundation::Y_SCREEN};
}

Value uiGroup() {
    return Value(stageManager().v)["display"]["ui"];
}

// A number of the item record; a missing or non-numeric one counts as absent.
std::optional<double> numberAt(const Value& record, const char* key) {
    auto n = record[key].toNumber();
    // A NaN would slip through value_or and spread into every sum made from it, so it becomes an
    // empty optional and the caller's default applies.
    if (n && std::isnan(*n)) return std::nullopt;
    return n;
}

Value playOnce(const char* file) {
    return soundEffect(T{{"resource", file}, {"type", T{{"loop", 1}}}});
}

// Null when the event's view is gone or has no sprite, so callers test the result before touching
// it.
platform::Sprite* spriteOf(const Value& event) {
    auto v = viewOf(event["view"]);
    return v ? v->sprite() : nullptr;
}

// Listener bodies of the effect views.
Value showAt(bool on) {
    return fn([on](const Value& e) -> Value {
        if (auto* s = spriteOf(e)) s->isVisible = on;
        return {};
    });
}
// Multiplies the scale the sprite already has instead of setting it, so repeated calls compound:
// with factor 2, a sprite at 1 goes to 2 and then to 4. It is used on "ondraw" for that reason,
// not on an event that repeats with the animation.
Value scaleBy(double x, double y) {
    return fn([x, y](const Value& e) -> Value {
        if (auto* s = spriteOf(e)) {
            s->xScale *= x;
            s->yScale *= y;
        }
        return {};
    });
}
// The bounds are in tenths: a draw of 7 gives 0.7, and (5, 10) keeps an alpha at 0.5 or above. The
// cast comes before the division, since an integer division would cut 0.7 down to 0.
double randomTenth(int from, int to) {
    return static_cast<double>(foundation::randomInt(from, to)) / 10;
}

// Skips a value that no longer yields a view, because the transition and collision closures that
// call this run well after the view was made.
void restart(const Value& viewValue) {
    if (auto v = viewOf(viewValue)) {
        v->clearMotion();
        v->play("normal");
    }
}

// The live check keeps a view that has already gone from being removed twice. The result tells
// whether this call did the removing.
bool removeView(const Value& viewValue) {
    if (auto o = viewValue.object(); o && o->live()) {
        o->remove();
        return true;
    }
    return false;
}

// The fallback "none" is a name without an operation, so a record lacking `keyName` finds nothing
// to run in createItem.
Value itemName(const Value& params) {
    const Value name = params["keyName"];
    return name.isText() ? name : Value("none");
}

// The shared shape of the three buff items. `delegate` is the buff's delegate.
Value runBuffItem(const Value& params, const std::string& name, const Value& views, const Value& action,
                  const Value& type, const Value& delegate) {
    const Value target = params["target"];
    const TablePtr registry = uibuffmanager::buffRegistry(target);
    // A target without a registry still counts as a use: the true result makes the icon go away
    // although no buff was started.
    if (!registry) return true;
    const Value tDefault = params["tDefault"];
    const double time = numberAt(tDefault, "continuousTime").value_or(0);
    const TablePtr group = ensureTable(*registry, "group");
    // Repeated use feeds its time to the running buff and stops here. The views, action and
    // delegate of the second call are dropped, so the buff goes on reporting with the parameters
    // of the call that created it. An entry whose buff is no longer live falls through and is
    // overwritten below.
    if (auto running = group->get(name).as<SkillBuff>(); running && running->live()) {
        running->addContinuousTimer(time);
        return true;
    }
    auto buff = SkillBuff::create(T{{"name", name},
                                    {"target", target},
                                    {"continuousTime", time},
                                    {"view", views},
                                    {"action", action},
                                    {"type", type},
                                    {"delegate", delegate}});
    group->set(Key(name), buff);
    // Reached only for a newly created buff, so a prolonged one does not get a second entry. The
    // name given here is the one `itemBuffListener` needs to delete the entry again.
    uibuffmanager::add(T{{"target", target},
                         {"name", name},
                         {"resourceIcon", tDefault["resourceIcon"]},
                         {"buff", buff},
                         {"continuousTime", time}});
    return true;
}

// The closure holds its own copy of `params`, because the buff reports long after the item call
// has returned and the listener still needs `target`, `onFinish` and `keyName`.
TablePtr buffDelegate(const Value& params) {
    return T{{"notify", Function::make([params](const Value& e) { return itemBuffListener(T{{"params", params}, {"event", e}}); })}};
}

// The operation under a name, or nothing for a name that is none of the six.
Value operation(const std::string& name) {
    static const std::vector<std::pair<std::string, Value (*)(const Value&)>> ops = {
        {"hppotion", hppotion},   {"superbomb", superbomb}, {"magicrune", magicrune},
        {"berserktotem", berserktotem}, {"barrier", barrier},  {"blassofdevil", blassofdevil}};
    // The init capture copies the function pointer out of the structured binding, which a plain
    // capture could not name before C++20. The Function can then outlive the loop.
    for (const auto& [n, op] : ops)
        if (n == name) return Function::make([op = op](const Value& p) { return op(p); }, "itemfactory." + n);
    return {};
}

}  // namespace

// Receives the buff's events together with the parameters of the item that started it. Names other
// than "remove" and "sprite" pass through without effect.
Value itemBuffListener(const Value& given) {
    const Value params = given["params"];
    const Value e = given["event"];
    const Value name = e["name"];
    if (name == Value("remove")) {
        const Value onFinish = params["onFinish"];
        // An `onFinish` that returns exactly true takes over the end of the buff: the entry in the
        // buff display is then not deleted here. Any other result lets the deletion go ahead.
        if (onFinish.isFunction() && onFinish(e) == Value(true)) return true;
        // The entry was added under the fixed name passed to runBuffItem, which `keyName` need not
        // equal, so the name in the buff's model is tried first.
        Value buffName = fieldOf(e["buff"], "model")["name"];
        if (buffName.isNil()) buffName = itemName(params);
        uibuffmanager::del(T{{"target", params["target"]}, {"name", buffName}});
    } else if (name == Value("sprite")) {
        // The aura flickers at every sprite event.
        if (auto* s = spriteOf(e)) s->alpha = randomTenth(1, 10);
    }
    return {};
}

// The opening shared by the items: a sound, two title views at the centre of the screen in the UI
// group, and two views attached to the target at a fixed offset.
void ready(const Value& params) {
    // Only an explicit false skips the opening; a missing flag plays it. blassofdevil passes false
    // to the two items it starts itself, so a single use shows a single title.
    if (params["type"]["ready"] == Value(false)) return;
    const std::string name = itemName(params).text();
    const Screen sc = screen();
    const Value centre = T{{"x", sc.width / 2}, {"y", sc.height / 2}};
    const Value target = params["target"];
    playOnce("resource/sound/item_used.wav");
    view(T{{"resource", T{{"resource", kTitleSheet}, {"motion", "itemtitleback"}}},
           {"displayGroup", uiGroup()},
           {"position", centre},
           {"type", T{{"toBack", true}}}});
    // The motion name is built from the item name, so "barrier" plays "barriertitlefront" here and
    // "barrierfront" further down. A new item needs both motions in the title sheet.
    view(T{{"resource", T{{"resource", kTitleSheet}, {"motion", name + "titlefront"}}},
           {"displayGroup", uiGroup()},
           {"position", centre},
           {"type", T{{"toFront", true}}}});
    view(T{{"resource", T{{"resource", kTitleSheet}, {"motion", "fieldbackuse"}}},
           {"target", target},
           {"position", T{{"x", 5}, {"y", -50}}},
           {"type", T{{"toBack", true}}}});
    view(T{{"resource", T{{"resource", kTitleSheet}, {"motion", name + "front"}}},
           {"target", target},
           {"position", T{{"x", 5}, {"y", -50}}},
           {"time", T{{"continuousTime", 1000}}},
           {"type", T{{"loop", 0}, {"toFront", true}}}});
}

// Heals the target by a share of its maximum health and shows a glow on it. The glow is kept in
// the target's `effect` table, so using a second potion finds it again.
Value hppotion(const Value& params) {
    ready(params);
    const Value target = params["target"];
    // The helper's name reads backwards: true means the target can be used. A target that fails
    // the test still uses up the item.
    if (!checkTargetNil(target)) return true;
    const TablePtr effect = support::tableOf(target, "effect");
    const Value existing = effect ? effect->get("hppotion") : Value();
    // A glow that is still live is replayed rather than covered by a second one.
    if (auto o = existing.object(); o && o->live()) {
        restart(existing);
    } else if (effect) {
        // "ended" hides the sprite but does not remove the view, which is what leaves it live for
        // the restart above. An entry that is no longer live is replaced by this one.
        effect->set(Key("hppotion"),
                    view(T{{"target", target},
                           {"position", T{{"x", 10}, {"y", -10}}},
                           {"resource", T{{"resource", kActiveSheet}, {"motion", "hppotionback"}}},
                           {"type", T{{"loop", 0}, {"toFront", true}, {"targetDeath", false}}},
                           {"listener", T{{"ondraw", scaleBy(2, 2)},
                                          {"began", showAt(true)},
                                          {"ended", showAt(false)}}}}));
    }
    const double max = numberOr(support::modelOf(target)->get("maxHealth"));
    // With maxHealth 2000 and addpercent 30 the heal is 2000 * 30 / 100 = 600. The key is all
    // lower case here, while magicrune reads `addPercent`. A missing value heals 0.
    const double amount = max * numberAt(params["tDefault"], "addpercent").value_or(0) / 100;
    damageTarget(T{{"target", target}, {"value", amount}, {"type", T{{"score", false}, {"heal", true}}}});
    return true;
}

// Works as a chain of events: drawing the bomb starts its fall, the end of the fall restarts the
// animation, and the next "ended" sets off the blasts and the damage. The call itself returns
// before any of that is complete, so the closures hold copies of all they need.
Value superbomb(const Value& params) {
    ready(params);
    const Screen sc = screen();
    const Value targetList = params["targetList"];
    const Value damage = params["tDefault"]["damage"];
    // Shared by the fall and the "ended" listener: false while the bomb is still dropping, true
    // once it has landed.
    auto moved = std::make_shared<bool>(false);
    auto onDraw = fn([sc, moved](const Value& e) -> Value {
        const Value ref = e["view"];
        auto* s = spriteOf(e);
        if (!s) return {};
        s->x = sc.width / 2;
        s->y = 0;
        s->xScale *= 4;
        s->yScale *= 4;
        // Starts from the fourfold size and the top edge set just above, and shrinks the sprite
        // while it drops to the middle of the screen in 500 ms.
        actionTransition(T{{"displayObject", ref},
                           {"x", sc.width / 2},
                           {"y", sc.height / 2},
                           {"xScale", 0.5},
                           {"yScale", 0.5},
                           {"time", 500},
                           {"onComplete", fn([ref, moved](const Value&) -> Value {
                                *moved = true;
                                // Replaying the sequence produces another "ended", and since the
                                // flag is already set, that one is let through to the explosion.
                                restart(ref);
                                return {};
                            })}});
        return {};
    });
    auto onEnded = fn([sc, moved, targetList, damage](const Value&) -> Value {
        // A sequence that ends before the fall does waits for the restart at the bottom.
        if (!*moved) return true;
        playOnce("resource/sound/item_superbomb.wav");
        const Value centre = T{{"x", sc.width / 2}, {"y", sc.height / 2}};
        view(T{{"resource", T{{"resource", kBombSheet}, {"motion", "after"}}},
               {"displayGroup", uiGroup()},
               {"position", centre},
               {"type", T{{"toBack", true}}}});
        // Both numbers are drawn once per bomb. A period of 50 with a count of 15, for example,
        // spreads the small blasts over about 750 ms.
        const auto period = foundation::randomInt(20, 100);
        const auto count = foundation::randomInt(10, 20);
        // Picks a new place on the screen each time the timer calls it. The screen size is
        // captured by value, as the timer goes on after this listener has returned.
        auto blast = fn([sc](const Value&) -> Value {
            const auto x = foundation::randomInt(0, static_cast<std::int64_t>(sc.width));
            const auto y = foundation::randomInt(0, static_cast<std::int64_t>(sc.height));
            view(T{{"resource", T{{"resource", kBombSheet}, {"motion", "small"}}},
                   {"displayGroup", uiGroup()},
                   {"position", T{{"x", x}, {"y", y}}},
                   {"type", T{{"toBack", true}}}});
            return {};
        });
        actionTimer(T{{"name", "player_items_superbomb_small_cooltime"},
                      {"time", T{{"millisecond", period}}},
                      {"type", T{{"loop", count}}},
                      {"items", T{{1, blast}}}});
        // Each enemy listed when the bomb goes off, while it still lives.
        std::vector<std::shared_ptr<Entity>> hit;
        // The targets are gathered before any damage is sent, so an entity that leaves the manager
        // as it dies cannot disturb the walk over the list. The shared pointers keep each one
        // valid until the second loop is done.
        if (auto manager = targetList.as<EntityManager>(); manager && manager->live())
            manager->list()->forEach([&](const Key&, const Value& e) {
                if (auto entity = e.as<Entity>()) hit.push_back(entity);
            });
        for (const auto& entity : hit) {
            // Checked again for each entity, because the damage dealt to an earlier one may have
            // ended a later one.
            if (!entity->isLive()) continue;
            // Without a configured damage each entity is sent its own current health as the
            // amount: one with 350 left is dealt 350.
            const Value value = damage.isNil() ? entity->v->path({"model", "health"}) : damage;
            entity->notify(T{{"name", "damage"}, {"target", entity}, {"value", value}});
        }
        return {};
    });
    const Value bomb = view(T{{"resource", T{{"resource", kBombSheet}, {"motion", "before"}}},
                              {"displayGroup", uiGroup()},
                              {"position", T{{"x", sc.width / 2}, {"y", 0}}},
                              {"time", T{{"startDelay", 0}}},
                              {"type", T{{"toBack", true}}},
                              {"listener", T{{"ondraw", onDraw}, {"ended", onEnded}}}});
    auto drawn = viewOf(bomb);
    if (!drawn || !drawn->sprite()) {
        // A sheet that cannot be made shows nothing to fall: the bomb goes off when it would
        // have landed.
        *moved = true;
        // The delay equals the duration of the fall. No transition will run to set the flag in
        // this case, so it has to be set beforehand or `onEnded` would return at its first test.
        support::oneShot("superbomb_fall", 500, [onEnded] { onEnded(); });
    }
    return true;
}

// Raises the damage of the target's attack model for as long as the buff runs. The action closure
// serves both ends: one call applies the bonus and the next takes it back.
Value magicrune(const Value& params) {
    ready(params);
    const Value target = params["target"];
    if (!checkTargetNil(target)) return true;
    const Value tDefault = params["tDefault"];
    const double addValue = numberAt(tDefault, "addValue").value_or(0);
    const double addPercent = numberAt(tDefault, "addPercent").value_or(0);
    auto rune = fn([addValue, addPercent](const Value& buff) -> Value {
        const Value action = fieldOf(buff, "action");
        // The buff's action table names its current entry in `keyName`. The `isUsed` flag on that
        // entry tells the starting call from the ending one.
        const TablePtr entry = action[action["keyName"].text()].table();
        const TablePtr attack = fieldOf(fieldOf(buff, "target"), "control")["impact"]["attack"]["model"].table();
        if (!entry) return {};
        const bool on = entry->get("isUsed") != Value(true);
        // Flipped before the attack model is checked, so starting and ending calls stay in step
        // even when there is no attack to change.
        entry->set(Key("isUsed"), on);
        if (!attack) return {};
        if (on) {
            // `addDamage` doubles as the mark of an attack already raised. While it is present a
            // further bonus is not stacked on top.
            if (!attack->get("addDamage").isNil()) return {};
            const double damage = numberOr(attack->get("damage"));
            // With damage 200, addValue 10 and addPercent 20 the bonus is 10 + 200 * 20 / 100 =
            // 50, which makes the damage 250.
            const double add = addValue + damage * addPercent / 100;
            attack->set(Key("addDamage"), add);
            attack->set(Key("damage"), damage + add);
        } else if (!attack->get("addDamage").isNil()) {
            // Subtracts the stored bonus instead of restoring an old total, so changes made to the
            // damage meanwhile survive: 250 raised to 260 by something else ends at 210, not 200.
            attack->set(Key("damage"), numberOr(attack->get("damage")) - numberOr(attack->get("addDamage")));
            // Setting nil clears the mark, which lets the next rune apply its bonus.
            attack->set(Key("addDamage"), Value());
        }
        return {};
    });
    return runBuffItem(params, "magicrune",
                       T{{"back", T{{"resource", kActiveSheet}, {"motion", "magicrunedown"}, {"x", 5}, {"y", 34}}}},
                       T{{"magicrune", rune}}, T{}, buffDelegate(params));
}

Value berserktotem(const Value& params) {
    ready(params);
    const Value target = params["target"];
    if (!checkTargetNil(target)) return true;
    // Nothing in the framework reads the flag; the totem only sets it while it stands.
    auto totem = fn([](const Value& buff) -> Value {
        const Value action = fieldOf(buff, "action");
        const TablePtr entry = action[action["keyName"].text()].table();
        const TablePtr model = support::modelOf(fieldOf(buff, "target"));
        if (!entry || !model) return {};
        // The same toggle as in magicrune: one call sets the flag on the model and the next clears
        // it. Here a missing model returns before the flip.
        const bool on = entry->get("isUsed") != Value(true);
        entry->set(Key("isUsed"), on);
        if (on) {
            if (model->get("isSPMaximum").isNil()) model->set(Key("isSPMaximum"), true);
        } else {
            model->set(Key("isSPMaximum"), Value());
        }
        return {};
    });
    return runBuffItem(params, "berserktotem",
                       T{{"back", T{{"resource", kActiveSheet}, {"motion", "berserkback"}, {"x", 7}, {"y", -15}}}},
                       T{{"berserktotem", totem}}, T{}, buffDelegate(params));
}

// Builds three things on the target: a set of auras, a flash that answers collisions, and a timed
// buff that changes the defense. The auras and the flash are each made only if absent, so repeated
// use keeps them and just prolongs the buff. The delegate at the end takes both down when the buff
// is removed.
Value barrier(const Value& params) {
    ready(params);
    const Value target = params["target"];
    if (!checkTargetNil(target)) return true;
    const TablePtr effect = support::tableOf(target, "effect");
    const TablePtr effectBuff = ensureTable(*effect, "buff");
    if (effectBuff->get("barrier").isNil()) {
        // Captures by reference because it is called only while barrier is still running. The
        // closures it gives to the views outlive the call and therefore capture by value.
        auto aura = [&](double x, double y, Value onDraw, bool breathes) {
            // One flag per aura, kept between "began" events, that holds the current direction of
            // the breathing.
            auto shrinking = std::make_shared<bool>(true);
            auto began = fn([breathes, shrinking](const Value& e) -> Value {
                auto* s = spriteOf(e);
                if (!s) return {};
                s->alpha = randomTenth(5, 10);
                if (breathes) {
                    // A yScale of 0.5 shrinks by 0.8 a time and drops below 0.05 on the eleventh
                    // event, at about 0.043. It then grows by 1.4 a time and passes 0.5 on the
                    // eighth, at about 0.63, where it turns again. The two limits must stay apart,
                    // or the direction would flip at nearly every event.
                    s->yScale *= *shrinking ? 0.8 : 1.4;
                    if (*shrinking && s->yScale < 0.05) *shrinking = false;
                    else if (!*shrinking && s->yScale > 0.5) *shrinking = true;
                }
                return {};
            });
            auto listener = T{{"began", began}}.ptr();
            // The key is left out altogether when no drawing step is wanted, as for the "back"
            // aura.
            if (!onDraw.isNil()) listener->set(Key("ondraw"), onDraw);
            return view(T{{"target", target},
                          {"position", T{{"x", x}, {"y", y}}},
                          {"resource", T{{"resource", kActiveSheet}, {"motion", "barrierfront"}}},
                          {"type", T{{"loop", 0}, {"toFront", true}, {"targetDeath", false}}},
                          {"listener", listener}});
        };
        // All three use the same motion and differ in offset and stretch; only "center" breathes.
        // Removal walks this table, so an aura added here is taken down with the rest.
        effectBuff->set(Key("barrier"), T{{"front", aura(35, -6, scaleBy(0.8, 1.2), false)},
                                          {"back", aura(30, -6, Value(), false)},
                                          {"center", aura(25, -6, scaleBy(1.3, 0.5), true)}});
    }
    const TablePtr collision = ensureTable(*effect, "collision");
    if (collision->get("barrierDamage").isNil()) {
        // Random alpha and rotation make successive hits look different. The sprite must be shown
        // again here, because "ended" hides it after every flash.
        auto began = fn([](const Value& e) -> Value {
            if (auto* s = spriteOf(e)) {
                s->alpha = randomTenth(5, 10);
                s->rotation = static_cast<double>(foundation::randomInt(0, 360));
                s->isVisible = true;
            }
            return {};
        });
        auto screenBlend = fn([](const Value& e) -> Value {
            if (auto* s = spriteOf(e)) s->blendMode = platform::BlendMode::Screen;
            return {};
        });
        // Made once with `autoPlay` off, so that it waits for the first collision, when `onHit`
        // restarts it.
        const Value flash = view(T{{"target", target},
                                   {"position", T{{"x", 0}, {"y", 0}}},
                                   {"resource", T{{"resource", "resource/sprite/effect_barrier_damage"},
                                                  {"motion", "damage"}}},
                                   {"type", T{{"loop", 0}, {"toFront", true}, {"targetDeath", false},
                                              {"autoPlay", false}}},
                                   {"listener", T{{"ondraw", screenBlend}, {"began", began}, {"ended", showAt(false)}}}});
        collision->set(Key("barrierDamage"), flash);
        std::weak_ptr<Object> weakTarget = target.object();
        auto onHit = fn([weakTarget, flash](const Value& e) -> Value {
            // The group passes on the target's other events as well, so anything but a collision
            // is ignored.
            if (e["name"] != Value("collision")) return {};
            if (fieldOf(e["target"], "effect")["collision"].isNil()) return {};
            restart(flash);
            playOnce("resource/sound/item_barrier_damaged.wav");
            return {};
        });
        const Value key = groupInsert(T{{"group", support::delegateOf(target)["eventListener"]}, {"item", onHit}});
        // The listener's key is stored on the flash itself, where the removal code below looks it
        // up to withdraw the listener.
        if (auto o = flash.object(); o && o->live()) o->v->set(Key("indextargetEventBarrier"), key);
    }
    const Value item = buffDelegate(params);
    // Stands between the buff and the common item delegate: on "remove" it dismantles the auras,
    // the listener and the flash, and then it forwards every event, so the entry in the buff
    // display is still deleted.
    auto delegate = T{{"notify", Function::make([target, item](const Value& e) -> Value {
                         if (e["name"] == Value("remove") && checkTargetNil(target)) {
                             const TablePtr fx = support::tableOf(target, "effect");
                             const TablePtr auras = fx ? fx->path({"buff", "barrier"}).table() : nullptr;
                             if (auras) {
                                 auras->forEach([](const Key&, const Value& aura) {
                                     const bool faded = actionTransition(T{{"displayObject", aura},
                                                                           {"yScale", 0.1},
                                                                           {"alpha", 0},
                                                                           {"time", 500},
                                                                           {"onComplete", fn([aura](const Value&) -> Value {
                                                                                removeView(aura);
                                                                                return {};
                                                                            })}}) != Value(false);
                                     // When the transition reports false its `onComplete` cannot
                                     // be counted on to remove the aura, so the aura goes at once
                                     // instead of after the 500 ms fade.
                                     if (!faded) removeView(aura);
                                 });
                                 // Cleared now and not at the end of the fade, so a barrier used
                                 // within those 500 ms builds new auras. The fading ones are held
                                 // by their own closures.
                                 fx->path({"buff"}).table()->set(Key("barrier"), Value());
                             }
                             if (fx) {
                                 const TablePtr hit = ensureTable(*fx, "collision");
                                 const Value flash = hit->get("barrierDamage");
                                 // The key is read from the flash, so the listener has to be
                                 // withdrawn before the flash is removed and its entry cleared.
                                 groupRemove(T{{"group", support::delegateOf(target)["eventListener"]},
                                               {"key", fieldOf(flash, "indextargetEventBarrier")}});
                                 removeView(flash);
                                 hit->set(Key("barrierDamage"), Value());
                             }
                         }
                         return notifyDelegate(item, e);
                     })}};
    const Value model = support::fieldOf(target, "model");
    // The view table is empty because the auras are handled above; the buff contributes the
    // running time and the defense action, which names the target's model and the value 1000.
    return runBuffItem(params, "barrier", T{},
                       T{{"on", T{{"defense", T{{"value", model}, {"setValue", T{{"defense", 1000}}}}}}}},
                       T{{"targetDeath", true}}, delegate);
}

// Brings a target back from its death motion, then gives it a barrier and a potion. Each false
// result keeps the icon on the stage, since only true removes it.
Value blassofdevil(const Value& params) {
    ready(params);
    const Value target = params["target"];
    auto entity = support::entityOf(target);
    if (!entity) return false;
    auto view = entity->view();
    // Works only while the death motion is the current one; a target in any other motion is
    // refused.
    if (!view || view->nowMotion() != "death") return false;
    // Set before the two items below are started, because both test the target first and do
    // nothing for one that fails.
    ensureTable(*entity->v, "flags")->set(Key("live"), true);
    view->clearMotion();
    entity->motion("idle");
    const Value tDefault = params["tDefault"];
    // Each inner item gets its own nested settings, `tDefault.barrier` and `tDefault.hppotion`.
    // The outer `onFinish` is not passed on, so it has no say in the end of this barrier.
    barrier(T{{"keyName", "barrier"}, {"target", target}, {"tDefault", tDefault["barrier"]},
              {"type", T{{"ready", false}}}});
    hppotion(T{{"keyName", "hppotion"}, {"target", target}, {"tDefault", tDefault["hppotion"]},
               {"type", T{{"ready", false}}}});
    return true;
}

// Builds the icon and ties its tap to the named operation. Missing parameters or a `tDefault` that
// is no table are logged and give nil, so callers must expect no icon.
Value createItem(const Value& params) {
    const TablePtr p = params.table();
    if (!p) {
        foundation::print("itemfactory.createItem(): no parameters");
        return {};
    }
    const Value tDefault = p->get("tDefault");
    if (!tDefault.isTable()) {
        foundation::print("itemfactory.createItem(): no tDefault");
        return {};
    }
    const std::string name = itemName(params).text();
    // Nil for an unknown name. The icon is still created in that case, but the delegate ignores
    // its taps.
    const Value op = operation(name);
    const Value resourceIcon = tDefault["resourceIcon"];
    std::shared_ptr<platform::Image> image;
    if (resourceIcon.isText()) {
        auto ui = displayAs<platform::Group>(uiGroup());
        image = platform::newImage(resourceIcon.text(), platform::BaseDir::Resource, 30, 30, ui.get());
    }
    const double x = numberAt(params, "x").value_or(87), y = numberAt(params, "y").value_or(293);
    auto f = Table::make();
    if (!op.isNil()) f->set(Key(name), op);
    // The delegate has to reach an icon that does not exist until `create` returns, so it gets a
    // slot that is filled afterwards. The slot is weak because the icon is given the delegate, and
    // a strong pointer back could keep both alive for good.
    auto holder = std::make_shared<std::weak_ptr<Consumable>>();
    auto delegate = T{{"notify", Function::make([params, op, holder](const Value& e) -> Value {
                           if (e["name"] != Value("consumable") || e["phase"] != Value("tap")) return {};
                           if (!op.isFunction()) return {};
                           const Value onTouch = params["onTouch"];
                           // An `onTouch` that returns exactly true takes the tap over: the
                           // operation does not run and the icon stays.
                           if (onTouch.isFunction() && onTouch(e) == Value(true)) return true;
                           // Operations that return anything but true leave the icon in place, so
                           // the item can be tapped again.
                           if (op(params) == Value(true))
                               if (auto icon = holder->lock(); icon && icon->live()) icon->remove();
                           return true;
                       })}};
    auto icon = Consumable::create(T{{"type", "restore"},
                                     {"value", 0},
                                     {"delay", p->get("delay")},
                                     {"name", name},
                                     {"f", f},
                                     {"x", x},
                                     {"y", y},
                                     {"display", image ? Value(DisplayRef::wrap(image)) : Value()},
                                     {"delegate", delegate}});
    *holder = icon;
    return Value(icon);
}

Value getCreatedItem(const Value&) {
    return {};
}

// The table is built on the first call and shared by all later ones, so a change made to it by one
// caller is seen by the others.
TablePtr module() {
    static TablePtr m = [] {
        auto t = Table::make();
        t->set(Key("createItem"), Function::make([](const Value& p) { return createItem(p); }, "itemfactory.createItem"));
        t->set(Key("getCreatedItem"), Function::make([](const Value& p) { return getCreatedItem(p); }));
        // Wrapped because `ready` returns nothing, while a Function has to yield a Value.
        t->set(Key("ready"), Function::make([](const Value& p) {
                   ready(p);
                   return Value();
               }));
        for (const char* n : {"hppotion", "superbomb", "magicrune", "berserktotem", "barrier", "blassofdevil"})
            t->set(Key(n), operation(n));
        return t;
    }();
    return m;
}

}  // namespace stage::itemfactory

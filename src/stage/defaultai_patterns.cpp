/*
 * Builds the records that describe enemy and boss behaviour, and gives routines a way to carry
 * such records out at once. Small builders nest in larger ones: a point goes into a bullet, a
 * bullet into a strike, and handlers are stored as closures that act later, when a view or shot
 * reports an event. At run time, `run` follows a reference's name through the registry in the
 * stage manager's `f`, evaluates its parameters and calls what it finds; crash marks, volleys and
 * spore fans all go through it. Stage state is looked up afresh on each call, and missing state
 * ends a routine early with nothing.
 */
#include "stage/defaultai_patterns.h"

#include <cmath>
#include <utility>

#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "platform/display.h"
#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/enemyfactory.h"
#include "stage/impact.h"
#include "stage/stagemanager.h"
#include "stage/tablephase.h"

namespace stage::defaultai {

using foundation::randomInt;

namespace {

Value loopForever() { return T{{"loop", 0}}; }

// Gives null when the value holds no view, so handlers test the result before they touch the
// sprite.
platform::DisplayObject* spriteOfView(const Value& view) {
    auto v = viewOf(view);
    return v ? v->sprite() : nullptr;
}

// The live check comes before the view is asked for, so an impact that has already ended gives
// null here.
platform::DisplayObject* spriteOfImpact(const Value& impact) {
    auto i = impact.as<Impact>();
    auto v = i && i->live() ? i->view() : nullptr;
    return v ? v->sprite() : nullptr;
}

// Draws a whole number and divides it by 10, so results move in steps of 0.1: tenth(1, 5) gives
// 0.1, 0.2, 0.3, 0.4 or 0.5.
double tenth(int lo, int hi) { return static_cast<double>(randomInt(lo, hi)) / 10; }

// Channels are narrowed to 8 bits without clamping, so callers must keep them in 0..255; 256 would
// wrap to 0. The result is fully opaque.
platform::Color color(int r, int g, int b) {
    return platform::Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                           static_cast<std::uint8_t>(b), 255};
}

Value point(const ShotPoint& p) {
    T out{{"x", p.x}, {"y", p.y}};
    // A zero offset is left out rather than written as "+=0", so a plain point carries just x and
    // y.
    if (p.xAdd != 0) out.ptr()->set(Key("xAdd"), offset(p.xAdd));
    if (p.yAdd != 0) out.ptr()->set(Key("yAdd"), offset(p.yAdd));
    return out;
}

// The map of `kind` in a listener record, made when absent.
TablePtr listenerMap(const Value& listener, const char* kind) {
    // The listener must already be a table, because its pointer is dereferenced unchecked;
    // `growing` makes sure of that first.
    return ensureTable(*listener.table(), kind);
}

Value stageDisplay() {
    return stageManager().v ? stageManager().v->get("display") : Value();
}

}  // namespace

// --- form and conditions ---

Value aiTable(Value steps, Value millisecond, bool oneAction) {
    return T{{"action", ref({"action", "actionOrder"},
                            T{{"oneself", "oneself"},
                              {"time", T{{"millisecond", std::move(millisecond)}}},
                              {"type", T{{"oneAction", oneAction}, {"loop", 0}}},
                              {"items", std::move(steps)}})}};
}

// A branch that is nothing gets no key in `items`, while missing conditions become an empty list,
// so `conditionList` is present either way. The operator is stored as a key set to true: isOr
// gives {or: true, loop: 0}.
Value conditionOrder(Value conditions, Value success, Value fail, bool isOr) {
    T items;
    if (!success.isNil()) items.ptr()->set(Key("success"), std::move(success));
    if (!fail.isNil()) items.ptr()->set(Key("fail"), std::move(fail));
    return ref({"action", "conditionOrder"},
               T{{"type", T{{isOr ? "or" : "and", true}, {"loop", 0}}},
                 {"conditionList", conditions.isNil() ? Value(T{}) : std::move(conditions)},
                 {"items", items}});
}

// Both the field and the operator become keys. For example, status("life", "<=", 3) gives the
// model {life: 3} and the type {"<=": true}.
Value status(const std::string& field, const std::string& op, Value value) {
    T model;
    model.ptr()->set(Key(field), std::move(value));
    T type;
    type.ptr()->set(Key(op), true);
    return ref({"action", "conditionItemStatus"},
               T{{"target", "oneself"}, {"status", T{{"model", model}}}, {"type", type}});
}

Value feature(const std::string& value) { return status("feature", "==", value); }

Value delay(double ms) {
    return ref({"action", "conditionItemDelay"},
               T{{"time", T{{"millisecond", ms}}}, {"type", loopForever()}});
}

// Has the same record shape as `delay`; the action name alone tells the two apart.
Value cooltime(double ms) {
    return ref({"action", "conditionItemCooltime"},
               T{{"time", T{{"millisecond", ms}}}, {"type", loopForever()}});
}

Value column(const std::string& op, double xUnit) {
    T type;
    type.ptr()->set(Key(op), true);
    return ref({"action", "conditionItemPosition"},
               T{{"target", "oneself"}, {"position", T{{"xUnit", xUnit}}}, {"type", type}});
}

// Here `type` is a list of mode texts in the order given, not a map of flags as in the other
// conditions.
Value collision(std::vector<std::string> modes) {
    L list;
    for (auto& m : modes) list.ptr()->append(Value(m));
    return ref({"action", "conditionItemCollision"},
               T{{"target", "player"}, {"oneself", "oneself"}, {"type", list}});
}

Value findImpact(const std::string& name) {
    return refReturn({"find", "impact"}, T{{"name", name}});
}

// Uses `refInstance` where `findImpact` uses `refReturn`: this one stays a getter that draws again
// on each read, while the look-up is settled once at binding.
Value randomAtVisit(double lo, double hi) {
    return refInstance({"math", "random"}, T{{"min", lo}, {"max", hi}});
}

// The sign goes into the operator and the digits come from the absolute value, so -2.5 gives
// "-=2.5" and 0 gives "+=0".
std::string offset(double n) {
    std::string digits = std::to_string(std::fabs(n));
    // `std::to_string` writes six decimals, so the point stops the trimming before it can reach
    // zeros of the whole part: "10.000000" becomes "10." and then "10". Anything finer than six
    // decimals is rounded away.
    digits.erase(digits.find_last_not_of('0') + 1);
    if (!digits.empty() && digits.back() == '.') digits.pop_back();
    return (n < 0 ? "-=" : "+=") + digits;
}

// --- data patterns ---

Value bullet(const Shot& s) {
    T params{{"moveCount", s.moveCount}, {"moveDuration", s.moveDuration}, {"shootDelay", s.shootDelay}};
    // `animation` and `shootDelayPosition` are written just when false; when true the key is
    // absent, so a reader of the record has to take absence as true.
    if (!s.animation) params.ptr()->set(Key("animation"), false);
    T type;
    if (!s.shootDelayPosition) type.ptr()->set(Key("shootDelayPosition"), false);
    // A listener that is not a table is replaced by an empty map, so `listener` is a table in
    // every bullet record.
    return T{{"oneself", s.oneself},
             {"target", s.target},
             {"impact", s.impact},
             {"startingPoint", T{{"position", point(s.from)}}},
             {"destination", T{{"position", point(s.to)}}},
             {"params", params},
             {"type", type},
             {"listener", s.listener.isTable() ? s.listener : Value(T{})}};
}

// The shooter appears twice, as the action's own `oneself` and inside the bullet, and both come
// from the same field of the shot.
Value strike(const Shot& s) {
    return ref({"action", "shoot"}, T{{"oneself", s.oneself}, {"bullet", bullet(s)}});
}

Value moveFollow(Value target, Value position, Value move, Value type) {
    return ref({"action", "moveFollow"}, T{{"oneself", "oneself"},
                                           {"target", std::move(target)},
                                           {"position", std::move(position)},
                                           {"move", std::move(move)},
                                           {"type", std::move(type)}});
}

// Passing no `move` table is what leaves the entity's own step sizes in force; `rush` differs by
// supplying one.
Value followStep() { return moveFollow("player"); }

Value rush(double initative) {
    return moveFollow("player", {},
                      T{{"x", 100}, {"y", 100}, {"duration", 500}, {"initative", initative}});
}

Value chargeEffect(double x, double y, double scaleX, double scaleY, Value oneself) {
    return ref(
        {"action", "view"},
        T{{"resource", T{{"resource", "resource/sprite/effect_charge"}, {"motion", "charge"}}},
          {"target", std::move(oneself)},
          {"position", T{{"x", x}, {"y", y}}},
          {"type", T{{"loop", 0}, {"toFront", true}}},
          {"time", T{{"continuousTime", 500}}},
          {"listener", T{{"ondraw", Function::make([scaleX, scaleY](const Value& e) -> Value {
                              // The scale is multiplied rather than assigned, so whatever size the
                              // sprite already has is kept as the base and a negative scale keeps
                              // its sign.
                              if (auto* s = spriteOfView(e["view"])) {
                                  s->xScale *= scaleX;
                                  s->yScale *= scaleY;
                              }
                              return {};
                          })},
                         {"began", Function::make([](const Value& e) -> Value {
                              // The opacity is drawn anew whenever the view reports `began`, from
                              // 0.1 to 0.5.
                              if (auto* s = spriteOfView(e["view"])) s->alpha = tenth(1, 5);
                              return {};
                          })}}}});
}

Value transformCloud(const Cloud& c, Value oneself) {
    return ref(
        {"action", "view"},
        T{{"resource", T{{"resource", "resource/sprite/effect_transformcloud"},
                         {"motion", "transformcloud"}}},
          {"target", std::move(oneself)},
          {"position", T{{"x", c.x}, {"y", c.y}}},
          {"type", T{{"loop", 0}, {"toBack", true}, {"flip", true}}},
          {"time", T{{"continuousTime", 1000}}},
          {"listener", T{{"ondraw", Function::make([c](const Value& e) -> Value {
                              // The closures hold their own copy of the cloud, since they run
                              // after this call has returned and the caller's object may be gone.
                              if (auto* s = spriteOfView(e["view"])) {
                                  s->xScale *= c.scaleX;
                                  s->yScale *= c.scaleY;
                              }
                              return {};
                          })},
                         {"began", Function::make([c](const Value& e) -> Value {
                              auto* s = spriteOfView(e["view"]);
                              if (!s) return {};
                              s->alpha = tenth(1, 10);
                              // Green and blue are drawn in separate statements to fix their
                              // order; as arguments of one call their order of evaluation would be
                              // unspecified in C++.
                              const int g = randomInt(c.greenLo, c.greenHi);
                              const int b = randomInt(c.blueLo, c.blueHi);
                              s->tint = color(c.red, g, b);
                              // The shift of up to 10 either way is added to where the sprite
                              // stands, whereas the rotation below replaces the old angle.
                              s->x += static_cast<double>(randomInt(-10, 10));
                              s->y += static_cast<double>(randomInt(-10, 10));
                              s->rotation = static_cast<double>(randomInt(0, 360));
                              return {};
                          })}}}});
}

// The handler sits under its own key, "tint", in `onSprite`, so it can share that map with others,
// such as the "growing" entry that `growing` adds.
Value tintListener(const Cloud& c) {
    return T{{"onSprite", T{{"tint", Function::make([c](const Value& e) -> Value {
                                 // Other phases of the animation pass through untouched, so the
                                 // colour changes just when a run of it starts.
                                 if (e["phase"] != Value("began")) return {};
                                 if (auto* s = spriteOfImpact(e["impact"])) {
                                     const int g = randomInt(c.greenLo, c.greenHi);
                                     const int b = randomInt(c.blueLo, c.blueHi);
                                     s->tint = color(c.red, g, b);
                                 }
                                 return {};
                             })}}}};
}

// Unlike the charge and cloud effects, this gives neither a loop count nor a duration, so how long
// it shows is left to the `view` action's defaults.
Value readyFlash(Value oneself, double x, double y) {
    return ref({"action", "view"},
               T{{"resource", T{{"resource", "resource/sprite/entity_boss_standby"}, {"motion", "ready"}}},
                 {"target", std::move(oneself)},
                 {"position", T{{"x", x}, {"y", y}}},
                 {"type", T{{"toFront", true}}}});
}

// Adds its two handlers under the key "growing", leaving handlers with other keys in place. A
// "growing" entry already present in either map is replaced.
Value growing(Value listener) {
    if (!listener.isTable()) listener = T{};
    auto grow = [](const Value& impact) {
        // The horizontal scale alone decides, but both axes double. Starting from 0.25, successive
        // calls give 0.5 and then 1.0, after which nothing changes; the test is what keeps
        // repeated animation starts from enlarging the shot without end.
        if (auto* s = spriteOfImpact(impact); s && s->xScale < 0.8) {
            s->xScale *= 2;
            s->yScale *= 2;
        }
    };
    listenerMap(listener, "onStart")->set(Key("growing"), Function::make([grow](const Value& e) -> Value {
                                               grow(e["impact"]);
                                               return {};
                                           }));
    listenerMap(listener, "onSprite")->set(Key("growing"), Function::make([grow](const Value& e) -> Value {
                                                if (e["phase"] == Value("began")) grow(e["impact"]);
                                                return {};
                                            }));
    return listener;
}

Value shockwave(const Shockwave& w) {
    T params{{"resource", T{{"resource", "resource/sprite/effect_shockwave"}, {"motion", "shockwave"}}},
             {"type", T{{w.front ? "toFront" : "toBack", true}}}};
    auto& t = *params.ptr();
    // A target takes precedence: `position` and `displayGroup` are then ignored and x, y count as
    // the offset. Without a target, x and y are the ones ignored.
    if (!w.target.isNil()) {
        t.set(Key("target"), w.target);
        t.set(Key("position"), T{{"x", w.x}, {"y", w.y}});
    } else {
        t.set(Key("position"), w.position);
        t.set(Key("displayGroup"), w.displayGroup);
    }
    if (w.listener.isTable()) t.set(Key("listener"), w.listener);
    return ref({"action", "view"}, params);
}

Value rushStart(double shockX, double shockY, double chargeX, double chargeY, double scaleX,
                double scaleY) {
    Shockwave wave;
    // With no target set, the wave is placed at a point instead of being attached. The coordinates
    // are hot-key texts, so this result has to be bound to an entity before it means anything.
    // Both offsets are written even when zero, as "+=0".
    wave.position = T{{"x", "oneself.x"}, {"xAdd", offset(shockX)}, {"y", "oneself.y"}, {"yAdd", offset(shockY)}};
    wave.displayGroup = "oneself.displayGroup";
    return T{{"shockwave", shockwave(wave)}, {"charge", chargeEffect(chargeX, chargeY, scaleX, scaleY)}};
}

// The sprite's `continuousTime` and the status change's `millisecond` are separate 5000s; change
// them together, or the shield will be seen for a different time than the defense lasts.
Value barrier() {
    return T{{"view", ref({"action", "view"},
                          T{{"resource", T{{"resource", "resource/sprite/effect_item_active"},
                                           {"motion", "barrierfront"}}},
                            {"target", "oneself"},
                            {"position", T{{"x", -20}, {"y", 30}}},
                            {"type", T{{"loop", 0}, {"toFront", true}, {"flip", true}}},
                            {"time", T{{"continuousTime", 5000}}}})},
             {"status", ref({"action", "changeStatusEntity"},
                            T{{"target", "oneself"},
                              {"change", T{{"model", T{{"defense", "+=100"}}}}},
                              {"time", T{{"millisecond", 5000}}},
                              {"type", T{{"loop", 1}}}})}};
}

// --- run time ---

Value action(const std::string& name) {
    const TablePtr& f = stageManager().f;
    if (!f) return {};
    // Anything found under the name that is not a function is turned into nothing, so a caller
    // needs one check before calling.
    const Value fn = f->path({"action", Key(name)});
    return fn.isFunction() ? fn : Value();
}

// Resolves the reference against the registry at the time of the call. Nothing is returned when
// the registry, the name or any step of the path is missing, which looks the same as an action
// that itself returns nothing.
Value run(const Value& reference) {
    const TablePtr& registry = stageManager().f;
    const Value func = reference["func"];
    const TablePtr path = func["name"].table();
    if (!registry || !path) return {};
    Value at(registry);
    path->forEach([&](const Key&, const Value& step) -> bool {
        // Each step goes one table deeper: {"action", "shoot"} leads from the registry to its
        // "action" table and then to the function "shoot". A step that is not text, or a parent
        // that is not a table, leaves nothing, and nothing cannot be stepped into again.
        at = step.isText() && at.isTable() ? at.table()->get(step.text()) : Value();
        return !at.isNil();
    });
    if (!at.isFunction()) return {};
    // Parameters are evaluated before the call, and a result that is not a table becomes an empty
    // one, so the action receives a table in every case.
    Value args = tablephase::phase(func["params"]);
    if (!args.isTable()) args = T{};
    return at(args);
}

Value bossSlot(const std::string& slot) {
    const auto& s = stageManager().v;
    const Value e = s ? s->path({"entity", "boss", Key(slot)}) : Value();
    // Both tests must pass: the entity has to satisfy `checkTargetNil` and the value has to hold
    // an object, which callers rely on when they take a weak pointer from it.
    return actionfactory::checkTargetNil(e) && e.object() ? e : Value();
}

Value heroine() {
    // Stage state is tested first, so the player is not asked for when no stage exists.
    if (!stageManager().v) return {};
    const Value e = actionfactory::getPlayer();
    return actionfactory::checkTargetNil(e) && e.object() ? e : Value();
}

std::shared_ptr<EnemyFactory> factory() {
    if (!stageManager().v) return nullptr;
    auto f = enemyfactory::stageFactory();
    // A factory that is no longer live is reported as null, so callers need no live check of their
    // own.
    return f && f->live() ? f : nullptr;
}

Value sharedImpact(const std::string& name) {
    const auto& s = stageManager().v;
    // Gives nothing without a stage or an entry of that name; `sporeFan` checks for a table before
    // it uses the result.
    return s ? s->path({"default", "impact", Key(name)}) : Value();
}

Value sharedEntity(const std::string& name) {
    const auto& s = stageManager().v;
    return s ? s->path({"default", "entity", Key(name)}) : Value();
}

void crashMark(const Value& impact) {
    auto* sprite = spriteOfImpact(impact);
    auto die = displayAs<platform::Group>(stageDisplay()["die"]);
    // Without a sprite or the `die` group nothing happens at all: no mark, no sound and no
    // shockwave.
    if (!sprite || !die) return;
    const double x = sprite->x, y = sprite->y;
    auto group = platform::newGroup();
    auto image = platform::newImage("resource/image/effect_ground_crash.png", platform::BaseDir::Resource, 100, 100);
    // When the image cannot be made, the group is still inserted, just empty, and the sound and
    // shockwave follow as usual.
    if (image) {
        image->x = x;
        // Marks vary so that repeated hits do not look alike: up to 20 either way in y, up to 45
        // degrees of turn and an opacity of 0.3 to 1.0.
        image->y = y + static_cast<double>(randomInt(-20, 20));
        image->rotation = static_cast<double>(randomInt(-45, 45));
        image->alpha = tenth(3, 10);
        group->insert(image);
    }
    die->insert(group);
    // The timer holds the group weakly, so it does not prolong its life; if the group has been
    // destroyed before the 2000 ms are up, the lock fails and nothing is removed.
    std::weak_ptr<platform::Group> weak = group;
    actionfactory::support::oneShot("crash_mark_remove_delay", 2000, [weak] {
        if (auto g = weak.lock()) g->removeSelf();
    });
    run(ref({"action", "soundEffect"}, T{{"resource", "resource/sound/first_boss_posion.wav"}}));
    Value layer;
    // The shockwave goes into the display group of the shot's own view; if the impact or its view
    // is gone, `layer` stays nothing.
    if (auto i = impact.as<Impact>(); i && i->live())
        if (const auto ref = i->v->get("view").as<ViewRef>()) layer = ref->r->get("displayGroup");
    Shockwave wave;
    // Uses the sprite's position as read at the start, without the random shift given to the
    // image.
    wave.position = T{{"x", x}, {"y", y - 10}};
    wave.displayGroup = layer;
    wave.front = false;
    wave.listener = T{{"began", Function::make([](const Value& e) -> Value {
                           if (auto* s = spriteOfView(e["view"])) {
                               // The scale is assigned here, not multiplied, so the wave starts at
                               // 0.5 by 0.8 whatever its size was.
                               s->xScale = 0.5;
                               s->yScale = 0.8;
                           }
                           return {};
                       })}};
    run(shockwave(wave));
}

void rowVolley(const Value& king, const RowVolley& volley) {
    auto kingView = actionfactory::support::viewOfEntity(king);
    // Guards the whole volley: without a view of the king not even the warnings are shown.
    if (!kingView) return;
    // One index is drawn for the whole volley. With 3 rows, drawing 2 leaves rows 6 and 18, while
    // drawing 4 matches no index and all three rows fire.
    const auto skipped = randomInt(1, 4);
    const Value effect = stageDisplay()["effect"];
    for (int i = 1; i <= volley.rows; ++i) {
        if (i == skipped) continue;
        const double row = 6.0 * i;
        // The warning stands at column 0 of the row, the same cell the shot is aimed at below.
        const auto at = foundation::unitToLocation(0, row, foundation::unitX(1), foundation::unitY(1));
        run(ref({"action", "view"},
                T{{"resource", T{{"resource", "resource/sprite/entity_boss_standby"}, {"motion", "alarm"}}},
                  {"displayGroup", effect},
                  {"position", T{{"x", at.x}, {"y", at.y + 40}}},
                  {"type", T{{"loop", 0}, {"toBack", true}}},
                  {"time", T{{"continuousTime", 1500}}},
                  {"listener", T{{"began", Function::make([](const Value& e) -> Value {
                                      if (auto* s = spriteOfView(e["view"])) s->yScale *= 1.5;
                                      return {};
                                  })}}}}));
        // The view is fetched again for each row because the action just run may have changed the
        // king's state. If it is gone, the volley stops here and rows already fired stay in
        // flight.
        auto v = actionfactory::support::viewOfEntity(king);
        if (!v) return;
        Shot shot;
        shot.impact = sharedImpact("goldpigKingImpact");
        shot.target = actionfactory::getPlayerEntityManager();
        shot.oneself = king;
        // These are plain numbers read now, in keeping with `shootDelayPosition` false below.
        // `startRow` is called for fired rows only; the skipped index makes no call, which matters
        // when it draws a random number.
        shot.from = {v->data().xUnit, v->data().yUnit + volley.startRow()};
        shot.to = {0.0, row};
        shot.moveCount = 10;
        shot.moveDuration = 150;
        shot.shootDelay = 600;
        shot.shootDelayPosition = false;
        // The handler keeps a weak pointer, so it does not itself keep the king alive, and it
        // checks again at firing time because the shot leaves 600 ms later.
        std::weak_ptr<Object> weakKing = king.object();
        // Copied because `volley` is a reference that may no longer exist when `onStart` comes.
        auto waves = volley.waves;
        shot.listener =
            T{{"onStart", T{{"shockwave", Function::make([weakKing, waves](const Value&) -> Value {
                                 auto k = weakKing.lock();
                                 if (!k || !k->live()) return {};
                                 for (const auto& w : waves) {
                                     Shockwave s;
                                     s.target = Value(k);
                                     s.x = w.x;
                                     s.y = w.y;
                                     s.front = w.front;
                                     run(shockwave(s));
                                 }
                                 return {};
                             })}}},
              {"onSprite", T{{"crash", Function::make([](const Value& e) -> Value {
                                  // The crash mark waits for the sprite animation's `ended` phase,
                                  // not for a collision.
                                  if (e["phase"] == Value("ended")) crashMark(e["impact"]);
                                  return {};
                              })}}}};
        run(strike(shot));
    }
}

Value spawnGroupOf(const std::string& name, std::int64_t count, int msLo, int msHi, Value extra) {
    auto f = factory();
    if (!f) return {};
    // One interval is drawn for the whole group, not one per enemy.
    const auto ms = randomInt(msLo, msHi);
    T params{{"name", name}, {"time", T{{"millisecond", ms}}}, {"type", T{{"loop", count}}}};
    // Extra entries are written last, so they win over the defaults. An extra `type` replaces the
    // whole map, including the `loop` that carries the count.
    if (const auto& e = extra.table())
        e->forEach([&](const Key& k, const Value& v) { params.ptr()->set(k, v); });
    f->spawnEnemyGroup(params);
    return true;
}

Value spawnGroup(const std::string& name, int countLo, int countHi, int msLo, int msHi, Value extra) {
    // Checked before the draw, so no random number is used up when there is no factory. The count
    // is drawn first and the interval after it, in `spawnGroupOf`.
    if (!factory()) return {};
    const auto count = randomInt(countLo, countHi);
    return spawnGroupOf(name, count, msLo, msHi, std::move(extra));
}

// --- the gas kings' routines ---

namespace {

// A getter of a live entity's column or row (with an offset), read when it is asked.
Value cellGetter(const Value& entity, bool column, double add = 0) {
    // The getter holds the entity weakly and looks up its view on each read. Once the entity is
    // gone it gives nothing, not the last known cell.
    std::weak_ptr<Object> weak = entity.object();
    return Function::make([weak, column, add](const Value&) -> Value {
        auto o = weak.lock();
        auto v = o && o->live() ? actionfactory::support::viewOfEntity(Value(o)) : nullptr;
        if (!v) return {};
        return (column ? v->data().xUnit : v->data().yUnit) + add;
    });
}

}  // namespace

Value sporeFan(const std::string& slot) {
    const Value king = bossSlot(slot), her = heroine();
    const Value impact = sharedImpact("mushroomImpact");
    // All three needs are checked before the first shot, so the fan is not left half fired by a
    // missing king, heroine or template.
    if (king.isNil() || her.isNil() || !impact.isTable()) return {};
    // The three shots share their start and differ in the target row alone; `unitY` turns each
    // shift into the row offset added to the heroine's row.
    for (double shift : {-0.5, 0.0, 0.5}) {
        Shot s;
        s.impact = impact;
        s.target = actionfactory::getPlayerEntityManager();
        s.oneself = king;
        // Getters are passed in place of numbers because the shots leave 500 ms after this call
        // and both sides may have moved by then.
        s.from = {cellGetter(king, true), cellGetter(king, false)};
        s.to = {cellGetter(her, true), cellGetter(her, false, foundation::unitY(shift))};
        s.moveCount = 10;
        s.moveDuration = 100;
        s.shootDelay = 500;
        // Each shot gets a fresh listener map of its own, since `growing` is called without one.
        s.listener = growing();
        run(strike(s));
    }
    return {};
}

Value gasKingSpawns(const std::string& slot) {
    // The king is only a condition here and is not passed on. Both checks come before either
    // group, and the results of the two spawns are not looked at.
    if (!factory() || bossSlot(slot).isNil()) return {};
    spawnGroup("standard", 3, 6, 200, 300);
    spawnGroup("mushroom", 1, 2, 800, 1200);
    return true;
}

}  // namespace stage::defaultai

// The stage boss: the ground king. It alone registers itself as the boss record's `entity`,
// shoves the field aside, cracks the ground in its intro, gets its AI when the intro is
// gone, regenerates, and at its death leaves its gore, pays its drop, scores its own kill and
// tells the caller 5 s later.
#include <cmath>
#include <memory>
#include <string>

#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "platform/display.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/enemyfactory.h"
#include "stage/entity.h"
#include "stage/stagemanager.h"
#include "stage/stagescorecounter.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"

namespace stage {

using namespace actionfactory::support;
using actionfactory::checkTargetNil;
using foundation::randomInt;

namespace {

constexpr const char* kSoundFolder = "resource/sound/";
// Blood is drawn at this fixed point of the `die` group, wherever the king stands at that moment.
constexpr double kGoreX = 387, kGoreY = 128;

// The listeners and timers below hold the king weakly and come through here at each call: a king
// that is freed or no longer live gives null, and a live one is kept for the length of the call.
std::shared_ptr<Entity> liveBoss(const std::weak_ptr<Object>& weak) {
    auto e = std::dynamic_pointer_cast<Entity>(weak.lock());
    return e && e->live() ? e : nullptr;
}

void play(const std::string& ending) {
    actionfactory::soundEffect(T{{"resource", std::string(kSoundFolder) + "first_boss" + ending}});
}

Value stageDisplay() { return Value(stageManager().v)["display"]; }

// Stores the callback under its kind in the delegate's `listener` table, replacing one of the same
// kind; an entity without a delegate is left alone.
void setBossListener(const Value& entity, const char* kind, Value fn) {
    if (const auto& d = delegateOf(entity).table()) ensureTable(*d, "listener")->set(Key(kind), std::move(fn));
}

// A blood view at the gore's place in `die`, played once, behind; removed `removeMs` after
// its end. `scaleTenths` > 0: rotation -30 to 40 and scales of 1 plus 1 to that many tenths.
void blood(double removeMs, int scaleTenths) {
    Value listener = T{};
    if (scaleTenths > 0)
        listener = T{{"began", Function::make([scaleTenths](const Value& ev) -> Value {
                          // Width and height are drawn apart, so the blood is stretched as well as
                          // enlarged: with 5 tenths each scale falls between 1.1 and 1.5.
                          if (auto v = viewOf(ev["view"]); v && v->sprite()) {
                              auto* s = v->sprite();
                              s->rotation = static_cast<double>(randomInt(-30, 40));
                              s->xScale = 1 + static_cast<double>(randomInt(1, scaleTenths)) / 10;
                              s->yScale = 1 + static_cast<double>(randomInt(1, scaleTenths)) / 10;
                          }
                          return {};
                      })}};
    actionfactory::view(T{{"displayGroup", stageDisplay()["die"]},
                          {"position", T{{"x", kGoreX}, {"y", kGoreY}}},
                          {"resource", T{{"resource", "resource/sprite/entity_boss_die"}, {"motion", "blood"}}},
                          {"time", T{{"removeDelay", removeMs}}},
                          {"type", T{{"toBack", true}}},
                          {"listener", listener}});
}

// Ends an action timer (an ActionRecord); nothing for anything else or an ended one.
void stopTimer(const Value& record) {
    if (auto r = record.as<ActionRecord>(); r && !r->ended())
        if (const Value remove = r->f->get("remove"); remove.isFunction()) remove(record);
}

}  // namespace

// Runs in a fixed order: refuse, shove the field, spawn, scale the health, attach the listeners,
// play the intro, start the regeneration, make the gauge and, at the very end, register the king.
// The health has to be scaled before the gauge, which takes `maxHealth` as its upper end when it
// is made.
Value EnemyFactory::spawnGroundKing(const Value& given) {
    if (!live()) return {};
    const Value p = given.isTable() ? given : Value(T{});
    const Value deathListener = p["deathListener"];
    const auto& s = stageManager().v;
    const TablePtr boss = s ? s->path({"entity", "boss"}).table() : nullptr;
    // One stage boss at a time: the refused caller is told through its listener at once, so a wave
    // waiting for that call can go on.
    if (boss && boss->get("entity").truthy()) {
        if (deathListener.isFunction()) deathListener();
        return {};
    }
    // The shove, before the boss is registered (the wall is the ordinary one meanwhile).
    actionfactory::doActionEnemyAll(Function::make([](const Value& enemy) -> Value {
        if (!checkTargetNil(enemy)) return {};
        auto view = viewOfEntity(enemy);
        if (!view || view->data().xUnit + view->data().xSize / 2 < foundation::unitX(5)) return {};
        actionfactory::knockback(T{{"target", enemy},
                                   {"move", T{{"x", -3}, {"y", 0}, {"duration", 300}}},
                                   {"type", T{{"weight", false}, {"wall", false}}}});
        return {};
    }));
    const Value at = p["spawnPosition"].isTable() ? p["spawnPosition"] : Value(T{{"xUnit", 25}, {"yUnit", 2}});
    const Value tmpl = s ? s->path({"default", "entity", "groundKing"}) : Value();
    // Without a template nothing is spawned and the listener is not called; the shove has already
    // taken place by then.
    if (!tmpl["model"].isTable()) return {};
    // The drop goes into the shared template, so it has to be there before the spawn builds the
    // king from it.
    tmpl["model"].table()->set(Key("indemnity"), getIndemnity(tmpl));
    const Value king = actionfactory::spawn(
        T{{"entity", tmpl}, {"spawnPosition", at}, {"delegate", v->get("delegate")}});
    if (!checkTargetNil(king)) return {};
    if (boss) {
        // The slot and the visibility are set now, but `entity`, which the spawners and the row
        // choice test, waits for the last step.
        boss->set(Key("groundKing"), king);
        boss->set(Key("isVisible"), true);
    }
    // Counts the ground kings spawned since `create`; it is raised before the death listener
    // exists, so the score factor read there is at least 1.
    const TablePtr count = ensureTable(*v, "boss");
    count->set(Key("spawnedCount"), count->get("spawnedCount").number() + 1);
    setCommonEnemyHealth(king);

    // Weak, because the listeners sit in the king's own delegate, and a strong reference there
    // would be a cycle that keeps the king from being freed.
    std::weak_ptr<Object> weakKing = king.object();
    std::weak_ptr<EnemyFactory> weak = std::static_pointer_cast<EnemyFactory>(shared_from_this());

    setBossListener(king, "damage", Function::make([weakKing](const Value&) -> Value {
        if (!liveBoss(weakKing)) return {};
        // Blood and sound come on 49 of 100 hits (rolls 1 to 49); the gauge below follows on each
        // hit.
        if (randomInt(1, 100) < 50) {
            play("_damaged.wav");
            blood(8000, 5);
        }
        enemyfactory::updateBossGauge(Value(liveBoss(weakKing)));
        return {};
    }));

    // What reads the king (gauge, drop, enemy code, maximum health) comes before its removal at
    // the end; the 5 s timer carries no reference to the king besides the event it was given.
    setBossListener(king, "death", Function::make([weakKing, weak, deathListener](const Value& event) -> Value {
        auto e = liveBoss(weakKing);
        auto f = weak.lock();
        if (!e || !f || !f->live()) return {};
        const Value entity(e);
        actionfactory::pause(entity);
        enemyfactory::updateBossGauge(entity, true);
        // The removal delay outlives the king: it still clears the record and tells the caller.
        actionfactory::actionTimer(
            T{{"name", "boss_groundBoss_remove_delay"},
              {"time", T{{"millisecond", 5000}}},
              {"items", T{{"clear", Function::make([deathListener, event](const Value&) -> Value {
                               // The stage is looked up when the timer fires, since it may have
                               // changed or gone during the 5 s.
                               const auto& st = stageManager().v;
                               if (const TablePtr b = st ? st->path({"entity", "boss"}).table() : nullptr) {
                                   b->set(Key("groundKing"), Value());
                                   b->set(Key("isVisible"), false);
                                   // Until this line the record's `entity` makes both king
                                   // spawners refuse. It is cleared before the listener runs, so
                                   // the listener may spawn the next king itself.
                                   b->set(Key("entity"), Value());
                               }
                               if (deathListener.isFunction()) deathListener(event);
                               return {};
                           })}}}});
        play(".wav");
        blood(10000, 0);
        // Five more stains of random size, scales 1.1 to 2, beside the one of natural size, which
        // stays 2 s longer.
        for (int i = 0; i < 5; ++i) blood(8000, 10);
        // Placed on the king but not bound to his removal, which follows at once.
        for (const char* motion : {"under", "body"}) {
            Value listener = T{};
            if (std::string(motion) == "under")
                listener = T{{"began", Function::make([weakKing](const Value&) -> Value {
                                  if (auto k = liveBoss(weakKing); k && k->view() && k->view()->sprite())
                                      k->view()->sprite()->isVisible = false;
                                  return {};
                              })}};
            actionfactory::view(
                T{{"target", entity},
                  {"resource", T{{"resource", "resource/sprite/entity_boss_die"}, {"motion", motion}}},
                  {"time", T{{"removeDelay", std::string(motion) == "under" ? 5000 : 0}}},
                  {"type", T{{"toFront", true}, {"targetDeath", false}, {"targetFollow", false}}},
                  {"listener", listener}});
        }
        f->doIndemnity(entity);
        // Ended here so that no heal reaches a dying king; the loop would otherwise run on until
        // its next firing finds him gone.
        if (auto control = e->v->get("control").table())
            if (auto buff = control->get("buff").table()) stopTimer(buff->get("heal"));
        if (auto counter = stageScoreCounter(); counter && f->switchOn("all") && f->switchOn("combo")) {
            counter->kill(f->updateEnemyCode(entity));
            // A tenth of the maximum health times the number of ground kings so far: 10000 health
            // on the second gives 2000. A weapon level above 17 divides that by 4, 2 or 1 for mode
            // index 1, 2 or 3, so 2000 becomes 500 in the first mode; levels 8 to 17 cost 30
            // percent in that mode, giving 1400.
            double points = modelOf(entity)->get("maxHealth").number() / 10 *
                            f->value("boss")["spawnedCount"].number();
            const double weapon = f->value("nWeaponLevel").number();
            const double index = f->value("gameModeDifficultIndex").number();
            if (weapon > 17)
                points /= std::pow(2, 3 - index);
            else if (weapon > 7 && index == 1)
                points *= 0.7;
            counter->score(std::floor(points));
        }
        actionfactory::remove(T{{"target", entity}});
        return true;
    }));

    // Intro: the king hides while it plays and gets its AI when it is gone.
    actionfactory::view(
        T{{"target", king},
          {"resource", T{{"resource", "resource/sprite/entity_boss_intro_attack"}, {"motion", "start"}}},
          {"type", T{{"toFront", true}}},
          {"listener",
           T{{"ondraw", Function::make([weakKing](const Value&) -> Value {
                  if (auto k = liveBoss(weakKing); k && k->view() && k->view()->sprite())
                      k->view()->sprite()->isVisible = false;
                  // Half a second into the intro the ground cracks. Nothing here is tied to the
                  // king, so the cracks show even if he has died in the meantime.
                  actionfactory::actionTimer(
                      T{{"name", "boss_effect_ground_crash_show_delay"},
                        {"time", T{{"millisecond", 500}}},
                        {"items", T{{"crack", Function::make([](const Value&) -> Value {
                                         auto die = displayAs<platform::Group>(stageDisplay()["die"]);
                                         // The cracks share one group, so a single removal 2 s
                                         // later takes them away together.
                                         auto group = platform::newGroup(die.get());
                                         group->name = "groundCrack";
                                         for (int i = 0; i < 10; ++i) {
                                             auto img = platform::newImage("resource/image/effect_ground_crash.png",
                                                                           platform::BaseDir::Resource, 100, 100,
                                                                           group.get());
                                             if (!img) continue;
                                             img->x = 297 + static_cast<double>(randomInt(-100, 100));
                                             img->y = 128 + static_cast<double>(randomInt(0, 180));
                                             img->rotation = static_cast<double>(randomInt(-45, 45));
                                             img->alpha = static_cast<double>(randomInt(3, 10)) / 10;
                                         }
                                         play("_posion.wav");
                                         std::weak_ptr<platform::DisplayObject> wg = group;
                                         actionfactory::actionTimer(
                                             T{{"name", "boss_effect_ground_crash_remove_delay"},
                                               {"time", T{{"millisecond", 2000}}},
                                               {"items", T{{"remove", Function::make([wg](const Value&) -> Value {
                                                                if (auto g = wg.lock()) g->removeSelf();
                                                                return {};
                                                            })}}}});
                                         return {};
                                     })}}}});
                  return {};
              })},
             {"began", Function::make([](const Value&) -> Value {
                  play(".wav");
                  return {};
              })},
             {"remove", Function::make([weakKing](const Value&) -> Value {
                  // The AI starts here rather than at the spawn, which keeps the king from acting
                  // while it is hidden; a king that died during the intro gets none.
                  auto k = liveBoss(weakKing);
                  if (!k) return {};
                  if (k->view() && k->view()->sprite()) k->view()->sprite()->isVisible = true;
                  const auto& st = stageManager().v;
                  actionfactory::setAction(
                      T{{"target", Value(k)}, {"action", st ? st->path({"default", "ai", "groundKingAction"}) : Value()}});
                  return {};
              })}}}});

    // Regeneration from the spawn on, through the intro.
    const Value regen = actionfactory::actionTimer(
        T{{"name", "boss_groundBoss_buff_hp_regen_cooltime"},
          {"time", T{{"millisecond", 10000}}},
          {"type", T{{"loop", 0}}},
          {"items", T{{"heal", Function::make([weakKing](const Value&) -> Value {
                           auto k = liveBoss(weakKing);
                           if (!k) return false;  // its king is gone: the loop ends
                           const Value entity(k);
                           // Heals 2 percent of the scaled maximum every 10 s: a king of 5000
                           // gains 100 at a firing, so fifty firings would add up to his whole
                           // health.
                           actionfactory::damageTarget(
                               T{{"target", entity},
                                 {"value", modelOf(entity)->get("maxHealth").number() * 0.02},
                                 {"type", T{{"heal", true}, {"score", false}}}});
                           return {};
                       })}}}});
    if (auto e = king.as<Entity>(); e && e->live())
        ensureTable(*ensureTable(*e->v, "control"), "buff")->set(Key("heal"), regen);

    setBossListener(king, "health", Function::make([weakKing](const Value&) -> Value {
        if (auto k = liveBoss(weakKing)) enemyfactory::updateBossGauge(Value(k));
        return {};
    }));
    // 75 is half the gauge's width of 150, so the gauge is placed half its width left of the
    // king's x.
    if (auto view = viewOfEntity(king); view && view->sprite())
        enemyfactory::makeBossGauge(king, view->sprite()->x - 75, modelOf(king)->get("health").number());

    // Drawn in a row of its own.
    if (auto view = viewOfEntity(king); view && view->sprite()) {
        // The delegate's `displayGroup` is set to the same row as the sprite, so the two agree for
        // whatever reads the group later.
        if (auto row = stageview::rowGroup(stageDisplay(), foundation::Y_MAX - 13)) {
            row->insert(view->sprite()->shared_from_this());
            if (const auto& d = delegateOf(king).table()) d->set(Key("displayGroup"), Value(DisplayRef::wrap(row)));
        }
    }
    // From here on `spawnKing` and this method refuse, and `getCommonSpawnPosition` picks row 1 or
    // 20 while the king is up.
    if (boss) boss->set(Key("entity"), king);
    return king;
}

}  // namespace stage

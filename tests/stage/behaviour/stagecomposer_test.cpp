// The composer of the stage suites: what each of its nine steps leaves in the stage holder,
// a teardown that leaves nothing behind, its pause, and the options it is given.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <string>
#include <vector>

#include "battle/view.h"
#include "foundation/preference.h"
#include "platform/display.h"
#include "stage/consumable.h"
#include "stage/createbackground.h"
#include "stage/enemyfactory.h"
#include "stage/impact.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/wave.h"
#include "stagecomposer.h"

namespace stage::kit {
namespace {

using foundation::TempPreference;

// The harness is declared before the composer, which is built on it, so it is created first and
// destroyed last. The tests start composing themselves, either step by step or in one `compose`
// call.
class StageComposerTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    StageComposer composer{harness};

    // Fetches `v` from the stage manager on each call, so a check after a step or a teardown reads
    // the current state and not a table kept from before.
    static TablePtr state() { return stageManager().v; }
    static Value at(std::initializer_list<Key> path) { return state()->path(path); }
    // A group that does not exist counts as 0, the same as an empty one, so the checks after a
    // teardown accept either.
    static std::size_t registered(const char* name) {
        const TablePtr g = stageManager().group(name);
        return g ? g->size() : 0;
    }
    // Runs until the director's base run has put `n` enemies on the field.
    void untilEnemies(std::size_t n, double limitMs = 60000) {
        // The limit counts on the harness clock, so the loop depends on `frame()` moving that
        // clock on.
        const double until = harness.now() + limitMs;
        while (composer.liveEnemies().size() < n && harness.now() < until) composer.frame();
        // A failed ASSERT returns from this helper only; the calling test goes on to its next
        // line.
        ASSERT_GE(composer.liveEnemies().size(), n);
    }
};

// Runs the steps one at a time. Most blocks end by checking that a slot of the next step is still
// empty, so a step that does its work too early fails as surely as one that does it too late.
TEST_F(StageComposerTest, EachStepFillsItsSlotsInOrder) {
    composer.prepare({.stage = "STAGE_ZOMBIEHILL_02", .slots = {"blassofdevil", "barrier"}});
    EXPECT_TRUE(stageManager().f->empty());

    composer.step(1);
    for (const char* member : {"action", "tablePhase", "hotkeyPhase", "sound"})
        EXPECT_FALSE(stageManager().f->get(member).isNil()) << member;
    // The table has to exist already, because `empty()` is called on it; only its content waits
    // for step 2.
    EXPECT_TRUE(at({"display"}).table()->empty());

    composer.step(2);
    const Value display = at({"display"});
    for (const char* group : {"displayGroup", "map", "entity", "layer", "die", "effect", "ui"})
        EXPECT_TRUE(displayOf(display[group])) << group;
    auto root = displayOf(display["displayGroup"]);
    // Two entries share the name `displayGroup`: the one inside `display` is the root of the layer
    // groups, and its parent is the one at the top of the state.
    EXPECT_EQ(root->parent(), displayOf(at({"displayGroup"})).get());
    EXPECT_TRUE(at({"default", "ai"}).table()->empty());

    composer.step(3);
    for (const char* table : {"entity", "impact", "items"})
        EXPECT_FALSE(at({"default", table}).table()->empty()) << table;
    // Only the table itself is required here, while `entity`, `impact` and `items` must have
    // content after this step.
    EXPECT_TRUE(at({"default", "ai"}).isTable());
    EXPECT_TRUE(at({"entity", "player", "entityManager"}).isNil());

    composer.step(4);
    // The state must hold the very managers the composer hands out, since later steps and tests
    // reach them both ways.
    EXPECT_EQ(at({"entity", "player", "entityManager"}).as<EntityManager>(), composer.players());
    EXPECT_EQ(at({"entity", "enemy", "entityManager"}).as<EntityManager>(), composer.enemies());
    EXPECT_TRUE(at({"entity", "enemy", "group"}).table()->empty());
    EXPECT_TRUE(at({"entity", "enemy", "deathGroup"}).table()->empty());
    EXPECT_TRUE(at({"map", "background"}).isNil());

    composer.step(5);
    auto background = at({"map", "background"}).as<DayNightBackground>();
    ASSERT_TRUE(background);
    auto map = displayAs<platform::Group>(display["map"]);
    // Both pictures hang in the `map` group that step 2 made; `display` was read back then, so
    // this also shows that the group was not replaced since.
    EXPECT_EQ(background->bgDay()->parent(), map.get());
    EXPECT_EQ(background->bgNight()->parent(), map.get());
    EXPECT_EQ(at({"ui", "score"}).object(), composer.counter());
    // Two slots were given to `prepare`, so the count is 2.
    EXPECT_EQ(at({"ui", "slot", "count"}), Value(2));
    EXPECT_TRUE(at({"ui", "plant"}).isNil());
    EXPECT_FALSE(composer.context());

    composer.step(6);
    ASSERT_TRUE(composer.context());
    EXPECT_EQ(composer.context()->v, state());
    EXPECT_TRUE(at({"entity", "player", "entity"}).isNil());

    composer.step(7);
    auto heroine = at({"entity", "player", "entity"}).as<Entity>();
    ASSERT_TRUE(heroine);
    EXPECT_EQ(heroine, composer.heroine());
    // List keys start at 1, and the heroine is the first entry of her manager.
    EXPECT_EQ(composer.players()->list()->get(1).as<Entity>(), heroine);
    // Items are filed under the slot number and then the item's name: the first slot gives
    // `items[1].blassofdevil`, the second `items[2].barrier`.
    EXPECT_TRUE(heroine->v->path({"control", "items", 1, "blassofdevil"}).as<Consumable>());
    EXPECT_TRUE(heroine->v->path({"control", "items", 2, "barrier"}).as<Consumable>());
    EXPECT_TRUE(heroine->v->path({"control", "effect", "danger"}).isFunction());
    EXPECT_TRUE(at({"entity", "enemy", "factory"}).isNil());

    composer.step(8);
    auto factory = at({"entity", "enemy", "factory"}).as<EnemyFactory>();
    ASSERT_TRUE(factory && factory->live());
    EXPECT_EQ(factory->v->get("player").as<Entity>(), heroine);
    EXPECT_EQ(factory->v->get("entityManager").as<EntityManager>(), composer.enemies());
    EXPECT_FALSE(composer.director());

    composer.step(9);
    ASSERT_TRUE(composer.director());
    // No frame has run since the step, so the ticker and wave 1 must come from step 9 itself.
    EXPECT_TRUE(composer.director()->tickerRunning());
    EXPECT_EQ(composer.wave(), 1);
}

TEST_F(StageComposerTest, TeardownLeavesNothingLiveAndASecondComposeRunsTheSame) {
    // The fixed seed makes the two runs comparable line by line at the end.
    const ComposeOptions options{.stage = "STAGE_ZOMBIEHILL_02", .elemental = "ice", .slots = {"barrier"}, .seed = 17};
    composer.compose(options);
    untilEnemies(3);
    composer.advance(2000);
    // A copy, because the composer's log is read again after the second compose.
    const std::vector<std::string> first = composer.log().lines();

    // Objects and views are held weakly so that this list does not keep them alive. Timers and
    // transitions are held strongly, so their handles can still be asked once the registries have
    // dropped them.
    std::vector<std::weak_ptr<Object>> objects;
    std::vector<std::weak_ptr<battle::View>> views;
    std::vector<std::shared_ptr<TimerRef>> timers;
    std::vector<std::shared_ptr<TransitionRef>> transitions;
    for (const auto& manager : {composer.players(), composer.enemies()})
        manager->list()->forEach([&](const Key&, const Value& e) { objects.push_back(e.object()); });
    stageManager().group("impactGroup")->forEach([&](const Key&, const Value& e) { objects.push_back(e.object()); });
    stageManager().group("timerGroup")->forEach([&](const Key&, const Value& e) { timers.push_back(e.as<TimerRef>()); });
    stageManager().group("transitionGroup")->forEach([&](const Key&, const Value& e) {
        transitions.push_back(e.as<TransitionRef>());
    });
    // Without at least one timer, the later loop over them would pass without checking anything.
    ASSERT_FALSE(timers.empty());
    stageManager().group("viewGroup")->forEach([&](const Key&, const Value& e) { views.push_back(viewOf(e)); });
    for (const auto& o : composer.items()) objects.push_back(o);
    objects.push_back(composer.factory());
    objects.push_back(composer.director());
    objects.push_back(composer.background());
    objects.push_back(composer.context());
    objects.push_back(composer.players());
    objects.push_back(composer.enemies());
    // Guards against an empty sweep: the six pushed one by one, the heroine, the item of the one
    // slot and three enemies already make 11.
    ASSERT_GT(objects.size(), 10u);
    // Taken before the teardown, while the state still leads to the group.
    std::weak_ptr<platform::DisplayObject> root = displayOf(at({"displayGroup"}));

    composer.teardown();
    EXPECT_FALSE(composer.composed());
    for (const char* name : {"timerGroup", "transitionGroup", "viewGroup", "impactGroup"})
        EXPECT_EQ(registered(name), 0u) << name;
    EXPECT_TRUE(stageManager().f->empty());
    // The `player` and `enemy` tables stay in place and only their content goes; a missing table
    // would not do here.
    EXPECT_TRUE(at({"entity", "player"}).table()->empty());
    EXPECT_TRUE(at({"entity", "enemy"}).table()->empty());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        auto o = objects[i].lock();
        // An object may outlive the teardown if something still holds it, but it must no longer be
        // live. The type name in the message tells which one failed.
        EXPECT_FALSE(o && o->live()) << i << " " << (o ? typeid(*o).name() : "");
    }
    // A paused timer counts as left over too, since it could be resumed later.
    for (const auto& t : timers) EXPECT_FALSE(t && (t->handle.isActive() || t->handle.isPaused()));
    for (const auto& t : transitions) EXPECT_FALSE(t && t->handle.isActive());
    for (const auto& w : views) {
        auto view = w.lock();
        EXPECT_TRUE(!view || !view->sprite());
    }
    EXPECT_TRUE(!root.lock() || root.lock()->isRemoved() || !root.lock()->parent());
    // Nothing goes on running: the frames after it change no registry and log nothing.
    harness.advance(5000);
    EXPECT_EQ(registered("timerGroup"), 0u);

    composer.compose(options);
    untilEnemies(3);
    composer.advance(2000);
    // Equal logs need the same order of events and a log that starts afresh with each compose,
    // without lines of the first run.
    EXPECT_EQ(composer.log().lines(), first);
}

TEST_F(StageComposerTest, AComposedPauseHoldsTheWholeStageAndResumeGoesOn) {
    composer.compose({.stage = "STAGE_ZOMBIEHILL_02", .seed = 3});
    untilEnemies(2);
    // Keeps the entities themselves, so the positions below are compared index by index for the
    // same enemies even if the live list changes.
    const auto enemies = composer.liveEnemies();
    std::vector<double> xs;
    for (const auto& e : enemies) xs.push_back(e->view()->data().xUnit);
    const auto impacts = composer.heroine()->v->get("impactList").table();
    // The list may not exist before the first shot; that counts as 0.
    const std::size_t fired = impacts ? impacts->length() : 0;
    std::vector<std::string> timers;
    stageManager().group("timerGroup")->forEach([&](const Key& k, const Value&) { timers.push_back(k.str()); });
    const int wave = composer.wave();
    const std::size_t lines = composer.log().lines().size();

    composer.pause();
    composer.advance(5000);
    EXPECT_EQ(composer.liveEnemies().size(), enemies.size());
    for (std::size_t i = 0; i < enemies.size(); ++i) EXPECT_DOUBLE_EQ(enemies[i]->view()->data().xUnit, xs[i]);
    std::vector<std::string> held;
    stageManager().group("timerGroup")->forEach([&](const Key& k, const Value&) { held.push_back(k.str()); });
    // Compares the keys in order, so a timer that ended, or a new one registered during the pause,
    // shows up even when the number stays the same.
    EXPECT_EQ(held, timers);
    const auto after = composer.heroine()->v->get("impactList").table();
    EXPECT_EQ(after ? after->length() : 0, fired);
    EXPECT_EQ(composer.wave(), wave);
    EXPECT_EQ(composer.log().lines().size(), lines + 1);  // the pause itself

    composer.resume();
    composer.advance(8000);
    EXPECT_GT(composer.heroine()->v->get("impactList").table()->length(), fired);
    EXPECT_TRUE(composer.log().has("spawn") || composer.wave() > wave);
    // The pause accounts for one line, so more than `lines + 2` needs at least two further lines
    // after it.
    EXPECT_GT(composer.log().lines().size(), lines + 2);
}

TEST_F(StageComposerTest, TheHandFiresOnItsBeatAndTapsTheSlotItems) {
    // Set before `compose`: a tap at 1000 ms on slot 2, which holds the barrier. That is why the
    // log is searched for that item below.
    composer.hand.taps = {{1000, 2}};
    composer.compose({.slots = {"blassofdevil", "barrier"}, .director = false});
    // With the director off no waves come, so this enemy is placed by hand as the target.
    const Value enemy = composer.factory()->spawnStandard(T{{"spawnPosition", T{{"xUnit", 30}, {"yUnit", 5}}}});
    const TablePtr model = enemy.as<Entity>()->v->get("model").table();
    // Health this high keeps the enemy standing for the whole 6100 ms, so her attack does not run
    // out of a target.
    model->set(Key("health"), 1e9);
    model->set(Key("maxHealth"), 1e9);
    composer.advance(6100);
    EXPECT_TRUE(composer.log().has("item barrier"));
    EXPECT_TRUE(composer.log().has("buff on barrier"));
    EXPECT_EQ(composer.log().count("hand boomAttack"), 1);
    // Each beat of 300 ms fires her attack along the enemy's row while it recharges.
    const TablePtr fired = composer.heroine()->v->get("impactList").table();
    ASSERT_TRUE(fired);
    // Integer division: 6100 / 300 gives 20 beats, and half of them, 10, is the least number of
    // shots accepted.
    EXPECT_GE(fired->length(), 6100u / 300 / 2);
}

TEST_F(StageComposerTest, OddOptionsFallBackToTheDefaults) {
    // An unknown stage: base runs only, and the boss when the play time runs out.
    composer.compose({.stage = "STAGE_NOWHERE", .elemental = "plasma", .seed = 5});
    // No level was given, so the factory reads 1.
    EXPECT_EQ(composer.factory()->v->get("nWeaponLevel"), Value(1));
    const TablePtr type = composer.heroine()->v->path({"control", "impact", "attack", "model", "type"}).table();
    ASSERT_TRUE(type);
    // The unknown "plasma" ends up as an attack without an element.
    EXPECT_TRUE(type->has(Key("noneElemental")));
    composer.advance(30000);
    EXPECT_TRUE(composer.log().has("boss"));
    // Every wave line has to be a base run. The loop passes on an empty list, so the check for
    // "wave 1 base" after it makes sure there was one.
    for (const auto& line : composer.log().starting("wave"))
        EXPECT_NE(line.find(" base"), std::string::npos) << line;
    EXPECT_TRUE(composer.log().has("wave 1 base"));

    // A given level and elemental are what the heroine and the factory read.
    composer.compose({.stage = "STAGE_ZOMBIEHILL_01", .elemental = "fire", .level = 20, .director = false});
    EXPECT_EQ(composer.factory()->v->get("nWeaponLevel"), Value(20));
    EXPECT_TRUE(composer.heroine()->v->path({"control", "impact", "attack", "model", "type"}).table()->has(Key("fireElemental")));
    // The compose before this one had a director, so it must be gone and not carried over.
    EXPECT_FALSE(composer.director());
    // Nothing in an empty slot, and an unknown item makes no icon.
    composer.compose({.slots = {"", "elixir"}, .director = false});
    EXPECT_TRUE(composer.items().empty());
    // Asks whether the key exists at all, so a blank value stored under it would fail.
    EXPECT_FALSE(TempPreference.get("shop", "slot_1").has_value());
}

}  // namespace
}  // namespace stage::kit

/*
 * Checks the tables that turn text keys such as "display.ui" or "oneself.x" into functions
 * returning stage values. The default table captures the stage's objects when it is built, while a
 * target table looks its entity up at each call and holds it only weakly. tablephase::changeParams
 * then replaces matching strings in a data table with those functions, which is how the keys reach
 * their users. createHotkey differs in storing the given values themselves under prefixed names.
 */
#include <gtest/gtest.h>

#include "stage/entitymanager.h"
#include "stage/hotkeyphase.h"
#include "stage/stageview.h"
#include "stage/tablephase.h"
#include "stagefixture.h"

namespace stage {
namespace {

using namespace hotkeyphase;

class HotkeyPhase : public testing::StageTest {};

// The empty suffix stands for the bare name, which returns the target itself. The ten entries
// match the size expected of a target table.
const char* const kTargetSuffixes[] = {
    "",           ".xUnit",          ".yUnit",        ".x",           ".y", ".health",
    ".maxHealth", ".actionDuration", ".moveDistance", ".displayGroup"};

TEST_F(HotkeyPhase, DefaultTableReadsTheStateWhenBuilt) {
    // Built before the display is put into the state. Its display functions still return nil
    // afterwards, so a default table has to be built once the stage stands.
    Value early = getDefaultHotkey();
    auto display = stageview::create();
    auto state = stageManager().v;
    state->set(Key("display"), display);
    auto players = EntityManager::create();
    auto enemies = EntityManager::create();
    state->path({"entity", "player"}).table()->set(Key("entityManager"), players);
    state->path({"entity", "enemy"}).table()->set(Key("entityManager"), enemies);

    auto table = getDefaultHotkey();
    EXPECT_EQ(table->size(), 8u);
    // The centre is half of a 480 by 320 screen.
    EXPECT_EQ(table->get("display.centerX")(), Value(240));
    EXPECT_EQ(table->get("display.centerY")(), Value(160));
    EXPECT_EQ(table->get("display.ui")(), display->get("ui"));
    EXPECT_EQ(table->get("display.entity")(), display->get("entity"));
    EXPECT_EQ(table->get("display.map")(), display->get("map"));
    // The key and the group differ in name here: "display.effect" leads to the display's "die"
    // group.
    EXPECT_EQ(table->get("display.effect")(), display->get("die"));
    EXPECT_EQ(table->get("playerList")(), Value(players));
    EXPECT_EQ(table->get("enemyList")(), Value(enemies));
    for (const char* key : {"display.ui", "display.entity", "display.map", "display.effect"})
        EXPECT_TRUE(early[key]().isNil()) << key;

    Value data = T{{"a", T{{"b", T{{"c", "display.ui"}}}}}};
    // The data is changed in place and at depth: the string three tables down becomes the function
    // stored under that key.
    tablephase::changeParams(data, table);
    EXPECT_EQ(data["a"]["b"]["c"](), display->get("ui"));
}

TEST_F(HotkeyPhase, TargetTableReadsItsTargetLive) {
    auto t = makeEntity(10, 5);
    auto table = getTargetHotkey(T{{"name", "oneself"}, {"target", Value(t)}});
    EXPECT_EQ(table->size(), 10u);
    // Building the table also stores it on the target under "hotkey"; a later build replaces it
    // there.
    EXPECT_EQ(t->v->get("hotkey"), Value(table));
    EXPECT_EQ(table->get("oneself")(), Value(t));
    EXPECT_EQ(table->get("oneself.xUnit")(), Value(10));
    EXPECT_EQ(table->get("oneself.yUnit")(), Value(5));
    auto view = viewOf(t->v->get("view"));
    EXPECT_EQ(table->get("oneself.x")(), Value(view->sprite()->x));
    EXPECT_EQ(table->get("oneself.displayGroup")(), Value("row"));
    EXPECT_EQ(table->get("oneself.actionDuration")(), Value(800));
    EXPECT_EQ(table->get("oneself.moveDistance")(), Value(1.5));

    battle::UnitMove step;
    // The same table must now report the new place, 12 and 4 instead of 10 and 5, and the new
    // health without being rebuilt.
    step.x = 12;
    step.y = 4;
    view->moveUnitTo(step);
    t->v->get("model").table()->set(Key("health"), 42);
    EXPECT_EQ(table->get("oneself.xUnit")(), Value(12));
    EXPECT_EQ(table->get("oneself.yUnit")(), Value(4));
    EXPECT_EQ(table->get("oneself.y")(), Value(view->sprite()->y));
    EXPECT_EQ(table->get("oneself.health")(), Value(42));

    auto second = getTargetHotkey(T{{"name", "oneself"}, {"target", Value(t)}});
    EXPECT_EQ(t->v->get("hotkey"), Value(second));

    t->remove();
    // The bare name still finds the entity because t keeps it alive, whereas the suffixed keys ask
    // for a live target and return nil. That is why the loop skips the empty suffix.
    EXPECT_EQ(table->get("oneself")(), Value(t));
    for (const char* suffix : kTargetSuffixes) {
        if (*suffix) EXPECT_TRUE(table->get(std::string("oneself") + suffix)().isNil()) << suffix;
    }
}

TEST_F(HotkeyPhase, MissingTargetGivesNothingAndIsStoredNowhere) {
    auto gone = makeEntity(1, 1);
    gone->remove();
    // A nil target and a removed one must both yield a full table whose functions return nil, so
    // callers need not treat either case apart.
    for (const Value& target : {Value(), Value(gone)}) {
        auto table = getTargetHotkey(T{{"name", "player"}, {"target", target}});
        EXPECT_EQ(table->size(), 10u);
        for (const char* suffix : kTargetSuffixes)
            EXPECT_TRUE(table->get(std::string("player") + suffix)().isNil()) << suffix;
    }
    EXPECT_FALSE(gone->live());
}

TEST_F(HotkeyPhase, BoundTablesHoldTheirTargetWeakly) {
    // Both variables outlive the inner block. Once t goes out of scope, only a strong reference
    // inside the bound functions could keep the entity alive, and the expired pointer shows there
    // is none.
    std::weak_ptr<testing::TestEntity> weak;
    Value bound;
    {
        auto t = makeEntity(3, 3);
        weak = t;
        bound = tablephase::phase(tablephase::changeParams(
            T{{"who", "oneself"}, {"x", "oneself.xUnit"}},
            getTargetHotkey(T{{"name", "oneself"}, {"target", Value(t)}})));
        EXPECT_EQ(bound["x"](), Value(3));
        t->remove();
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(bound["who"]().isNil());
}

TEST_F(HotkeyPhase, CreateHotkeyBindsOneLevel) {
    auto sound = T{{"file", "a.wav"}}.ptr();
    auto table = createHotkey(
        T{{"name", "info"}, {"groupOriginal", T{{"soundStart", sound}, {"name", "info"}}}});
    // Only the first level gets keys: the sound table comes back whole under "info.soundStart",
    // and unlike the other tables the entry is the value, not a function.
    EXPECT_EQ(table->get("info.soundStart"), Value(sound));
    EXPECT_EQ(table->get("info.name"), Value("info"));
    EXPECT_EQ(getChangeFunction(7)(), Value(7));
}

}  // namespace
}  // namespace stage

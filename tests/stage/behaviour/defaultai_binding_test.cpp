// The AI tables as data: every table of the module is sound (its references resolve, its
// ranges are valid, what it names exists in the stand-in tree), and every key binds to an
// entity of its template and runs on the composed stage.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "aitablefixture.h"
#include "stage/defaultai.h"
#include "stage/tables/tablewalker.h"

namespace stage::kit {
namespace {

using stage::testing::generatedSequences;
using stage::testing::Walker;

// Each key with the template it goes with and the boss slot its king holds ("" for none).
struct Binding {
    const char* key;
    const char* entity;
    const char* slot;
};

const Binding kBindings[] = {
    {"standardAction", "standard", ""},
    {"mushroomAction", "mushroom", ""},
    {"turtleAction", "turtle_elite", ""},
    {"rabbitAction", "rabbit", ""},
    {"skullAction", "skull", ""},
    {"groundKingAction", "groundKing", "groundKing"},
    {"gasKingAction", "gasKing", "gasKing"},
    {"standardKingAction", "standardKing", "standardKing"},
    {"sobukKingAction", "sobukKing", "goldpigKing"},
    {"bullrabbitKingAction", "bullrabbitKing", "bullrabbitKing"},
    {"richKingAction", "richKing", "richKing"},
    {"goldpigKingAction", "goldpigKing", "goldpigKing"},
    {"goldpigKingPetAction", "goldpigKingPet", ""},
    {"skullKingAction", "skullKing", "skullKing"},
    {"skullKingPetAction", "skull", ""},
    {"goldGasKingAction", "goldGasKing", "goldGasKing"},
};

TEST(DefaultAiBinding, EveryTableIsSoundAndNamesOnlyWhatTheStandInTreeHolds) {
    Walker w;
    const TablePtr tables = defaultai::tables();
    std::set<std::string> keys;
    tables->forEach([&](const Key& k, const Value& t) {
        keys.insert(k.str());
        EXPECT_TRUE(t["action"]["func"].isTable()) << k.str() << ": no action";
        w.walk(k.str(), t);
    });
    for (const auto& p : w.problems) ADD_FAILURE() << p;

    // What the routines name in place, out of the walk's reach.
    const std::vector<std::pair<std::string, std::vector<std::string>>> sheets = {
        {"resource/sprite/entity_boss_standby", {"alarm", "ready", "hit"}},
        {"resource/sprite/entity_boss_intro_attack", {"attack", "poison"}},
        {"resource/sprite/effect_shockwave", {"shockwave"}},
        {"resource/sprite/effect_transformcloud", {"transformcloud"}},
        {"resource/sprite/effect_item_active", {"barrierfront"}},
        {"resource/sprite/effect_charge", {"charge"}},
    };
    for (const auto& [sheet, sequences] : sheets) {
        const auto have = generatedSequences(sheet);
        for (const auto& s : sequences) EXPECT_TRUE(have.count(s)) << sheet << ": " << s;
    }
    for (const char* file : {"resource/image/effect_ground_crash.png", "resource/sound/first_boss_posion.wav",
                             "resource/sound/first_boss_throwing.wav"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(VAROZ_TEST_BUILD_DIR) / "bundle" / file))
            << file;

    // The module is complete only with all sixteen tables.
    std::set<std::string> wanted;
    for (const auto& b : kBindings) wanted.insert(b.key);
    EXPECT_EQ(keys, wanted);
}

TEST(DefaultAiBinding, TheWalkReportsAnAiTableFaultByItsFieldPath) {
    const TablePtr tables = defaultai::tables();
    const Value standard = tables->get("standardAction");
    const Value steps = standard["action"]["func"]["params"]["items"];
    // A look-up of a template that is not there, a range that is not one, a missing picture.
    const Value strike = steps[2]["attack"]["func"]["params"]["items"]["success"]["strike"];
    const Value bullet = strike["func"]["params"]["bullet"];
    bullet["impact"]["func"]["params"].table()->set(Key("name"), "noSuchImpact");
    bullet["params"].table()->set(Key("moveDuration"), "120~60");
    steps[1].table()->set(Key("mark"), T{{"image", "resource/image/no_such_mark.png"}});
    Walker w;
    w.walk("standardAction", standard);
    const std::string at = "standardAction.action.func.params.items.";
    const std::set<std::string> expected = {
        at + "2.attack.func.params.items.success.strike.func.params.bullet.impact: no impact template \"noSuchImpact\"",
        at + "2.attack.func.params.items.success.strike.func.params.bullet.params.moveDuration: bad range \"120~60\"",
        at + "1.mark.image: no image file \"resource/image/no_such_mark.png\""};
    EXPECT_EQ(std::set<std::string>(w.problems.begin(), w.problems.end()), expected);
}

class EveryKey : public AiTableTest, public ::testing::WithParamInterface<Binding> {};

TEST_P(EveryKey, BindsThroughSetActionOnAnEntityOfItsTemplateAndRunsThirtySeconds) {
    const Binding& b = GetParam();
    const Value table = AiTableTest::table(b.key);
    ASSERT_TRUE(table.isTable()) << b.key << " is not among the defaults";
    const Value tmpl = state({"default", "entity", Key(b.entity)});
    ASSERT_TRUE(tmpl.isTable()) << b.entity;
    // Made without a table, then bound, as the factory and the king routines bind them.
    const Value made = actionfactory::spawn(
        T{{"entity", tablephase::copy(tmpl)}, {"spawnPosition", T{{"xUnit", 35}, {"yUnit", 10}}}});
    auto e = made.as<Entity>();
    ASSERT_TRUE(e && e->live());
    if (*b.slot) state({"entity", "boss"}).table()->set(Key(b.slot), made);
    actionfactory::setAction(T{{"target", made}, {"action", table}});
    ASSERT_EQ(e->v->path({"ai", "isAction"}), Value(true));
    const auto record = e->v->path({"ai", "action"}).as<ActionRecord>();
    ASSERT_TRUE(record && !record->ended());

    // The heroine stays alive so that the tables that aim at her keep running.
    for (int second = 0; second < 30 && composer.composed(); ++second) {
        const TablePtr model = composer.heroine()->v->path({"model"}).table();
        model->set(Key("maxHealth"), 1e9);
        model->set(Key("health"), 1e9);
        composer.advance(1000);
    }
    EXPECT_TRUE(harness.errors().empty()) << harness.errors().front().message;
    EXPECT_TRUE(composer.composed()) << composer.end();
    // It acted: its calls, or its own departure (a skull leaves by the left edge).
    EXPECT_TRUE(!callsOf(e).empty() || !e->live()) << b.key;
}

INSTANTIATE_TEST_SUITE_P(DefaultAiBinding, EveryKey, ::testing::ValuesIn(kBindings),
                         [](const auto& info) { return std::string(info.param.key); });

}  // namespace
}  // namespace stage::kit

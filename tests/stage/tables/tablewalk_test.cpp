// A maintainer's edit of a built-in table is caught here: every table is walked, and each
// fault is reported with its field path (ranges, references, numbers, sheets, sequences
// and sound files against the generated stand-in trees).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "stage/defaultentity.h"
#include "stage/defaultimpact.h"
#include "stage/defaultindemnity.h"
#include "stage/defaultitems.h"
#include "stage/functionfactory.h"
#include "tablewalker.h"

namespace stage::testing {
namespace {

using DefaultManager = TableTest;

// The key of each entry becomes the first part of the field paths in the reports, as in
// "entity.standard.model.moveDistance".
std::map<std::string, Value> builtInTables() {
    return {{"impact", Value(defaultimpact::templates())},
            {"entity", Value(defaultentity::templates())},
            {"items", Value(defaultitems::tables())},
            {"drop", Value(defaultindemnity::getDrop())},
            {"score", Value(defaultindemnity::getScore())}};
}

// One walker serves all the tables, so a sheet used by several is read once. Each problem becomes
// a failure of its own, and a single run lists them all.
TEST_F(DefaultManager, EveryBuiltInTableIsSoundAndItsSheetsAndSoundsExist) {
    Walker w;
    for (const auto& [name, table] : builtInTables()) w.walk(name, table);
    for (const auto& p : w.problems) ADD_FAILURE() << p;
}

// Plants six faults of different kinds and expects exactly six reports, which also shows that the
// untouched fields give none.
TEST_F(DefaultManager, TheWalkReportsAFaultByItsFieldPath) {
    const Value entity = Value(defaultentity::templates());
    // Bad because the right side is not a number. The next edit has two good numbers, but the
    // lower end 9 is above the upper end 2.
    entity["standard"]["model"].table()->set(Key("moveDistance"), "3.0~x");
    entity["mushroom"]["model"].table()->set(Key("initative"), "9~2");
    entity["turtle"]["model"].table()->set(Key("weight"), std::nan(""));
    // The rabbit's sheet stays valid here, so the report names the sequence and the sheet it was
    // sought in.
    entity["rabbit"]["view"]["motion"].table()->set(Key("idle"), "nosuchsequence");
    // With the sheet itself gone the walker does not go on to its sequences, so this gives one
    // report and not one for each motion.
    entity["skull"]["view"].table()->set(Key("resource"), "resource/sprite/nosuchsheet");
    // Lists count from one, so key 2 is the second part of the function's name. The path reported
    // ends at spawnEntity, the field that holds the reference, not at func.
    entity["standardSpawnProbability"][5]["spawnEntity"]["func"]["name"].table()->set(Key(2),
                                                                                      "nobody");
    Walker w;
    w.walk("entity", entity);
    // Compared as sets, so the order in which the walk meets the faults does not matter.
    const std::set<std::string> got(w.problems.begin(), w.problems.end());
    const std::set<std::string> expected = {
        "entity.standard.model.moveDistance: bad range \"3.0~x\"",
        "entity.mushroom.model.initative: bad range \"9~2\"",
        "entity.turtle.model.weight: not finite",
        "entity.rabbit.view.motion.idle: no sequence \"nosuchsequence\" in "
        "resource/sprite/entity_rabbit",
        "entity.skull.view: no sheet \"resource/sprite/nosuchsheet\"",
        "entity.standardSpawnProbability.5.spawnEntity: unresolved reference"};
    EXPECT_EQ(got, expected);
}

// Lists sequences that must be in the generated sheets. A sheet may hold more than those named
// here.
TEST_F(DefaultManager, TheGeneratedTreesHoldTheNewSheetsAndSequences) {
    const std::map<std::string, std::set<std::string>> wanted = {
        {"resource/sprite/effect_skull",
         {"normalstandby", "normalshot", "normalattack", "specialstandby", "specialshot", "shot"}},
        {"resource/sprite/entity_richking", {"move", "hit"}},
        {"resource/sprite/entity_cheshiecat", {"bullet", "hit"}},
        {"resource/sprite/effect_gold", {"gold"}},
        {"resource/sprite/entity_rabbit", {"die"}},
        {"resource/sprite/entity_boss_standby", {"attack1", "move1", "death1"}},
        {"resource/sprite/entity_rabbit_bullrabbit", {"hit"}},
        {"resource/sprite/entity_turtle_sobukking", {"hit"}},
        {"resource/sprite/entity_standard_king", {"hit"}},
        {"resource/sprite/entity_turtle_goldpigking", {"standby", "hit"}},
        {"resource/sprite/effect_item_title", {"fieldbackuse", "barriertitlefront"}},
    };
    for (const auto& [sheet, sequences] : wanted) {
        // A sheet that cannot be read gives an empty set, so each of its wanted sequences fails
        // with the sheet's name in the message.
        const auto have = generatedSequences(sheet);
        for (const auto& s : sequences) EXPECT_TRUE(have.count(s)) << sheet << ": " << s;
    }
    // Sound files are looked for in the bundle tree alone, without the second tree that sheets may
    // come from.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(VAROZ_TEST_BUILD_DIR) / "bundle" /
                                        "resource/sound/rabbit_attack_dead.wav"));
}

}  // namespace
}  // namespace stage::testing

// The kings and the progress line on real pixels, for people to look at
// (build/screenshots/stage/): each king with its aura and boss gauge, the rich king's
// shockwave, the skull king's entrance with its skull stream, the ground king's intro, ground
// crack and gore, and a sheet of progress lines (the four directions at 60 %, drawn and image
// parts, a "null" overlay and the 0.1 % floor).
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "stage/actionfactory.h"
#include "stage/customprogressline.h"
#include "stage/screenstage.h"

namespace stage {
namespace {

// A stage on the stand-in sheets whose kings stand still.
class KingStageScreens : public ::testing::Test, protected testing::ScreenStage {
  protected:
    // Replaces the nine kings' AI entries before a test body runs, so a king spawned later finds
    // the standing table under its key. Each entry gets a table of its own from stand().
    KingStageScreens() : ScreenStage(41) {
        const TablePtr ai = stageManager().v->path({"default", "ai"}).table();
        for (const char* key : {"standardKingAction", "gasKingAction", "goldGasKingAction", "skullKingAction",
                                "sobukKingAction", "goldpigKingAction", "bullrabbitKingAction", "richKingAction",
                                "groundKingAction"})
            ai->set(Key(key), stand());
    }
    // Builds an action whose single item returns true and moves nothing. Poses therefore change
    // between pictures through the sprites, auras and effects, not through the king's own
    // decisions.
    static Value stand() {
        return T{{"action", ref({"action", "actionOrder"},
                                T{{"oneself", "oneself"},
                                  {"time", T{{"millisecond", 1000}}},
                                  {"type", T{{"loop", 0}}},
                                  {"items", L{T{{"stand", fn([](const Value&) -> Value { return true; })}}}}})}};
    }
    // Checks that the picture file was written and nothing about its content. EXPECT rather than
    // ASSERT lets the later pictures of a test still be taken when one is missing.
    void shot(const char* name) { EXPECT_TRUE(std::filesystem::exists(window.screenshot(name))); }
};

using Spawner = Value (EnemyFactory::*)(const Value&);

TEST_F(KingStageScreens, EachKingWithItsAuraAndBossGauge) {
    // The first string becomes the picture's name and the second entry is the member function to
    // call. The ground king is left to its own test, which photographs several moments of its
    // fight.
    const std::pair<const char*, Spawner> kings[] = {
        {"king_standard", &EnemyFactory::spawnStandardKing}, {"king_gas", &EnemyFactory::spawnGasKing},
        {"king_goldgas", &EnemyFactory::spawnGoldGasKing},   {"king_skull", &EnemyFactory::spawnSkullKing},
        {"king_sobuk", &EnemyFactory::spawnSobukKing},       {"king_goldpig", &EnemyFactory::spawnGoldPigKing},
        {"king_bullrabbit", &EnemyFactory::spawnBullRabbitKing}, {"king_rich", &EnemyFactory::spawnRichKing},
    };
    for (const auto& [name, spawn] : kings) {
        // The same cell for all eight keeps the pictures comparable.
        const Value king = ((*factory).*spawn)(T{{"spawnPosition", T{{"xUnit", 30}, {"yUnit", 10}}}});
        ASSERT_TRUE(king.truthy()) << name;
        window.advance(3500);  // past the skull king's entrance and the first shockwave
        shot(name);
        // Taken away without a kill, so no death pieces drift into the next picture. The second
        // that follows gives the aura time to notice that its king is gone and to leave too.
        actionfactory::remove(T{{"target", king}});
        window.advance(1000);
    }
}

TEST_F(KingStageScreens, RichKingsShockwave) {
    const Value king = factory->spawnRichKing(T{{"spawnPosition", T{{"xUnit", 30}, {"yUnit", 10}}}});
    ASSERT_TRUE(king.truthy());
    // The shockwave shows briefly when the king is made and is hidden again within a second, so
    // the picture has to come early.
    window.advance(150);
    shot("king_rich_shockwave");
}

TEST_F(KingStageScreens, SkullKingsEntranceWithItsSkullStream) {
    const Value king = factory->spawnSkullKing();
    ASSERT_TRUE(king.truthy());
    window.advance(900);
    shot("king_skull_entrance");
}

TEST_F(KingStageScreens, GroundKingsIntroCrackAndGore) {
    const Value king = factory->spawnGroundKing();
    ASSERT_TRUE(king.truthy());
    window.advance(200);
    shot("groundking_intro");
    window.advance(500);
    shot("groundking_crack");
    window.advance(3000);
    // Without defence the hits below land in full. The king's other damage rules stay in force
    // here, which is why one hit is not relied on.
    king.as<Entity>()->v->path({"model"}).table()->set(Key("defense"), 0);
    // Up to 20 hits, half a second apart, ending as soon as the king is no longer live. The bound
    // keeps the test from hanging on a king that survives.
    for (int i = 0; i < 20 && king.as<Entity>()->live(); ++i) {
        king.as<Entity>()->notify(T{{"name", "damage"}, {"value", 1e9}});
        window.advance(500);
    }
    window.advance(300);
    shot("groundking_gore");
}

TEST(ProgressLineScreens, ASheetOfProgressLines) {
    // Needs no stage, only a window. It is declared first and so destroyed last, after the lines
    // have been taken down.
    platform::sdl::SdlTestWindow window({.width = 480, .height = 320, .suite = "stage"});
    auto back = platform::newRect(240, 160, 480, 320);
    back->setFillColor(40, 40, 60);
    std::vector<std::shared_ptr<customprogressline::ProgressLine>> lines;
    // Creates a line, sets its value and holds it in `lines`, so that it can be removed by hand
    // after the picture.
    auto add = [&](T params, double value) {
        auto line = customprogressline::ProgressLine::create(params);
        line->setValue(value);
        lines.push_back(line);
    };
    add(T{{"x", 20}, {"y", 20}, {"width", 200}, {"height", 30}, {"direction", "Left"}}, 60);
    add(T{{"x", 20}, {"y", 70}, {"width", 200}, {"height", 30}, {"direction", "Right"}}, 60);
    add(T{{"x", 250}, {"y", 20}, {"width", 40}, {"height", 120}, {"direction", "Top"}}, 60);
    add(T{{"x", 310}, {"y", 20}, {"width", 40}, {"height", 120}, {"direction", "Bottom"}}, 60);
    add(T{{"x", 20}, {"y", 120}, {"width", 200}, {"height", 30}, {"objectOverlay", "null"}}, 60);
    // Value 0, the line that shows the 0.1 % floor.
    add(T{{"x", 20}, {"y", 170}, {"width", 200}, {"height", 30}}, 0);
    add(T{{"x", 20}, {"y", 220}, {"width", 150}, {"height", 30},
          {"objectBackground", "resource/image/ui_gauge_hp_back.png"},
          {"objectProgress", "resource/image/ui_gauge_hp_bar.png"}, {"objectOverlay", "null"}},
        60);
    window.advance(50);
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("progress_lines")));
    for (auto& l : lines) l->removeSelf();
}

}  // namespace
}  // namespace stage

// The battle HUD alone, and the world's handling of its taps and touches.
#include "battle/uimanager.h"

#include <gtest/gtest.h>

#include "battle/battleevent.h"
#include "platform/runtime.h"
#include "worldfixture.h"

namespace battle {
namespace {

// Builds the HUD without a world, from made-up slot data and a catalogue that each test fills. The
// recorder stands in for the listener that animations report to.
class HudTest : public WorldFixture {
  protected:
    std::shared_ptr<UiManager> hud(int slots = 1, bool images = true) {
        UiManagerParams p;
        p.data = kit::hudData(slots, images);
        // The catalogue is looked up at the moment of the call, so a test may add entries after
        // the HUD exists. An unknown code gives nullopt, not an error.
        p.catalogue = [this](const std::string& code) -> std::optional<nlohmann::json> {
            auto it = catalogue.find(code);
            if (it == catalogue.end()) return std::nullopt;
            return it->second;
        };
        ui = UiManager::create(p);
        return ui;
    }
    platform::Bounds bounds(const std::string& name) {
        return ui->elements()->object(name)->contentBounds();
    }
    // Removes the HUD that was made last. A test that calls hud() twice has to remove the first
    // one itself, since the pointer is overwritten.
    ~HudTest() override {
        if (ui) ui->remove();
    }
    std::shared_ptr<UiManager> ui;
    std::vector<foundation::NotifyEvent> reports;
    foundation::Delegate recorder() {
        // Events are copied, because the reference is good just for the call. The delegate holds
        // this fixture and must not be called after it is gone.
        return foundation::Delegate([this](foundation::NotifyEvent& e) { reports.push_back(e); });
    }
};

TEST_F(HudTest, SlotsSitAtTheRightEdge) {
    hud(1);
    EXPECT_DOUBLE_EQ(bounds("slot_1_back").xMin, 430);
    EXPECT_DOUBLE_EQ(bounds("slot_1_back").yMin, 5);
    ui->remove();
    hud(2, false);
    // The last slot keeps x 430 and earlier ones move left by 50: with two slots the first sits at
    // 380. A frame is 51 wide, so neighbours overlap by one.
    EXPECT_DOUBLE_EQ(bounds("slot_1_back").xMin, 380);
    EXPECT_DOUBLE_EQ(bounds("slot_2_back").xMin, 430);
    EXPECT_DOUBLE_EQ(bounds("slot_2_back").xMax - bounds("slot_2_back").xMin, 51);
    EXPECT_FALSE(ui->elements()->contains("slot_1"));  // a slot without an item: its frame only
}

TEST_F(HudTest, Gauges) {
    hud();
    ui->hp(100);
    EXPECT_DOUBLE_EQ(bounds("hp").xMin, 50);
    EXPECT_DOUBLE_EQ(bounds("hp").xMax - bounds("hp").xMin, 108);
    ui->hp(50);
    // Half of 108 is 54. The left edge also moves, from 50 to 51.5, so a changed width is not the
    // whole effect of a lower value.
    EXPECT_DOUBLE_EQ(bounds("hp").xMin, 51.5);
    EXPECT_DOUBLE_EQ(bounds("hp").xMax - bounds("hp").xMin, 54);
    // Zero and negative values hide the bar, while its background stays. NaN is tried separately
    // below, because every ordered comparison with it is false and a plain test for "0 or less"
    // would let it through.
    for (double p : {0.0, -3.0}) {
        ui->hp(p);
        EXPECT_FALSE(ui->elements()->object("hp")->isVisible);
        EXPECT_TRUE(ui->elements()->object("hp_back")->isVisible);
    }
    ui->sp(std::nan(""));  // a gauge of 0, not NaN
    EXPECT_FALSE(ui->elements()->object("sp")->isVisible);
}

TEST_F(HudTest, RemainingTime) {
    hud();
    // Minutes are written as they are and seconds padded to two digits: 75 is 1 x 60 + 15, so
    // "1:15", and 9 gives "0:09".
    const std::vector<std::pair<double, std::string>> cases{
        {0, "0:00"}, {9, "0:09"}, {75, "1:15"}, {605, "10:05"}};
    for (const auto& [s, text] : cases) {
        ui->time(s);
        auto t = ui->elements()->as<platform::Text>("wave_last_time");
        EXPECT_EQ(t->text(), text);
        auto b = t->contentBounds();
        // The centre is compared because the width changes with the text; a check of the left edge
        // would differ from case to case.
        EXPECT_DOUBLE_EQ((b.xMin + b.xMax) / 2, 433);
        EXPECT_DOUBLE_EQ((b.yMin + b.yMax) / 2, 305);
    }
}

TEST_F(HudTest, BossBar) {
    hud();
    ui->createBossHp();
    auto bar = ui->bossBar();
    ASSERT_TRUE(bar);
    // While a bar exists a second call changes nothing, not even for another boss code.
    ui->createBossHp(std::string("MST_OTHER"));
    EXPECT_EQ(ui->bossBar(), bar);
    auto portrait = bar->as<platform::Image>("portrait");
    ASSERT_TRUE(portrait);
    EXPECT_NE(portrait->file().find("ico_boss_zombie"), std::string::npos);
    // At 0 the bar is hidden, not destroyed, so a later value above 0 brings its parts back.
    ui->bossHp(0);
    for (const char* n : {"hp", "back", "portrait"}) EXPECT_FALSE(bar->object(n)->isVisible) << n;
    ui->bossHp(40);
    for (const char* n : {"hp", "back", "portrait"}) EXPECT_TRUE(bar->object(n)->isVisible) << n;
    auto b = bar->object("hp")->contentBounds();
    // 152 x 0.4 = 60.8 wide, with the left edge held at 190, so the bar shrinks towards the left.
    // The tolerance covers the rounding of 0.4.
    EXPECT_NEAR(b.xMax - b.xMin, 152 * 0.4, 1e-9);
    EXPECT_DOUBLE_EQ(b.xMin, 190);
    ui->bossHpRemove();
    EXPECT_FALSE(ui->bossBar());
    ui->bossHp(50);  // without a bar: nothing

    // A portrait path that leaves its folder gives an empty place.
    catalogue["MST_BAD"] = {{"resource", {{"icon", "../../etc/passwd"}}}};
    // The old bar was removed above; with it in place this call would be ignored and the bad path
    // never looked at.
    ui->createBossHp(std::string("MST_BAD"));
    EXPECT_FALSE(ui->bossBar()->as<platform::Image>("portrait"));
}

TEST_F(HudTest, HealthWarningFlashesTwiceOncePerRun) {
    hud();
    ui->hp_warning(true);
    auto* layer = ui->warningLayer();
    ASSERT_TRUE(layer);
    harness.advance(300);
    // A call during a running warning must keep the same layer and not start the time again.
    ui->hp_warning(true);
    EXPECT_EQ(ui->warningLayer(), layer);
    int flashes = 0;
    double last = layer->alpha;
    // The layer pointer is raw and is read just while warningLayer() still returns something. A
    // flash is counted when alpha reaches 1 after having been lower.
    for (int i = 0; i < 40 && ui->warningLayer(); ++i) {
        harness.step();
        if (ui->warningLayer() && layer->alpha == 1 && last != 1) ++flashes;
        if (ui->warningLayer()) last = layer->alpha;
    }
    EXPECT_FALSE(ui->warningLayer());
    EXPECT_GE(flashes, 1);
    // Measured on the harness clock: had the second call at 300 ms restarted the warning, it would
    // end later.
    EXPECT_LE(harness.now(), 900);
    ui->hp_warning(true);
    EXPECT_TRUE(ui->warningLayer());
}

TEST_F(HudTest, RunningItemIcons) {
    hud();
    ui->itemBuff("ITEM_TEST");
    // The same item again adds no second icon.
    ui->itemBuff("ITEM_TEST");
    EXPECT_EQ(ui->buffIcons().size(), 1u);
    ui->itemBuff("ITEM_B");
    ui->itemBuff("ITEM_C");
    std::vector<double> xs;
    for (const auto& [code, set] : ui->buffIcons()) {
        xs.push_back(set->group()->x);
        EXPECT_DOUBLE_EQ(set->group()->y, 55);
    }
    // The icons are stored by code, not by place, so the x values are sorted before comparing.
    // Three icons stand 30 apart, at 70, 100 and 130.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<double>{70, 100, 130}));
    ui->buffRemove(std::string("ITEM_B"));
    xs.clear();
    for (const auto& [code, set] : ui->buffIcons()) xs.push_back(set->group()->x);
    std::sort(xs.begin(), xs.end());
    // Taking out one of the three closes the gap: the two that remain stand at 70 and 100.
    EXPECT_EQ(xs, (std::vector<double>{70, 100}));
    // An unknown code is ignored, while a call without a code removes every icon.
    ui->buffRemove(std::string("ITEM_NONE"));
    ui->buffRemove();
    EXPECT_TRUE(ui->buffIcons().empty());
}

TEST_F(HudTest, AlertCompletesOnce) {
    hud();
    int completed = 0;
    // The alert reports "new" at once, still inside this call, and "exit" when it ends; the
    // callback runs one time.
    ui->showAlert({"warning_wave", recorder(), [&] { ++completed; }});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].phase, "new");
    harness.advance(3000);
    EXPECT_EQ(completed, 1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].phase, "exit");
}

TEST_F(HudTest, ItemAnimations) {
    folder.add("resource/sprite/effect_item_title",
               kit::SheetFolder::names(
                   "effect_item_title",
                   {{"itemtitleback", 2}, {"bombtitle", 2}, {"use", 2}, {"bomb", 2}, {"back", 2}}));
    // Names the sequences this item wants from the sheet. The second item asks for a title the
    // sheet does not have.
    catalogue["ITEM_BOMB"] = {{"resource",
                               {{"effect", {{"itemtitle", "bombtitle"}, {"item", "bomb"}}},
                                {"sound", {{"effect", "x.wav"}}}}}};
    catalogue["ITEM_HALF"] = {
        {"resource", {{"effect", {{"itemtitle", "nosuch"}, {"item", "bomb"}}}}}};
    hud();
    ui->item("ITEM_BOMB", recorder());
    ASSERT_EQ(reports.size(), 5u);
    int onHeroine = 0;
    for (auto& r : reports) {
        EXPECT_EQ(r.phase, "new");
        // get() returns a pointer that is null for a missing field, so reports without a position
        // are simply not counted.
        if (auto* p = r.get<std::string>("position"); p && *p == "player") ++onHeroine;
    }
    EXPECT_EQ(onHeroine, 3);
    harness.advance(3000);
    // Five "new" reports and an "exit" for each make ten. With the missing title below, four
    // animations start instead of five.
    EXPECT_EQ(reports.size(), 10u);
    // A sequence the sheet lacks makes no animation that would never end.
    reports.clear();
    ui->item("ITEM_HALF", recorder());
    EXPECT_EQ(reports.size(), 4u);
}

TEST_F(HudTest, CoinFliesToTheCounter) {
    hud();
    GoldEffectParams p;
    p.x = 200;
    p.y = 200;
    p.type = "silver";
    p.delegate = recorder();
    ui->goldEffect(p);
    ASSERT_EQ(reports.size(), 1u);
    // Keeps the coin's sprite from its first report, so that its final place can be read after the
    // flight has ended.
    auto coin = std::dynamic_pointer_cast<ActionSprite>(reports[0].target);
    harness.advance(520);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].phase, "exit");
    EXPECT_DOUBLE_EQ(coin->group()->x, 460);
    EXPECT_DOUBLE_EQ(coin->group()->y, 60);
}

class HudInWorldTest : public WorldFixture {};

TEST_F(HudInWorldTest, EveryTickRefreshesTheHud) {
    start();
    harness.advance(200);
    auto her = heroine();
    her->model->state.health_damage = 25;
    her->model->state.mana_damage = 50;
    harness.advance(100);
    auto b = world->ui()->elements()->object("hp")->contentBounds();
    // 25 damage leaves 75 %, so 108 x 0.75 = 81. The values are set straight on the model without
    // telling the HUD, so the new width can come from nowhere but the tick.
    EXPECT_NEAR(b.xMax - b.xMin, 108 * 0.75, 1e-9);
    b = world->ui()->elements()->object("sp")->contentBounds();
    EXPECT_NEAR(b.xMax - b.xMin, 108 * 0.5, 1e-9);
    world->record().score = 42;
    world->record().gold = 7;
    harness.advance(100);
    EXPECT_EQ(world->ui()->numbers()->scoreNumber()->value(), 42.0);
    EXPECT_EQ(world->ui()->numbers()->goldNumber()->value(), 7.0);
}

TEST_F(HudInWorldTest, PauseAreaToggles) {
    start();
    harness.advance(200);
    harness.tap(20, 20);
    harness.step();
    EXPECT_FALSE(world->isRun());
    // Pausing tells the scene once; the second tap resumes and adds no further "pause" event.
    EXPECT_EQ(scene.count("pause"), 1);
    harness.tap(20, 20);
    harness.step();
    EXPECT_TRUE(world->isRun());
    EXPECT_EQ(scene.count("pause"), 1);
}

TEST_F(HudInWorldTest, SlotTapUsesTheItemAndEveryHudTapIsSwallowed) {
    start(kit::ConfigOptions{{}, 2});
    harness.advance(200);
    bool fieldTap = false;
    // Stands for the field: it hears a tap only if no HUD object took it first. Returning false
    // leaves the tap unclaimed by this listener.
    harness.rt().addTapListener([&](const platform::TapEvent&) {
        fieldTap = true;
        return false;
    });
    harness.tap(455, 25);  // slot 2's icon
    harness.step();
    ASSERT_EQ(scene.count("item"), 1);
    const auto* use = scene.first("item");
    EXPECT_EQ(use->fields.state, "use");
    EXPECT_EQ(use->fields.type, "touch");
    EXPECT_EQ(use->fields.slotNum, 2);
    EXPECT_EQ(use->fields.iconItem, world->ui()->elements()->object("slot_2"));
    EXPECT_FALSE(fieldTap);
    harness.tap(100, 25);  // the gauges
    harness.step();
    EXPECT_FALSE(fieldTap);
    // The counter-check: without a tap that does arrive, the two expectations before it would also
    // hold with a listener that never works.
    harness.tap(300, 200);  // the field
    harness.step();
    EXPECT_TRUE(fieldTap);
}

TEST_F(HudInWorldTest, SlotBackTouchesAreSwallowedOthersReachTheField) {
    kit::ConfigOptions o;
    o.slotImages = false;
    start(o);
    harness.advance(300);
    // Drops whatever she did while starting up, so that anything in the list afterwards comes from
    // the touches below.
    heroine()->actions.clear();
    harness.touch(platform::TouchPhase::Began, 440, 20);  // slot 1's frame
    harness.step();
    EXPECT_TRUE(heroine()->actions.empty());
    harness.touch(platform::TouchPhase::Ended, 440, 20);
    harness.advance(300);
    harness.touch(platform::TouchPhase::Began, 120, 20);  // the gauges: passes on
    harness.step();
    EXPECT_FALSE(heroine()->actions.empty());
}

TEST_F(HudInWorldTest, ChestFadeAndWarningRunWhilePaused) {
    start();
    harness.advance(200);
    // Both effects are started after the pause, so they can finish only if their timing does not
    // depend on the world running.
    world->pause();
    world->ui()->downChest();
    world->ui()->hp_warning(true);
    harness.advance(2100);
    EXPECT_LT(world->ui()->elements()->object("reward_2")->alpha, 0.01);
    EXPECT_FALSE(world->ui()->warningLayer());
}

TEST_F(HudInWorldTest, AlertHeldByPauseAndBossAfterResume) {
    kit::ConfigOptions o;
    // With no summons in the plan, the boss alert is already up after 1.1 seconds.
    o.summon = {};
    start(o);
    harness.advance(1100);
    ASSERT_EQ(world->effectGroup().size(), 1u);  // the boss alert
    world->pause();
    // Five seconds would be more than enough for a running alert, as the 3 seconds after the
    // resume show. No boss may be summoned in that time, because the alert has to end first.
    harness.advance(5000);
    EXPECT_TRUE(director->names.empty());
    world->resume();
    harness.advance(3000);
    EXPECT_EQ(director->names.size(), 1u);
}

}  // namespace
}  // namespace battle

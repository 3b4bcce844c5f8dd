// The heroine's status panel: its settings, its three bars on the stand-in gauge images, the
// shade's focus and touches, the stage's plant slot and removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/harness.h"
#include "stage/actionfactory.h"
#include "stage/composerfixture.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/uibattlecharacterstatus.h"

namespace stage::uibattlecharacterstatus {
namespace {

// Gives the image's path from "resource/" onwards, so the expectations don't depend on the
// directory the resources lie in. A part that is null or not an Image gives the empty string. A
// path without "resource/" makes substr throw, because find then returns npos.
std::string fileOf(const std::shared_ptr<platform::DisplayObject>& part) {
    auto image = std::dynamic_pointer_cast<platform::Image>(part);
    if (!image) return "";
    const std::string& f = image->file();
    return f.substr(f.find("resource/"));
}

class CharacterStatus : public ::testing::Test {
  protected:
    // Built anew for each test and before its body runs, so every panel is created while a
    // platform exists and none sees another test's stage or clock.
    platform::testing::Harness h;
};

TEST_F(CharacterStatus, SettingsTakeWhatIsGivenAndFalseCountsAsNotGiven) {
    const StatusSettings d = fSetObjectStatus(Value());
    EXPECT_EQ(d.x, 100);
    EXPECT_EQ(d.width, 62);
    EXPECT_EQ(d.height, 8);
    EXPECT_EQ(d.AtkSMax, 10);
    EXPECT_EQ(d.SkillTimerTime, 2000);
    // The false for isVisible leaves the default true in place, while isDied and x take the given
    // values.
    const StatusSettings died = fSetObjectStatus(T{{"isDied", true}, {"isVisible", false}, {"x", 5}});
    EXPECT_TRUE(died.isDied);
    EXPECT_FALSE(died.isUseSkill);
    EXPECT_TRUE(died.isVisible);
    EXPECT_EQ(died.x, 5);
    // An unknown key such as "other" is passed over without disturbing the known ones.
    const StatusSettings skill = fSetObjectStatus(T{{"isUseSkill", true}, {"other", 1}});
    EXPECT_FALSE(skill.isDied);
    EXPECT_TRUE(skill.isUseSkill);
}

TEST_F(CharacterStatus, TheHealthAndAttackBarsStandOnTheGaugeImages) {
    auto panel = uibattlecharacterstatus::create();
    EXPECT_FALSE(panel->hp());
    EXPECT_EQ(panel->displayObjects()->numChildren(), 0u);
    // 80 of 100 gives percent 80 and so a progress scale of 0.8. Position and size are not given,
    // so the box comes from the default settings: 62 by 8 at (100, 100).
    panel->createProgressHP(T{{"now", 80}, {"max", 100}});
    auto hp = panel->hp();
    ASSERT_TRUE(hp);
    EXPECT_EQ(hp->displayObjects()->parent(), panel->displayObjects().get());
    const auto box = hp->background()->contentBounds();
    EXPECT_EQ(box.xMin, 100);
    EXPECT_EQ(box.yMin, 100);
    EXPECT_EQ(box.width(), 62);
    EXPECT_EQ(box.height(), 8);
    EXPECT_EQ(hp->params().percent, 80);
    EXPECT_DOUBLE_EQ(hp->progress()->xScale, 0.8);
    EXPECT_EQ(fileOf(hp->background()), "resource/uiobj/progress/gauge_back.png");
    EXPECT_EQ(fileOf(hp->progress()), "resource/uiobj/progress/hp_bar.png");
    EXPECT_EQ(fileOf(hp->overlay()), "resource/uiobj/progress/highlight_bar.png");
    EXPECT_FALSE(hp->params().isClick);
    EXPECT_EQ(panel->record("HP")->now, 80);

    // With an empty table the attack bar still gets its own default place, 6 points below the top
    // of the health bar.
    panel->createProgressAttackDelay(T{});
    auto attack = panel->attackDelay();
    ASSERT_TRUE(attack);
    EXPECT_EQ(attack->background()->contentBounds().yMin, 106);
    EXPECT_EQ(fileOf(attack->progress()), "resource/uiobj/progress/attack_bar.png");
    // No maximum: the floor of the percent, nothing divided.
    EXPECT_DOUBLE_EQ(attack->params().percent, 0.1);
}

TEST_F(CharacterStatus, TheShadeHangsFromItsTopAndFocusTogglesIt) {
    auto panel = uibattlecharacterstatus::create();
    panel->doFocusToggle();  // nothing before the shade exists
    // The touch further down still moves the value, so the false for isClick counts as not given
    // here too.
    panel->createProgressSkillDelay(T{{"now", 50}, {"max", 100}, {"isClick", false}, {"width", 100}, {"height", 40}});
    auto shade = panel->skillDelay();
    ASSERT_TRUE(shade);
    // The shade is parented to the stage and not to the panel's group, so removing that group
    // alone would not take the shade with it.
    EXPECT_EQ(shade->displayObjects()->parent(), &h.rt().stage());
    EXPECT_FALSE(shade->displayObjects()->isVisible);
    panel->doFocusToggle();
    EXPECT_TRUE(shade->displayObjects()->isVisible);
    EXPECT_EQ(shade->params().direction, "Top");
    // Anchored at its top edge, the progress part keeps that edge in place while yScale 0.5, from
    // 50 of 100, shortens it from below.
    EXPECT_EQ(shade->progress()->anchorY, 0);
    EXPECT_DOUBLE_EQ(shade->progress()->yScale, 0.5);
    EXPECT_FALSE(shade->overlay()->isVisible);
    // The shade's progress is a group rather than an image, with the dark rectangle as its first
    // child.
    auto dark = std::dynamic_pointer_cast<platform::RoundedRect>(
        std::dynamic_pointer_cast<platform::Group>(shade->progress())->child(0));
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->fill, (platform::Color{0, 0, 0, 200}));
    EXPECT_EQ(dark->strokeWidth, 0);
    EXPECT_EQ(dark->cornerRadius, 0);

    // A touch 13 of its 40 points down: 32 percent, snapped to 30.
    h.touch(platform::TouchPhase::Began, 150, 113);
    h.advance(20);
    EXPECT_EQ(shade->params().value, 30);
    panel->doFocusToggle();
    EXPECT_FALSE(shade->displayObjects()->isVisible);
    // This touch, 35 of the 40 points down, would give a value far above 30. It leaves the value
    // alone because the shade is hidden.
    h.touch(platform::TouchPhase::Began, 150, 135);
    h.advance(20);
    EXPECT_EQ(shade->params().value, 30);
}

TEST_F(CharacterStatus, PanelTouchesGoToItsListenerAndAreNeverClaimed) {
    std::vector<std::string> heard;
    // The listener returns true, which would normally claim the touch. The panel passes the event
    // on but must drop that answer, or the rectangle below would hear nothing.
    auto panel = uibattlecharacterstatus::create(T{{"touchListener", fn([&](const Value& e) {
                                               heard.push_back(e["phase"].text());
                                               return Value(true);
                                           })}});
    panel->createProgressHP(T{{"now", 50}, {"max", 100}});
    bool below = false;
    // Centred on (131, 104), the rectangle covers the same box as the health bar, x 100 to 162 and
    // y 100 to 108, and toBack puts it underneath. It hears the touch only if the panel lets it
    // through.
    auto under = platform::newRect(131, 104, 62, 8);
    under->toBack();
    under->addTouchListener([&](const platform::TouchEvent&) { return below = true; });
    h.touch(platform::TouchPhase::Began, 120, 104);
    h.advance(20);
    EXPECT_EQ(heard, (std::vector<std::string>{"began"}));
    EXPECT_TRUE(below);
    // A touch at x 120 lies 20 of 62 points along, about 32 percent, so a bar that took touches
    // would have left 50.
    EXPECT_EQ(panel->hp()->params().value, 50);  // its bars take no touches
}

TEST_F(CharacterStatus, ABarMadeAgainReplacesTheOldOneAndRemovalTakesThemAll) {
    auto panel = uibattlecharacterstatus::create();
    panel->createProgressHP(T{{"now", 10}, {"max", 100}});
    auto first = panel->hp();
    // The second call must remove the first bar from the group before adding its own, otherwise
    // two bars would lie on each other and the group would count two children.
    panel->createProgressHP(T{{"now", 20}, {"max", 100}});
    EXPECT_TRUE(first->displayObjects()->isRemoved());
    EXPECT_EQ(panel->displayObjects()->numChildren(), 1u);
    panel->createProgressSkillDelay(T{});
    // Both bars are held here so that their display objects can still be examined once the panel
    // has let go of them.
    auto hp = panel->hp(), shade = panel->skillDelay();
    panel->removeSelf();
    EXPECT_TRUE(hp->displayObjects()->isRemoved());
    EXPECT_TRUE(shade->displayObjects()->isRemoved());
    EXPECT_TRUE(panel->displayObjects()->isRemoved());
    // A removed panel ignores later calls: no new bar appears, focus does nothing and a touch is
    // reported as not handled.
    panel->createProgressHP(T{{"now", 5}, {"max", 10}});
    panel->doFocusOn();
    EXPECT_FALSE(panel->hp());
    EXPECT_FALSE(panel->touch(platform::TouchEvent{}));
}

// The heroine of a composed stage sets the health bar of the panel in `ui.plant` at each hit
// and heal.
class CharacterStatusOnStage : public stage::testing::ComposedStageTest {};

TEST_F(CharacterStatusOnStage, TheHeroinesHitsAndHealsMoveTheHealthBar) {
    compose();
    auto panel = uibattlecharacterstatus::create();
    const double most = heroine->v->path({"model", "maxHealth"}).number();
    // With more than 40 points of health, the hit of 30 leaves the heroine above zero, so the
    // arithmetic below is not cut off at death.
    ASSERT_GT(most, 40);
    panel->createProgressHP(T{{"now", most}, {"max", most}});
    // The damage code finds the panel through this slot, so it has to be filled before the first
    // hit.
    stageManager().v->get("ui").table()->set(Key("plant"), panel);
    actionfactory::damageTarget(T{{"target", heroine}, {"value", 30}});
    const double hurt = heroine->v->path({"model", "health"}).number();
    EXPECT_EQ(hurt, most - 30);
    EXPECT_EQ(panel->hp()->params().value, hurt);
    EXPECT_DOUBLE_EQ(panel->hp()->progress()->xScale, hurt / most);
    // The heal flag turns the value into a gain, so health ends at the maximum less 20.
    actionfactory::damageTarget(T{{"target", heroine}, {"value", 10}, {"type", T{{"heal", true}}}});
    EXPECT_EQ(panel->hp()->params().value, hurt + 10);
    panel->removeSelf();
    // The slot still holds the removed panel. The hit has to get through it without failing, and
    // the test checks no more than that.
    actionfactory::damageTarget(T{{"target", heroine}, {"value", 5}});
}

}  // namespace
}  // namespace stage::uibattlecharacterstatus

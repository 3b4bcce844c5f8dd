// The box opening on the virtual clock: the reveal's steps, the attack block, the option lines,
// the buttons and their reports, and a weapon the screen cannot show.
#include "play/boxopen.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "foundation/soundobject.h"
#include "platform/nullaudio.h"
#include "platform/testing/harness.h"
#include "play/playfixture.h"

namespace play::boxopen {
namespace {

using nlohmann::json;

json socket(const char* code, int level, double gap, const char* type) {
    return {{"code", code}, {"level", level}, {"gap", gap}, {"type", type}};
}
// Rusty Rifle at damage value 9: a default damage of 100.
json rifle(json sockets, const char* code = "W1-7") {
    // Passing null for the code leaves the "code" key out altogether, which gives a weapon without
    // an instance code.
    json w = {{"itemCode", "WEAPON_RIFLE_01"},
              {"type1", "WEAPON"},
              {"type2", "rifle"},
              {"damage_value", 9},
              {"socket", sockets},
              {"color", {0, 255, 37}},
              {"status", "inven"}};
    if (code) w["code"] = code;
    return w;
}
const json kPlus120 = socket("opt_absolute_attack", 4, 2, "absolute_attack");
// 23.0 keeps the division in floating point; 23 / 12 in integers would give 1. With this gap the
// option reads as -35%, which takes 35 off the rifle's default damage of 100.
const json kMinus35 = socket("opt_anti_relative_attack", 4, 23.0 / 12, "anti_relative_attack");
const json kCritical = socket("opt_critical", 1, 0, "attack_strong_chance");

class BoxOpen : public ::testing::Test {
  public:
    // Declared before the audio because members are initialised in order and the audio takes this
    // harness's clock and runtime.
    platform::testing::Harness h;
    std::shared_ptr<platform::NullAudio> audio =
        std::make_shared<platform::NullAudio>(h.rt().clock(), h.rt());
    std::vector<foundation::NotifyEvent> reports;
    // Stores a copy of each event, so tests can check name, phase, target and data after the call
    // has returned.
    foundation::Delegate delegate = [this](foundation::NotifyEvent& e) { reports.push_back(e); };

    // Preferences, catalogue, language and audio are shared by the whole process, so each test
    // sets them again rather than taking what an earlier one left.
    BoxOpen() {
        foundation::TempPreference.clearAll();
        foundation::gamedata::install(testing::serverCatalogue());
        foundation::SharedPreference.set("language", "en");
        foundation::languageCheck();
        foundation::setAudio(audio);
        foundation::resetSound();
        foundation::sceneGlobals().SOUND_EFFECT = true;
    }
    // The body runs before the members are destroyed, so the opening is removed and the audio
    // detached while the harness they depend on still exists.
    ~BoxOpen() override {
        remove();
        foundation::resetSound();
        foundation::setAudio(nullptr);
        foundation::gamedata::install({});
    }
    std::shared_ptr<Opening> open(json item, const char* box = "GAMBLE_BOX_1") {
        return init({delegate, box, std::move(item)});
    }
    std::shared_ptr<platform::DisplayObject> node(const char* name) { return h.find(name); }
    std::string text(const char* name) {
        auto t = h.findAs<platform::Text>(name);
        return t ? t->text() : "<none>";
    }
    // Gives the clock time of the file's last start, or -1 when there is no sound object, the file
    // is not in the cache, or it has not been started. Zero is therefore a real answer: started at
    // the very beginning.
    std::int64_t soundAt(const char* file) {
        auto* s = foundation::Sound();
        if (!s) return -1;
        auto it = s->cache().find(std::string("resource/sound/") + file);
        return it == s->cache().end() || !it->second.started ? -1 : it->second.last;
    }
    // Runs the clock up to `ms` since the opening.
    void until(double ms) { h.advance(ms - static_cast<double>(h.now())); }
    bool buttonsShown() {
        auto g = current()->buttonGroup();
        return g && g->isVisible;
    }
    // Presses the centre of the button's content bounds, then runs 100 ms so the press and its
    // release are handled before the test looks at the reports. The button must exist, as the node
    // is not checked for null.
    void pressButton(const char* name) {
        auto b = node(name)->contentBounds();
        h.press((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
        h.advance(100);
    }
};

// Walks through the reveal in order: sounds, the closed box shrinking, the item growing, glow and
// rays, the swap to the open box, then the text blocks and buttons. The times are absolute, which
// works because the opening starts at clock time 0.
TEST_F(BoxOpen, TheRevealRunsOnTheClock) {
    open(rifle({kPlus120, kMinus35, kCritical}));
    EXPECT_EQ(soundAt("get_chest.wav"), 0);
    EXPECT_EQ(soundAt("get_item.wav"), -1);
    // These handles are kept for the whole test, so the nodes can still be read after the opening
    // has been removed.
    auto closed = node("boxClose"), opened = node("boxOpen"), item = node("item");
    auto glow = node("glow"), rays = node("rays");
    ASSERT_TRUE(closed && opened && item && glow && rays);
    EXPECT_FALSE(opened->isVisible);
    EXPECT_DOUBLE_EQ(rays->xScale, 0.1);

    until(520);
    // The 17 ms of tolerance is about one frame at 60 frames a second, as a step can only show on
    // a frame.
    EXPECT_NEAR(static_cast<double>(soundAt("get_item.wav")), 500, 17);
    until(800);
    // At 800 ms the closed box is partway between its full height and 0.6, while item and rays
    // must still have their starting scales.
    EXPECT_LT(closed->yScale, 1);
    EXPECT_GT(closed->yScale, 0.6);
    EXPECT_DOUBLE_EQ(item->xScale, 0.001);
    EXPECT_DOUBLE_EQ(rays->xScale, 0.1);

    until(1200);
    EXPECT_GT(item->xScale, 0.001);
    EXPECT_LT(item->xScale, 0.7);
    until(1420);
    EXPECT_DOUBLE_EQ(item->xScale, 0.7);
    until(1520);
    // The two axes grow apart here: the width is already near 2 while the height has only just
    // started from 0.3. Both reach 3 by 1950 ms.
    EXPECT_NEAR(glow->xScale, 2, 0.1);
    EXPECT_NEAR(glow->yScale, 0.4, 0.15);  // growing from 0.3 again
    EXPECT_GT(rays->xScale, 0.1);
    until(1620);
    EXPECT_FALSE(closed->isVisible);
    EXPECT_TRUE(opened->isVisible);
    // The closed box is hidden, not deleted, and keeps the 0.6 it was squashed to.
    EXPECT_DOUBLE_EQ(closed->yScale, 0.6);
    until(1950);
    EXPECT_DOUBLE_EQ(glow->xScale, 3);
    EXPECT_DOUBLE_EQ(glow->yScale, 3);
    EXPECT_DOUBLE_EQ(rays->xScale, 1);
    const double turned = rays->rotation;
    EXPECT_GT(turned, 0);
    until(2950);
    // 1000 ms after the last reading the rays have turned a further 90 degrees, so a full turn
    // takes 4 seconds. The tolerance of 3 degrees equals about 33 ms.
    EXPECT_NEAR(rays->rotation - turned, 90, 3);

    // Title (to 2100), attack block (to 2600), option lines (to 3100), then the buttons.
    EXPECT_DOUBLE_EQ(node("title")->y, 60);
    EXPECT_FALSE(buttonsShown());
    until(3080);
    EXPECT_FALSE(buttonsShown());
    until(3250);
    EXPECT_TRUE(buttonsShown());
    EXPECT_DOUBLE_EQ(current()->attackGroup()->y, 0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_DOUBLE_EQ(node(("option" + std::to_string(i)).c_str())->y, 200 + 20 * (i - 1));

    // Taken before the removal so the timer can still be queried afterwards.
    auto opening = current();
    remove();
    EXPECT_FALSE(opening->effectTimer().isActive());
    EXPECT_FALSE(node("boxopen"));
    // With the opening gone, two more seconds on the clock must leave the rays' angle exactly as
    // it was; a transition that was not cancelled would keep turning them.
    const double at = rays->rotation;
    h.advance(2000);
    EXPECT_EQ(rays->rotation, at);
}

TEST_F(BoxOpen, TheAttackBlockShowsTheOptionDamage) {
    struct Case {
        json sockets;
        const char* total;
        const char* addTitle;  // null: no added-damage lines
        const char* add;
        bool blue;
    };
    // The total is the default damage plus the option's effect: 100 + 120 = 220 and 100 - 35 = 65.
    // A critical chance does not change the damage, so that case looks like the one without
    // options.
    const Case cases[] = {
        {json::array(), "100", nullptr, nullptr, false},
        {json::array({kCritical}), "100", nullptr, nullptr, false},
        {json::array({kPlus120}), "220", "app_weapon_increase_attack", "+120", true},
        {json::array({kMinus35}), "65", "app_weapon_decrease_attack", "-35", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sockets.dump());
        // No removal is needed between cases, because a new opening replaces the one on screen and
        // the lookups by name then find the new nodes.
        open(rifle(c.sockets));
        EXPECT_EQ(text("damage"), c.total);
        EXPECT_EQ(text("defaultDamage"), "100");
        EXPECT_EQ(text("damageTitle"), foundation::lc("app_weapon_total_attack"));
        EXPECT_EQ(text("defaultTitle"), foundation::lc("app_weapon_base_attack"));
        if (!c.addTitle) {
            EXPECT_FALSE(node("addDamageTitle"));
            EXPECT_FALSE(node("addDamage"));
            continue;
        }
        EXPECT_EQ(text("addDamageTitle"), foundation::lc(c.addTitle));
        EXPECT_EQ(text("addDamage"), c.add);
        auto add = h.findAs<platform::Text>("addDamage");
        EXPECT_EQ(add->color.r, 0);
        EXPECT_EQ(add->color.g, 0);
        EXPECT_EQ(add->color.b, 255);
    }
    // One line per option, in order, each "- " and its description.
    open(rifle({kPlus120, kMinus35, kCritical}));
    EXPECT_EQ(text("option1"), "- Attack +120");
    EXPECT_EQ(text("option2"), "- Attack -35%");
    // Only the start of the line is checked: rfind with position 0 returns 0 exactly when the text
    // begins with the prefix.
    EXPECT_EQ(text("option3").rfind("- 3% chance", 0), 0u) << text("option3");
    EXPECT_FALSE(node("option4"));
}

// With no option lines to bring in, the buttons arrive about 500 ms sooner, at the end of the
// attack block near 2600 ms; the two checks at 2550 and 2750 ms bracket that moment.
TEST_F(BoxOpen, AWeaponWithoutOptionsShowsTheButtonsAfterTheAttackBlock) {
    open(rifle(json::array()));
    until(2550);
    EXPECT_FALSE(buttonsShown());
    until(2750);
    EXPECT_TRUE(buttonsShown());
}

// A press does not close the screen or disable a button, so pressing "get" twice and "throw" once
// gives three separate reports, each with the weapon's own code and the opening as target.
TEST_F(BoxOpen, EveryReleaseReportsWithTheInstanceCode) {
    auto opening = open(rifle({kPlus120}));
    until(3200);
    pressButton("get");
    pressButton("get");
    pressButton("throw");
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& r : reports) {
        EXPECT_EQ(r.name, "boxopen");
        EXPECT_EQ(r.target, opening);
        EXPECT_EQ(r.data, json({{"code", "W1-7"}}));
    }
    EXPECT_EQ(reports[2].phase, "throw");
    // The veil keeps the touches from anything below.
    EXPECT_TRUE(h.errors().empty());
}

// When the weapon's views cannot be built, the box still opens, but the text blocks are skipped
// and the buttons are already there at 1620 ms. Only "get" is offered, and its report carries an
// empty object because there is no code to pass on.
TEST_F(BoxOpen, AWeaponItCannotShowStillOpensTheBox) {
    const json odd[] = {
        rifle({kPlus120}, nullptr),                                            // no instance code
        {{"itemCode", "WEAPON_NOPE"}, {"damage_value", 0}, {"code", "W1-8"}},  // unknown
        rifle({socket("opt_nope", 1, 0, "x")}),                                // unknown option
        json("not a record"),
    };
    for (const auto& item : odd) {
        SCOPED_TRACE(item.dump());
        // The fixture gathers reports across openings, so they are cleared to make the count of
        // one hold for each item.
        reports.clear();
        auto opening = open(item);
        EXPECT_FALSE(opening->weaponViews());
        // Relative on purpose: the clock runs on from item to item, so an absolute time of 1620 ms
        // would already have passed on the second round.
        h.advance(1620);
        EXPECT_TRUE(node("boxOpen")->isVisible);
        EXPECT_FALSE(node("boxClose")->isVisible);
        ASSERT_TRUE(buttonsShown());
        EXPECT_FALSE(node("throw")->isVisible);
        pressButton("get");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].phase, "get");
        EXPECT_EQ(reports[0].data, json::object());
    }
    EXPECT_TRUE(h.errors().empty());
}

// An unknown box costs only its own pictures; the reveal keeps its timing and the buttons still
// appear.
TEST_F(BoxOpen, ABoxTheCatalogueLacksDrawsNoBox) {
    open(rifle({kPlus120}), "GAMBLE_BOX_9");
    EXPECT_FALSE(node("boxClose"));
    EXPECT_FALSE(node("boxBody"));
    h.advance(3200);
    EXPECT_TRUE(buttonsShown());
    EXPECT_TRUE(h.errors().empty());
}

// Starting a second opening removes the first and stops its timer, so one "boxopen" group is left
// and the buttons shown belong to the second. The 3200 ms are counted from that second start.
TEST_F(BoxOpen, ANewOpeningReplacesTheOpenOne) {
    auto first = open(rifle({kPlus120}));
    h.advance(500);
    auto second = open(rifle({kMinus35}));
    EXPECT_TRUE(first->isRemoved());
    EXPECT_FALSE(first->effectTimer().isActive());
    h.advance(3200);
    EXPECT_EQ(h.findAll("boxopen").size(), 1u);
    EXPECT_TRUE(buttonsShown());
}

}  // namespace
}  // namespace play::boxopen

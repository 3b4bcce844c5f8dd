// The tutorial played headless on the virtual clock with the stand-in sheets: every step given
// its gesture at the input phase, the gestures it must ignore, the endings, a second play that
// tears a running one down, fixture sheets (tests/play/fixtures) whose timing differs from the
// stand-ins', and items, texts or sheets that are missing.
#include "play/tutorial.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "battle/spritecache.h"
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "platform/alert.h"
#include "platform/nullaudio.h"
#include "platform/testing/harness.h"
#include "play/playfixture.h"

namespace play {
namespace {

using nlohmann::json;

json serverTexts() {
    json table = {{"app", json::object()}};
    for (const char* lang : {"en", "ko", "ja"}) {
        std::ifstream in(std::string(VAROZ_SERVER_DATA_DIR) + "/texts/" + lang + ".json");
        table["app"][lang] = json::parse(in, nullptr, false);
    }
    return table;
}

class Tutorial : public ::testing::Test {
  public:
    platform::testing::Harness h;
    std::shared_ptr<platform::NullAudio> audio =
        std::make_shared<platform::NullAudio>(h.rt().clock(), h.rt());
    int calls = 0;
    bool displayAtCallback = false;

    Tutorial() {
        // Sheets are cached by path: each test makes its own, fixtures included.
        battle::SpriteCache::reset();
        foundation::TempPreference.clearAll();
        foundation::gamedata::install(testing::serverCatalogue());
        foundation::localizationDataChange(serverTexts());
        foundation::SharedPreference.set("language", "en");
        foundation::SharedPreference.set("first_reward", nullptr);
        foundation::SharedPreference.set("first_reward_taken", nullptr);
        foundation::languageCheck();
        foundation::setAudio(audio);
        foundation::resetSound();
        foundation::sceneGlobals().SOUND_EFFECT = true;
        foundation::TempPreference.set("info", "firstgame", "true");
    }
    ~Tutorial() override {
        tutorial::remove();
        foundation::PopUp().remove();
        foundation::resetSound();
        foundation::setAudio(nullptr);
        foundation::gamedata::install({});
        battle::SpriteCache::reset();
    }

    // A downloaded copy wins over the built-in sheet: the fixture takes the stand-in's place.
    void useFixtureSheet(const std::string& path, const std::string& fixture) {
        const auto file = h.rt().resolve(path + ".json", platform::BaseDir::Documents);
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::copy_file(std::filesystem::path(VAROZ_PLAY_FIXTURES_DIR) / fixture, file,
                                   std::filesystem::copy_options::overwrite_existing);
        h.addImage(path + ".png", platform::BaseDir::Documents, 128, 128);
    }
    // A sheet whose picture is missing: it cannot be made.
    void breakSheet(const std::string& path) {
        const auto file = h.rt().resolve(path + ".json", platform::BaseDir::Documents);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << R"({"sheet":{"frames":[{"x":0,"y":0,"width":8,"height":8}],)"
                               R"("sheetContentWidth":8,"sheetContentHeight":8},)"
                               R"("frameIndex":{"x_none_1":1}})";
    }

    std::shared_ptr<play::Tutorial> start(const std::string& mode, bool withCallback = true) {
        std::function<void()> callback;
        if (withCallback)
            callback = [this] {
                ++calls;
                displayAtCallback = h.find("tutorial") != nullptr;
            };
        auto t = tutorial::play(callback, mode);
        h.advance(50);
        return t;
    }
    bool sounded(const char* file) {
        auto* s = foundation::Sound();
        if (!s) return false;
        auto it = s->cache().find(std::string("resource/sound/") + file);
        return it != s->cache().end() && it->second.started;
    }
    // Runs whole frames until `done` holds; false after `maxMs` without it.
    template <class F>
    bool until(F done, double maxMs = 20000) {
        for (double t = 0; t < maxMs; t += 1000.0 / 60) {
            if (done()) return true;
            h.step();
        }
        return done();
    }
    std::string varozValue(const play::Tutorial& t) { return t.varoz ? t.varoz->value() : ""; }
    void pressButton(const std::shared_ptr<platform::DisplayObject>& b) {
        ASSERT_TRUE(b);
        const auto box = b->contentBounds();
        h.press((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
        h.advance(150);
    }

    // The steps by their gestures, up to the start of step `last` (2 to 5).
    void playTo(play::Tutorial& t, int last) {
        h.tap(440, 180);
        ASSERT_TRUE(until([&] { return t.step() == 2; }));
        if (last == 2) return;
        // A sheet's alert, if any, is answered before the next gesture.
        h.advance(50);
        h.press(440, 180, 2200);
        ASSERT_TRUE(until([&] { return t.step() == 3; }));
        if (last == 3) return;
        // Past the hold's release: a laser that cannot be drawn ends before it.
        h.advance(800);
        h.drag(150, 190, 420, 190, 300);
        ASSERT_TRUE(until([&] { return t.step() == 4; }));
        if (last == 4) return;
        ASSERT_TRUE(until([&] { return h.find("potion") && t.description; }));
        h.tap(58, 40);
        ASSERT_TRUE(until([&] { return t.step() == 5; }));
    }
    // Steps 1 to 4 by their gestures; leaves the tutorial at step 5's first page.
    void playToItems(play::Tutorial& t) { playTo(t, 5); }
    // The six "next" taps of step 5.
    void pageThrough() {
        for (int n = 1; n <= 6; ++n) pressButton(h.find("next"));
    }
};

TEST_F(Tutorial, StepOneWaitsForTheTapThenShootsAndKillsTheZombie) {
    auto t = start("main");
    EXPECT_EQ(t->step(), 1);
    EXPECT_TRUE(t->background);
    EXPECT_TRUE(t->hp && t->sp);
    EXPECT_EQ(varozValue(*t), "idle");
    // The stand-in sheets are drawn, not the empty sprites of a missing sheet.
    ASSERT_TRUE(t->varoz->sprite());
    EXPECT_TRUE(h.find("hand1") || t->varoz->sprite()->isPlaying());
    ASSERT_TRUE(t->description);
    EXPECT_EQ(t->description->text(), foundation::lc("app_tutorial_1"));
    EXPECT_DOUBLE_EQ(t->varozGroup->y, -90);

    // A tap off the area and a swipe do nothing.
    h.tap(100, 100);
    h.drag(150, 190, 420, 190, 300);
    h.advance(1200);
    EXPECT_EQ(t->step(), 1);
    EXPECT_DOUBLE_EQ(t->varozGroup->y, -90);

    h.tap(440, 180);
    h.advance(300);
    EXPECT_EQ(h.find("area"), nullptr);
    EXPECT_DOUBLE_EQ(t->varozGroup->y, 0);
    ASSERT_TRUE(until([&] { return sounded("varoz_none_hit.wav"); }));
    EXPECT_TRUE(t->label);
    // The instruction goes with the spark; step 2 only after the zombie is gone.
    ASSERT_TRUE(until([&] { return !t->description; }));
    EXPECT_EQ(t->step(), 1);
    ASSERT_TRUE(until([&] { return sounded("standard_dead.wav"); }));
    ASSERT_TRUE(until([&] { return t->step() == 2; }));
    EXPECT_EQ(t->description->text(), foundation::lc("app_tutorial_2"));
}

TEST_F(Tutorial, StepTwoShortHoldsCancelAndALongOneCastsTheLaser) {
    auto t = start("main");
    h.tap(440, 180);
    ASSERT_TRUE(until([&] { return t->step() == 2; }));

    // 300 ms: Varoz never moves; 800 ms: back from the charge to idle.
    h.press(440, 180, 300);
    h.advance(600);
    EXPECT_EQ(varozValue(*t), "idle");
    h.press(440, 180, 800);
    h.advance(500);
    EXPECT_EQ(varozValue(*t), "s_ready");
    h.advance(500);
    EXPECT_EQ(varozValue(*t), "idle");
    EXPECT_TRUE(h.find("area"));
    // A swipe of step 3 given early does nothing.
    h.drag(150, 190, 420, 190, 300);
    h.advance(400);
    EXPECT_EQ(t->step(), 2);

    h.press(440, 180, 2200);
    h.advance(1500);
    EXPECT_EQ(h.find("area"), nullptr);
    EXPECT_TRUE(h.find("laserGroup"));
    ASSERT_TRUE(until([&] { return sounded("varoz_none_hit.wav"); }));
    ASSERT_TRUE(until([&] { return t->step() == 3; }));
    EXPECT_EQ(h.find("laserGroup"), nullptr);
}

TEST_F(Tutorial, StepThreeCastsOnlyOnALongSwipeFromTheLeft) {
    auto t = start("main");
    h.tap(440, 180);
    ASSERT_TRUE(until([&] { return t->step() == 2; }));
    h.press(440, 180, 2200);
    ASSERT_TRUE(until([&] { return t->step() == 3; }));
    h.advance(500);
    ASSERT_TRUE(h.find("swipe"));

    h.drag(300, 190, 470, 190, 300);  // begins too far right
    h.advance(400);
    h.drag(150, 190, 350, 190, 300);  // stops short
    h.advance(400);
    EXPECT_FALSE(sounded("varoz_wind_skill.wav"));
    EXPECT_TRUE(h.find("swipe"));

    const double x0 = h.find("zombieGroup")->x;
    h.drag(150, 190, 420, 190, 300);
    h.advance(350);
    EXPECT_TRUE(sounded("varoz_wind_skill.wav"));
    EXPECT_EQ(h.find("swipe"), nullptr);
    ASSERT_TRUE(t->description);
    h.advance(500);
    EXPECT_DOUBLE_EQ(h.find("zombieGroup")->x, x0 + 120);
    ASSERT_TRUE(until([&] { return t->step() == 4; }));
    EXPECT_EQ(h.find("zombieGroup"), nullptr);
}

TEST_F(Tutorial, StepFourTheRabbitHurtsAndThePotionHeals) {
    auto t = start("main");
    h.tap(440, 180);
    ASSERT_TRUE(until([&] { return t->step() == 2; }));
    h.press(440, 180, 2200);
    ASSERT_TRUE(until([&] { return t->step() == 3; }));
    h.advance(500);
    h.drag(150, 190, 420, 190, 300);
    ASSERT_TRUE(until([&] { return t->step() == 4; }));
    const double width = t->hp->xScale;

    // While the rabbit is there the potion place does nothing.
    h.advance(300);
    h.tap(58, 40);
    h.advance(100);
    EXPECT_FALSE(sounded("hppotion.wav"));
    EXPECT_TRUE(h.find("potion"));

    ASSERT_TRUE(until([&] { return sounded("varoz_damaged.wav"); }));
    ASSERT_TRUE(until([&] { return t->description != nullptr; }));
    EXPECT_TRUE(sounded("rabbit_dead.wav"));
    EXPECT_EQ(t->description->text(), foundation::lc("app_tutorial_4"));
    EXPECT_DOUBLE_EQ(t->hp->xScale, width - 0.5);

    h.tap(58, 40);
    h.advance(300);
    EXPECT_TRUE(sounded("hppotion.wav"));
    EXPECT_EQ(h.find("potion"), nullptr);
    EXPECT_DOUBLE_EQ(t->hp->xScale, width);
    ASSERT_TRUE(until([&] { return t->step() == 5; }));
}

TEST_F(Tutorial, ItemPagesThenTheEndingInEachMode) {
    struct Case {
        const char* mode;
        const char* button;
        bool stores;
        bool callback = true;
        bool chestTaken = false;
    };
    // Any mode but "main" acts as "option"; a run may have no callback. A "main" run after the
    // first chest was taken (a refused game start leads back to the tutorial) offers no chest.
    for (const Case c : {Case{"main", "start", true}, Case{"option", "ok", false},
                         Case{"", "ok", false, false}, Case{"Main", "ok", false},
                         Case{"main", "start", true, true, true}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.chestTaken ? " after the chest" : ""));
        calls = 0;
        displayAtCallback = false;
        foundation::TempPreference.set("info", "firstgame", "true");
        foundation::SharedPreference.set("first_reward", nullptr);
        foundation::SharedPreference.set("first_reward_taken",
                                         c.chestTaken ? json("true") : json(nullptr));
        auto t = start(c.mode, c.callback);
        playToItems(*t);
        ASSERT_TRUE(h.find("itemBack"));
        auto next = h.find("next");
        const auto item = foundation::itemByCode("ITEM_SHOP_BLOOD50");
        ASSERT_TRUE(item && item->description);
        for (int n = 1; n <= 6; ++n) {
            SCOPED_TRACE(n);
            auto d = h.findAs<platform::Text>("description" + std::to_string(n));
            ASSERT_TRUE(d);
            EXPECT_TRUE(d->isVisible);
            EXPECT_EQ(h.find("page1")->isVisible, n <= 3);
            EXPECT_EQ(h.find("page2")->isVisible, n > 3);
            if (n == 1) {
                EXPECT_EQ(d->text(), *item->description);
            }
            pressButton(next);
        }
        EXPECT_EQ(h.find("next"), nullptr);
        EXPECT_EQ(h.find("itemBack"), nullptr);
        ASSERT_TRUE(foundation::PopUp().isOpen());
        EXPECT_EQ(foundation::PopUp().kind(), "tutorial");
        EXPECT_EQ(foundation::TempPreference.get("info", "firstgame").has_value(), !c.stores);
        EXPECT_EQ(foundation::SharedPreference.get("first_reward").value_or(""),
                  c.stores && !c.chestTaken ? "true" : "");
        auto button = foundation::PopUp().button(c.button);
        ASSERT_TRUE(button);
        pressButton(button->button());
        EXPECT_EQ(calls, c.callback ? 1 : 0);
        EXPECT_EQ(displayAtCallback, c.callback);
        EXPECT_EQ(h.find("tutorial"), nullptr);
        EXPECT_FALSE(foundation::PopUp().isOpen());
        EXPECT_EQ(tutorial::current(), nullptr);
    }
}

TEST_F(Tutorial, ASecondPlayTearsTheFirstDownWithoutItsCallback) {
    struct Case {
        const char* when;
        std::function<void(play::Tutorial&)> reach;
    };
    const std::vector<Case> cases = {
        {"during step 2's beam",
         [&](play::Tutorial& t) {
             playTo(t, 2);
             h.press(440, 180, 1500);
             // The hold's release is over; the laser is on.
             h.advance(1700);
             ASSERT_TRUE(h.find("laserGroup"));
             ASSERT_EQ(t.step(), 2);
         }},
        {"during step 3's push",
         [&](play::Tutorial& t) {
             playTo(t, 3);
             h.advance(500);
             h.drag(150, 190, 420, 190, 300);
             h.advance(450);
             ASSERT_TRUE(sounded("varoz_wind_skill.wav"));
             ASSERT_TRUE(h.find("zombieGroup"));
         }},
        {"during step 4's walk",
         [&](play::Tutorial& t) {
             playTo(t, 4);
             h.advance(300);
             ASSERT_TRUE(h.find("rabbitGroup"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        calls = 0;
        auto first = start("main");
        c.reach(*first);
        const int at = first->step();
        int secondCalls = 0;
        auto second = tutorial::play([&] { ++secondCalls; }, "option");
        EXPECT_FALSE(first->running());
        EXPECT_EQ(first->varoz, nullptr);
        h.advance(5000);
        EXPECT_EQ(first->step(), at);
        EXPECT_EQ(second->step(), 1);
        EXPECT_EQ(h.findAll("tutorial").size(), 1u);
        for (const char* n : {"laserGroup", "zombieGroup", "rabbitGroup"})
            EXPECT_FALSE(h.find(n)) << n;
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(secondCalls, 0);
        EXPECT_TRUE(h.errors().empty());
    }
}

TEST_F(Tutorial, AHoldReleasedOnTheLastFrameBeforeTheLaserCancelsIt) {
    const double frame = 1000.0 / 60;
    for (bool release : {true, false}) {
        SCOPED_TRACE(release ? "released" : "held on");
        auto t = start("main");
        playTo(*t, 2);
        h.touch(platform::TouchPhase::Began, 440, 180);
        ASSERT_TRUE(until([&] { return varozValue(*t) == "s_ready"; }, 1000));
        // The laser's timer is due on the first frame 1000 ms after the charge began.
        const double due = static_cast<double>(h.now()) + 1000;
        while (static_cast<double>(h.now()) + 2 * frame < due) h.step();
        if (release) h.touch(platform::TouchPhase::Ended, 440, 180);
        h.step();
        ASSERT_TRUE(h.find("area"));
        h.step();
        EXPECT_EQ(h.find("area") != nullptr, release);
        if (release) {
            h.advance(2000);
            EXPECT_EQ(varozValue(*t), "idle");
            EXPECT_EQ(t->step(), 2);
            EXPECT_TRUE(h.find("area"));
        } else {
            h.touch(platform::TouchPhase::Ended, 440, 180);
            ASSERT_TRUE(until([&] { return t->step() == 3; }));
        }
    }
}

TEST_F(Tutorial, AReleaseInTheActivePoseCancelsTheLaser) {
    // A "skillready" of two frames ends before the hold's 1000 ms timer.
    useFixtureSheet("resource/sprite/entity_varoz", "entity_varoz_shortready.json");
    auto t = start("main");
    playTo(*t, 2);
    h.touch(platform::TouchPhase::Began, 440, 180);
    ASSERT_TRUE(until([&] { return varozValue(*t) == "s_active"; }, 1000));
    // s_active plays again until something else is drawn.
    h.advance(400);
    EXPECT_EQ(varozValue(*t), "s_active");
    EXPECT_FALSE(sounded("varoz_none_attack.wav"));
    h.touch(platform::TouchPhase::Ended, 440, 180);
    h.advance(50);
    EXPECT_TRUE(sounded("varoz_none_attack.wav"));
    EXPECT_EQ(varozValue(*t), "idle");
    h.advance(2000);
    EXPECT_EQ(t->step(), 2);
    EXPECT_TRUE(h.find("area"));
    EXPECT_EQ(varozValue(*t), "idle");
    // A new hold starts afresh.
    h.press(440, 180, 1600);
    ASSERT_TRUE(until([&] { return t->step() == 3; }));
}

TEST_F(Tutorial, ALateSparkOfTheLaserLeavesStepThreesInstruction) {
    // Sparks of 3 s: the laser's last ones end well after step 3 has begun.
    useFixtureSheet("resource/sprite/effect_elemental_damage",
                    "effect_elemental_damage_longspark.json");
    auto t = start("main");
    playTo(*t, 3);
    h.advance(3500);
    ASSERT_EQ(t->step(), 3);
    ASSERT_TRUE(t->label);
    ASSERT_TRUE(t->description);
    EXPECT_EQ(t->description->text(), foundation::lc("app_tutorial_3"));
    // Its own end still takes it away.
    h.drag(150, 190, 420, 190, 300);
    ASSERT_TRUE(until([&] { return t->step() == 4; }));
    EXPECT_FALSE(t->label);
}

TEST_F(Tutorial, OneTouchAtATimeAndGesturesNoStepWaitsFor) {
    using platform::TouchPhase;
    auto t = start("main");
    // A hold in step 1 charges nothing, and one that slides off is no tap.
    h.touch(TouchPhase::Began, 440, 180);
    h.advance(1600);
    EXPECT_EQ(varozValue(*t), "idle");
    h.touch(TouchPhase::Moved, 300, 100);
    h.touch(TouchPhase::Ended, 300, 100);
    h.advance(500);
    EXPECT_EQ(t->step(), 1);
    EXPECT_DOUBLE_EQ(t->varozGroup->y, -90);
    playTo(*t, 2);

    // The hold keeps its touch wherever the finger goes; a second finger does nothing.
    h.touch(TouchPhase::Began, 440, 180, 1);
    h.advance(100);
    h.press(450, 190, 200, 2);
    h.advance(500);
    EXPECT_EQ(varozValue(*t), "s_ready");
    h.touch(TouchPhase::Moved, 100, 100, 1);
    h.advance(50);
    EXPECT_EQ(varozValue(*t), "s_ready");
    h.touch(TouchPhase::Ended, 100, 100, 1);
    h.advance(50);
    EXPECT_EQ(varozValue(*t), "idle");

    // A touch cancelled (the shell does so on focus loss) ends the hold like a release.
    h.touch(TouchPhase::Began, 440, 180);
    h.advance(600);
    EXPECT_EQ(varozValue(*t), "s_ready");
    h.touch(TouchPhase::Cancelled, 440, 180);
    h.advance(1500);
    EXPECT_EQ(varozValue(*t), "idle");
    EXPECT_EQ(t->step(), 2);
    EXPECT_TRUE(h.find("area"));

    // A tap of step 4 given early does nothing.
    h.tap(58, 40);
    h.advance(100);
    EXPECT_FALSE(sounded("hppotion.wav"));

    h.touch(TouchPhase::Began, 440, 180, 1);
    h.advance(300);
    h.press(450, 190, 100, 2);
    h.advance(1300);
    EXPECT_FALSE(h.find("area"));
    h.touch(TouchPhase::Ended, 440, 180, 1);
    playTo(*t, 4);
    ASSERT_TRUE(until([&] { return h.find("potion") && t->description; }));
    // A swipe across the potion place is no tap; a swipe of step 3 does nothing now.
    h.drag(40, 40, 420, 40, 300);
    h.drag(150, 190, 420, 190, 300);
    h.advance(400);
    EXPECT_FALSE(sounded("hppotion.wav"));
    EXPECT_TRUE(h.find("potion"));
    EXPECT_EQ(t->step(), 4);
    // Varoz is back from her damage at time scale 1, standing idle.
    EXPECT_EQ(varozValue(*t), "idle");
    ASSERT_TRUE(t->varoz->sprite());
    EXPECT_DOUBLE_EQ(t->varoz->sprite()->timeScale, 1);
    h.tap(58, 40);
    ASSERT_TRUE(until([&] { return t->step() == 5; }));
}

TEST_F(Tutorial, AnItemOrATextMissingLeavesItEmptyAndTheStepsGoOn) {
    auto catalogue = testing::serverCatalogue();
    for (auto* table : {&catalogue.versions, &catalogue.items}) table->erase("ITEM_SHOP_BERSERK");
    foundation::gamedata::install(catalogue);
    auto texts = serverTexts();
    for (auto& [lang, table] : texts["app"].items()) table.erase("app_tutorial_2");
    foundation::localizationDataChange(texts);
    foundation::languageCheck();
    ASSERT_FALSE(foundation::itemByCode("ITEM_SHOP_BERSERK"));

    auto t = start("main");
    playTo(*t, 2);
    ASSERT_TRUE(t->description);
    EXPECT_EQ(t->description->text(), foundation::lc("app_tutorial_2"));
    h.press(440, 180, 2200);
    ASSERT_TRUE(until([&] { return t->step() == 3; }));
    h.advance(500);
    h.drag(150, 190, 420, 190, 300);
    ASSERT_TRUE(until([&] { return h.find("potion") && t->description; }));
    h.tap(58, 40);
    ASSERT_TRUE(until([&] { return t->step() == 5; }));
    for (const char* n : {"name3", "description3"}) {
        auto text = h.findAs<platform::Text>(n);
        ASSERT_TRUE(text) << n;
        EXPECT_EQ(text->text(), "") << n;
    }
    EXPECT_NE(h.findAs<platform::Text>("name2")->text(), "");
    pageThrough();
    EXPECT_TRUE(foundation::PopUp().isOpen());
}

TEST_F(Tutorial, ASheetThatCannotBeMadeStopsNoStep) {
    // The player answers the sheet's "Error" alert.
    platform::Alerts::of(h.rt()).setScript({{"Error", "", "OK"}});
    for (const char* sheet :
         {"resource/sprite/entity_varoz", "resource/sprite/entity_standard",
          "resource/sprite/entity_rabbit", "resource/sprite/effect_bullet_none",
          "resource/sprite/effect_skill_laser", "resource/sprite/effect_skill_knockback",
          "resource/sprite/effect_elemental_damage", "resource/image/tutorial"}) {
        SCOPED_TRACE(sheet);
        battle::SpriteCache::reset();
        breakSheet(sheet);
        auto t = start("main");
        playToItems(*t);
        pageThrough();
        EXPECT_TRUE(foundation::PopUp().isOpen());
        EXPECT_TRUE(h.errors().empty());
        std::filesystem::remove(
            h.rt().resolve(std::string(sheet) + ".json", platform::BaseDir::Documents));
        tutorial::remove();
        foundation::PopUp().remove();
    }
}

}  // namespace
}  // namespace play

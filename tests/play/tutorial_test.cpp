// The tutorial played headless on the virtual clock with the stand-in sheets: every step given
// its gesture at the input phase, the gestures it must ignore, the two endings and a second play
// that tears a running one down.
#include "play/tutorial.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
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
        foundation::TempPreference.clearAll();
        foundation::gamedata::install(testing::serverCatalogue());
        foundation::localizationDataChange(serverTexts());
        foundation::SharedPreference.set("language", "en");
        foundation::SharedPreference.set("first_reward", nullptr);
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
    }

    std::shared_ptr<play::Tutorial> start(const std::string& mode) {
        auto t = tutorial::play(
            [this] {
                ++calls;
                displayAtCallback = h.find("tutorial") != nullptr;
            },
            mode);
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

    // Steps 1 to 4 by their gestures; leaves the tutorial at step 5's first page.
    void playToItems(play::Tutorial& t) {
        h.tap(440, 180);
        ASSERT_TRUE(until([&] { return t.step() == 2; }));
        h.press(440, 180, 2200);
        ASSERT_TRUE(until([&] { return t.step() == 3; }));
        h.advance(500);
        h.drag(150, 190, 420, 190, 300);
        ASSERT_TRUE(until([&] { return t.step() == 4; }));
        ASSERT_TRUE(until([&] { return h.find("potion") && t.description; }));
        h.tap(58, 40);
        ASSERT_TRUE(until([&] { return t.step() == 5; }));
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
    };
    for (const Case c : {Case{"main", "start", true}, Case{"option", "ok", false}}) {
        SCOPED_TRACE(c.mode);
        calls = 0;
        foundation::TempPreference.set("info", "firstgame", "true");
        foundation::SharedPreference.set("first_reward", nullptr);
        auto t = start(c.mode);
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
                  c.stores ? "true" : "");
        auto button = foundation::PopUp().button(c.button);
        ASSERT_TRUE(button);
        pressButton(button->button());
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(displayAtCallback);
        EXPECT_EQ(h.find("tutorial"), nullptr);
        EXPECT_FALSE(foundation::PopUp().isOpen());
        EXPECT_EQ(tutorial::current(), nullptr);
    }
}

TEST_F(Tutorial, ASecondPlayTearsTheFirstDownWithoutItsCallback) {
    auto first = start("main");
    h.tap(440, 180);
    ASSERT_TRUE(until([&] { return first->step() == 2; }));
    h.press(440, 180, 1500);
    // The hold's release is over; the laser is on.
    h.advance(1700);
    ASSERT_TRUE(h.find("laserGroup"));
    ASSERT_EQ(first->step(), 2);
    int firstCalls = 0;
    auto second = tutorial::play([&] { ++firstCalls; }, "option");
    EXPECT_FALSE(first->running());
    EXPECT_EQ(first->varoz, nullptr);
    h.advance(5000);
    EXPECT_EQ(first->step(), 2);
    EXPECT_EQ(second->step(), 1);
    EXPECT_EQ(h.findAll("tutorial").size(), 1u);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(h.errors().empty());
}

}  // namespace
}  // namespace play

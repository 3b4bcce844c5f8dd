/*
 * Checks the life of a buff on the heroine: its start, its changes to her model, its health ticks,
 * its views, its end and the ways that end can be delayed or refused. Each test composes the
 * stage, creates a buff through `make` and advances the clock past the moments of interest.
 * Results are read from her model, from the buff's own model and from the parameter tables, into
 * which the buff writes its `isUsed` marks. A recording delegate shows which events the buff
 * reports and can answer them.
 */
#include <gtest/gtest.h>

#include <string>

#include "stage/actionfactory.h"
#include "stage/composerfixture.h"
#include "stage/skillbuff.h"

namespace stage {
namespace {

using testing::Recorder;

// The fixture has the same name as the class it tests and hides it inside every test, so the buff
// itself has to be written `stage::SkillBuff` throughout.
class SkillBuff : public testing::ComposedStageTest {
  protected:
    SkillBuff() {
        // The views in these tests need a sheet to play. It is added before any test composes its
        // stage, with four frames, so a single run is short and looping can be told apart from it.
        folder.add("resource/sprite/effect_buff",
                   battle::kit::SheetFolder::names("effect_buff", {{"effect", 4}}));
    }
    // Writes the target into the caller's own table, so `params` has to be a table. Nested tables
    // are passed along too, and tests keep a pointer to them to read the marks afterwards.
    std::shared_ptr<stage::SkillBuff> make(Value params) {
        params.table()->set(Key("target"), heroine);
        return stage::SkillBuff::create(params);
    }
    TablePtr model() const { return heroine->v->get("model").table(); }
    static TablePtr group(const char* name) { return stageManager().group(name); }
    static double numberAt(const std::shared_ptr<stage::SkillBuff>& b, const char* key) {
        return b->v->path({"model", key}).number();
    }
};

TEST_F(SkillBuff, AnExtensionCountsAfreshAndEndsLater) {
    compose();
    auto b = make(T{{"name", "rune"}, {"continuousTime", 8000}});
    const double start = numberAt(b, "startTime");
    advance(5000);
    // At 5000 ms another 1000 would end at 6000, before the present end at 8000, so the call is
    // ignored. The next one gives 5000 + 8000 = 13000, counted from the unchanged start.
    b->addContinuousTimer(1000);  // would end before the end: nothing changes
    EXPECT_EQ(numberAt(b, "continuousTime"), 8000);
    b->addContinuousTimer(8000);
    EXPECT_EQ(numberAt(b, "continuousTime"), 13000);
    EXPECT_EQ(numberAt(b, "startTime"), start);
    EXPECT_EQ(numberAt(b, "endTime"), start + 13000);
    // The percentage counts from the extension, not from the start: 0 right after it, and 50 when
    // 4000 of the new 8000 ms have passed.
    EXPECT_EQ(b->getPercent(), Value(0));
    advance(4000);
    EXPECT_EQ(b->getPercent(), Value(50));
    // This reaches 12900 ms, just before the new end at 13000; the next 200 ms go past it.
    advance(3900);
    EXPECT_TRUE(b->live());
    advance(200);
    EXPECT_FALSE(b->live());
    EXPECT_TRUE(b->getPercent().isNil());
    b->addContinuousTimer(8000);  // a removed buff does nothing
}

TEST_F(SkillBuff, ARefusedStopAsksAgainEachPeriodWithTheChangesKept) {
    compose();
    std::vector<double> asked;
    Recorder delegate;
    // Answering "stop" with true refuses the end. Other events get no answer, and the time of each
    // request is noted.
    delegate.reply = [&](const Value& e) -> Value {
        if (e["name"] != Value("stop")) return {};
        asked.push_back(harness.rt().frameTime());
        return true;
    };
    auto b = make(T{{"model", T{{"name", "stubborn"}, {"continuousTime", 8000}, {"count", 3}, {"type", T{}}}},
                    {"delegate", delegate.delegate()},
                    {"action", T{{"on", T{{"defense", T{{"value", model()}, {"setValue", T{{"defense", 1000}}}}}}}}}});
    EXPECT_EQ(delegate.count("start"), 1);
    // 30000 ms hold three full periods of 8000, and a fourth request would come only at 32000. The
    // tolerance of 20 ms allows for the end being noticed on a frame.
    advance(30000);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_NEAR(asked[0], 8000, 20);
    EXPECT_NEAR(asked[1], 16000, 20);
    EXPECT_NEAR(asked[2], 24000, 20);
    EXPECT_TRUE(b->live());
    // A refused stop must not run the off pass, so the defense it set is still in place.
    EXPECT_EQ(model()->get("defense"), Value(1000));
    EXPECT_TRUE(b->getPercent().isNil());
}

TEST_F(SkillBuff, OnEntriesPutBackOrTakeAwayWhatTheySet) {
    compose();
    struct Case {
        const char* name;
        // The two cases look alike but end differently: a defense of 0 is put back as 0, while a
        // missing one has to be missing again and not become 0.
        Value before;
    } cases[] = {{"defense 0", 0}, {"no defense", Value()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model()->set(Key("defense"), c.before);
        // The table is kept by pointer because the buff marks `isUsed` in it: true once the value
        // has been set, false after it has been undone.
        auto action = T{{"on", T{{"defense", T{{"value", model()}, {"setValue", T{{"defense", 1000}}}}}}}}.ptr();
        auto b = make(T{{"name", "wall"}, {"continuousTime", 1000}, {"action", action}});
        EXPECT_EQ(model()->get("defense"), Value(1000));
        EXPECT_EQ(action->path({"on", "defense", "isUsed"}), Value(true));
        advance(1100);
        EXPECT_FALSE(b->live());
        EXPECT_EQ(model()->get("defense"), c.before);
    }
    // A third pass does nothing: "did nothing" is not "not run yet".
    auto action = T{{"on", T{{"defense", T{{"value", model()}, {"setValue", T{{"defense", 7}}}, {"isUsed", false}}}}}}.ptr();
    make(T{{"name", "spent"}, {"action", action}});
    EXPECT_TRUE(model()->get("defense").isNil());
}

TEST_F(SkillBuff, MaxHealthRisesAndFallsWithHealthFull) {
    compose();
    model()->set(Key("maxHealth"), 100);
    model()->set(Key("health"), 40);
    auto b = make(T{{"name", "vigour"}, {"continuousTime", 2000}, {"action", T{{"maxHealth", T{{"addPercent", 50}}}}}});
    // 50 percent of 100 is added, giving 150, and her health jumps from 40 to the new maximum. At
    // the end both are 100, although she was down to 12.
    EXPECT_EQ(model()->get("maxHealth"), Value(150));
    EXPECT_EQ(model()->get("health"), Value(150));
    model()->set(Key("health"), 12);
    advance(2100);
    EXPECT_FALSE(b->live());
    EXPECT_EQ(model()->get("maxHealth"), Value(100));
    EXPECT_EQ(model()->get("health"), Value(100));
}

TEST_F(SkillBuff, HealthTicksCountEvenWhenSkipped) {
    compose();
    std::vector<std::pair<std::string, double>> heard;
    auto listener = fn([&](const Value& e) -> Value {
        const Value name = e["name"];
        if (name == Value("changeHealth") || name == Value("damage"))
            heard.emplace_back(name.text(), e["value"].number());
        return {};
    });
    actionfactory::groupInsert(T{{"group", heroine->r->path({"delegate", "eventListener"})}, {"item", listener}});
    model()->set(Key("health"), 30);
    auto action = T{{"health", T{{"duration", 1000}, {"count", 3}, {"addValue", 5}}}}.ptr();
    auto b = make(T{{"name", "regen"}, {"action", action}});
    // The ticks come at 1000, 2000 and 3000 ms. The first raises 30 to 35, the second meets full
    // health and is skipped, and the third raises 20 to 25. That uses up the count of 3, so only
    // two heals are heard.
    advance(1050);
    EXPECT_EQ(health(heroine), 35);
    model()->set(Key("health"), 50);  // full: the second tick is skipped but counts
    advance(1000);
    EXPECT_EQ(health(heroine), 50);
    model()->set(Key("health"), 20);
    advance(1000);
    EXPECT_EQ(health(heroine), 25);
    advance(3000);
    EXPECT_EQ(health(heroine), 25);
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, double>>{{"changeHealth", 5}, {"changeHealth", 5}}));
    EXPECT_EQ(action->path({"health", "isUsed"}), Value(false));

    // Harm over time goes through her damage rule; `count` 0 ticks until the buff ends, and
    // nothing ticks after it.
    heard.clear();
    auto harm = make(T{{"name", "poison"}, {"action", T{{"health", T{{"duration", 500}, {"count", 0}, {"addValue", -2}}}}}});
    // Ticks at 500, 1000 and 1500 ms take 2 each, so 25 becomes 19. They are heard as "damage"
    // with a positive value, not as a negative change of health.
    advance(1550);
    EXPECT_EQ(health(heroine), 19);
    harm->stop();
    advance(2000);
    EXPECT_EQ(health(heroine), 19);
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, double>>{{"damage", 2}, {"damage", 2}, {"damage", 2}}));
    b->remove();
}

TEST_F(SkillBuff, ViewsFollowHerFromHerFirstSpriteEventAndLoop) {
    compose();
    auto b = make(T{{"name", "aura"},
                    {"continuousTime", 8000},
                    {"view", T{{"front", T{{"resource", "resource/sprite/effect_buff"}, {"x", 4}, {"y", -6}}},
                               {"back", T{{"resource", "resource/sprite/effect_buff"}, {"x", -3}}}}}});
    auto front = viewOf(b->v->path({"view", "front"}));
    auto back = viewOf(b->v->path({"view", "back"}));
    ASSERT_TRUE(front && back && front->sprite() && back->sprite());
    // The views exist and are listed at once but stay hidden, because until her sprite reports a
    // frame they have no place to follow.
    EXPECT_FALSE(front->sprite()->isVisible);
    EXPECT_FALSE(back->sprite()->isVisible);
    EXPECT_EQ(group("viewGroup")->size(), 2u);

    advance(50);  // her standby sequence reports its frames
    auto* hs = heroine->view()->sprite();
    EXPECT_TRUE(front->sprite()->isVisible);
    EXPECT_DOUBLE_EQ(front->sprite()->x, hs->x + 4);
    EXPECT_DOUBLE_EQ(front->sprite()->y, hs->y - 6);
    EXPECT_DOUBLE_EQ(back->sprite()->x, hs->x - 3);
    auto layer = displayAs<platform::Group>(display["layer"]);
    ASSERT_TRUE(layer);
    // Front and back refer to the drawing order in the layer: the last child covers her, and the
    // first is covered by her.
    EXPECT_EQ(layer->children().back().get(), front->sprite());
    EXPECT_EQ(layer->children().front().get(), back->sprite());

    advance(2000);  // far past one run of the four-frame sequence
    EXPECT_TRUE(front->alive());
    EXPECT_EQ(front->nowMotion(), "normal");
    // Stopping early takes both views along at once, leaving no empty places counted in the group.
    b->stop();
    EXPECT_FALSE(front->alive());
    EXPECT_EQ(group("viewGroup")->size(), 0u);
}

TEST_F(SkillBuff, APauseHoldsTheEndAndTheViews) {
    compose();
    auto b = make(T{{"name", "held"},
                    {"continuousTime", 8000},
                    {"view", T{{"back", T{{"resource", "resource/sprite/effect_buff"}}}}}});
    auto back = viewOf(b->v->path({"view", "back"}));
    advance(3000);
    // The 2000 ms spent paused do not count: 3000 + 4900 = 7900 ms of running time leave the buff
    // live, and 200 more end it. The frame is read after the pause, so it must stay the same.
    stageManager().pause();
    const int frame = back->sprite()->frame();
    advance(2000);
    EXPECT_EQ(back->sprite()->frame(), frame);
    stageManager().resume();
    advance(4900);
    EXPECT_TRUE(b->live());
    advance(200);
    EXPECT_FALSE(b->live());
}

TEST_F(SkillBuff, HerDeathOrRemovalStopsItUnlessItOutlivesHer) {
    compose();
    Recorder delegate;
    // Held by the test so that the mark can still be read when the buff is gone; false there means
    // that its change was undone.
    auto keyed = T{{"on", T{{"mark", T{{"value", model()}, {"setValue", T{{"mark", 1}}}}}}}}.ptr();
    auto mortal = make(T{{"name", "mortal"}, {"delegate", delegate.delegate()}, {"action", keyed}});
    auto kept = make(T{{"name", "kept"}, {"type", T{{"targetDeath", false}}}});
    // Without a blessing she is removed when her death motion ends. Neither buff has a time of its
    // own, so whatever ends here ends because of her.
    actionfactory::damageTarget(T{{"target", heroine}, {"value", 1000}});
    advance(1000);  // her death motion ends; no blessing, so she goes
    EXPECT_FALSE(mortal->live());
    // The off pass ran before "remove" was reported.
    ASSERT_EQ(delegate.count("stop"), 1);
    ASSERT_EQ(delegate.count("remove"), 1);
    EXPECT_TRUE(kept->live());
    EXPECT_EQ(keyed->path({"on", "mark", "isUsed"}), Value(false));
    kept->remove();
}

TEST_F(SkillBuff, WithoutTargetOrParametersNothingStarts) {
    compose();
    EXPECT_EQ(stage::SkillBuff::create(Value()), nullptr);
    Recorder delegate;
    // Without a target an object is still made, but it reports no "start" and has no percentage. A
    // missing name becomes "buff".
    auto idle = stage::SkillBuff::create(T{{"continuousTime", 1000}, {"delegate", delegate.delegate()}});
    ASSERT_TRUE(idle);
    EXPECT_EQ(delegate.count("start"), 0);
    EXPECT_TRUE(idle->getPercent().isNil());
    EXPECT_EQ(idle->v->path({"model", "name"}), Value("buff"));
}

}  // namespace
}  // namespace stage

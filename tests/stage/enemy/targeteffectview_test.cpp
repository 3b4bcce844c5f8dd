// Front and back effect views: their shared loop count, timed removal, the delegate's say,
// and following a target.
#include "enemyfixture.h"
#include "stage/targeteffectview.h"

namespace stage {
namespace {

using testing::EnemyStageTest;
using testing::Recorder;

class TargetEffectView : public EnemyStageTest {
  protected:
    Recorder rec;
    std::shared_ptr<EffectViewPair> pair(Value type, bool front = true, bool back = true, Value target = {}) {
        auto views = T{};
        if (front) views.ptr()->set(Key("front"), T{{"resource", "resource/sprite/effect_gold"}, {"motion", "gold"}, {"y", -40}});
        if (back) views.ptr()->set(Key("back"), T{{"resource", "resource/sprite/effect_gold"}, {"motion", "gold"}});
        return EffectViewPair::create(T{{"x", 100},
                                        {"y", 50},
                                        {"type", type},
                                        {"target", target},
                                        {"displayGroup", display["die"]},
                                        {"view", views},
                                        {"delegate", rec.delegate()}});
    }
    // Runs frames until `n` "ended" notices have come (or 10 s have passed).
    void untilEnded(int n) {
        for (int i = 0; i < 600 && rec.count("sprite", "ended") < n; ++i) harness.step();
    }
};

TEST_F(TargetEffectView, LoopCountsAndRemoval) {
    {  // endDelay 5000: each first end starts a timer; the first to fire removes the pair.
        auto p = pair(T{{"loop", 1}, {"endDelay", 5000}});
        EXPECT_EQ(stageManager().group("viewGroup")->size(), 2u);
        untilEnded(2);
        EXPECT_TRUE(p->live());
        harness.advance(4900);
        EXPECT_TRUE(p->live());
        EXPECT_EQ(p->front()->sprite()->frame(), p->front()->sprite()->numFrames());  // resting
        harness.advance(200);
        EXPECT_FALSE(p->live());
        EXPECT_EQ(stageManager().group("viewGroup")->size(), 0u);
        harness.advance(500);  // the second timer finds an emptied pair
    }
    {  // loop 3 counts over both views: the second pass's first end removes the pair.
        rec.clear();
        auto p = pair(T{{"loop", 3}});
        untilEnded(2);
        EXPECT_TRUE(p->live());
        untilEnded(3);
        EXPECT_FALSE(p->live());
    }
    {  // loop 1 without endDelay: the first end removes it at once.
        rec.clear();
        auto p = pair(T{{"loop", 1}});
        untilEnded(1);
        EXPECT_FALSE(p->live());
    }
    {  // endDelay 0 rests for ever; no loop replays for ever.
        for (Value type : {Value(T{{"loop", 1}, {"endDelay", 0}}), Value(T{})}) {
            rec.clear();
            auto p = pair(type);
            untilEnded(6);
            harness.advance(6000);
            EXPECT_TRUE(p->live());
            EXPECT_FALSE(p->remove());
            EXPECT_FALSE(p->live());
        }
    }
}

TEST_F(TargetEffectView, TheDelegateMayRefuseTheRemoval) {
    auto p = pair(T{{"loop", 1}});
    rec.reply = [](const Value& n) { return n["name"] == Value("remove") ? Value(true) : Value(); };
    EXPECT_TRUE(p->remove());
    EXPECT_TRUE(p->live());
    ASSERT_TRUE(p->front() && p->back());
    EXPECT_TRUE(p->front()->sprite());
    // Drawn into the group: back lowest, front above it; the front at its offset.
    auto* group = displayAs<platform::Group>(display["die"]).get();
    ASSERT_EQ(group->numChildren(), 2u);
    EXPECT_EQ(group->child(0).get(), p->back()->sprite());
    EXPECT_EQ(p->front()->sprite()->y, 10);
    rec.reply = nullptr;
    EXPECT_FALSE(p->remove());
    EXPECT_FALSE(p->live());
}

TEST_F(TargetEffectView, FollowsItsTargetAndGoesWithIt) {
    stillAI();
    const Value e = factory->spawnStandard(T{{"spawnPosition", T{{"xUnit", 30}, {"yUnit", 10}}}, {"feature", L{"normal"}}});
    auto p = pair(T{}, true, true, e);
    const TablePtr listeners = entity(e)->r->path({"delegate", "eventListener"}).table();
    const std::size_t with = listeners->size();
    entity(e)->moveUnitTo(T{{"x", 20}, {"y", 10}});
    harness.advance(100);
    auto* ts = entity(e)->view()->sprite();
    EXPECT_EQ(p->back()->sprite()->x, ts->x);
    EXPECT_EQ(p->front()->sprite()->y, ts->y - 40);
    entity(e)->remove();
    EXPECT_FALSE(p->live());
    // Its listener left the target's list (the damage-flash views' listeners went too).
    EXPECT_GT(with, 0u);
    EXPECT_EQ(listeners->size(), 0u);
}

TEST_F(TargetEffectView, MissingSheets) {
    // A back entry without a sheet takes the elite effect; a front one without makes no view.
    auto p = EffectViewPair::create(T{{"view", T{{"front", T{{"motion", "x"}}}, {"back", T{}}}}});
    EXPECT_FALSE(p->front());
    ASSERT_TRUE(p->back());
    EXPECT_EQ(p->back()->data().resource, "resource/sprite/effect_elite");
    EXPECT_EQ(p->back()->sprite()->sequence(), "effect");
    p->remove();
}

}  // namespace
}  // namespace stage

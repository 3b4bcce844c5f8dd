/*
 * Checks the life of a single modifier on a zombie: when it ends, what a renewal or a pause does
 * to that end, and what happens if its target goes first. The modifier() helper attaches a
 * delegate that logs each phase with the simulated time, and tests read the log back with when().
 * That delegate also removes the modifier on expiry. Stats are read through the target's model, so
 * attack() shows the effect of whatever hangs on it at that moment.
 */
#include "battle/buffer.h"

#include <gtest/gtest.h>

#include "battle/services.h"
#include "battle/spritecache.h"
#include "foundation/random.h"
#include "kit/sheets.h"
#include "kit/testzombie.h"

namespace battle {
namespace {

class BufferTest : public ::testing::Test {
  protected:
    BufferTest() : folder(harness) {
        SpriteCache::reset();
        foundation::seedRandom(3);
        kit::addZombieSheet(folder);
        ActorParams p;
        p.x = 300;
        p.y = 200;
        target = Actor::create(kit::TestZombie::classData(), p);
    }
    ~BufferTest() override { SpriteCache::reset(); }

    // A modifier whose events are written down with the time they came.
    template <class T = Buffer>
    std::shared_ptr<T> modifier(const std::string& name, StatBlock stats) {
        BufferParams p;
        p.name = name;
        p.model = std::move(stats);
        p.delegate = foundation::Delegate([this](foundation::NotifyEvent& e) {
            heard.push_back({e.phase, harness.now()});
            if (e.phase == "expire") {
                // The event's target is the model, not the modifier; the modifier is the object
                // behind the model's delegate. If either cast gives another type, nothing is
                // removed.
                auto model = std::dynamic_pointer_cast<StatModel>(e.target);
                if (auto self = std::dynamic_pointer_cast<Buffer>(model->delegate.object()))
                    self->remove();
            }
        });
        return T::create(p);
    }
    // Gives the first time a phase was heard, or nothing if it was not. A test that loops has to
    // clear the log, or it would find the earlier round's entry.
    std::optional<std::int64_t> when(const std::string& phase) const {
        for (const auto& [p, t] : heard)
            if (p == phase) return t;
        return std::nullopt;
    }
    // The zombie's own attack is 10, so a modifier of 50 reads as 60.
    double attack() { return target->model->interaction("hit", nullptr).numberOr("attack", 0); }

    platform::testing::Harness harness;
    kit::SheetFolder folder;
    std::shared_ptr<Actor> target;
    std::vector<std::pair<std::string, std::int64_t>> heard;
};

TEST_F(BufferTest, EndsOnTheFrameOfItsEndAlsoAcrossAPause) {
    for (bool paused : {false, true}) {
        heard.clear();
        auto m = modifier("rune", {{"attack", 50}, {"duration_time", 3000}});
        const auto start = harness.now();
        m->apply(target);
        EXPECT_EQ(attack(), 60);
        harness.advance(1000);
        if (paused) {
            target->pause();
            harness.advance(10000);
            target->resume();
        }
        // A pause moves the end by its full length. In the paused round 11000 ms have gone by and
        // the end is at 13000, so the next step is 1980 and stops 20 ms short of it.
        const std::int64_t end = start + 3000 + (paused ? 10000 : 0);
        harness.advance(static_cast<double>(end - harness.now()) - 20);
        EXPECT_FALSE(when("expire"));
        EXPECT_EQ(target->model->outer.count("rune"), 1u);
        harness.advance(40);
        ASSERT_TRUE(when("expire")) << paused;
        EXPECT_GE(*when("expire"), end);
        // The end is noticed on a frame, so it may come up to one frame late (under 17 ms) but not
        // early.
        EXPECT_LT(*when("expire"), end + 17);
        EXPECT_EQ(target->model->outer.count("rune"), 0u);
        EXPECT_EQ(attack(), 10);
        EXPECT_FALSE(m->alive());
    }
}

TEST_F(BufferTest, ZeroDurationStaysAndSameNameReplaces) {
    // No duration is given, and the modifier outlasts a whole minute.
    auto first = modifier("slow", {{"attack", 5}});
    first->apply(target);
    harness.advance(60000);
    EXPECT_TRUE(first->alive());
    EXPECT_EQ(attack(), 15);

    auto second = modifier("slow", {{"attack", 7}});
    second->apply(target);
    // The second one takes the name over instead of adding to the first: 10 and 7, not 22.
    EXPECT_EQ(attack(), 17);
    // Whichever goes first clears the name.
    first->remove();
    EXPECT_EQ(target->model->outer.count("slow"), 0u);
    EXPECT_EQ(attack(), 10);
    // The name is already free, and a second removal must leave it that way.
    second->remove();
    EXPECT_EQ(target->model->outer.count("slow"), 0u);
}

TEST_F(BufferTest, RenewalSetsTheRemainingTime) {
    auto m = modifier<ItemActor>("buffmagicrune", {{"attack", 1}, {"duration_time", 30000}});
    m->apply(target);
    EXPECT_TRUE(when("apply"));
    harness.advance(10000);
    // A renewal of zero is ignored and sends no event.
    m->renewal(0);
    EXPECT_FALSE(when("renewal"));
    const auto renewed = harness.now();
    // 20000 ms are left at this point; the renewal replaces them with 5000, so it can shorten a
    // modifier as well as lengthen it.
    m->renewal(5000);
    EXPECT_TRUE(when("renewal"));
    harness.advance(4900);
    EXPECT_FALSE(when("expire"));
    harness.advance(200);
    ASSERT_TRUE(when("expire"));
    EXPECT_GE(*when("expire"), renewed + 5000);
    EXPECT_LT(*when("expire"), renewed + 5017);
    // Nothing happens on a removed modifier.
    m->renewal(5000);
}

TEST_F(BufferTest, RemovingTheTargetTakesItsModifiersWithoutExpiry) {
    auto m = modifier("armour", {{"attack", 1}, {"duration_time", 5000}});
    m->apply(target);
    bool modelLeftFirst = false;
    auto model = target->model;
    m->addEventListener("event", foundation::Delegate([&](foundation::NotifyEvent& e) {
                            heard.push_back({e.phase, harness.now()});
                            // At the modifier's exit the target must still have its model, because
                            // the modifier takes its stats out of it.
                            if (e.phase == "exit") modelLeftFirst = target->model != nullptr;
                        }));
    target->remove();
    EXPECT_FALSE(m->alive());
    EXPECT_TRUE(modelLeftFirst);
    EXPECT_EQ(model->outer.count("armour"), 0u);
    harness.advance(6000);
    // The clock passes the planned end at 5000, so a timer left running would be heard here.
    EXPECT_FALSE(when("expire"));
}

}  // namespace
}  // namespace battle

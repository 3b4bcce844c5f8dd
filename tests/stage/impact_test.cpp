/*
 * Drives impacts, which fly along timed waypoints and strike the entities they overlap, through
 * simulated frames. fire creates one from a template and starts it against the shared enemies
 * list, into which the tests also spawn their targets. The impact reports to rec and the entities
 * report to targetRec, so flight, collision and damage can be checked separately. Setting a
 * recorder's reply lets a test act in the middle of a collision walk, for instance by removing or
 * moving an entity. Most checks depend on how far the harness clock has advanced.
 */
#include <gtest/gtest.h>

#include <map>

#include "foundation/addedlocation.h"
#include "fieldfixture.h"

namespace stage {
namespace {

class StageImpact : public testing::FieldTest {
  protected:
    std::shared_ptr<stage::EntityManager> enemies = stage::EntityManager::create();
    testing::Recorder rec;        // the impact's delegate
    testing::Recorder targetRec;  // the entities' delegate

    // Creating the impact does not start it; action begins the flight and names the entities it
    // may strike.
    std::shared_ptr<Impact> fire(Value tmpl, bool withDelegate = true) {
        auto i = Impact::create(T{{"impact", tmpl}, {"delegate", withDelegate ? rec.delegate() : Value()}});
        i->action(enemies);
        return i;
    }
    // A waypoint list that keeps the impact at (x, y) for a long time.
    static Value stay(double x, double y, double ms = 20000) {
        // A single leg that ends where the impact already stands. An impact goes when its last leg
        // ends, so the 20 seconds must outlast the time a test simulates, at most about 8 seconds
        // here.
        return L{T{{"duration", ms}, {"xUnit", x}, {"yUnit", y}}};
    }
    // All entities of a test share one recorder, so the damage events have to be sorted by entity.
    std::vector<TablePtr> hitsOn(const std::shared_ptr<Entity>& e) const {
        std::vector<TablePtr> out;
        for (const auto& ev : targetRec.named("damage"))
            if (ev->get("entity").object() == e) out.push_back(ev);
        return out;
    }
};

TEST_F(StageImpact, FlightWaypointByWaypoint) {
    auto i = fire(impactTemplate(2, 20,
                                 L{T{{"duration", 300}, {"xUnit", 10}, {"yUnit", 20}},
                                   T{{"duration", 600}, {"xUnit", 20}, {"yUnit", 20}}}));
    auto view = i->view();
    ASSERT_TRUE(view && view->sprite());
    auto* sprite = view->sprite();
    EXPECT_EQ(sprite->timeScale, 3);
    EXPECT_EQ(sprite->sequence(), "normal");
    const auto start = foundation::unitToLocation(2, 20, 6, 6);
    EXPECT_DOUBLE_EQ(sprite->x, start.x);
    EXPECT_DOUBLE_EQ(sprite->y, start.y);
    EXPECT_TRUE(soundStarted("impact_fly.wav"));
    // The start time is kept to show later that beginning the second leg does not start the flight
    // sound again.
    const std::int64_t flyAt = soundAt("impact_fly.wav");
    EXPECT_EQ(rec.count("ondraw"), 1);
    EXPECT_EQ(view->data().xUnit, 10);  // the box stands at the leg's destination
    // At 290 of 300 ms the sprite is still short of the first waypoint, though the unit place
    // already is the destination. At 320 ms the second leg has begun and the unit place has jumped
    // on to 20.
    harness.advance(290);
    EXPECT_LT(sprite->x, foundation::unitToLocation(10, 20, 6, 6).x - 2);
    harness.advance(30);
    EXPECT_NEAR(sprite->x, foundation::unitToLocation(10, 20, 6, 6).x, 7);  // on the next leg
    EXPECT_EQ(view->data().xUnit, 20);
    // Waypoints are counted from 1, so 2 is the second leg.
    EXPECT_EQ(i->v->get("moveIdx"), Value(2));
    // This makes 820 ms, still within the total of 300 + 600 = 900 ms. The last advance, to 970
    // ms, passes it and the impact is gone.
    harness.advance(500);
    EXPECT_TRUE(i->live());
    EXPECT_TRUE(sprite->isPlaying());  // "normal" repeats the whole flight
    // Finished passes of the repeating animation are also reported as "ended", so that phase alone
    // does not mean the flight is over.
    EXPECT_GE(rec.count("sprite", "ended"), 3);
    EXPECT_EQ(soundAt("impact_fly.wav"), flyAt);
    harness.advance(150);
    EXPECT_FALSE(i->live());
}

TEST_F(StageImpact, LastWaypointEndsOnceThenRemoveIsPassedOn) {
    auto i = fire(impactTemplate(2, 20, L{T{{"duration", 100}, {"xUnit", 4}, {"yUnit", 20}}}));
    harness.advance(300);
    EXPECT_FALSE(i->live());
    int ends = 0;
    std::size_t endAt = 0, removeAt = 0;
    for (std::size_t k = 0; k < rec.events.size(); ++k) {
        const auto& ev = rec.events[k];
        // The nowMotion "move" tells the end of the path from the end of an animation pass, which
        // carries the same name and phase.
        if (ev->get("name") == Value("sprite") && ev->get("phase") == Value("ended") &&
            ev->get("nowMotion") == Value("move")) {
            ++ends;
            endAt = k;
            EXPECT_EQ(ev->get("impact").object(), i);
        }
        if (ev->get("name") == Value("remove")) {
            removeAt = k;
            EXPECT_EQ(ev->get("impact").object(), i);
        }
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(rec.count("remove"), 1);
    // The delegate must hear of the path's end while the impact still exists, so that event has to
    // come before the removal.
    EXPECT_LT(endAt, removeAt);
    // Removing an impact that is already gone must not notify the delegate a second time.
    i->remove();
    EXPECT_EQ(rec.count("remove"), 1);
}

TEST_F(StageImpact, EmptyPathEndsOnTheNextFrame) {
    // An empty waypoint list and a missing one have to behave alike.
    for (Value moves : {Value(L{}), Value()}) {
        // Each round gets a recorder of its own; a shared one would count two removals by the
        // second round.
        testing::Recorder r;
        auto i = Impact::create(T{{"impact", impactTemplate(2, 20, moves)}, {"delegate", r.delegate()}});
        i->action(enemies);
        // The end waits for the next frame, so the impact is still live when action returns to its
        // caller.
        EXPECT_TRUE(i->live());
        harness.step();
        EXPECT_FALSE(i->live());
        EXPECT_EQ(r.count("remove"), 1);
        ASSERT_FALSE(r.named("sprite", "ended").empty());
    }
}

TEST_F(StageImpact, PiercingHitsCountPlusOneTimesAtTheInterval) {
    auto e = spawn(targetRec, 10, 5, testing::FieldTest::model(), enemies);
    // The 4 allows four repeats after the first strike, hence five hits, 1000 ms apart and 10
    // damage each. The fifth falls at about 4 seconds, so running for 8 shows that no sixth
    // follows.
    auto i = fire(impactTemplate(10, 5, stay(10, 5), L{"piercing"}, 4, 1000, 10));
    std::vector<std::int64_t> at;
    targetRec.reply = [&](const Value& ev) {
        if (ev["name"] == Value("damage")) at.push_back(harness.now());
        return Value();
    };
    harness.advance(8000);
    ASSERT_EQ(at.size(), 5u);
    for (std::size_t k = 1; k < at.size(); ++k) {
        EXPECT_GE(at[k] - at[k - 1], 1000);
        // Strikes happen on frames, so the gap may run somewhat over the interval but never under
        // it.
        EXPECT_LE(at[k] - at[k - 1], 1100);
    }
    // Five hits of 10 take 50 from a health of 100. The impact itself flies on after its strikes
    // on this target are used up.
    EXPECT_DOUBLE_EQ(health(e), 50);
    EXPECT_TRUE(i->live());
    const auto hit = hitsOn(e)[0];
    EXPECT_EQ(hit->get("value"), Value(10));
    EXPECT_EQ(hit->get("impact").object(), i);
    // The collision record reaches both delegates.
    ASSERT_EQ(rec.count("collision"), 5);
    const auto col = rec.named("collision")[0];
    EXPECT_EQ(col->get("target").object(), e);
    EXPECT_EQ(col->get("nowMotion"), Value("move"));
    EXPECT_EQ(col->get("xUnit"), Value(15));
    EXPECT_EQ(col->get("yUnit"), Value(5));
    EXPECT_EQ(targetRec.count("collision"), 5);
    EXPECT_TRUE(soundStarted("impact_hit.wav"));
    i->remove();
    e->remove();
}

TEST_F(StageImpact, NonPiercingStrikesAllItOverlapsThenFades) {
    auto a = spawn(targetRec, 10, 5, testing::FieldTest::model(), enemies);
    auto b = spawn(targetRec, 12, 6, testing::FieldTest::model(), enemies);
    auto far = spawn(targetRec, 40, 5, testing::FieldTest::model(), enemies);
    // A count of 3 with no interval would permit repeats, so the single hit on each target shows
    // that the empty type stops them. One walk still strikes everything it overlaps, not just the
    // first entity found.
    auto i = fire(impactTemplate(10, 5, stay(10, 5), T{}, 3, 0, 10));
    harness.step();
    harness.step();
    EXPECT_EQ(hitsOn(a).size(), 1u);
    EXPECT_EQ(hitsOn(b).size(), 1u);
    EXPECT_TRUE(hitsOn(far).empty());
    // The fade ends by removing the impact, after which the raw sprite pointer could dangle.
    // Sharing ownership keeps the sprite readable for the final alpha and scale.
    auto sprite = std::static_pointer_cast<platform::DisplayObject>(
        i->view()->sprite()->shared_from_this());
    // After 60 ms the fade is under way; 100 ms later it has finished at alpha 0 and a tenth of
    // the size, and only then is the impact gone.
    harness.advance(60);
    EXPECT_LT(sprite->alpha, 1);
    harness.advance(100);
    EXPECT_FALSE(i->live());
    EXPECT_NEAR(sprite->alpha, 0, 1e-9);
    EXPECT_NEAR(sprite->xScale, 0.1, 1e-9);
    harness.advance(2000);
    EXPECT_EQ(hitsOn(a).size(), 1u);
    EXPECT_EQ(hitsOn(b).size(), 1u);
    for (auto& e : {a, b, far}) e->remove();
}

TEST_F(StageImpact, PassThroughRules) {
    struct Case {
        const char* what;
        Value type;
        bool flies;
    };
    // The type mixes list entries, counted from 1, with named ones. A numeric paralysis outranks
    // "piercing", and neither the word "pierce" nor the text "100" counts, so the last case stops
    // at its target. Only 0 and 100 are used, the values whose outcome is fixed.
    const std::vector<Case> cases = {
        {"paralysis 100", T{{"paralysis", 100}}, true},
        {"paralysis 0", T{{"paralysis", 0}}, false},
        {"paralysis decides over piercing", T{{1, "piercing"}, {"paralysis", 0}}, false},
        {"odd entries are ignored", T{{1, "pierce"}, {"paralysis", "100"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = spawn(targetRec, 10, 5, testing::FieldTest::model(), enemies);
        auto i = fire(impactTemplate(10, 5, stay(10, 5), c.type, 10, 100, 1));
        harness.advance(600);
        EXPECT_EQ(i->live(), c.flies);
        // With an interval of 100 ms, 600 ms leaves room for several strikes, so more than one hit
        // means the impact passed through.
        EXPECT_EQ(hitsOn(e).size() > 1, c.flies);
        i->remove();
        e->remove();
        targetRec.clear();
    }
}

TEST_F(StageImpact, SkipsTheDyingAndWhatGoesDuringTheWalk) {
    auto dying = spawn(targetRec, 10, 5, testing::FieldTest::model(), enemies);
    // The entity stays in the list and overlaps the impact, but its cleared live flag must be
    // enough to spare it.
    dying->v->path({"flags"}).table()->set(Key("live"), false);
    auto a = spawn(targetRec, 10, 5, testing::FieldTest::model(), enemies);
    auto b = spawn(targetRec, 11, 5, testing::FieldTest::model(), enemies);
    // The first collision removes the other one.
    rec.reply = [&](const Value& ev) {
        if (ev["name"] == Value("collision")) {
            // Either entity may be struck first, so the handler removes whichever was not. It runs
            // inside the walk, which must then skip an entity it had yet to reach.
            auto hit = ev["target"].object();
            (hit == a ? b : a)->remove();
        }
        return Value();
    };
    // A count of 0 means one hit for each target. Without the removal the total would therefore be
    // 2; with it, 1.
    auto i = fire(impactTemplate(10, 5, stay(10, 5), L{"piercing"}, 0, 0, 10));
    harness.advance(300);
    EXPECT_TRUE(hitsOn(dying).empty());
    EXPECT_EQ(hitsOn(a).size() + hitsOn(b).size(), 1u);
    EXPECT_NE(a->live(), b->live());
    i->remove();
    for (auto& e : {dying, a, b}) e->remove();
}

TEST_F(StageImpact, SeesEntitiesThatChangeRowsBetweenAndDuringWalks) {
    auto a = spawn(targetRec, 10, 5, testing::FieldTest::model(), enemies);
    // Row 30 is far from the impact's row 5, so neither this entity nor the next can be struck
    // until it is moved.
    auto late = spawn(targetRec, 11, 30, testing::FieldTest::model(), enemies);
    auto moved = spawn(targetRec, 10, 30, testing::FieldTest::model(), enemies);
    std::map<ObjectPtr, std::vector<std::int64_t>> at;
    targetRec.reply = [&](const Value& ev) {
        if (ev["name"] == Value("damage")) at[ev["entity"].object()].push_back(harness.now());
        return Value();
    };
    // The first strike on `a` brings `late`, further on in the walk, into the impact's rows.
    rec.reply = [&](const Value& ev) {
        // The empty-list condition stops the move order from being given again once "late" has
        // been struck.
        if (ev["name"] == Value("collision") && ev["target"].object() == a && at[late].empty())
            late->moveUnitTo(T{{"x", 11}, {"y", 5}});
        return Value();
    };
    // One hundred repeats at 50 ms last about 5 seconds, well past the 900 ms simulated here, so a
    // target that stops being hit has left the rows rather than used up its strikes.
    auto i = fire(impactTemplate(10, 5, stay(10, 5), L{"piercing"}, 100, 50, 1));
    harness.advance(300);
    ASSERT_FALSE(at[a].empty());
    ASSERT_FALSE(at[late].empty());
    // The clock stands still within a frame, so equal times mean that the walk already under way
    // picked up the new row.
    EXPECT_EQ(at[late][0], at[a][0]);  // struck in the same walk
    EXPECT_TRUE(at[moved].empty());
    // Between walks, by an order and by the grid place alone.
    moved->moveUnitTo(T{{"x", 10}, {"y", 5}});
    harness.advance(300);
    EXPECT_FALSE(at[moved].empty());
    const std::size_t before = at[a].size();
    // This changes the unit place directly, with no move order, and the next walk must still
    // notice that the entity has left.
    a->view()->setUnit(10, 30);
    harness.advance(300);
    EXPECT_EQ(at[a].size(), before);
    i->remove();
    for (auto& e : {a, late, moved}) e->remove();
}

TEST_F(StageImpact, PauseHoldsTheLegAndResumeRestartsIt) {
    auto i = fire(impactTemplate(0, 10, L{T{{"duration", 1000}, {"xUnit", 40}, {"yUnit", 10}}}));
    auto* sprite = i->view()->sprite();
    harness.advance(500);
    i->pause();
    EXPECT_EQ(i->v->get("isPause"), Value(true));
    const double x = sprite->x;
    // Twice the length of the whole leg, so a timer still running through the pause would have
    // ended the flight.
    harness.advance(2000);
    EXPECT_DOUBLE_EQ(sprite->x, x);
    EXPECT_TRUE(i->live());
    i->resume();
    const double end = foundation::unitToLocation(40, 10, 6, 6).x;
    harness.advance(500);
    // The pause falls near unit 20. The remaining 20 units now take the full 1000 ms, so after 500
    // ms the sprite is near unit 30; had only the leftover time been kept, it would already have
    // arrived at 40.
    EXPECT_NEAR(sprite->x, x + (end - x) / 2, 3);  // the full leg again, from where it stood
    harness.advance(450);
    EXPECT_TRUE(i->live());
    harness.advance(100);
    EXPECT_FALSE(i->live());
}

TEST_F(StageImpact, LeavesTheScreen) {
    auto i = fire(impactTemplate(20, 20, L{T{{"duration", 400}, {"xUnit", 20}, {"yUnit", 60}}}));
    harness.advance(1000);
    EXPECT_FALSE(i->live());
    EXPECT_EQ(rec.count("remove"), 1);
    // No ended event names the "move" motion, so the impact went because it left the screen on its
    // way to row 60, not because its path was finished.
    for (const auto& ev : rec.named("sprite", "ended")) EXPECT_TRUE(ev->get("nowMotion").isNil());
}

TEST_F(StageImpact, HitFlashAndRemovalWithEverythingPending) {
    auto e = spawn(targetRec, 10, 5, testing::FieldTest::model(), enemies);
    // The 5000 ms interval keeps the second strike pending while everything is removed.
    Value tmpl = impactTemplate(10, 5, stay(10, 5), L{"piercing"}, 5, 5000, 10);
    tmpl["model"].table()->set(
        Key("effect"), T{{"view", T{{"resource", "resource/sprite/impact_test"},
                                    {"motion", T{{"normal", "normal"}}},
                                    {"xSize", 6},
                                    {"ySize", 6}}}});
    auto i = fire(tmpl);
    harness.step();
    harness.step();
    ASSERT_EQ(hitsOn(e).size(), 1u);
    std::vector<std::shared_ptr<platform::Sprite>> flashes;
    // The flash sprites are not reachable from the impact, so they are picked out of the whole
    // scene by their additive blending.
    for (const auto& node : harness.findAll(platform::NodeType::Sprite)) {
        auto s = std::dynamic_pointer_cast<platform::Sprite>(node);
        if (s && s->blendMode == platform::BlendMode::Add) flashes.push_back(s);
    }
    ASSERT_EQ(flashes.size(), 2u);
    // The flash is a pair that spreads apart: one sprite has already grown past 1.05 while the
    // other has shrunk below 0.95.
    EXPECT_GT(flashes[0]->xScale, 1.05);
    EXPECT_LT(flashes[1]->xScale, 0.95);
    EXPECT_DOUBLE_EQ(flashes[0]->x, e->view()->sprite()->x);
    // Everything goes while the flash, the interval and the entity's timers are pending.
    Value m = testing::FieldTest::model(1);
    e->remove();
    i->remove();
    // Runs past the 5000 ms interval, so the pending strike would come due here with both its
    // impact and its target gone. The flashes must have cleared themselves away by then.
    harness.advance(6000);
    for (auto& f : flashes) EXPECT_TRUE(f->isRemoved());
}

}  // namespace
}  // namespace stage

// What the kings show: their auras, the rabbits' shockwave and the rich king's slam, the skull
// king's entrance, the pieces a dead king leaves, and the ground king's gore.
#include <gtest/gtest.h>

#include <set>

#include "foundation/addedlocation.h"
#include "stage/actionfactory.h"
#include "stage/kings/kingfixture.h"
#include "stage/stageview.h"

using namespace stage;
using namespace stage::testing;

namespace {

using Spawner = Value (EnemyFactory::*)(const Value&);

// Finds the effects that belong to no entity slot: the views through the stage's "viewGroup", the
// loose sprites through the layers of the display.
class KingViewTest : public KingStageTest {
  protected:
    // The live effect views of the stage on `sheet`.
    static std::vector<std::shared_ptr<battle::View>> views(const std::string& sheet) {
        // Takes the sheet's bare name and adds the folder itself. Entries that are not view
        // references, are no longer live or have lost their view are skipped, so the result can be
        // used without null checks.
        std::vector<std::shared_ptr<battle::View>> out;
        stageManager().group("viewGroup")->forEach([&](const Key&, const Value& ref) {
            auto r = ref.as<ViewRef>();
            if (r && r->live() && r->get() && r->get()->data().resource == "resource/sprite/" + sheet)
                out.push_back(r->get());
        });
        return out;
    }
    // Returns the reference instead of the view, because tests go on to ask it whether it is live
    // after the view has gone. With several matches the last one visited wins; with none the
    // result is null.
    static std::shared_ptr<ViewRef> viewRef(const std::string& sheet) {
        std::shared_ptr<ViewRef> out;
        stageManager().group("viewGroup")->forEach([&](const Key&, const Value& ref) {
            auto r = ref.as<ViewRef>();
            if (r && r->live() && r->get() && r->get()->data().resource == "resource/sprite/" + sheet) out = r;
        });
        return out;
    }
    // Sprites under a layer of the stage display, by sequence.
    std::vector<const platform::Sprite*> spritesIn(const char* layer, const std::string& sequence = {}) {
        // An unknown layer gives an empty list, and an empty sequence matches any sprite. The
        // pointers do not own their sprites, so fetch them again after advancing time.
        std::vector<const platform::Sprite*> out;
        auto g = displayAs<platform::Group>(display[layer]);
        for (std::size_t i = 0; g && i < g->numChildren(); ++i)
            if (auto* s = dynamic_cast<const platform::Sprite*>(g->child(i).get());
                s && (sequence.empty() || s->sequence() == sequence))
                out.push_back(s);
        return out;
    }
    // An object that is not in the group gets the child count, an index past the last child.
    static std::size_t indexIn(const platform::Group& g, const platform::DisplayObject* d) {
        for (std::size_t i = 0; i < g.numChildren(); ++i)
            if (g.child(i).get() == d) return i;
        return g.numChildren();
    }
};

}  // namespace

// Spawns each king in turn and follows its aura from the first frame to its end. The aura's
// reference is held throughout, so that its removal can be seen.
TEST_F(KingViewTest, AurasSitBehindTheirKingsAsTheirRowSays) {
    struct Case {
        const char* name;
        Spawner spawn;
        double dx, dy, xScale, yScale;  // drawn size with a passed scale of 2 by 3
        bool tinted;
        // In tenths: 1 and 8 mean an alpha between 0.1 and 0.8.
        int alphaLo, alphaHi;  // 0: left alone
    };
    const Case cases[] = {
        {"standard", &EnemyFactory::spawnStandardKing, 60, 0, 1.5, 1.7, true, 1, 8},
        {"gas", &EnemyFactory::spawnGasKing, 40, 0, 2, 2.2, true, 1, 8},
        {"goldGas", &EnemyFactory::spawnGoldGasKing, 40, 0, 2, 2.2, false, 1, 8},  // its looks tint it
        {"skull", &EnemyFactory::spawnSkullKing, 0, 0, 2, 2.2, true, 5, 10},
        {"sobuk", &EnemyFactory::spawnSobukKing, 30, 40, 2, 3.5, true, 5, 10},
        {"goldPig", &EnemyFactory::spawnGoldPigKing, 30, 40, 2, 3.5, false, 5, 10},
        {"bullRabbit", &EnemyFactory::spawnBullRabbitKing, 0, 40, 1, 2, true, 0, 0},
        {"rich", &EnemyFactory::spawnRichKing, 0, 40, 1, 2, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Different factors for x and y, so that swapped axes would show.
        const Value king = ((*factory).*c.spawn)(T{{"scale", T{{"x", 2}, {"y", 3}}}});
        ASSERT_TRUE(king.truthy());
        auto ref = viewRef("effect_gold");
        ASSERT_NE(ref, nullptr);
        auto* aura = ref->get()->sprite();
        auto* body = entity(king)->view()->sprite();
        ASSERT_TRUE(aura && body);
        EXPECT_EQ(aura->x - body->x, c.dx);
        EXPECT_EQ(aura->y - body->y, c.dy);
        // The view adds its target's initiative scale on top of the row's.
        EXPECT_NEAR(aura->xScale, c.xScale * ref->v->get("xScale").number(), 1e-9);
        EXPECT_NEAR(aura->yScale, c.yScale * ref->v->get("yScale").number(), 1e-9);
        // Compared as a yes or no: an untinted row fails if its aura does have this colour.
        EXPECT_EQ(aura->tint.r == 200 && aura->tint.g == 100 && aura->tint.b == 200, c.tinted);
        // Child indices can be compared within one group only, so the shared parent is required
        // first. The lower index lies behind.
        ASSERT_EQ(aura->parent(), body->parent());
        EXPECT_LT(indexIn(*aura->parent(), aura), indexIn(*aura->parent(), body));
        harness.advance(50);  // the first loop begins
        if (c.alphaHi > 0) {
            EXPECT_GE(aura->alpha, c.alphaLo / 10.0 - 1e-9);
            EXPECT_LE(aura->alpha, c.alphaHi / 10.0 + 1e-9);
        } else {
            EXPECT_EQ(aura->alpha, 1);
        }
        // At the death it fades out to 1.5 times over 500 ms and goes.
        slay(king);
        // The aura must survive the king's removal to be able to fade.
        ASSERT_TRUE(ref->live());
        // Halfway through the 500 ms the alpha must have dropped visibly; 250 + 300 = 550 ms is
        // past the end.
        harness.advance(250);
        EXPECT_LT(aura->alpha, 0.9);
        harness.advance(300);
        EXPECT_FALSE(ref->live());
        // Entries left in the group must be running or paused. A finished transition that stayed
        // registered would be found here.
        stageManager().group("transitionGroup")->forEach([&](const Key&, const Value& t) {
            auto r = t.as<TransitionRef>();
            EXPECT_TRUE(r && (r->handle.isActive() || r->paused.has_value())) << "a dead transition entry";
        });
        // Gives the remains of this death time to clear before the next king is spawned.
        harness.advance(6000);
    }
}

// The king's switch between elite and gold must reach the aura as well. Red is compared exactly,
// while blue is only held to a range: at most 50 for elite, at least 100 for gold.
TEST_F(KingViewTest, GoldGasKingsLooksTintItsAuraToo) {
    const Value king = factory->spawnGoldGasKing();
    auto ref = viewRef("effect_gold");
    ASSERT_NE(ref, nullptr);
    auto* aura = ref->get()->sprite();
    EXPECT_EQ(aura->tint.r, 100);  // elite
    EXPECT_LE(aura->tint.b, 50);
    harness.advance(5050);
    EXPECT_EQ(aura->tint.r, 255);  // gold
    EXPECT_GE(aura->tint.b, 100);
    harness.advance(5000);
    EXPECT_EQ(aura->tint.r, 100);
}

TEST_F(KingViewTest, AnAuraWhoseKingWentOtherwiseGoesAtItsNextLoop) {
    const Value king = factory->spawnStandardKing();
    auto ref = viewRef("effect_gold");
    ASSERT_NE(ref, nullptr);
    // Removes the king without a death, so nothing starts the aura's fade. It has to find out for
    // itself that its target is gone, and a second is enough for that.
    actionfactory::remove(T{{"target", king}});
    harness.advance(1000);
    EXPECT_FALSE(ref->live());
}

TEST_F(KingViewTest, RichKingSlamsAtTheEndOfAMoveAndShootsOnlyWhileItsAiRuns) {
    const Value king = factory->spawnRichKing();
    ASSERT_TRUE(king.truthy());
    // The shockwave view is made along with the king and reused: later slams show it again.
    auto waves = views("effect_shockwave");
    ASSERT_EQ(waves.size(), 1u);
    auto* wave = waves[0]->sprite();
    EXPECT_TRUE(wave->isVisible);  // shown once when made
    harness.advance(1000);
    EXPECT_FALSE(wave->isVisible);
    harness.advance(1000);
    EXPECT_FALSE(wave->isVisible);  // a hidden shockwave does not loop

    // Counts the entries of the impact group, so a slam that hurts can be told from one that is
    // merely seen.
    auto impacts = [] { return stageManager().group("impactGroup")->size(); };
    // Plays "move" and then sends the sprite's "ended" event by hand, which brings on the slam
    // without waiting for the animation.
    auto moveEnds = [&] {
        entity(king)->view()->play("move");
        entity(king)->notify(T{{"name", "sprite"}, {"phase", "ended"}});
        harness.advance(20);
    };
    const auto before = impacts();
    moveEnds();
    auto* body = entity(king)->view()->sprite();
    // The body's sprite moves to the row group of Y_MAX - 1, while the delegate's display group is
    // that of row 1. The two are checked apart because they differ.
    EXPECT_EQ(body->parent(), stageview::rowGroup(display, foundation::Y_MAX - 1).get());
    EXPECT_EQ(displayAs<platform::Group>(entity(king)->r->path({"delegate", "displayGroup"})), stageview::rowGroup(display, 1));
    EXPECT_TRUE(wave->isVisible);
    EXPECT_EQ(impacts(), before + 1);

    // Long enough for the first slam's wave to hide again; otherwise the check after the second
    // slam would prove nothing.
    harness.advance(1000);
    // Stops the AI but leaves the king alive, so the next end of a move shows the wave and adds no
    // impact.
    actionfactory::actionStop(T{{"target", king}});
    moveEnds();
    EXPECT_TRUE(wave->isVisible);  // the slam still shows
    EXPECT_EQ(impacts(), before + 1);

    // The wave goes with its king, with no further frame needed.
    slay(king);
    EXPECT_TRUE(views("effect_shockwave").empty());
}

// Steps frame by frame and takes a change of the body's alpha as the sign of a firing, then counts
// the skulls that are new in that same frame.
TEST_F(KingViewTest, SkullKingFadesInOverTenFiringsEachSendingThreeToFiveSkulls) {
    const Value king = factory->spawnSkullKing();
    ASSERT_TRUE(king.truthy());
    auto* body = entity(king)->view()->sprite();
    EXPECT_EQ(body->alpha, 0);
    int firings = 0;
    double alpha = 0;
    // Held, so that no later skull can take a gone one's place.
    std::set<std::shared_ptr<ViewRef>> seen;
    auto die = displayAs<platform::Group>(display["die"]);
    // 3500 ms in frames of a sixtieth of a second, long enough for the whole entrance.
    for (double t = 0; t < 3500; t += 1000.0 / 60) {
        harness.step();
        if (body->alpha == alpha) continue;
        ++firings;
        alpha = body->alpha;
        // Alpha grows by 0.12 and is capped: 0.12 after the first firing, 0.96 after the eighth,
        // and 1 after the ninth, where the sum would be 1.08.
        EXPECT_NEAR(alpha, std::min(1.0, 0.12 * firings), 1e-9) << firings;
        int fresh = 0;
        stageManager().group("viewGroup")->forEach([&](const Key&, const Value& ref) {
            auto r = ref.as<ViewRef>();
            if (!r || !r->live() || !r->get() || r->get()->data().resource != "resource/sprite/effect_skull") return;
            const auto* s = r->get()->sprite();
            // Skulls outside the "die" layer do not count. The insert fails for a skull already
            // seen at an earlier firing, which leaves the fresh ones.
            if (!s || s->parent() != die.get() || !seen.insert(r).second) return;
            ++fresh;
            EXPECT_EQ(s->sequence(), "normalshot");
            EXPECT_LT(s->xScale, 0);  // mirrored
            EXPECT_GE(s->y, 100);
            EXPECT_LE(s->y, 300);
            EXPECT_GE(s->x, -20);
            EXPECT_LE(s->x, 180);  // left from x -20 this frame
        });
        EXPECT_GE(fresh, 3) << firings;
        EXPECT_LE(fresh, 5) << firings;
    }
    // Alpha stops changing at 1 after nine firings; the tenth sends its skulls all the same.
    EXPECT_EQ(alpha, 1);
    EXPECT_GE(firings, 9);
    EXPECT_GE(seen.size(), 30u);
    EXPECT_LE(seen.size(), 50u);
    // Time for the last skulls to cross the screen and be removed.
    harness.advance(1500);
    EXPECT_TRUE(spritesIn("die", "normalshot").empty());  // every skull went
}

// Kills each king at a scale of 2 by 3 and compares the sequences left in the "die" layer with its
// row. The pieces must take over the king's scale, and for the last four kings they play at double
// speed.
TEST_F(KingViewTest, DeadKingsLeaveThePiecesOfTheirStyle) {
    struct Case {
        const char* name;
        Spawner spawn;
        std::vector<std::string> pieces;  // sequences in `die`
        double speed;
    };
    const Case cases[] = {
        {"standard", &EnemyFactory::spawnStandardKing, {"head", "body"}, 1},
        {"gas", &EnemyFactory::spawnGasKing, {"specialdie"}, 1},
        {"goldGas", &EnemyFactory::spawnGoldGasKing, {"normaldie"}, 1},
        {"skull", &EnemyFactory::spawnSkullKing, {}, 1},
        {"sobuk", &EnemyFactory::spawnSobukKing, {"head", "body"}, 2},
        {"goldPig", &EnemyFactory::spawnGoldPigKing, {"head", "body"}, 2},
        {"bullRabbit", &EnemyFactory::spawnBullRabbitKing, {"head", "body"}, 2},
        {"rich", &EnemyFactory::spawnRichKing, {"head", "body"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value king = ((*factory).*c.spawn)(T{{"scale", T{{"x", 2}, {"y", 3}}}});
        ASSERT_TRUE(king.truthy());
        // Read before the kill, since the body's sprite may be gone afterwards.
        const double x = entity(king)->view()->sprite()->x;
        slay(king);
        harness.advance(50);
        std::vector<std::string> shown;
        for (const auto* s : spritesIn("die")) {
            // Blood and the skull king's stream share this layer with the pieces and are not part
            // of the style.
            if (s->sequence() == "blood" || s->sequence() == "normalshot") continue;
            shown.push_back(s->sequence());
            EXPECT_EQ(s->xScale, 2);
            EXPECT_EQ(s->yScale, 3);
            EXPECT_EQ(s->timeScale, c.speed);
            EXPECT_NEAR(s->x, x, 60);
        }
        // Both lists are sorted, so the order of the pieces in the layer does not matter.
        // Duplicates still count, as a second "head" would make the lists differ.
        std::sort(shown.begin(), shown.end());
        auto expected = c.pieces;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        // With pieces the king goes at their first frame, not at the end of its decay.
        if (!c.pieces.empty()) {
            EXPECT_FALSE(entity(king)->live());
        }
        // The pieces must be gone by themselves within this time. It also empties the layer for
        // the next row, which would otherwise count them as its own.
        harness.advance(8000);
        EXPECT_TRUE(spritesIn("die", "head").empty());
        EXPECT_TRUE(spritesIn("die", "body").empty());
        // A king without pieces may still be in its decay here, so it is taken away before the
        // next spawn.
        if (entity(king)->live()) actionfactory::remove(T{{"target", king}});
    }
}

// The standard king stands for the drifting style and the sobuk king for style C.
TEST_F(KingViewTest, PiecesDriftButStyleCBodiesStayPut) {
    for (Spawner spawn : {&EnemyFactory::spawnStandardKing, &EnemyFactory::spawnSobukKing}) {
        const Value king = ((*factory).*spawn)(T{});
        ASSERT_TRUE(king.truthy());
        const bool styleC = spawn == &EnemyFactory::spawnSobukKing;
        slay(king);
        // One frame is enough for the pieces to appear.
        harness.step();
        auto bodies = spritesIn("die", "body");
        ASSERT_EQ(bodies.size(), 1u);
        // Position copied, not the sprite kept: the layer is searched again after the wait.
        const double x = bodies[0]->x, y = bodies[0]->y;
        harness.advance(1500);
        auto after = spritesIn("die", "body");
        ASSERT_EQ(after.size(), 1u);
        // Checks both styles in one line: the body must be exactly where it was for style C and
        // must have moved for the other.
        EXPECT_EQ(after[0]->x == x && after[0]->y == y, styleC) << styleC;
        // Clears the first king's body, or the second round would find two.
        harness.advance(8000);
    }
}

TEST_F(KingViewTest, GroundKingsGoreOutlivesItsRemoval) {
    const Value king = factory->spawnGroundKing();
    ASSERT_TRUE(king.truthy());
    harness.advance(3000);  // past the intro
    slay(king);
    // No frame is stepped after slay(), so the king is gone while its gore has yet to play. The
    // gore must not depend on the king from here on.
    EXPECT_FALSE(entity(king)->live());  // removed at once
    harness.step();
    EXPECT_EQ(shownSequence("under"), 1);
    EXPECT_EQ(shownSequence("body"), 1);
    EXPECT_GE(shownSequence("blood"), 6);
    // "body" goes at its end, "under" 5000 ms after its own.
    double t = 0;
    // Waits for "body" to go instead of assuming a length; the limit of 3000 ms ends the loop if
    // it never does, and the next check then fails.
    for (; t < 3000 && shownSequence("body") > 0; t += 1000.0 / 60) harness.step();
    EXPECT_LT(t, 3000);
    EXPECT_EQ(shownSequence("under"), 1);
    // Counted from the moment "body" went: "under" is still there after 4500 ms and gone after
    // 5500, which brackets its 5000 ms.
    harness.advance(4500);
    EXPECT_EQ(shownSequence("under"), 1);
    harness.advance(1000);
    EXPECT_EQ(shownSequence("under"), 0);
}

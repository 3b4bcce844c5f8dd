/*
 * Drives a stage Entity through its whole life, from creation through hits, orders and attacks to
 * death and removal, and checks what it reports. A test acts by notify, putOrder with nextOrder,
 * impact or remove, and moves simulated time with the harness, since motions, timers and flights
 * advance by frames. The reports reach a delegate, mostly a Recorder, which stores them in order
 * and whose reply can steer the entity or even remove it. Creation already sends reports, so tests
 * that count later ones clear the recorder first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/addedlocation.h"
#include "stage/hotkeyphase.h"
#include "fieldfixture.h"

namespace stage {
namespace {

class StageEntity : public testing::FieldTest {
  protected:
    // GoogleTest builds a new fixture object for each test, so this starts out empty. Tests that
    // must tell two entities' reports apart give the other one a recorder of its own.
    testing::Recorder rec;
};

TEST_F(StageEntity, ConstructionKeepsCopiesAndReportsTheDraw) {
    auto manager = stage::EntityManager::create();
    Value m = model();
    Value control = T{{"impact", T{{"shot", impactTemplate(0, 0, L{})}}}};
    auto e = Entity::create(T{{"manager", manager},
                              {"model", m},
                              {"control", control},
                              {"delegate", rec.delegate()},
                              {"view", zombieView()}});
    // The manager numbers its entities from 1, and the same number is the entity's key in the
    // manager's list.
    EXPECT_EQ(e->v->get("seq"), Value(1));
    EXPECT_EQ(manager->list()->get(1).object(), e);
    // The two tables compare as different because the entity holds its own copy. The next check
    // shows that the copy reaches down to the nested attack template.
    EXPECT_FALSE(e->v->get("model") == m);
    EXPECT_FALSE(e->v->path({"control", "impact", "shot"}) == control["impact"]["shot"]);
    EXPECT_TRUE(e->isLive());
    // The test has moved no frame yet, so the draw report comes from within create().
    ASSERT_EQ(rec.count("ondraw"), 1);
    const auto draw = rec.named("ondraw")[0];
    EXPECT_EQ(draw->get("entity").object(), e);
    EXPECT_EQ(draw->get("view"), e->v->get("view"));
    EXPECT_TRUE(displayOf(draw->get("target")) != nullptr);
    ASSERT_TRUE(e->view());
    EXPECT_EQ(e->view()->data().xSize, 4);
    e->remove();
}

// The damage rule, one row per case: model, hit values, expected health after them.
TEST_F(StageEntity, DamageRule) {
    // nameless follows the value sent, not the health lost. A hit of 50 stopped by defense counts
    // 0, while a hit of 0 that costs one point through minDamage counts 1.
    struct Case {
        const char* what;
        Value model;
        std::vector<Value> hits;
        double health;
        int nameless;  // hits that reached the delegate without a name
    };
    auto quality = [](Value q) {
        Value m = model(100, 100, 0);
        m.table()->set(Key("quality"), q);
        return m;
    };
    Value percent = model(1000, 1000, 0);
    // The percentage is taken from the maximum: 15% of 1000 is 150 for each hit, whatever its
    // value, so two hits leave 700. Taken from what is left it would be 722.5.
    percent["quality"].table()->set(Key("fixedDamagePercent"), 15);
    // Defense is a ceiling on the loss, not something subtracted from the hit. With "20" one hit
    // may take up to 80, so 50 passes whole and leaves 50; with 90 in the first case the same hit
    // is cut to 10.
    Value text = T{{"health", 100}, {"maxHealth", "100"}, {"defense", "20"}, {"quality", T{}}};
    const std::vector<Case> cases = {
        {"defense caps a hit", model(100, 100, 90), {50}, 90, 0},
        {"fixed percent", percent, {1, 1}, 700, 0},
        {"nothing takes nothing", model(100, 100, 0), {0, -5}, 100, 2},
        {"minDamage costs one, even for nothing", quality(T{{"minDamage", true}}), {0}, 99, 1},
        {"minDamage before maxDamage", quality(T{{"minDamage", 1}, {"maxDamage", 1}}), {40, 40}, 98,
         0},
        {"maxDamage", quality(T{{"maxDamage", 1}}), {3}, 0, 0},
        {"fixedDamage", quality(T{{"fixedDamage", 7}}), {50}, 93, 0},
        {"defense 100 stops a plain hit", model(100, 100, 150), {50}, 100, 0},
        {"text numbers", text, {50}, 50, 0},
        {"odd value", model(), {Value("lots"), Value(T{})}, 100, 2},
        {"no quality, no defense", T{{"health", 100}, {"maxHealth", 100}}, {30}, 70, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::Recorder r;
        auto e = spawn(r, 10, 5, c.model);
        for (const auto& hit : c.hits) e->notify(T{{"name", "damage"}, {"value", hit}});
        EXPECT_DOUBLE_EQ(health(e), c.health);
        int nameless = 0;
        for (const auto& ev : r.events)
            if (ev->get("name").isNil()) {
                ++nameless;
                EXPECT_EQ(ev->get("entity").object(), e);
            }
        EXPECT_EQ(nameless, c.nameless);
        // remove() reports to the delegate as well, so it has to run while this row's recorder
        // still exists.
        e->remove();
    }
}

TEST_F(StageEntity, KillingHitPlaysDeathOnceAndPassesTheOldMotion) {
    auto e = spawn(rec, 10, 5, model(10));
    e->notify(T{{"name", "damage"}, {"value", 9.5}, {"type", T{}}});
    // 10 - 9.5 leaves 0.5, and the entity already counts as dead: health need not reach zero.
    EXPECT_DOUBLE_EQ(health(e), 0.5);
    EXPECT_FALSE(e->isLive());
    EXPECT_EQ(e->view()->nowMotion(), "death");
    ASSERT_EQ(rec.count("damage"), 1);
    // The view is already playing "death" here, but the report carries the motion that the hit
    // interrupted.
    EXPECT_EQ(rec.named("damage")[0]->get("nowMotion"), Value("idle"));
    harness.advance(300);
    e->notify(T{{"name", "damage"}, {"value", 30}});
    // A dead entity still loses health and there is no floor at zero: 0.5 - 30 = -29.5.
    EXPECT_DOUBLE_EQ(health(e), -29.5);
    EXPECT_EQ(e->view()->sprite()->frame(), 3);  // not restarted
    harness.advance(700);
    // Two hits landed, yet one death is reported, when the motion ends.
    EXPECT_EQ(rec.count("death"), 1);
    const auto death = rec.named("death")[0];
    EXPECT_EQ(death->get("motion"), Value("death"));
    EXPECT_EQ(death->get("target").object(), e);
    // The "sprite" that ended the death comes after the "death" report.
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.back()->get("name"), Value("sprite"));
    EXPECT_EQ(rec.events.back()->get("phase"), Value("ended"));
    EXPECT_EQ(rec.events.back()->get("nowMotion"), Value("death"));
    e->remove();
}

TEST_F(StageEntity, DeathReplyKeepsOrDecays) {
    // Kept: no timer.
    rec.reply = [](const Value& ev) { return Value(ev["name"] == Value("death")); };
    auto kept = spawn(rec, 10, 5, model(1));
    kept->notify(T{{"name", "damage"}, {"value", 5}});
    harness.advance(1000);
    EXPECT_EQ(rec.count("death"), 1);
    EXPECT_TRUE(kept->v->get("removeTimer").isNil());
    // This is twice the default decay of 10000 ms, so a timer started in spite of the reply would
    // have fired.
    harness.advance(20000);
    EXPECT_TRUE(kept->live());
    kept->remove();

    // Decays 10000 ms after the death motion ended, and a stage pause does not hold it.
    testing::Recorder r2;
    auto manager = stage::EntityManager::create();
    auto e = spawn(r2, 10, 5, model(1), manager);
    e->notify(T{{"name", "damage"}, {"value", 5}});
    harness.advance(900);
    ASSERT_EQ(r2.count("death"), 1);
    // Taken up to 900 ms after the hit, so it may be a little later than the true end of the
    // motion. The check 100 ms before the decay holds only while the motion ends within the last
    // 100 ms of that wait.
    const std::int64_t diedAt = harness.now();
    stageManager().pause();
    harness.advance(5000);
    stageManager().resume();
    // The paused 5000 ms count towards the decay, so about 4900 ms remain to reach 9900. The next
    // 200 ms carry it past 10000.
    harness.advance(10000 - (harness.now() - diedAt) - 100);
    EXPECT_TRUE(e->live());
    harness.advance(200);
    EXPECT_FALSE(e->live());
    ASSERT_EQ(r2.count("remove"), 1);
    EXPECT_EQ(r2.named("remove")[0]->get("motion"), Value("death"));
    EXPECT_TRUE(manager->list()->empty());
}

TEST_F(StageEntity, ImmediateRemovalAndZeroDecay) {
    Value m = model(1);
    // With this flag the entity goes as soon as its death has been reported, without waiting for
    // the decay.
    m.table()->set(Key("immediatelyRemove"), true);
    auto e = spawn(rec, 10, 5, m);
    e->notify(T{{"name", "damage"}, {"value", 5}});
    harness.advance(1000);
    EXPECT_FALSE(e->live());
    EXPECT_EQ(rec.count("death"), 1);
    EXPECT_EQ(rec.count("remove"), 1);
    // The death motion's "ended" is not passed on once the entity is gone.
    for (const auto& ev : rec.named("sprite", "ended"))
        EXPECT_NE(ev->get("nowMotion"), Value("death"));

    testing::Recorder r2;
    Value zero = model(1);
    zero.table()->set(Key("decayTime"), 0);
    auto z = spawn(r2, 10, 5, zero);
    z->notify(T{{"name", "damage"}, {"value", 5}});
    // Stepping frame by frame stops exactly on the frame that reports the death; advance() could
    // run past the removal that follows. The limit of 200 frames keeps a missing report from
    // looping for ever.
    for (int i = 0; i < 200 && r2.count("death") == 0; ++i) harness.step();
    ASSERT_EQ(r2.count("death"), 1);
    // A decay of 0 still goes through a timer, so the entity outlives the report by one frame.
    // That is what sets it apart from immediatelyRemove.
    EXPECT_TRUE(z->live());
    harness.step();
    EXPECT_FALSE(z->live());
}

TEST_F(StageEntity, DeathWithoutAMotionToWatch) {
    // A sheet without "death", and a sheet that cannot be made: the step runs on the next frame.
    for (const char* resource : {"resource/sprite/entity_nodeath", "resource/sprite/missing"}) {
        SCOPED_TRACE(resource);
        testing::Recorder r;
        Value m = model(1);
        m.table()->set(Key("decayTime"), 50);
        auto e = spawn(r, 10, 5, m, nullptr, zombieView(4, resource));
        e->notify(T{{"name", "damage"}, {"value", 5}});
        // Even with no motion to wait for, the death is not reported inside notify() but one frame
        // later.
        EXPECT_EQ(r.count("death"), 0);
        harness.step();
        EXPECT_EQ(r.count("death"), 1);
        harness.advance(100);
        EXPECT_FALSE(e->live());
        EXPECT_EQ(r.count("remove"), 1);
    }
}

TEST_F(StageEntity, RemovalReportsOnceFreesThePlaceAndTakesTheSprite) {
    auto manager = stage::EntityManager::create();
    // Created first, so it takes number 1 and e gets 2. The list checks below rely on this order.
    auto other = spawn(rec, 20, 5, model(), manager);
    auto e = spawn(rec, 10, 5, model(), manager);
    auto view = e->view();
    // A weak pointer watches the sprite without keeping it alive. Either outcome is accepted
    // later: freed, or still held somewhere but marked as removed.
    std::weak_ptr<platform::DisplayObject> sprite =
        std::static_pointer_cast<platform::DisplayObject>(view->sprite()->shared_from_this());
    e->motion("attack");
    rec.clear();
    e->remove();
    // The second call must do nothing, or "remove" would be reported twice.
    e->remove();
    ASSERT_EQ(rec.count("remove"), 1);
    EXPECT_EQ(rec.named("remove")[0]->get("motion"), Value("attack"));
    EXPECT_EQ(rec.named("remove")[0]->get("target").object(), e);
    EXPECT_TRUE(manager->list()->get(2).isNil());
    EXPECT_FALSE(manager->list()->get(1).isNil());
    EXPECT_TRUE(sprite.expired() || sprite.lock()->isRemoved());
    // Everything is ignored from now on.
    e->notify(T{{"name", "damage"}, {"value", 5}});
    e->putOrder(T{{"type", "move"}});
    e->nextOrder();
    EXPECT_EQ(rec.count("remove"), 1);
    other->remove();
}

TEST_F(StageEntity, MoveOrders) {
    auto e = spawn(rec, 10, 5);
    // One frame runs before the record is cleared, so the creation's reports are out of the way
    // and the empty-queue check sees what nextOrder() does.
    harness.step();
    rec.clear();
    e->nextOrder();  // empty queue
    EXPECT_TRUE(rec.events.empty());

    Value order = T{{"type", "move"}, {"x", 2}, {"y", -1}, {"duration", 300}};
    e->putOrder(order);
    e->nextOrder();
    ASSERT_EQ(rec.count("order", "begin"), 1);
    EXPECT_EQ(rec.named("order", "begin")[0]->get("order"), order);
    EXPECT_EQ(rec.named("order", "begin")[0]->get("type"), Value("move"));
    // Moves are relative: 10 + 2 = 12 and 5 - 1 = 4. The data holds the destination as soon as the
    // order begins, while the sprite takes the 300 ms to get there.
    EXPECT_EQ(e->view()->data().xUnit, 12);
    EXPECT_EQ(e->view()->data().yUnit, 4);
    harness.advance(280);
    EXPECT_EQ(rec.count("order", "ended"), 0);
    // 280 ms was too early and 320 ms is past the duration, so the end is pinned to 300 ms give or
    // take a frame.
    harness.advance(40);
    ASSERT_EQ(rec.count("order", "ended"), 1);
    EXPECT_EQ(rec.named("order", "ended")[0]->get("target").object(), e);
    const auto centre = foundation::unitToLocation(12, 4, 4, 4);
    EXPECT_NEAR(e->view()->sprite()->x, centre.x, 2);
    EXPECT_NEAR(e->view()->sprite()->y, centre.y, 2);

    // Without a duration: placed at once, "begin" only. Duration 0: "ended" on the next frame.
    rec.clear();
    e->putOrder(T{{"type", "move"}, {"x", 1}, {"y", 0}});
    e->nextOrder();
    EXPECT_EQ(e->view()->data().xUnit, 13);
    EXPECT_NEAR(e->view()->sprite()->x, foundation::unitToLocation(13, 4, 4, 4).x, 1e-9);
    // The wait shows that no "ended" turns up late either. A missing duration is thus not the same
    // as a duration of 0.
    harness.advance(500);
    EXPECT_EQ(rec.count("order", "begin"), 1);
    EXPECT_EQ(rec.count("order", "ended"), 0);
    e->putOrder(T{{"type", "move"}, {"x", 1}, {"y", 0}, {"duration", 0}});
    e->nextOrder();
    harness.step();
    EXPECT_EQ(rec.count("order", "ended"), 1);
    e->remove();
}

TEST_F(StageEntity, QueueOrder) {
    auto e = spawn(rec, 10, 5);
    // No order has a duration, so each reports "begin" alone and lands in taken once.
    Value a = T{{"type", "move"}, {"x", 1}}, b = T{{"type", "move"}, {"x", 2}},
          c = T{{"type", "move"}, {"x", 3}};
    e->putOrder(a);
    e->putOrder(b);
    // setOrder() goes ahead of what is queued, which gives c, a, b. The nil order is not queued,
    // so the fourth nextOrder() finds nothing.
    e->setOrder(c);
    e->putOrder(Value());
    std::vector<Value> taken;
    rec.reply = [&](const Value& ev) {
        if (ev["name"] == Value("order")) taken.push_back(ev["order"]);
        return Value();
    };
    for (int i = 0; i < 4; ++i) e->nextOrder();
    EXPECT_EQ(taken, (std::vector<Value>{c, a, b}));
    e->putOrder(a);
    e->clearOrder();
    e->nextOrder();
    EXPECT_EQ(taken.size(), 3u);
    e->remove();
}

TEST_F(StageEntity, FiringAnAttack) {
    auto enemies = stage::EntityManager::create();
    testing::Recorder targetRec;
    auto target = spawn(targetRec, 40, 5, model(), enemies);
    // The box stands at a leg's destination: the second leg reaches the target.
    Value tmpl = impactTemplate(10, 5,
                                L{T{{"duration", 1000}, {"xUnit", 20}, {"yUnit", 5}},
                                  T{{"duration", 1000}, {"xUnit", 40}, {"yUnit", 5}}});
    auto e = spawn(rec, 10, 5, model(), nullptr, zombieView(), T{{"impact", T{{"shot", tmpl}}}});
    rec.clear();
    e->impact("shot", T{{"target", enemies}});
    EXPECT_EQ(e->view()->nowMotion(), "attack");
    ASSERT_EQ(rec.count("impact", "action"), 1);
    auto fired = rec.named("impact", "action")[0]->get("impact").as<Impact>();
    ASSERT_TRUE(fired);
    EXPECT_EQ(fired->r->get("manager").object(), enemies);
    // The shooter lists its impacts by weak reference, so the list does not keep a finished one
    // alive.
    EXPECT_EQ(e->v->path({"impactList", 1}).as<WeakRef>()->get(), fired);
    // Only "maple" recharges: a second fire goes at once.
    e->impact("shot", T{{"target", enemies}});
    EXPECT_EQ(rec.count("impact", "action"), 2);
    // An unknown name and a nil name are ignored: the count stays at 2.
    e->impact("none", T{{"target", enemies}});
    e->impact(Value(), T{{"target", enemies}});
    EXPECT_EQ(rec.count("impact", "action"), 2);
    harness.advance(480);
    EXPECT_EQ(rec.count("impact", "charge"), 0);
    // 480 ms and 520 ms enclose the recharge of about 500 ms, which each of the two shots reports
    // for itself.
    harness.advance(40);
    ASSERT_EQ(rec.count("impact", "charge"), 2);
    EXPECT_EQ(rec.named("impact", "charge")[0]->get("impactName"), Value("shot"));

    // The fired impacts fly on after the shooter's removal and still hit.
    EXPECT_DOUBLE_EQ(health(target), 100);
    e->remove();
    // About 520 ms have passed since firing, so this runs to about 1520 ms, into the second leg
    // that starts at 1000 ms and stands on the target's column.
    harness.advance(1000);
    EXPECT_DOUBLE_EQ(health(target), 80);  // both
    target->remove();
}

TEST_F(StageEntity, MapleSweep) {
    Value tmpl = impactTemplate(0, 0, L{});
    tmpl["view"].table()->set(Key("ySize"), 5);
    Value m = model();
    m.table()->set(Key("name"), "maple");
    auto e = spawn(rec, 4.8, 30, m, nullptr, zombieView(), T{{"impact", T{{"maple", tmpl}}}});
    auto enemies = stage::EntityManager::create();
    Value order = T{{"target", enemies}, {"yUnit", 30}};
    e->impact("maple", order);
    // impact() writes into the caller's order, here 30 - 3 = 27, so an order table used again
    // carries the changed row.
    EXPECT_EQ(order["yUnit"], Value(27));
    // This is the entity's own copy of the template. Holding it here also lets the flag be read
    // after the entity is gone.
    const Value own = e->v->path({"control", "impact", "maple"});
    EXPECT_EQ(own["flag"], Value(true));
    EXPECT_NEAR(own["view"]["xUnit"].number(), 12, 1e-9);
    EXPECT_NEAR(own["view"]["yUnit"].number(), 28.2, 1e-9);
    const TablePtr moves = own["model"]["move"].table();
    ASSERT_EQ(moves->length(), 7u);
    for (std::int64_t i = 1; i <= 7; ++i) {
        // Seven stops 6 units apart run from 12 to 48 on one row, at 60 ms each, so the sweep
        // takes 420 ms.
        EXPECT_NEAR(moves->get(i)["xUnit"].number(), 12 + 6.0 * (i - 1), 1e-9);
        EXPECT_EQ(moves->get(i)["duration"], Value(60));
        EXPECT_NEAR(moves->get(i)["yUnit"].number(), 28.2, 1e-9);
    }
    rec.clear();
    e->impact("maple", order);  // recharging
    EXPECT_EQ(rec.count("impact", "action"), 0);
    // The recharge outlives the entity: it still clears the flag and reports nothing.
    e->remove();
    rec.clear();
    harness.advance(600);
    EXPECT_TRUE(own["flag"].isNil());
    EXPECT_EQ(rec.count("impact", "charge"), 0);
}

TEST_F(StageEntity, OneselfHotKeysFollowARealEntity) {
    auto e = spawn(rec, 10, 5);
    auto keys = hotkeyphase::getTargetHotkey(T{{"name", "oneself"}, {"target", e}});
    // The table holds functions, and a call reads the entity as it is at that moment. After the
    // move the column is 13 at once, although the sprite needs 100 ms to get there.
    EXPECT_EQ(keys->get("oneself.xUnit")(), Value(10));
    EXPECT_EQ(keys->get("oneself.displayGroup")(), Value("rowgroup"));
    e->putOrder(T{{"type", "move"}, {"x", 3}, {"y", 0}, {"duration", 100}});
    e->nextOrder();
    EXPECT_EQ(keys->get("oneself.xUnit")(), Value(13));
    e->notify(T{{"name", "damage"}, {"value", 25}});
    EXPECT_EQ(keys->get("oneself.health")(), Value(75));
    e->remove();
    // After removal the key still gives the entity itself, but what is read from it turns nil.
    EXPECT_EQ(keys->get("oneself")().object(), e);
    EXPECT_TRUE(keys->get("oneself.xUnit")().isNil());
    EXPECT_TRUE(keys->get("oneself.health")().isNil());
    EXPECT_TRUE(keys->get("oneself.displayGroup")().isNil());
}

TEST_F(StageEntity, DelegateRemovingTheEntityMidReport) {
    rec.reply = [&](const Value& ev) {
        if (ev["name"] == Value("order")) {
            // The entity is removed while nextOrder() is still reporting the "begin" of its own
            // order, so the code after the report must cope with an entity that is gone.
            if (auto e = ev["entity"].as<Entity>()) e->remove();
        }
        return Value();
    };
    auto e = spawn(rec, 10, 5);
    e->putOrder(T{{"type", "move"}, {"x", 1}, {"duration", 100}});
    e->nextOrder();
    // This outlasts the 100 ms move, so the single "order" report shows that the cut-off move
    // sends no "ended".
    harness.advance(300);
    EXPECT_FALSE(e->live());
    EXPECT_EQ(rec.count("order"), 1);
    EXPECT_EQ(rec.count("remove"), 1);
}

// Frame events come to listeners that read them, change them or keep them: each event has
// exactly its own fields whatever was done to the one before, a kept event stays as it was,
// and neither an entity nor an impact is held alive by its events once removed.
TEST_F(StageEntity, FrameEventsAreTheirOwnWhateverListenersDidToTheLastOne) {
    std::vector<std::string> seen;  // each sprite event's fields, as "key=value" texts
    TablePtr kept;
    std::string keptWhenKept;
    int n = 0;
    // The expected text further down relies on forEach visiting the keys in the order entity,
    // name, nowMotion, phase. Objects are written as the word "object", so the texts do not depend
    // on addresses.
    auto fields = [](const TablePtr& t) {
        std::string out;
        t->forEach([&](const Key& k, const Value& v) {
            out += k.str() + "=" + (v.isText() ? v.text() : v.isObject() ? "object" : identityText(v)) + " ";
        });
        return out;
    };
    const Value delegate = T{{"notify", Function::make([&](const Value& e) {
                                  const TablePtr t = e.table();
                                  // If a changed event were sent again, its altered name would
                                  // stop it here and too few would be seen.
                                  if (!t || t->get("name") != Value("sprite")) return Value();
                                  // Recorded before the switch alters anything, so the text shows
                                  // the event as it arrived.
                                  seen.push_back(fields(t));
                                  switch (n++ % 4) {
                                      case 0:  // changes the event's keys and values
                                          t->set(Key("phase"), Value());
                                          t->set(Key("zz"), 1);
                                          t->set(Key("name"), 5);
                                          break;
                                      case 1:  // changes values only
                                          t->set(Key("entity"), false);
                                          t->set(Key("name"), "other");
                                          break;
                                      case 2:  // keeps it
                                          if (!kept) {
                                              kept = t;
                                              keptWhenKept = fields(t);
                                          }
                                          break;
                                      default:  // only reads
                                          break;
                                  }
                                  return Value();
                              })}};
    auto e = Entity::create(T{{"model", model()}, {"delegate", delegate}, {"view", zombieView()}});
    e->moveUnitTo(T{{"x", 10}, {"y", 5}, {"motion", "idle"}});
    harness.advance(2000);
    // Twelve events give each of the four treatments at least three turns, so each is followed by
    // further events that could show its traces.
    ASSERT_GE(seen.size(), 12u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i]);
        // rfind() with position 0 matches at the start alone, so the text must begin with these
        // fields and no stray key can sort in between.
        EXPECT_EQ(seen[i].rfind("entity=object name=sprite nowMotion=idle phase=", 0), 0u);
        EXPECT_NE(seen[i].find(" target=object view=object "), std::string::npos);
        EXPECT_EQ(seen[i].find("zz"), std::string::npos);
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(fields(kept), keptWhenKept);
    EXPECT_EQ(kept->get("entity").object(), e);

    std::weak_ptr<Entity> gone = e;
    e->remove();
    e.reset();
    // The kept event refers to the entity, so it has to be let go along with e. If the entity is
    // then still alive, something else, such as a stored event, is holding it.
    kept.reset();
    EXPECT_TRUE(gone.expired());

    auto impact = Impact::create(T{{"impact", impactTemplate(2, 20, L{T{{"duration", 300}, {"xUnit", 4}, {"yUnit", 20}}})},
                                   {"delegate", T{{"notify", Function::make([](const Value&) { return Value(); })}}}});
    std::weak_ptr<Impact> flown = impact;
    impact->action(Value());
    // The test drops its own reference before the flight. The 1000 ms outlast the single 300 ms
    // leg, after which no event or timer may still hold the impact.
    impact.reset();
    harness.advance(1000);
    EXPECT_TRUE(flown.expired());
}

}  // namespace
}  // namespace stage

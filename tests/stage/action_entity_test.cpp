/*
 * Checks the actions that change an entity: knockback, selfDeternination, spawn, setAction,
 * pausing, notes and removal, with sounds besides. AIs are tables bound by spawn or setAction;
 * counterAi gives one that writes a label into runs, so the order and number of its steps can be
 * read afterwards. Walks and repeated AI steps need harness.advance to go on, while the position
 * after a knockback holds at once.
 */
#include "actionfixture.h"

namespace stage {
namespace {

class ActionEntity : public testing::ActionTest {
  protected:
    std::vector<std::string> runs;

    // The label is captured by value because the step runs after counterAi has returned. Two AIs
    // with different labels can share runs.
    Value counterAi(const std::string& label, double ms = 300) {
        return T{{"action", ref({"action", "actionOrder"},
                                T{{"oneself", "oneself"},
                                  {"time", T{{"millisecond", ms}}},
                                  {"type", T{{"loop", 0}}},
                                  {"items", L{T{{"note", fn([this, label] {
                                                    runs.push_back(label);
                                                    return Value(true);
                                                })}}}}})}};
    }
    static Value templ(double initative = 4) {
        return T{{"model", T{{"name", "standard"},
                             {"health", 100},
                             {"maxHealth", 100},
                             {"defense", 0},
                             {"initative", initative},
                             {"actionDuration", 800},
                             {"moveDistance", 2},
                             {"quality", T{}}}},
                 {"view", zombieView(4)},
                 {"control", T{}}};
    }
    std::shared_ptr<Entity> pushed(double x, double weight, Value quality = T{}) {
        Value m = model();
        m.table()->set(Key("weight"), weight);
        m.table()->set(Key("quality"), quality);
        return spawn(enemyRec, x, 10, m, enemies, zombieView(4));
    }
};

TEST_F(ActionEntity, KnockbackWeighsWallsAndExemptions) {
    // x is the starting column and y the vertical push asked for; dx and dy are the shift
    // expected.
    struct Case {
        const char* name;
        double x, weight, y;
        Value quality;
        bool boss;
        double dx, dy;
    };
    // The numbers fit a push of six times the move, with the weight taken off the horizontal part
    // as a percentage: 2 x 6 x 0.4 = 4.8 for weight 60, nothing for 150. The vertical part ignores
    // weight, so y = 1 gives 6.
    for (const Case& c : {Case{"weight 60", 20, 60, 0, T{}, false, 4.8, 0},
                          Case{"past the wall", 41, 0, 0, T{}, false, 0, 0},
                          Case{"past a boss's wall", 26, 0, 0, T{}, true, 0, 0},
                          Case{"too heavy", 20, 150, 1, T{}, false, 0, 6},
                          Case{"moveless", 20, 0, 0, L{"moveless"}, false, 0, 0}}) {
        SCOPED_TRACE(c.name);
        auto e = pushed(c.x, c.weight, c.quality);
        auto boss = spawn(enemyRec, 30, 20, model(), enemies);
        auto bossSlot = stageManager().v->path({"entity", "boss"}).table();
        // A boss is spawned in every case but counts for the wall when it is in this slot. With it
        // there at column 30, an enemy at 26 is not pushed.
        bossSlot->set(Key("entity"), c.boss ? Value(boss) : Value());
        const Value r = call("knockback", T{{"target", e}, {"move", T{{"x", 2}, {"y", c.y}, {"duration", 300}}}});
        // An exempt entity answers false. A push that was worked out answers nil, even when it
        // moves nothing.
        EXPECT_EQ(r, c.quality.table()->length() ? Value(false) : Value());
        EXPECT_NEAR(xOf(e), c.x + c.dx, 1e-9);
        EXPECT_NEAR(yOf(e), 10 + c.dy, 1e-9);
        bossSlot->set(Key("entity"), Value());
        e->remove();
        boss->remove();
    }
}

TEST_F(ActionEntity, KnockbackInterruptsAWalkFromItsDestination) {
    auto e = pushed(20, 0);
    e->setOrder(T{{"type", "move"}, {"x", -6}, {"y", 0}, {"duration", 1000}});
    e->nextOrder();
    harness.advance(500);
    call("knockback", T{{"target", e}, {"move", T{{"x", -3}, {"y", 0}, {"duration", 300}}},
                        {"type", T{{"weight", false}, {"wall", false}}}});
    // The walk from 20 by -6 was half done, but the push counts from its destination, 14. With
    // weight and wall switched off, -3 x 6 = -18 applies in full, which gives -4.
    EXPECT_NEAR(xOf(e), 14 - 18, 1e-9);
    // The sprite's own cell at the push is kept apart from the logical position.
    auto ref = e->v->get("view").as<ViewRef>();
    EXPECT_TRUE(ref->v->get("xUnit").isNumber());
    EXPECT_TRUE(call("knockback", T{{"target", e}}).isNil());
}

TEST_F(ActionEntity, SelfDestructionWithoutScore) {
    auto weak = spawn(enemyRec, 20, 10, model(), enemies);
    EXPECT_EQ(call("selfDeternination", T{{"oneself", weak}}), Value(true));
    EXPECT_FALSE(weak->isLive());
    ASSERT_EQ(enemyRec.count("damage"), 1);
    const auto hit = enemyRec.named("damage")[0];
    EXPECT_EQ(hit->get("type")["score"], Value(false));
    EXPECT_EQ(weak->v->path({"model", "quality", "extra"}), Value(100));

    auto armoured = spawn(enemyRec, 20, 10, model(100, 100, 10), enemies);
    call("selfDeternination", T{{"oneself", armoured}});
    EXPECT_TRUE(armoured->isLive());
    // The result fits a hit of 100: the defense takes up 10 and is spent, and the other 90 leave
    // 10 health.
    EXPECT_EQ(health(armoured), 10);
    EXPECT_EQ(armoured->v->path({"model", "defense"}), Value(0));

    auto king = spawn(enemyRec, 20, 10, model(), enemies);
    // Set after the spawn, so the exemption is read at the call and not when the entity is made.
    king->v->path({"model"}).table()->set(Key("quality"), T{{"selfDeterninationless", 100}});
    EXPECT_EQ(call("selfDeternination", T{{"oneself", king}}), Value(false));
    EXPECT_EQ(call("selfDeternination", T{}), Value(false));
}

TEST_F(ActionEntity, SpawnMakesAnEnemyWithItsAiLayerAndFlashes) {
    const Value made = call("spawn", T{{"entity", templ()},
                                       {"spawnPosition", T{{"xUnit", 40}, {"yUnit", 6}}},
                                       {"action", counterAi("A")}});
    auto e = made.as<Entity>();
    ASSERT_TRUE(e);
    EXPECT_EQ(enemies->list()->get(1), made);
    EXPECT_EQ(e->v->path({"hotkey", "oneself"})(), made);
    // The factor 0.9 + 4.0 / 40 is 1, so the expected size is 4.
    EXPECT_DOUBLE_EQ(e->view()->data().xSize, 4 * (0.9 + 4.0 / 40));
    auto row = stageview::rowGroup(display, 26);
    EXPECT_EQ(e->view()->sprite()->parent(), row.get());
    // The layer the delegate hands out and the one the sprite lies in have to be the same row.
    EXPECT_EQ(displayOf(e->r->path({"delegate", "displayGroup"})), row);
    // The AI takes its first step during the spawn, with no time passed.
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(e->v->path({"ai", "isAction"}), Value(true));
    for (const char* k : {"baseAttack", "laserAttack"}) {
        const Value flash = e->v->path({"effect", "damage", k});
        auto v = viewOf(flash);
        ASSERT_TRUE(v) << k;
        // The flashes are made along with the entity, start hidden and stand in viewGroup under
        // their own index.
        EXPECT_FALSE(v->sprite()->isVisible);
        EXPECT_EQ(group("viewGroup")->get(Key(flash.object()->v->get("indexViewGroup").text())), flash);
    }
    const Value index = e->v->path({"model", "index"});
    EXPECT_EQ(stageManager().v->path({"entity", "enemy", "group"})[index.text()](), made);

    // Without an AI it never acts; without a template or a maker nothing is made.
    auto idle = call("spawn", T{{"entity", templ()}}).as<Entity>();
    ASSERT_TRUE(idle);
    EXPECT_TRUE(idle->v->get("ai").isNil());
    EXPECT_TRUE(call("spawn", T{}).isNil());
    // Comes last, because the test has no maker from here on.
    stageManager().v->path({"entity", "enemy"}).table()->set(Key("factory"), Value());
    EXPECT_TRUE(call("spawn", T{{"entity", templ()}}).isNil());
}

TEST_F(ActionEntity, ANewAiEndsTheOldDriver) {
    auto e = spawn(enemyRec, 20, 10, model(), enemies);
    call("setAction", T{{"target", e}, {"action", counterAi("A")}});
    harness.advance(100);
    call("setAction", T{{"target", e}, {"action", counterAi("B", 1000)}});
    // A ran at 0 and was due again at 300; B runs at 100 and 1100 and is next due at 2100. At 1600
    // "ABB" shows that the old driver stopped.
    harness.advance(1500);
    std::string s;
    for (auto& r : runs) s += r;
    EXPECT_EQ(s, "ABB");
    EXPECT_EQ(call("setAction", T{{"action", counterAi("C")}}), Value(false));
    EXPECT_EQ(call("setAction", T{{"target", e}}), Value(e));
}

TEST_F(ActionEntity, WithoutAHeroineABoundAiHeadsForTheOrigin) {
    auto e = spawn(enemyRec, 20, 10, model(), enemies);
    e->v->path({"model"}).table()->set(Key("moveDistance"), 4);
    call("setAction",
         T{{"target", e},
           {"action", T{{"action", ref({"action", "actionOrder"},
                                       T{{"oneself", "oneself"},
                                         {"type", T{{"loop", 0}}},
                                         {"items", L{T{{"hit", ref({"action", "conditionOrder"},
                                                                   T{{"conditionList", L{ref({"action", "conditionItemCollision"},
                                                                                             T{{"oneself", "oneself"}, {"target", "player"}})}},
                                                                     {"items", T{{"success", L{fn([this] {
                                                                                      runs.push_back("hit");
                                                                                      return Value(true);
                                                                                  })}}}},
                                                                     {"type", T{{"loop", 0}}}})}},
                                                     T{{"move", ref({"action", "moveFollow"},
                                                                    T{{"oneself", "oneself"}, {"target", "player"}})}}}}})}}}});
    // In ten seconds without a heroine the collision with "player" does not succeed, so the hit
    // step stays unrun, and moveFollow carries the enemy to a lower column.
    harness.advance(10000);
    EXPECT_TRUE(runs.empty());
    EXPECT_LT(xOf(e), 20);
}

TEST_F(ActionEntity, SoundsShootingPausesAndNotes) {
    for (Value loop : {Value(), Value(0), Value(3)}) {
        foundation::resetSound();
        foundation::makeSound();
        // Sound and the function table are renewed on each pass, so a sound from an earlier pass
        // cannot satisfy the check.
        stageManager().f = functionfactory::make();
        const Value r = call("soundEffect", T{{"resource", "resource/sound/standard_attack.wav"},
                                              {"type", T{{"loop", loop}}}});
        EXPECT_TRUE(r.as<ActionRecord>());
        EXPECT_TRUE(soundStarted("standard_attack.wav"));
    }
    EXPECT_TRUE(call("soundEffect", T{{"resource", 3}}).isTable());

    auto e = pushed(20, 0);
    e->setOrder(T{{"type", "move"}, {"x", -6}, {"y", 0}, {"duration", 1000}});
    e->nextOrder();
    harness.advance(400);
    call("pause", Value(e));
    harness.advance(500);
    call("resume", Value(e));
    enemyRec.clear();
    // The pause left 600 of the walk's 1000 ms: 560 more make 960, still too early, and 80 more
    // make 1040.
    harness.advance(560);
    EXPECT_EQ(enemyRec.count("order", "ended"), 0);
    harness.advance(80);
    EXPECT_EQ(enemyRec.count("order", "ended"), 1);

    EXPECT_EQ(call("setNowAction", T{{"oneself", e}}), Value(false));  // no AI table
    e->v->set(Key("ai"), T{{"isAction", true}});
    const Value note = T{{"oneself", e}};
    EXPECT_EQ(call("setNowAction", note), Value(true));
    EXPECT_EQ(e->v->path({"ai", "nowAction"}), note);
    // The note holds the entity and the entity's ai holds the note. Emptying the slot breaks that
    // ring.
    e->v->path({"ai"}).table()->set(Key("nowAction"), Value());

    e->v->path({"ai"}).table()->set(Key("isAction"), false);
    EXPECT_EQ(call("shoot", T{{"oneself", e}, {"bullet", T{}}}), Value(false));
    auto view = ViewRef::wrap(makeView(5, 5));
    const Value bag = T{{"a", view}, {"b", 3}};
    // On a plain table remove goes through the entries: the view is removed, the number dropped
    // and the table left empty.
    EXPECT_EQ(call("remove", T{{"target", bag}}), Value(true));
    EXPECT_FALSE(view->live());
    EXPECT_TRUE(bag.table()->empty());
    EXPECT_EQ(call("remove", T{{"target", e}}), Value(true));
    EXPECT_EQ(call("remove", T{{"target", e}}), Value(false));
}

}  // namespace
}  // namespace stage

/*
 * Checks changes to an entity's model that can be undone: the speed and damage that follow the
 * combo, and timed or toggled status changes. The combo is read from the temporary "game"
 * preference, so tests write it there and then call the action. Before a value is altered its
 * original is kept in a field with the suffix Base; later results are worked out from it, and it
 * is cleared when the value is restored. Several tests therefore check both the value and its Base
 * field.
 */
#include "foundation/preference.h"
#include "actionfixture.h"

namespace stage {
namespace {

class ActionStatus : public testing::ActionTest {
  protected:
    // The temporary preferences outlive a test, so a combo left behind would alter the enemies of
    // the next one.
    ~ActionStatus() override { foundation::TempPreference.clear("game"); }

    // The combo actions are called without a target, so the enemy is also entered in the stage
    // manager's enemy group, keyed by itself, with the item given as a function that returns it.
    std::shared_ptr<Entity> enemy(double actionDuration) {
        Value m = model();
        m.table()->set(Key("actionDuration"), actionDuration);
        m.table()->set(Key("moveDistance"), 1.5);
        auto e = spawn(enemyRec, 30, 10, m, enemies);
        actionfactory::groupInsert(T{{"group", stageManager().v->path({"entity", "enemy", "group"})},
                                     {"item", Function::constant(Value(e))},
                                     {"key", Value(e)}});
        return e;
    }
    static Value field(const std::shared_ptr<Entity>& e, const char* key) {
        return e->v->path({"model", key});
    }
    // The preference must be written before the call, because the action gets no combo as an
    // argument.
    static void hitAtCombo(int combo) {
        foundation::TempPreference.set("game", "combo", combo);
        call("changeStrongForCombo", Value());
    }
};

TEST_F(ActionStatus, TheComboSpeedsEnemiesUpAtEveryTenAndBackAtZero) {
    auto a = enemy(1000), b = enemy(1234);
    struct Case {
        int combo;
        double a, b;
    };
    // Each full ten takes 10% off the original and fractions are dropped: 1234 * 0.9 = 1110.6
    // gives 1110. Combo 25 counts as 20, and 73 stops at half, 617. The 800 at combo 20 is 80% of
    // 1000, not 90% of the 900 before it.
    for (const Case& c : {Case{9, 1000, 1234}, Case{10, 900, 1110}, Case{20, 800, 987},
                          Case{25, 800, 987}, Case{73, 500, 617}, Case{0, 1000, 1234}}) {
        SCOPED_TRACE(c.combo);
        hitAtCombo(c.combo);
        EXPECT_EQ(field(a, "actionDuration"), Value(c.a));
        EXPECT_EQ(field(b, "actionDuration"), Value(c.b));
    }
    // Back at zero the saved originals are gone, so a later change starts from the value then in
    // the model.
    EXPECT_TRUE(field(a, "actionDurationBase").isNil());
    EXPECT_TRUE(field(b, "actionDurationBase").isNil());
    EXPECT_EQ(call("changeStrongEnemy", Value()), Value(false));
}

TEST_F(ActionStatus, AComboAndATimedSlowShareOneBase) {
    auto a = enemy(1000);
    hitAtCombo(10);
    ASSERT_EQ(field(a, "actionDuration"), Value(900));
    // The percentage is taken from the present value, not from the base: 900 + 40% of 900 = 1260.
    call("changeStatusEntity", T{{"target", a},
                                 {"change", T{{"model", T{{"actionDuration", "+=40%"}}}}},
                                 {"time", T{{"millisecond", 2000}}},
                                 {"type", T{{"loop", 1}}}});
    EXPECT_EQ(field(a, "actionDuration"), Value(1260));
    harness.advance(2020);
    // The end of the slow returns to the shared base of 1000, not to the 900 that held when it
    // began.
    EXPECT_EQ(field(a, "actionDuration"), Value(1000));
    EXPECT_TRUE(field(a, "actionDurationBase").isNil());
}

TEST_F(ActionStatus, ModelFieldsReadAsNumericTexts) {
    auto a = enemy(1000);
    // The text is calculated with as a number, 450 * 0.9 = 405, while the base keeps the text
    // itself so that it can be put back unchanged.
    a->v->path({"model"}).table()->set(Key("actionDuration"), "450");
    hitAtCombo(10);
    EXPECT_EQ(field(a, "actionDuration"), Value(405));
    EXPECT_EQ(field(a, "actionDurationBase"), Value("450"));
    // With toggle true each call works on the present value, 1.5 to 3 to 6. The base stays at the
    // first 1.5, which is what the call without toggle restores.
    call("changeStatusEntityModel", T{{"target", a}, {"change", T{{"moveDistance", "*=2"}}}, {"toggle", true}});
    call("changeStatusEntityModel", T{{"target", a}, {"change", T{{"moveDistance", "*=2"}}}, {"toggle", true}});
    EXPECT_EQ(field(a, "moveDistance"), Value(6));  // compounds
    call("changeStatusEntityModel", T{{"target", a}, {"change", T{{"moveDistance", "*=2"}}}});
    EXPECT_EQ(field(a, "moveDistance"), Value(1.5));  // no toggle takes back
}

TEST_F(ActionStatus, ATimedChangeTakesItselfBack) {
    auto a = enemy(1000);
    // Builds a fresh table for each call, so that nothing one call may store in its parameters
    // reaches the next.
    auto params = [&] {
        return T{{"target", a},
                 {"change", T{{"model", T{{"defense", 10}}}}},
                 {"time", T{{"millisecond", 3000}}},
                 {"type", T{{"loop", 1}}}};
    };
    call("changeStatusEntity", params());
    EXPECT_EQ(field(a, "defense"), Value(10));
    // Checked on both sides of the 3000 ms limit, at 2990 and at 3020.
    harness.advance(2990);
    EXPECT_EQ(field(a, "defense"), Value(10));
    harness.advance(30);
    EXPECT_EQ(field(a, "defense"), Value(0));

    // Ended early: restored at once, and the timer never fires.
    const Value record = call("changeStatusEntity", params());
    harness.advance(1000);
    // The returned record carries its own remove function, which ends the change before its time.
    const Value remove = record.as<ActionRecord>()->f->get("remove");
    remove();
    EXPECT_EQ(field(a, "defense"), Value(0));
    // A value of 3 marks the field: if the cancelled timer still fired within the next 3000 ms, it
    // would put back 0.
    a->v->path({"model"}).table()->set(Key("defense"), 3);
    harness.advance(3000);
    EXPECT_EQ(field(a, "defense"), Value(3));
    remove();  // harmless after the end

    // A taking back while the AI stands is lost, as written.
    a->v->path({"model"}).table()->set(Key("defense"), 0);
    a->v->set(Key("ai"), T{{"isAction", true}});
    call("changeStatusEntity", params());
    a->v->path({"ai"}).table()->set(Key("isAction"), false);
    harness.advance(3100);
    EXPECT_EQ(field(a, "defense"), Value(10));
}

TEST_F(ActionStatus, ListenersCanKeepTheModelAsItIs) {
    auto a = enemy(1000);
    // A start listener that answers true stops the change from being applied, yet a record is
    // still returned.
    const Value record = call("changeStatusEntity", T{{"target", a},
                                                      {"change", T{{"model", T{{"defense", 10}}}}},
                                                      {"time", T{{"millisecond", 100}}},
                                                      {"listener", T{{"start", fn([] { return Value(true); })}}}});
    EXPECT_TRUE(record.as<ActionRecord>());
    EXPECT_EQ(field(a, "defense"), Value(0));
    // A finish listener that answers true stops the restoring, so the 10 stays after an early
    // removal.
    const Value kept = call("changeStatusEntity", T{{"target", a},
                                                    {"change", T{{"model", T{{"defense", 10}}}}},
                                                    {"time", T{{"millisecond", 100}}},
                                                    {"listener", T{{"finish", fn([] { return Value(true); })}}}});
    kept.as<ActionRecord>()->f->get("remove")();
    EXPECT_EQ(field(a, "defense"), Value(10));
}

TEST_F(ActionStatus, TheHeroinesAttacksGrowWithTheCombo) {
    addHeroine();
    // The attacks are templates in the heroine's control.impact table; the combo alters the damage
    // in the template itself, so no bullet is needed here.
    auto impacts = ensureTable(*ensureTable(*heroine->v, "control"), "impact");
    impacts->set(Key("shot"), T{{"model", T{{"damage", 25}}}});
    foundation::TempPreference.set("game", "combo", 30);
    call("changeStrongPlayer", Value());
    // Three full tens raise 25 by 60% to 40.
    EXPECT_EQ(impacts->path({"shot", "model", "damage"}), Value(40));
    foundation::TempPreference.set("game", "combo", 0);
    call("changeStrongPlayer", Value());
    // At combo 0 the damage is restored from damageBase, which is then cleared.
    EXPECT_EQ(impacts->path({"shot", "model", "damage"}), Value(25));
    EXPECT_TRUE(impacts->path({"shot", "model", "damageBase"}).isNil());
}

}  // namespace
}  // namespace stage

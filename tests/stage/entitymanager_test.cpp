/*
 * Pins how the entity list numbers its positions, what the standard status table holds, and when a
 * pickup is used up. The list tests work on values alone. The pickup tests run on state in their
 * fixture: the delegate appends the phase of what it hears to a list, and a rectangle under the
 * icon counts the taps that get through to it. A pickup test therefore makes its pickup first,
 * acts on it, and then reads the list and the counter.
 */
#include <gtest/gtest.h>

#include "stage/consumable.h"
#include "stage/entitymanager.h"
#include "stage/entitystandard.h"
#include "stage/equipment.h"
#include "stagefixture.h"

namespace stage {
namespace {

// Inside this namespace the plain name means the fixture, so the class under test has to be
// written stage::EntityManager.
class EntityManager : public testing::StageTest {};

TEST_F(EntityManager, PositionsAndHoles) {
    auto m = stage::EntityManager::create();
    auto a = makeEntity(1, 1), b = makeEntity(2, 2), c = makeEntity(3, 3);
    EXPECT_EQ(m->insert(a), 1);
    EXPECT_EQ(m->insert(b), 2);
    EXPECT_EQ(m->insert(c), 3);
    // A hole in the middle is not filled again: with 1 and 3 left, the next insert gets 4. Entity
    // a is then listed twice, at 1 and at 4, which the list allows.
    m->erase(2);
    EXPECT_EQ(m->insert(a), 4);
    EXPECT_TRUE(m->list()->get(2).isNil());
    // Erasing the highest position does give it back, so the same insert yields 4 again. A nil
    // value is refused with -1.
    m->erase(4);
    EXPECT_EQ(m->insert(a), 4);
    EXPECT_EQ(m->insert(Value()), -1);

    std::vector<std::int64_t> walked;
    m->list()->forEach([&](const Key& k, const Value&) {
        walked.push_back(k.integer());
        // Position 3 goes while the walk still stands at 1. The walk must carry on past both
        // holes, 2 and 3, and reach 4.
        if (k.integer() == 1) m->erase(3);
    });
    EXPECT_EQ(walked, (std::vector<std::int64_t>{1, 4}));

    // Emptying the list drops the entries without removing the entities, so a stays live.
    m->deleteAll();
    EXPECT_TRUE(m->list()->empty());
    EXPECT_TRUE(a->live());
}

TEST_F(EntityManager, StatusTableOfTheOlderShape) {
    std::set<double> seen;
    Value first = entitystandard::getStatus();
    for (int i = 0; i < 200; ++i) {
        Value s = entitystandard::getStatus();
        const double d = s["model"]["moveDistance"].number();
        EXPECT_NEAR(d * 10, std::round(d * 10), 1e-9);
        // Distances are kept as whole tenths, so 1.3 is stored as 13 and rounding noise cannot
        // split one value into two set entries. The 200 draws are there to make all five values
        // turn up.
        seen.insert(std::round(d * 10));
        EXPECT_DOUBLE_EQ(s["model"]["attackDistance"].number(), 2.4);
    }
    EXPECT_EQ(seen, (std::set<double>{13, 14, 15, 16, 17}));
    EXPECT_FALSE(first == Value(entitystandard::getStatus()));
    EXPECT_EQ(first["view"]["resource"], Value("resource/sprite/entity_standard"));
    EXPECT_TRUE(first["model"]["health"].isNil());
    auto e = Equipment::create(T{{"type", "x"}});
    EXPECT_EQ(e->v->get("type"), Value("x"));
}

class Consumable : public testing::StageTest {
  protected:
    // Makes a pickup at (100, 100), over the middle of a larger rectangle sent to the back. The
    // callbacks capture the fixture, and another call replaces the rectangle held in behind.
    std::shared_ptr<stage::Consumable> make(const char* type, double value) {
        auto icon = platform::newRect(0, 0, 40, 40);
        behind = platform::newRect(100, 100, 80, 80);
        behind->toBack();
        behind->addTapListener([this](const platform::TapEvent&) {
            ++behindTaps;
            return true;
        });
        Value delegate = T{{"notify", Function::make([this](const Value& e) {
                                heard.push_back(e["phase"].text());
                                return Value();
                            })}};
        return stage::Consumable::create(T{{"type", type},
                                           {"value", value},
                                           {"display", DisplayRef::wrap(icon)},
                                           {"x", 100},
                                           {"y", 100},
                                           {"name", "potion"},
                                           {"delegate", delegate}});
    }
    std::vector<std::string> heard;
    std::shared_ptr<platform::Rect> behind;
    int behindTaps = 0;
};

TEST_F(Consumable, RestoreHealsAHurtTargetOnce) {
    struct Case {
        double health, after;
        bool used;
    };
    // With a value of 30, health 80 would reach 110 and stops at 100, while 50 becomes 80. A full
    // target and one at 0 leave the pickup live and unreported, so it neither wastes itself nor
    // revives.
    for (const Case& c :
         {Case{80, 100, true}, Case{50, 80, true}, Case{100, 100, false}, Case{0, 0, false}}) {
        heard.clear();
        auto pickup = make("restore", 30);
        auto target = makeEntity(1, 1, c.health);
        pickup->useTo(T{{"target", target}});
        EXPECT_EQ(target->v->path({"model", "health"}), Value(c.after));
        EXPECT_EQ(pickup->live(), !c.used);
        EXPECT_EQ(heard, c.used ? std::vector<std::string>{"use"} : std::vector<std::string>{});
        // An unused pickup is taken away here so that it does not stay around for the next case.
        if (pickup->live()) pickup->remove();
    }
    // A type other than restore must leave the hurt target's health at 50.
    auto other = make("bomb", 30);
    auto target = makeEntity(1, 1, 50);
    other->useTo(T{{"target", target}});
    EXPECT_EQ(target->v->path({"model", "health"}), Value(50));
    other->remove();
}

TEST_F(Consumable, TapsReportOnceAndStopThere) {
    auto pickup = make("restore", 30);
    EXPECT_EQ(pickup->v->get("name"), Value("potion"));
    harness.tap(100, 100);
    harness.advance(50);
    EXPECT_EQ(heard, std::vector<std::string>{"tap"});
    EXPECT_EQ(behindTaps, 0);
    pickup->remove();
    // The same spot is tapped again: with the pickup gone the tap reaches the rectangle, which
    // shows that the pickup was what held back the first one.
    harness.tap(100, 100);
    harness.advance(50);
    EXPECT_EQ(heard, std::vector<std::string>{"tap"});
    EXPECT_EQ(behindTaps, 1);
}

}  // namespace
}  // namespace stage

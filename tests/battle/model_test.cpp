/*
 * Tests how StatModel combines an attacker's values with a defender's anti_ values, chances, force
 * flags and hung modifiers, how timed values follow the clock, and how StatBlock stores, compares
 * and orders its keys. The fixture swaps the global clock and random source for a member variable
 * and a generator with a fixed seed, so time moves only when a test changes clock and rolls repeat
 * from run to run. Modifiers report to a Recorder, which shows what a lookup touched.
 */
#include "battle/model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>
#include <random>

#include "battle/battleevent.h"
#include "battle/services.h"

namespace battle {
namespace {

struct Heard {
    std::string phase;
    std::shared_ptr<StatModel> subject, object;
    std::optional<double> value;
};

struct Recorder : foundation::EventTarget, foundation::Notifier {
    std::vector<Heard> events;
    foundation::Reply notify(foundation::NotifyEvent& event) override {
        // An event without battle fields is still kept by its phase, with null models and no
        // value, so phases() lists it too.
        const BattleFields* f = findBattleFields(event);
        events.push_back({event.phase, f ? f->subject : nullptr, f ? f->object : nullptr,
                          f ? f->value : std::nullopt});
        return nullptr;
    }
    std::vector<std::string> phases() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.phase);
        return out;
    }
};

class ModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setClockSource([this] { return clock; });
        setRandomSource([this](std::int64_t a, std::int64_t b) {
            return std::uniform_int_distribution<std::int64_t>{a, b}(generator);
        });
    }
    void TearDown() override {
        // The sources are global and their lambdas hold this fixture's address. Without clearing
        // them, a later call would read a destroyed clock or generator.
        setClockSource({});
        setRandomSource({});
    }
    // A modifier model hung on `owner` under `name`, reporting to a recorder.
    std::shared_ptr<Recorder> hang(const std::shared_ptr<StatModel>& owner, const StatBlock& stats,
                                   const std::string& name = "mod") {
        auto modifier = StatModel::create(stats);
        auto recorder = std::make_shared<Recorder>();
        modifier->delegate = foundation::Delegate(recorder);
        owner->outer[name] = modifier;
        // Keeps the recorder alive for callers such as share() that drop the returned pointer.
        recorders.push_back(recorder);
        return recorder;
    }
    // Plays 10000 hits between one pair of models and gives the fraction whose result contains the
    // key. With forbidDefender the defender gets a modifier with the matching flag, for
    // "knockback" anti_knockback_chance_force.
    double share(const StatBlock& attacker, const StatBlock& defender, const std::string& key,
                 bool forbidDefender = false) {
        auto a = StatModel::create(attacker);
        auto d = StatModel::create(defender);
        if (forbidDefender) hang(d, {{"anti_" + key + "_chance_force", true}});
        int present = 0;
        for (int i = 0; i < 10000; ++i) present += a->interaction("hit", d).contains(key);
        return present / 10000.0;
    }

    std::int64_t clock = 1000;
    std::mt19937_64 generator{42};
    std::vector<std::shared_ptr<Recorder>> recorders;
};

TEST_F(ModelTest, OpponentAntiValuesLowerTheAttack) {
    // In the third case 50 percent of the attack 10 takes 5 and the flat 4 comes off after that,
    // leaving 1; taking the flat part first would leave 3. A result of exactly 0 stays a value (10
    // - 10), but one below 0 does not (10 - 12).
    struct Case {
        StatBlock defender;
        std::optional<double> attack;
    } cases[] = {
        {{{"anti_attack", 10}}, 0.0},
        {{{"anti_attack", 12}}, std::nullopt},
        {{{"anti_attack", 4}, {"anti_attack_percent", 50}}, 1.0},
        {{}, 10.0},
    };
    for (const auto& c : cases) {
        auto attacker = StatModel::create({{"attack", 10}});
        auto result = attacker->interaction("hit", StatModel::create(c.defender));
        EXPECT_EQ(result.number("attack"), c.attack) << c.defender.toJson().dump();
        EXPECT_FALSE(result.contains("knockback")) << "0 is no value";
    }
}

TEST_F(ModelTest, ForceFlagsForbidOrCancel) {
    auto defender = StatModel::create();
    auto heard = hang(defender, {{"anti_attack_chance_force", true}});

    auto attacker = StatModel::create({{"attack", 10}});
    EXPECT_FALSE(attacker->interaction("hit", defender).contains("attack"));
    auto forced = std::find_if(heard->events.begin(), heard->events.end(),
                               [](auto& e) { return e.phase == "anti_attack_chance_force"; });
    ASSERT_NE(forced, heard->events.end());
    // The report carries the amount that was stopped, with the attacker as subject and the
    // modifier's owner, not the modifier itself, as object.
    EXPECT_EQ(forced->value, 10.0);
    EXPECT_EQ(forced->subject, attacker);
    EXPECT_EQ(forced->object, defender);

    // A force flag on each side cancels out, and the attack gets through whole.
    auto both = StatModel::create({{"attack", 10}, {"attack_chance_force", true}});
    EXPECT_EQ(both->interaction("hit", defender).number("attack"), 10.0);
}

TEST_F(ModelTest, ChanceRulesOverManyRolls) {
    // Over 10000 rolls at 30 percent the standard deviation is about 0.005, so a margin of 0.02 is
    // some four times that and leaves room for another seed.
    EXPECT_NEAR(share({{"knockback", 15}, {"knockback_chance", 30}}, {}, "knockback"), 0.30, 0.02);
    EXPECT_EQ(share({{"knockback", 15}, {"knockback_chance", 30}}, {}, "knockback", true), 0.0);
    // A chance of 0 counts as no chance given, not as "never": the knockback comes on each hit, as
    // it does with a chance above 100.
    EXPECT_EQ(share({{"knockback", 15}, {"knockback_chance", 0}}, {}, "knockback"), 1.0);
    EXPECT_EQ(share({{"knockback", 15}, {"knockback_chance", 120}}, {}, "knockback"), 1.0);

    // A defender without stats of its own still resists this one: the default
    // anti_change_mushroom_chance is 100, which outweighs the attacker's 30.
    auto mushroom = StatModel::create({{"change_mushroom", 5}, {"change_mushroom_chance", 30}});
    auto plain = StatModel::create();
    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE(mushroom->interaction("debuff", plain).contains("change_mushroom"));
}

TEST_F(ModelTest, DefenderModifierHearsOnlyTheAntiKeysItHolds) {
    auto attacker = StatModel::create({{"attack", 10}, {"attack_strong", 3}});
    auto defender = StatModel::create();
    auto heard = hang(defender, {});
    auto result = attacker->interaction("hit", defender);
    // The modifier was given no stats, yet it hears these lookups. attack is looked up in a flat
    // and a percent form, attack_strong only in the flat one, and neither value changes.
    EXPECT_EQ(heard->phases(), (std::vector<std::string>{"anti_attack", "anti_attack_percent",
                                                         "anti_attack_strong"}));
    EXPECT_EQ(result.number("attack"), 10.0);
    EXPECT_EQ(result.number("attack_strong"), 3.0);
}

TEST_F(ModelTest, LiveModifierAddsAndExpiredOneOnlyReportsExpire) {
    auto owner = StatModel::create({{"attack", 10}});
    auto heard = hang(owner, {{"attack", 5}, {"expire_time", 2000}});
    // The clock stands at 1000, before expire_time 2000, so the modifier's 5 is added to the
    // owner's 10.
    EXPECT_EQ(owner->interaction("hit", nullptr).number("attack"), 15.0);

    clock = 2001;
    // Clears what the live lookup reported, so that the loop below can ask for nothing but
    // "expire". The expired modifier is not dropped after its first report, so two lookups give at
    // least two.
    heard->events.clear();
    EXPECT_EQ(owner->interaction("hit", nullptr).number("attack"), 10.0);
    EXPECT_EQ(owner->interaction("hit", nullptr).number("attack"), 10.0);
    ASSERT_FALSE(heard->events.empty());
    for (const auto& e : heard->events) EXPECT_EQ(e.phase, "expire");
    EXPECT_GE(heard->events.size(), 2u) << "reported on each lookup";
}

TEST_F(ModelTest, PauseMovesTheClocksOnce) {
    auto model = StatModel::create({{"expire_time", 9000}, {"apply_time", 1500}});
    model->resume();  // without a pause: nothing
    EXPECT_EQ(model->inner.number("expire_time"), 9000.0);

    model->pause();
    // The pause lasts from 1000 to 6000. Both stored times move on by those 5000, expire_time from
    // 9000 to 14000 and apply_time from 1500 to 6500, so the time left is the same as before the
    // pause.
    clock += 5000;
    model->resume();
    EXPECT_EQ(model->inner.number("expire_time"), 14000.0);
    EXPECT_EQ(model->inner.number("apply_time"), 6500.0);
    EXPECT_EQ(model->inner.number("paused_time"), 5000.0);

    // This resume has no pause before it. If the earlier pause were still remembered, the times
    // would move a second time.
    clock += 1000;
    model->resume();
    EXPECT_EQ(model->inner.number("expire_time"), 14000.0);
    EXPECT_EQ(model->inner.number("paused_time"), 5000.0);
}

TEST_F(ModelTest, RemainRenewalAndApply) {
    EXPECT_EQ(StatModel::create()->remain(), -1000.0);

    auto timed = StatModel::create({{"duration_time", 3000}});
    timed->renewal(5000);
    // The new end counts from the clock and takes in both the model's own duration and the
    // argument: 1000 + 3000 + 5000 = 9000.
    EXPECT_EQ(timed->inner.number("expire_time"), 1000.0 + 8000.0);

    auto ticking = StatModel::create({{"interval_time", 100}, {"apply_time", 1000}});
    auto recorder = std::make_shared<Recorder>();
    ticking->delegate = foundation::Delegate(recorder);
    // From apply_time 1000 with an interval of 100, the ticks at 1100, 1200 and 1300 are due, so
    // one call reports three. apply_time then stands at the last tick and not at 1350, which lets
    // the odd 50 count towards the next one.
    clock = 1350;
    ticking->apply();
    EXPECT_EQ(recorder->phases(), (std::vector<std::string>{"apply", "apply", "apply"}));
    EXPECT_EQ(ticking->inner.number("apply_time"), 1300.0);
}

TEST_F(ModelTest, StoredValuesFromOutsideRecords) {
    auto block = StatBlock::fromJson(nlohmann::json::parse(
        R"({"attack":"12.5","mana":"lots","flag":false,"on":true,"health":0})"));
    // The lookups differ in what they accept: number() also reads numeric text, held() refuses
    // false and text that is no number, and value() refuses 0 as well.
    EXPECT_EQ(block.number("attack"), 12.5);
    EXPECT_FALSE(block.number("mana"));
    EXPECT_FALSE(block.held("mana"));
    StatBlock laid{{"mana", 50}};
    laid.overlay(block);
    EXPECT_FALSE(laid.number("mana")) << "text over a number leaves no value";
    EXPECT_FALSE(block.held("flag"));
    EXPECT_TRUE(block.held("on"));
    EXPECT_TRUE(block.held("health")) << "0 is held";
    EXPECT_FALSE(block.value("health")) << "but has no value";
    // Pins the size of the default table, so a key added or lost there shows up here.
    EXPECT_EQ(StatModel::defaults().size(), 104u);
    EXPECT_EQ(StatModel::defaults().number("anti_change_mushroom_chance"), 100.0);
    EXPECT_TRUE(StatModel::create()->interaction("nothing", nullptr).empty());
}

TEST_F(ModelTest, BlocksOverlayCopyAndCompareByContent) {
    StatBlock listed{{"move_speed", 1}, {"attack", 2}, {"move_speed", 3}};
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.number("move_speed"), 1.0) << "the first of two equal keys counts";
    // Overlaying works the other way round from the list above: the later value wins, so attack
    // goes from 2 to 5, while move_speed is not in the new block and stays 1.
    listed.overlay(StatBlock{{"zeta", 4}, {"attack", 5}, {"barrier", true}});
    std::vector<std::string> keys;
    for (const auto& [key, value] : listed) keys.push_back(key);
    // Sorted so that this test does not depend on the walking order, which has its own test below.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"attack", "barrier", "move_speed", "zeta"}));
    EXPECT_EQ(listed.number("attack"), 5.0);
    EXPECT_EQ(listed.toJson(), nlohmann::json::parse(
                                   R"({"attack":5,"barrier":true,"move_speed":1,"zeta":4})"));

    StatBlock copy = listed;
    copy.set("attack", 6.0);
    EXPECT_EQ(listed.number("attack"), 5.0) << "a copy is its own";
    StatBlock other;
    for (const char* key : {"zeta", "move_speed", "barrier", "attack"})
        other.set(key, *listed.find(key));
    EXPECT_EQ(other, listed) << "made in another order";
    other.erase("barrier");
    // Erasing a key that is not there is allowed and changes nothing.
    other.erase("absent");
    EXPECT_FALSE(other.contains("barrier"));
    EXPECT_NE(other, listed);
    EXPECT_FALSE(StatBlock{}.find("attack"));
}

// The accented keys are written as two literals because a hex escape runs on through hex digits
// and would swallow the c of "clair". The keys with a zero inside are given a length of 3, since a
// plain literal would end at the zero.
TEST_F(ModelTest, KeysAreFoundAndOrderedByLengthThenText) {
    // Shared first bytes, high bytes, embedded zeros, and keys past any packed length.
    const std::vector<std::string> keys = {
        "attack_rate", "attack_time", "attack", "attack_", "attack_damage_rate",
        "attack_damage_ratf", "\xC3\xA9" "clair", "\x7F" "clair", std::string("a\0b", 3),
        std::string("a\0a", 3), "", "b", std::string(300, 'x') + "b",
        std::string(300, 'y') + "a", std::string(254, 'z'), std::string(255, 'a'),
        std::string(256, 'a')};
    StatBlock block;
    // Filled from last to first, with each key's position as its value, so a key mixed up with
    // another shows as a wrong number. The test i-- > 0 compares before it counts down, so the
    // unsigned index reaches 0 and the loop still ends.
    for (std::size_t i = keys.size(); i-- > 0;) block.set(keys[i], static_cast<double>(i));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(block.number(keys[i]), static_cast<double>(i));
    }
    // Near misses: "attack_rat" starts two stored keys, "attack_ratf" ends like a longer one, and
    // "a" and "\xC3" are only first bytes of stored keys.
    for (const std::string absent : {"attack_rat", "attack_ratf", "attack__", "a", "\xC3"})
        EXPECT_FALSE(block.contains(absent)) << absent;
    // Differs only in its last byte from a stored key of the same length, 301, so a match on
    // length and leading bytes is not enough.
    EXPECT_FALSE(block.contains(std::string(300, 'x') + "a"));

    std::vector<std::string> walked;
    for (const auto& [key, value] : block) walked.push_back(key);
    std::vector<std::string> expected = keys;
    // Shorter keys come first, starting with the empty one. Equal lengths compare as unsigned
    // bytes, so the seven-byte key that begins with 0xC3 follows "attack_".
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    EXPECT_EQ(walked, expected);
}

TEST_F(ModelTest, SubmitGivesUnrolledValues) {
    auto model = StatModel::create({{"knockback", 15}, {"knockback_chance", 30}});
    // Here the defender's anti value is already taken off, 15 - 5 = 10, but the chance is handed
    // over as 30 and not rolled; interaction() would leave knockback out of most results.
    auto values = model->submit("knockback", StatModel::create({{"anti_knockback", 5}}));
    EXPECT_EQ(values.number("knockback"), 10.0);
    EXPECT_EQ(values.number("knockback_chance"), 30.0);
    EXPECT_FALSE(values.contains("knockback_force"));
}

}  // namespace
}  // namespace battle

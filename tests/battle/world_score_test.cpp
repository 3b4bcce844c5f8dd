/*
 * Checks what a battle pays out and how its timed effects behave: combo scores, coins and items,
 * shop slots, modifiers and enemy replacement. Tests start a world through the shared fixture,
 * adjust the current wave's design in place, then kill enemies or dispatch events. Results are
 * read from the world's record, from the events the scene heard, or from the "game" preferences,
 * which hold the final result once exit() has run. Timing matters throughout, because combos,
 * delays and modifiers all follow the harness clock.
 */
#include <gtest/gtest.h>

#include "battle/battleevent.h"
#include "battle/buffer.h"
#include "foundation/addedstring.h"
#include "worldfixture.h"

namespace battle {
namespace {

class WorldScoreTest : public WorldFixture {
  protected:
    // The real catalogue functions in place of the fixture's recorders.
    void realWords() {
        // Registers each saved function again and empties the list, so a second call changes
        // nothing. Tests that need real effects call this after start(); the others keep the
        // recorders and read calls.
        for (auto& [word, fn] : saved) registerBuff(word, fn);
        saved.clear();
    }
    // Summons a test zombie at (300, 200) and lays the given stats over its own. An empty block
    // leaves the class values alone, and a failed summon returns null.
    std::shared_ptr<Actor> enemy(StatBlock model = {}) {
        auto z = world->summonBasic(&kit::TestZombie::classData(), 300, 200);
        if (z && !model.empty()) z->model->inner.overlay(model);
        return z;
    }
    // Sends the death action directly, so no damage has to be dealt first.
    void kill(const std::shared_ptr<Actor>& z) { z->action(ActionEvent{"death"}); }
    std::string game(const std::string& key) {
        return foundation::TempPreference.get("game", key, "<none>");
    }
};

TEST_F(WorldScoreTest, ComboBonusTable) {
    start();
    auto& design = world->wave().design;
    design.combo_each_bonus = 0;
    design.combo_bonus_limit.reset();
    // Entry n - 1 is the bonus for a combo of n: a combo of 3 gives 1 and a combo of 10 gives 20.
    const double bonus[] = {0, 0, 1, 2, 5, 6, 10, 12, 18, 20};
    for (std::size_t n = 1; n <= 10; ++n) EXPECT_EQ(world->calculation("combo", n), bonus[n - 1]);
    // With a limit of 3, a combo of 10 gives 2, the same as the table's value for a combo of 4.
    design.combo_bonus_limit = 3;
    EXPECT_EQ(world->calculation("combo", 10), 2);
    design.combo_bonus_limit.reset();
    // A per-combo bonus of 1 lifts a combo of 5 from 5 to 10.
    design.combo_each_bonus = 1;
    EXPECT_EQ(world->calculation("combo", 5), 10);
    EXPECT_EQ(world->calculation("hit", 7), 1);
    EXPECT_FALSE(world->calculation("other", 1));
}

TEST_F(WorldScoreTest, KillRunsScoreAndEndInTheResult) {
    start();
    harness.advance(100);
    world->wave().design.combo_each_bonus = 0;
    world->wave().design.kill_each_bonus = 1;
    // ln 100 is about 4.6, so each kill is worth 4 x 2 = 8 before any combo bonus.
    const double each = std::floor(std::log(100.0)) * 2;  // TestZombie health 100
    double expected = 0;
    const double bonus[] = {0, 0, 1, 2, 5};
    // Kills 500 ms apart stay in one run. Five kills give 5 x 8 plus bonuses of 0 + 0 + 1 + 2 + 5,
    // which is 48.
    for (double b : bonus) {
        kill(enemy());
        expected += each + b;
        EXPECT_EQ(world->record().score, expected);
        harness.advance(500);
    }
    // Together with the last 500 ms this leaves a gap of 1700 ms, which ends the run. The sixth
    // kill therefore earns only its 8, for 56.
    harness.advance(1200);
    kill(enemy());
    expected += each;
    EXPECT_EQ(world->record().score, expected);

    // A shot's hit adds 1.
    auto hit = enemy();
    auto collision = makeEvent("actor", "collision", hit);
    world->notify(collision);
    EXPECT_EQ(world->record().score, expected + 1);
    // The record also carries the score in encoded form. Decoding must give the same whole number
    // as text, here "57".
    ASSERT_TRUE(world->record().score_code);
    EXPECT_EQ(foundation::desecure(*world->record().score_code),
              std::to_string(static_cast<long long>(expected + 1)));

    // A big enemy: floor(ln 1000) x 2.
    world->wave().design.health = 10;
    auto big = enemy();
    world->wave().design.health.reset();
    const double before = world->record().score;
    // The wait ends any run, so the difference is the kill value alone: 6 x 2 = 12.
    harness.advance(2000);
    kill(big);
    EXPECT_EQ(world->record().score - before, 12);

    // Cleared by a boss: no score, no count.
    auto spared = enemy();
    spared->model->state.indemnity = Indemnity::none();
    harness.advance(2000);
    const double untouched = world->record().score;
    kill(spared);
    EXPECT_EQ(world->record().score, untouched);

    world->exit();
    // The longest run was the first five kills.
    EXPECT_EQ(game("combo_max_kill"), "5");
    auto log = nlohmann::json::parse(game("event_log"));
    // Five kills in the run, one after the gap and the big one make 7. The enemy that was only hit
    // and the spared one are not counted.
    EXPECT_EQ(log["kill"]["MST_TEST_N"], 7);
    const double score = std::stod(game("score"));
    EXPECT_EQ(score, world->record().score);
    EXPECT_EQ(std::stod(game("score_total")), score + std::stod(game("score_bonus")));
    // The bonus is the top combo of 5 times the last wave count times the wave's factor, with a
    // missing factor taken as 0.
    EXPECT_EQ(std::stod(game("score_bonus")), 5 * std::stod(game("last_wave_count")) *
                                                  world->wave().design.combo_max_bonus.value_or(0));
}

TEST_F(WorldScoreTest, HudCountsTheKillRun) {
    start();
    harness.advance(100);
    std::vector<double> shown;
    for (int i = 0; i < 5; ++i) {
        kill(enemy());
        harness.advance(100);  // one tick
        // The counter may not exist yet or may hold no value, so only real readings are kept. Five
        // kills show 1 to 4 and never 5.
        auto* number = world->ui()->numbers()->comboNumber();
        if (number && number->value()) shown.push_back(*number->value());
    }
    EXPECT_EQ(shown, (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(WorldScoreTest, BattleWithoutKillsOrCoins) {
    start();
    harness.advance(500);
    world->pause();
    harness.advance(10000);
    world->resume();
    harness.advance(500);
    world->exit();
    // Combo and bonus are written even when they are zero, but gain_gold is left out entirely when
    // no coin was gained.
    EXPECT_EQ(game("combo_max_kill"), "0");
    EXPECT_EQ(game("score_bonus"), "0");
    EXPECT_EQ(game("event_log"), R"({"kill":{}})");
    EXPECT_EQ(game("gain_gold"), "<none>");
    // Play time includes the pause: 500 + 10000 + 500 = 11000 ms.
    EXPECT_GE(std::stod(game("play_time")), 11000);
}

TEST_F(WorldScoreTest, DropsFollowTheTables) {
    start();
    harness.advance(100);
    // This is a reference into the running wave, so each change below applies to the next kill.
    auto& info = world->wave().design.indemnityInfo;
    // A forced drop picks its item.
    auto z = enemy();
    z->model->state.indemnity = Indemnity::forced("items", "ITEM_SHOP_BLOOD50");
    scene.heard.clear();
    kill(z);
    bool picked = false;
    for (const auto& h : scene.heard)
        picked |= h.phase == "item" && h.fields.state == "pick" &&
                  h.fields.code == std::optional<std::string>("ITEM_SHOP_BLOOD50");
    EXPECT_TRUE(picked);

    // Coins: the gold row worth 100 grows the gold at once.
    info.name_list = {"gold"};
    info.percent_list = {1};
    info.gold.percent_list->byType["normal"] = {1, 0, 0, 0};
    kill(enemy());
    EXPECT_EQ(world->record().gold, 100);
    info.gold.percent_list->byType["normal"] = {0, 0, 0, 5};
    kill(enemy());
    EXPECT_EQ(world->record().gold, 100);

    // Items with all weights 0 pick nothing.
    info.name_list = {"items"};
    info.items.percent_list = {0, 0};
    scene.heard.clear();
    kill(enemy());
    EXPECT_EQ(scene.count("item"), 0);

    world->exit();
    EXPECT_EQ(game("gain_gold"), "100");
}

TEST_F(WorldScoreTest, CoinsStartAtTheirSubjectOrAtARandomPoint) {
    start();
    harness.advance(100);
    // Each type gets one possible row, so the amounts are fixed: "goldking" pays 100 and "normal"
    // pays 10.
    auto& rows = world->wave().design.indemnityInfo.gold.percent_list->byType;
    rows["goldking"] = {1, 0, 0};
    rows["normal"] = {0, 1, 0};
    auto boss = enemy();
    boss->group->x = 350;
    boss->group->y = 180;
    // Dispatches one gold drop and returns the effect it appended. The size check ensures that
    // back() is the new coin and not an older one.
    auto coin = [&](const std::shared_ptr<Actor>& subject, std::optional<std::string> type) {
        WorldFields f;
        f.state = "gold";
        f.subject = subject;
        f.gainType = std::move(type);
        const auto before = world->effectGroup().size();
        world->dispatch("indemnity", f);
        EXPECT_EQ(world->effectGroup().size(), before + 1);
        return world->effectGroup().back();
    };
    auto gold = coin(boss, "goldking");
    EXPECT_EQ(gold->group()->x, 350);
    EXPECT_EQ(gold->group()->y, 180);
    EXPECT_EQ(gold->sprite() ? gold->sprite()->xScale : 1.5, 1.5);
    EXPECT_EQ(world->record().gold, 100);
    // Once its subject is removed, a coin can no longer start there and lands at a random point
    // inside x 100 to 380 and y 100 to 220.
    boss->remove();
    for (int i = 0; i < 20; ++i) {
        auto silver = coin(boss, std::nullopt);
        EXPECT_GE(silver->group()->x, 100);
        EXPECT_LE(silver->group()->x, 380);
        EXPECT_GE(silver->group()->y, 100);
        EXPECT_LE(silver->group()->y, 220);
    }
    // The first coin's 100 plus 20 coins of 10 make 300.
    EXPECT_EQ(world->record().gold, 300);
}

TEST_F(WorldScoreTest, GoldOptionChangesWhatTheDropsSee) {
    start();
    harness.advance(100);
    realWords();
    // The option source is shared by the whole process. It has to be set before weapon() reads it
    // and cleared afterwards, or later tests would see this option.
    setWeaponOptionSource([] { return std::vector<WeaponOption>{{"gold_chance", 5, {}}}; });
    BuffParams p;
    p.world = world;
    p.actor = heroine();
    weapon(p);
    setWeaponOptionSource(nullptr);
    EXPECT_EQ(world->wave().design.indemnityInfo.gold.percent_list->byType["normal"],
              (std::vector<double>{0, 10, 25, 65}));
}

TEST_F(WorldScoreTest, SlotItemRunsItsEffectHalfASecondLater) {
    catalogue["ITEM_SHOP_SBULLET"] = {{"raw",
                                       {{"use",
                                         {{"continuousTime", 40000},
                                          {"addPercent", 500},
                                          {"actionFunctionName", "magicrune"}}}}}};
    foundation::TempPreference.set("shop", "slot_1", "ITEM_SHOP_SBULLET");
    start();
    harness.advance(100);
    realWords();
    auto her = heroine();
    // A base attack of 10 keeps the sums simple: adding 500 percent gives 10 + 50 = 60.
    her->model->inner.set("attack", 10);
    WorldFields tap;
    tap.state = "use";
    tap.type = "touch";
    tap.slotNum = 1;
    world->dispatch("item", tap);
    bool used = false;
    for (const auto& h : scene.heard) used |= h.phase == "item" && h.fields.state == "used";
    EXPECT_TRUE(used);
    // Using the item empties the shop slot and notes its code under the game's own key.
    EXPECT_EQ(foundation::TempPreference.get("shop", "slot_1"), std::nullopt);
    EXPECT_EQ(game("slot_1_use"), "ITEM_SHOP_SBULLET");
    // Asks for the attack as a hit would see it, with active modifiers included; the inner stats
    // alone would not show the rune.
    auto attack = [&] { return her->model->interaction("hit", nullptr).numberOr("attack", 0); };
    // The effect starts 500 ms after the tap: it is absent at 450 ms and present at 550 ms. It
    // lasts 40000 ms, so it and its icon are gone at 40550 ms.
    harness.advance(450);
    EXPECT_EQ(attack(), 10);
    harness.advance(100);
    EXPECT_EQ(attack(), 60);
    EXPECT_EQ(world->ui()->buffIcons().count("ITEM_SHOP_SBULLET"), 1u);
    harness.advance(40000);
    EXPECT_EQ(attack(), 10);
    EXPECT_EQ(world->ui()->buffIcons().count("ITEM_SHOP_SBULLET"), 0u);

    // The spent slot and the blessing's tap do nothing.
    scene.heard.clear();
    world->dispatch("item", tap);
    catalogue["ITEM_SHOP_DEVILBLASS"] = {
        {"raw", {{"use", {{"isTouchEvent", false}, {"actionFunctionName", "blassofdevil"}}}}}};
    foundation::TempPreference.set("shop", "slot_2", "ITEM_SHOP_DEVILBLASS");
    // An item with isTouchEvent false cannot be used by tapping, so it stays in its slot.
    tap.slotNum = 2;
    world->dispatch("item", tap);
    EXPECT_EQ(scene.count("item"), 2);  // the two taps themselves, nothing more
    EXPECT_EQ(foundation::TempPreference.get("shop", "slot_2"),
              std::optional<std::string>("ITEM_SHOP_DEVILBLASS"));
}

TEST_F(WorldScoreTest, BlessingSavesHerOnce) {
    catalogue["ITEM_SHOP_DEVILBLASS"] = {
        {"raw",
         {{"use",
           {{"isTouchEvent", false},
            {"actionFunctionName", "blassofdevil"},
            {"barrier", {{"continuousTime", 5000}}},
            {"hppotion", {{"addPercent", 1000}}},
            {"berserktotem", {{"continuousTime", 6000}, {"addPercent", 100}}}}}}}};
    foundation::TempPreference.set("shop", "slot_2", "ITEM_SHOP_DEVILBLASS");
    start();
    harness.advance(600);
    realWords();
    auto her = heroine();
    her->model->state.health_damage = 90;
    // Raises the death check by hand. The blessing in slot 2 answers it with a resurrection
    // instead of a death, and is spent in doing so.
    auto check = makeEvent("actor", "death_check", her);
    world->notify(check);
    EXPECT_EQ(her->actionNames().back(), "resurrection");
    EXPECT_TRUE(world->playerGroup().contains(*her));
    EXPECT_EQ(game("slot_2_use"), "ITEM_SHOP_DEVILBLASS");
    // The three parts of the blessing arrive after a delay: the potion clears the damage, and the
    // barrier and the totem sit among the outer modifiers.
    harness.advance(550);
    EXPECT_EQ(her->model->state.health_damage, 0);
    EXPECT_EQ(her->model->outer.count("barrier"), 1u);
    EXPECT_EQ(her->model->outer.count("buffberserktotem"), 1u);

    // The slot is now empty, so a second check ends in her death.
    auto again = makeEvent("actor", "death_check", her);
    world->notify(again);
    EXPECT_EQ(her->actionNames().back(), "player_death");
}

TEST_F(WorldScoreTest, ModifiersEndOnBattleTimeAcrossAPause) {
    start();
    harness.advance(100);
    auto z = enemy();
    BufferParams b;
    b.name = "slow";
    b.model = StatBlock{{"move_delta", -5}, {"duration_time", 3000}};
    std::optional<std::int64_t> ended;
    // On expiry this notes the time and removes the buffer. The event's target is the stat model,
    // and the buffer is reached as the object behind that model's delegate.
    b.delegate = foundation::Delegate([&](foundation::NotifyEvent& e) {
        if (e.phase != "expire") return;
        ended = harness.now();
        std::dynamic_pointer_cast<Buffer>(
            std::dynamic_pointer_cast<StatModel>(e.target)->delegate.object())
            ->remove();
    });
    auto slow = Buffer::create(b);
    const auto start = harness.now();
    slow->apply(z);
    // Battle time before the check is 1000 + 1900 = 2900 ms, short of the 3000 ms duration; 200
    // more pass it. On the harness clock the end falls at 13000 ms because of the 10000 ms pause,
    // with under 17 ms allowed for the frame step.
    harness.advance(1000);
    world->pause();
    harness.advance(10000);
    world->resume();
    harness.advance(1900);
    EXPECT_FALSE(ended);
    harness.advance(200);
    ASSERT_TRUE(ended);
    EXPECT_GE(*ended, start + 13000);
    EXPECT_LT(*ended, start + 13017);
    EXPECT_EQ(z->model->outer.count("slow"), 0u);
}

TEST_F(WorldScoreTest, BurnsAndRegenerationWaitOutAPause) {
    start();
    harness.advance(100);
    realWords();
    auto z = enemy();
    harness.advance(300);  // past the spawn protection
    BuffParams fire;
    fire.world = world;
    fire.actor = z;
    ASSERT_TRUE(newFireElemental(fire));
    auto her = heroine();
    BuffParams regen;
    regen.world = world;
    regen.actor = her;
    hpregen(regen);
    // She starts at half health so that regeneration has something to restore.
    her->model->state.health_damage = her->model->inner.numberOr("health", 0) / 2;
    const double hurt = her->model->state.health_damage;
    harness.advance(200);
    world->pause();
    harness.advance(10000);
    EXPECT_EQ(z->model->state.health_damage, 0);
    world->resume();
    harness.advance(350);
    // The burn ran 200 ms before the pause and 350 ms after it, and its damage of 11 shows only
    // now; the pause itself added none.
    EXPECT_EQ(z->model->state.health_damage, 11);
    // Regeneration has run 11550 ms of battle time without healing. The next 600 ms reach 12150 ms
    // and bring the first recovery.
    harness.advance(11000);
    EXPECT_EQ(her->model->state.health_damage, hurt);
    harness.advance(600);
    EXPECT_LT(her->model->state.health_damage, hurt);
}

TEST_F(WorldScoreTest, BombPickUpsMultiplyAFreshRecord) {
    start();
    harness.advance(100);
    world->wave().design.super_bomb_gap = 2;
    // Both pick-ups happen at the same moment. If the first altered a record that the second also
    // read, the two recorded percentages would differ.
    for (int i = 0; i < 2; ++i) {
        WorldFields pick;
        pick.state = "pick";
        pick.code = "ITEM_SHOP_HGRANADE";
        world->dispatch("item", pick);
    }
    harness.advance(600);
    std::vector<double> seen;
    for (const auto& c : calls)
        if (c.word == "superbomb" && c.data.is_object())
            seen.push_back(c.data.value("addPercent", 0.0));
    EXPECT_EQ(seen, (std::vector<double>{40, 40}));
}

TEST_F(WorldScoreTest, MushroomChangeReplacesTheEnemyWithoutDropOrScore) {
    // Static because the class registry is given a pointer to it; the entry is cleared at the end
    // of the test so that later tests do not find it.
    static const ClassData mushroom = [] {
        ClassData d;
        d.name = "zombiemushroom";
        d.base = &kit::TestZombie::classData();
        d.code = "MST_MUSHROOM_N";
        d.model = StatBlock{{"health", 200}};
        return d;
    }();
    registerEnemyClass("zombiemushroom", &mushroom);
    start();
    harness.advance(100);
    realWords();
    // A master that counts the events about its pet. The counter is shared with the delegate, so
    // it stays valid even if the boss goes first.
    struct Boss : Actor, PetMaster {
        std::shared_ptr<int> petEvents = std::make_shared<int>(0);
        foundation::Delegate summonPetDelegate() override {
            return foundation::Delegate(
                [count = petEvents](foundation::NotifyEvent&) { ++*count; });
        }
    };
    static const ClassData bossClass = [] {
        ClassData d;
        d.name = "petboss";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<Boss>(); };
        return d;
    }();
    // The cast is valid because the class data's make function builds a Boss.
    auto boss = std::static_pointer_cast<Boss>(Actor::create(bossClass, {}));
    auto z = enemy({{"anti_change_mushroom", 0}});
    z->state.masterActor = boss;
    z->model->state.health_damage = 40;
    const double score = world->record().score;
    const auto before = world->enemyGroup().size();
    BuffParams p;
    p.world = world;
    p.actor = z;
    newChangeMushroom(p);
    newChangeMushroom(p);  // a second request is ignored
    harness.advance(1100);
    EXPECT_FALSE(z->alive());
    std::shared_ptr<Actor> replacement;
    // The replacement is recognised by the address of its class data.
    for (auto& e : enemies())
        if (&e->classData() == &mushroom) replacement = e;
    ASSERT_TRUE(replacement);
    // Damage carries over as a share of health: 40 of 100 becomes 80 of 200.
    EXPECT_DOUBLE_EQ(replacement->model->state.health_damage, 80);
    EXPECT_GT(*boss->petEvents, 0);
    EXPECT_EQ(world->record().score, score);
    // One enemy left and one came, so the group's size is unchanged.
    EXPECT_EQ(world->enemyGroup().size(), before);
    EXPECT_EQ(scene.count("indemnity"), 0);
    registerEnemyClass("zombiemushroom", nullptr);
}

}  // namespace
}  // namespace battle

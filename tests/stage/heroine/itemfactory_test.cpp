/*
 * Checks what each item does to the heroine and the enemies, and how item icons are tapped and
 * spent. Tests call an item's function directly through `use` or make an icon and tap it, then
 * advance the stage's clock and read the results from the heroine's model, her buff registry, the
 * live views and the sounds played. `compose` has to run before any of this, while preferences and
 * sheet files that should count are changed before it. Times are chosen just before and just after
 * a deadline, so a shift in a duration shows up as a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/display.h"
#include "stage/actionfactory.h"
#include "stage/composerfixture.h"
#include "stage/consumable.h"
#include "stage/itemfactory.h"
#include "stage/skillbuff.h"
#include "stage/tablejson.h"
#include "stage/tablephase.h"
#include "stage/uibuffmanager.h"

namespace stage {
namespace {

using testing::Recorder;

// Adds item records and shortcuts to the composed stage. The shortcuts look values up afresh on
// each call, because a buff's entries appear and vanish while a test runs.
class ItemFactory : public testing::ComposedStageTest {
  protected:
    // The drop table's record of an item (game mode 1).
    static Value dropRecord(const char* name) {
        // Built once and shared by the tests, which is why a copy is handed out: the potion test
        // writes to its record, and that must not reach later uses. An item that is not listed
        // throws from `at`.
        static const std::map<std::string, Value> records = {
            {"hppotion", T{{"addpercent", 100}, {"resourceIcon", "resource/image/item_hp_potion.png"}}},
            {"magicrune", T{{"continuousTime", 8000}, {"addPercent", 1000},
                            {"resourceIcon", "resource/image/item_attackrune.png"}}},
            {"berserktotem", T{{"continuousTime", 8000}, {"resourceIcon", "resource/image/item_berserk_totem.png"}}},
            {"barrier", T{{"continuousTime", 8000}, {"resourceIcon", "resource/image/item_barrier.png"}}},
            {"superbomb", T{{"damage", 2000}, {"resourceIcon", "resource/image/item_super_bomb.png"}}},
        };
        return tablephase::copy(records.at(name));
    }
    static Value blessing() {
        return tablejson::fromJson(foundation::defaultdata::getItem())["blassofdevil"];
    }
    // Passes the same parameters an icon would gather, with the enemies as the list that the bomb
    // strikes. The return value tells whether the item took effect.
    Value use(const char* name, Value tDefault, Value type = T{}) {
        return itemfactory::module()->get(name)(
            T{{"keyName", name}, {"target", heroine}, {"targetList", enemies}, {"tDefault", tDefault}, {"type", type}});
    }
    // The live effect views playing `motion` as their "normal".
    std::vector<std::shared_ptr<battle::View>> playing(const std::string& motion) const {
        // Looks at the sequence a view was given as "normal", not at the motion it is in now.
        // Views that are no longer alive are passed over even if the group still lists them.
        std::vector<std::shared_ptr<battle::View>> out;
        stageManager().group("viewGroup")->forEach([&](const Key&, const Value& entry) {
            auto v = viewOf(entry);
            if (!v || !v->alive()) return;
            auto it = v->data().motion.find("normal");
            if (it != v->data().motion.end() && it->second == motion) out.push_back(v);
        });
        return out;
    }
    // Null both when no view plays the motion and when several do, so a test that asserts the
    // result also asserts that there is exactly one.
    std::shared_ptr<battle::View> only(const std::string& motion) const {
        auto all = playing(motion);
        return all.size() == 1 ? all.front() : nullptr;
    }
    TablePtr model() const { return heroine->v->get("model").table(); }
    Value attackDamage() const { return heroine->v->path({"control", "impact", "attack", "model", "damage"}); }
    Value buffOf(const char* name) const { return buffRegistry()->path({"group", name}); }
    // 1000 is far above her 50 health, but it still goes through the damage rule: a barrier's
    // defense can hold it off.
    void kill() {
        actionfactory::damageTarget(T{{"target", heroine}, {"value", 1000}});
    }
    void collide() {
        // What an impact tells the entity it strikes, after its damage.
        actionfactory::damageTarget(T{{"target", heroine}, {"value", 20}});
        notifyDelegate(heroine->r->get("delegate"), T{{"name", "collision"}, {"target", heroine}});
    }
};

TEST_F(ItemFactory, TheShowPlaysTitlesAndTheTargetsViews) {
    compose();
    use("hppotion", dropRecord("hppotion"));
    EXPECT_EQ(played("item_used.wav"), 1);
    auto back = only("itemtitleback");
    auto front = only("hppotiontitlefront");
    ASSERT_TRUE(back && front);
    auto ui = displayAs<platform::Group>(display["ui"]);
    // The two titles enclose the rest of the interface: the back one is the first child, drawn
    // under everything, and the front one is the last, drawn over everything.
    EXPECT_EQ(back->sprite()->parent(), ui.get());
    EXPECT_EQ(ui->indexOf(*back->sprite()), 0);
    EXPECT_EQ(ui->children().back().get(), front->sprite());
    EXPECT_DOUBLE_EQ(front->sprite()->x, 240);
    EXPECT_DOUBLE_EQ(front->sprite()->y, 160);
    auto field = only("fieldbackuse");
    auto aura = only("hppotionfront");
    ASSERT_TRUE(field && aura);
    auto* hs = heroine->view()->sprite();
    // The aura is placed relative to her sprite, 5 to the right and 50 up, not at a fixed point of
    // the screen.
    EXPECT_DOUBLE_EQ(aura->sprite()->x, hs->x + 5);
    EXPECT_DOUBLE_EQ(aura->sprite()->y, hs->y - 50);
    // The aura is still there at 900 ms and gone at 1100 ms. Since it loops, the end of its
    // sequence cannot be what removes it; the show's own time does.
    advance(900);
    EXPECT_TRUE(aura->alive());  // looping
    advance(200);
    EXPECT_FALSE(aura->alive());
    EXPECT_TRUE(playing("itemtitleback").empty());

    composer.sounds.clear();
    // With "ready" false the effect runs without the show, so there is neither a sound nor a
    // title. The sound list was emptied first, as it would still hold the first use.
    use("hppotion", dropRecord("hppotion"), T{{"ready", false}});
    EXPECT_EQ(played("item_used.wav"), 0);
    EXPECT_TRUE(playing("itemtitleback").empty());
}

TEST_F(ItemFactory, APotionHealsToTheMaximumAndReusesItsView) {
    compose();
    std::vector<double> heals;
    // Joins her event listeners to count the heals themselves, which the final health alone would
    // not reveal.
    actionfactory::groupInsert(T{{"group", heroine->r->path({"delegate", "eventListener"})},
                                 {"item", fn([&](const Value& e) -> Value {
                                      if (e["name"] == Value("changeHealth")) heals.push_back(e["value"].number());
                                      return {};
                                  })}});
    // From 10 health, 1000 percent would go far past the maximum; the result stops at 50 and is
    // still reported as one change.
    model()->set(Key("health"), 10);
    auto record = dropRecord("hppotion");
    record.table()->set(Key("addpercent"), 1000);
    EXPECT_EQ(use("hppotion", record), Value(true));
    EXPECT_EQ(health(heroine), 50);
    EXPECT_EQ(heals.size(), 1u);
    // The view is kept on the heroine under the item's name. A second potion has to find this same
    // value there, and only one such view may be playing.
    const Value view = heroine->v->path({"effect", "hppotion"});
    ASSERT_FALSE(view.isNil());
    advance(500);
    use("hppotion", dropRecord("hppotion"));
    EXPECT_EQ(heroine->v->path({"effect", "hppotion"}), view);
    EXPECT_EQ(playing("hppotionback").size(), 1u);
    // `addpercent` 0, or none, heals nothing.
    model()->set(Key("health"), 10);
    use("hppotion", T{{"addpercent", 0}});
    // Text in place of a number counts as no percentage at all, so her health stays at 10.
    use("hppotion", T{{"addpercent", "much"}});
    EXPECT_EQ(health(heroine), 10);
}

TEST_F(ItemFactory, ASecondRuneLengthensTheFirst) {
    compose();
    // An attack damage of 30 raised by 1000 percent gives 30 + 300 = 330.
    heroine->v->path({"control", "impact", "attack", "model"}).table()->set(Key("damage"), 30);
    use("magicrune", dropRecord("magicrune"));
    EXPECT_EQ(attackDamage(), Value(330));
    auto rune = buffOf("magicrune").as<stage::SkillBuff>();
    ASSERT_TRUE(rune && rune->live());
    EXPECT_EQ(buffRegistry()->get("count"), Value(1));
    // The second rune comes at 3000 ms and runs 8000 ms from there, so the end moves from 8000 to
    // 11000. The checks below fall at 10900, still live, and at 11100, gone.
    advance(3000);
    use("magicrune", dropRecord("magicrune"));
    EXPECT_EQ(buffOf("magicrune").as<stage::SkillBuff>(), rune);
    // The second use lengthens the existing buff instead of applying its change again, so the
    // damage stays 330 and both the count and the tray stay at one entry.
    EXPECT_EQ(attackDamage(), Value(330));
    EXPECT_EQ(buffRegistry()->get("count"), Value(1));
    EXPECT_EQ(buffRegistry()->path({"ui", "list"}).table()->length(), 1u);
    EXPECT_EQ(playing("magicrunedown").size(), 1u);
    advance(7900);
    EXPECT_TRUE(rune->live());
    advance(200);
    EXPECT_FALSE(rune->live());
    // Ending the buff puts the damage back to the 30 from before and clears the rune from the
    // count and from the tray's display group.
    EXPECT_EQ(attackDamage(), Value(30));
    EXPECT_EQ(buffRegistry()->get("count"), Value(0));
    EXPECT_TRUE(buffRegistry()->path({"ui", "displayGroup", "magicrune"}).isNil());
}

TEST_F(ItemFactory, TheTotemFlagsSpMaximumWhileItStands) {
    compose();
    use("berserktotem", dropRecord("berserktotem"));
    EXPECT_EQ(model()->get("isSPMaximum"), Value(true));
    ASSERT_EQ(playing("berserkback").size(), 1u);
    advance(8100);
    // After its 8000 ms the flag is taken away, not set to false.
    EXPECT_TRUE(model()->get("isSPMaximum").isNil());
    // On a removed target only the show plays, and it still took effect.
    auto gone = enemy(20, 10);
    gone->remove();
    EXPECT_EQ(itemfactory::berserktotem(T{{"keyName", "berserktotem"}, {"target", gone},
                                          {"tDefault", dropRecord("berserktotem")}}),
              Value(true));
}

TEST_F(ItemFactory, ABarrierTakesTheHitsAndFlashes) {
    compose();
    model()->set(Key("defense"), 5);
    use("barrier", dropRecord("barrier"));
    EXPECT_EQ(model()->get("defense"), Value(1000));
    // The views are held here by the test, because the barrier's entry on the heroine is cleared
    // when it ends, while the views themselves fade for a little longer.
    const Value auras = heroine->v->path({"effect", "buff", "barrier"});
    std::vector<std::shared_ptr<battle::View>> fading;
    for (const char* k : {"front", "back", "center"}) {
        auto v = viewOf(auras[k]);
        ASSERT_TRUE(v && v->alive()) << k;
        fading.push_back(v);
    }
    // The flash is made together with the barrier and waits unseen; a collision only makes it
    // visible.
    auto flash = viewOf(heroine->v->path({"effect", "collision", "barrierDamage"}));
    ASSERT_TRUE(flash && flash->sprite());
    EXPECT_EQ(flash->sprite()->blendMode, platform::BlendMode::Screen);
    EXPECT_FALSE(flash->sprite()->isVisible);
    // The hit of 20 meets a defense of 1000, so her health remains 50 and only the sound and the
    // flash tell of it.
    collide();
    EXPECT_EQ(health(heroine), 50);
    EXPECT_EQ(played("item_barrier_damaged.wav"), 1);
    advance(20);
    EXPECT_TRUE(flash->sprite()->isVisible);
    // Angle and opacity vary from hit to hit, so only their ranges are checked: a whole number of
    // degrees from 0 to 360, and an alpha between 0.5 and 1.
    const double turn = flash->sprite()->rotation, alpha = flash->sprite()->alpha;
    EXPECT_TRUE(turn >= 0 && turn <= 360 && turn == std::floor(turn)) << turn;
    EXPECT_TRUE(alpha >= 0.5 && alpha <= 1.0) << alpha;

    advance(8000);  // its end: defense back, views fading
    EXPECT_EQ(model()->get("defense"), Value(5));
    EXPECT_TRUE(heroine->v->path({"effect", "buff", "barrier"}).isNil());
    EXPECT_TRUE(heroine->v->path({"effect", "collision", "barrierDamage"}).isNil());
    EXPECT_FALSE(flash->alive());
    for (const auto& v : fading) EXPECT_TRUE(v->alive());
    advance(600);
    for (const auto& v : fading) EXPECT_FALSE(v->alive());
    composer.sounds.clear();
    // Once the barrier is over, a collision must no longer reach its listener, or the sound would
    // still play.
    collide();
    EXPECT_EQ(played("item_barrier_damaged.wav"), 0);

    // A later barrier needs a flash of its own, since the first one was removed with its buff. The
    // hit shows that the new one is wired up as well.
    use("barrier", dropRecord("barrier"));
    advance(50);
    collide();
    EXPECT_EQ(played("item_barrier_damaged.wav"), 1);
    advance(20);
    EXPECT_TRUE(viewOf(heroine->v->path({"effect", "collision", "barrierDamage"}))->sprite()->isVisible);
}

TEST_F(ItemFactory, TheBombFallsExplodesAndHitsTheLivingEnemies) {
    compose();
    auto first = enemy(30, 10);
    auto dying = enemy(32, 10);
    auto hole = enemy(34, 10);
    auto last = enemy(36, 10);
    hole->remove();  // leaves a hole in the list
    // The first enemy's death takes the next one out of the field while the bomb walks.
    enemyRec.reply = [&](const Value& e) -> Value {
        if (e["name"] == Value("damage") && e["entity"].as<Entity>() == first && dying->live()) dying->remove();
        return {};
    };
    foundation::scriptRandom({40, 12});  // blasts every 40 ms, twelve of them
    EXPECT_EQ(use("superbomb", dropRecord("superbomb")), Value(true));
    auto bomb = only("before");
    ASSERT_TRUE(bomb);
    // The bomb starts at the top of the screen, halfway across, and falls to the middle at y 160.
    // At 250 ms it is on its way and at 550 ms it has landed.
    EXPECT_DOUBLE_EQ(bomb->sprite()->x, 240);
    EXPECT_DOUBLE_EQ(bomb->sprite()->y, 0);
    advance(250);
    EXPECT_GT(bomb->sprite()->y, 0);
    EXPECT_LT(bomb->sprite()->y, 160);
    // Falling does no harm; the enemies are struck only at the explosion, between 1050 and 1150
    // ms.
    EXPECT_EQ(health(first), 500);
    advance(300);
    EXPECT_DOUBLE_EQ(bomb->sprite()->y, 160);
    EXPECT_DOUBLE_EQ(bomb->sprite()->xScale, 0.5);
    advance(500);
    EXPECT_TRUE(bomb->alive());
    advance(100);  // the sequence restarted at the bottom ends: the explosion
    EXPECT_EQ(played("item_superbomb.wav"), 1);
    EXPECT_FALSE(bomb->alive());
    EXPECT_EQ(playing("after").size(), 1u);
    EXPECT_EQ(health(first), 0);  // 2000, capped at its 500
    EXPECT_EQ(health(last), 0);
    EXPECT_EQ(first->view()->nowMotion(), "death");
    // Of four enemies only the first and the last are struck: one had left a hole before the bomb,
    // and one was removed during the walk.
    EXPECT_EQ(enemyRec.named("damage").size(), 2u);
    int blasts = 0;
    // Twelve blasts 40 ms apart take about 480 ms, well inside these 800. Each is short-lived, so
    // the highest number seen at once is kept rather than the number at the end.
    for (int i = 0; i < 20; ++i) {
        advance(40);
        blasts = std::max(blasts, static_cast<int>(playing("small").size()));
    }
    EXPECT_GT(blasts, 0);
    EXPECT_EQ(health(heroine), 50);
}

TEST_F(ItemFactory, ABombWithoutItsSheetStillGoesOff) {
    // The file is removed before the stage is composed, so the bomb finds no sheet to play. The
    // end of a sequence cannot set it off then, and it goes off at the end of the fall, between
    // 450 and 550 ms.
    std::filesystem::remove(folder.root() / "resource/sprite/effect_item_superbomb.json");
    compose();
    auto target = enemy(30, 10);
    // Called without a target or a name: the list of enemies is all the bomb needs.
    itemfactory::superbomb(T{{"targetList", enemies}, {"tDefault", T{}}});
    advance(450);
    EXPECT_EQ(health(target), 500);
    advance(100);
    EXPECT_EQ(health(target), 0);  // a record without damage hits for the enemy's own health
    EXPECT_EQ(played("item_superbomb.wav"), 1);
}

TEST_F(ItemFactory, TheBlessingRevivesOnlyInTheDeathMotion) {
    compose();
    auto icon = itemfactory::createItem(T{{"keyName", "blassofdevil"}, {"target", heroine}, {"tDefault", blessing()}})
                    .as<Consumable>();
    ASSERT_TRUE(icon);
    // The tap plays the show even though the blessing then declines. An icon is removed only when
    // its item reports that it took effect.
    harness.tap(87, 293);
    advance(20);
    EXPECT_EQ(played("item_used.wav"), 1);
    EXPECT_TRUE(icon->live());  // she lives: false, the icon stays

    composer.sounds.clear();
    kill();
    ASSERT_EQ(heroine->view()->nowMotion(), "death");
    // Called while the death motion is still playing, with no time advanced since the blow. This
    // is the state in which the blessing accepts, and it sets her back to idle at full health.
    EXPECT_EQ(itemfactory::blassofdevil(T{{"keyName", "blassofdevil"}, {"target", heroine}, {"tDefault", blessing()},
                                          {"type", T{{"ready", false}}}}),
              Value(true));
    EXPECT_EQ(heroine->view()->nowMotion(), "idle");
    EXPECT_TRUE(heroine->isLive());
    EXPECT_EQ(health(heroine), 50);
    EXPECT_EQ(played("item_used.wav"), 0);
    EXPECT_EQ(model()->get("defense"), Value(1000));
    // The revival brings a barrier of its own that lasts 10000 ms, against 8000 for a dropped one,
    // and so a defense of 1000.
    auto barrier = buffOf("barrier").as<stage::SkillBuff>();
    ASSERT_TRUE(barrier);
    EXPECT_EQ(barrier->v->path({"model", "continuousTime"}), Value(10000));
}

TEST_F(ItemFactory, IconsAreTappedThroughOnTouchAndGoWhenTheyTookEffect) {
    compose();
    int touches = 0;
    // What `onTouch` returns decides the tap: true means the touch has been dealt with and the
    // item is not used, false lets it go on to the item.
    bool handled = true;
    auto icon = itemfactory::createItem(T{{"keyName", "hppotion"},
                                          {"target", heroine},
                                          {"tDefault", dropRecord("hppotion")},
                                          {"onTouch", fn([&](const Value&) -> Value {
                                               ++touches;
                                               return handled;
                                           })}})
                    .as<Consumable>();
    ASSERT_TRUE(icon);
    auto image = displayOf(icon->r->get("display"));
    ASSERT_TRUE(image);
    // Without an `x` or `y` in the parameters the icon stands at (87, 293), which is why the taps
    // in these tests go there.
    EXPECT_DOUBLE_EQ(image->x, 87);
    EXPECT_DOUBLE_EQ(image->y, 293);
    EXPECT_DOUBLE_EQ(image->width(), 30);
    harness.tap(87, 293);
    advance(20);
    EXPECT_EQ(touches, 1);
    EXPECT_TRUE(icon->live());
    EXPECT_EQ(played("item_used.wav"), 0);
    // The second tap is let through: the potion takes effect, and the icon and its image go with
    // it. The third tap finds nothing there, so the count of touches stays at 2.
    handled = false;
    harness.tap(87, 293);
    advance(20);
    EXPECT_EQ(touches, 2);
    EXPECT_EQ(played("item_used.wav"), 1);
    EXPECT_FALSE(icon->live());
    EXPECT_TRUE(image->isRemoved());
    harness.tap(87, 293);
    advance(20);
    EXPECT_EQ(touches, 2);

    // Without a record nothing is made; an unknown name makes an icon that does nothing.
    EXPECT_TRUE(itemfactory::createItem(T{{"keyName", "hppotion"}}).isNil());
    EXPECT_TRUE(itemfactory::createItem(Value()).isNil());
    // Only `x` is given, so the icon moves to 300 and keeps its default height of 293. No function
    // exists under its name, hence a tap uses nothing and the icon remains.
    auto odd = itemfactory::createItem(T{{"keyName", "elixir"}, {"tDefault", dropRecord("hppotion")}, {"x", 300}})
                   .as<Consumable>();
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->v->path({"f", "elixir"}).isNil());
    harness.tap(300, 293);
    advance(20);
    EXPECT_TRUE(odd->live());
}

// The heroine's death with blessings in her slots: the first one in slot order is spent.
TEST_F(ItemFactory, TheFirstBlessingInSlotOrderRevivesHer) {
    // Both slots are filled in the preferences before the stage is composed, so that spending a
    // blessing has a stored entry to clear.
    foundation::TempPreference.set("shop", "slot_1", "ITEM_SHOP_DEVILBLASS");
    foundation::TempPreference.set("shop", "slot_2", "ITEM_SHOP_DEVILBLASS");
    compose();
    auto make = [&] {
        return itemfactory::createItem(T{{"keyName", "blassofdevil"}, {"target", heroine}, {"tDefault", blessing()}})
            .as<Consumable>();
    };
    auto one = make(), two = make();
    // Her items are a table by slot number, each slot holding the icon under its item name. The
    // death looks for a blessing here, so an icon that is only created would not be found.
    heroine->v->get("control").table()->set(
        Key("items"), T{{1, T{{"blassofdevil", one}}}, {2, T{{"blassofdevil", two}}}});
    kill();
    // Long enough for the death motion to end, the moment at which the blessing is looked for. One
    // "playerAlive" and no "gameover" show that it was found in time.
    advance(1000);
    EXPECT_TRUE(heroine->live());
    EXPECT_EQ(stageEvents().count("playerAlive"), 1);
    EXPECT_EQ(stageEvents().count("gameover"), 0);
    // Spending a blessing clears three things for slot 1: the icon, the entry in her items and the
    // stored preference. Slot 2 must keep its icon and its preference.
    EXPECT_FALSE(one->live());
    EXPECT_TRUE(heroine->v->path({"control", "items", 1, "blassofdevil"}).isNil());
    EXPECT_FALSE(foundation::TempPreference.get("shop", "slot_1").has_value());
    EXPECT_TRUE(two->live());
    EXPECT_TRUE(foundation::TempPreference.get("shop", "slot_2").has_value());
    EXPECT_EQ(health(heroine), 50);
}

// Her buffs hear of her death first and delist themselves; the death's own step must not
// lower the count a second time.
TEST_F(ItemFactory, HerBuffCountStaysTheListsLengthThroughDeathAndRevival) {
    compose();
    heroine->v->get("control").table()->set(
        Key("items"), T{{1, T{{"blassofdevil", itemfactory::createItem(T{{"keyName", "blassofdevil"},
                                                                           {"target", heroine},
                                                                           {"tDefault", blessing()}})}}}});
    use("magicrune", dropRecord("magicrune"));
    use("barrier", dropRecord("barrier"));
    // With "targetDeath" false this buff outlives her. It is entered in the registry's group and
    // in the tray by hand, which brings the count to 3 with the rune and the barrier.
    auto lasting = stage::SkillBuff::create(T{{"name", "lasting"}, {"target", heroine}, {"type", T{{"targetDeath", false}}}});
    buffRegistry()->get("group").table()->set(Key("lasting"), lasting);
    uibuffmanager::add(T{{"target", heroine}, {"name", "lasting"}, {"buff", lasting}, {"continuousTime", 0}});
    EXPECT_EQ(buffRegistry()->get("count"), Value(3));
    // The barrier holds off ordinary damage: a fixed-damage rule kills her through it.
    model()->get("quality").table()->set(Key("maxDamage"), true);
    kill();
    // Taken back at once, so that the rule serves for this single blow and does not stay on her
    // after the revival.
    model()->get("quality").table()->set(Key("maxDamage"), Value());
    advance(1000);
    ASSERT_EQ(stageEvents().count("playerAlive"), 1);
    const TablePtr list = buffRegistry()->get("list").table();
    EXPECT_EQ(buffRegistry()->get("count"), Value(static_cast<std::int64_t>(list->length())));
    ASSERT_EQ(list->length(), 2u);
    // The rune and the first barrier went with her death and the lasting buff stayed. The barrier
    // after it in the list is the one the revival gave her, so the length and the count are both
    // 2.
    EXPECT_EQ(list->get(1), Value("lasting"));
    EXPECT_EQ(list->get(2), Value("barrier"));
    EXPECT_TRUE(buffRegistry()->path({"group", "magicrune"}).isNil());
    // This buff has no time set that would end it, so the test removes it itself.
    lasting->remove();
}

}  // namespace
}  // namespace stage

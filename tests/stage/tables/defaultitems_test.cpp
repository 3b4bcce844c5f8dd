// The barrier item's tables: their constants, their references, and one use run through
// the item pipeline of the action library on a real entity of a real stage display, on the
// virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/defaultitems.h"
#include "stage/defaultmanager.h"
#include "stage/functionfactory.h"
#include "stage/hotkeyphase.h"
#include "stage/stageview.h"
#include "stage/tablejson.h"
#include "stage/tablephase.h"
#include "stage/actionfixture.h"

namespace stage::testing {
namespace {

// Follows the barrier item from its constant tables to a finished use on a live stage. The tables
// form a chain: the single step of itemAction names entries of itemActionItems, and these name
// records of barrierInfo, all as texts that are resolved when the item is used. The fixture
// supplies the sound and sprite sheet such a use needs, an entity to use it on, and helpers that
// find the resulting views on the stage. The last test then advances the virtual clock in stages,
// so its checks depend on the time added up so far.
class DefaultItems : public ActionTest {
  protected:
    // The four sequence names are the ones the last test passes to playing(), so the sheet and
    // those lookups have to change together.
    DefaultItems() {
        folder.write("resource/sound/barrier.wav", "sound");
        folder.add("resource/sprite/effect_item_title",
                   battle::kit::SheetFolder::names("effect_item_title", {{"itemtitleback", 4},
                                                                         {"barriertitlefront", 4},
                                                                         {"fieldbackuse", 4},
                                                                         {"barrierfront", 4}}));
    }
    // An entity whose delegate relays its events, so that views can follow it.
    std::shared_ptr<Entity> enemy(double x, double y) {
        return call("spawn", T{{"entity", T{{"model", model(100, 100, 5)},
                                            {"view", zombieView(4)},
                                            {"control", T{}}}},
                               {"spawnPosition", T{{"xUnit", x}, {"yUnit", y}}}})
            .as<Entity>();
    }
    // The live views of the stage drawn with that sequence.
    static std::vector<std::shared_ptr<battle::View>> playing(const std::string& sequence) {
        // Matches on the sequence being drawn, skipping entries that are not views or have no
        // sprite. The result holds shared pointers, so the views can still be inspected after they
        // leave the group.
        std::vector<std::shared_ptr<battle::View>> out;
        group("viewGroup")->forEach([&](const Key&, const Value& v) {
            auto view = viewOf(v);
            if (view && view->sprite() && view->sprite()->sequence() == sequence)
                out.push_back(view);
        });
        return out;
    }
    static bool anyOn(const std::string& sheet) {
        bool found = false;
        group("viewGroup")->forEach([&](const Key&, const Value& v) {
            // Compares the sheet in the view's data and does not look at its sprite, so a view
            // that draws nothing yet is found too.
            if (auto view = viewOf(v); view && view->data().resource == sheet) found = true;
        });
        return found;
    }
};

TEST_F(DefaultItems, TheInfoTableCarriesTheBarriersConstants) {
    const Value info = defaultitems::tables()->get("barrierInfo");
    EXPECT_EQ(info["name"], Value("info"));
    EXPECT_EQ(info["soundStart"]["resource"], Value("resource/sound/barrier.wav"));
    EXPECT_EQ(info["soundStart"]["type"]["loop"], Value(1));
    EXPECT_EQ(info["viewItemTargetActive"]["time"]["continuousTime"], Value(30000));
    // The change is stored as a relative expression in text form, not as a final defense value.
    EXPECT_EQ(info["entitystatusChange"]["change"]["model"]["defense"], Value("+=10000"));
    EXPECT_EQ(info["entitystatusChange"]["time"]["millisecond"], Value(30000));
    EXPECT_EQ(info["viewItemTitleFront"]["resource"]["motion"], Value("barriertitlefront"));
    EXPECT_EQ(info["viewItemTitleBack"]["displayGroup"], Value("display.ui"));
    // The icon is brief, 1000 ms, while the active view is set for 30000 ms.
    EXPECT_EQ(info["viewItemTargetFrontIcon"]["time"]["continuousTime"], Value(1000));
    EXPECT_EQ(info["viewItemTargetBackEffect"]["position"]["y"], Value(-50));
}

TEST_F(DefaultItems, ActionItemsAreDeferredReferencesAndTheActionIsOneStep) {
    const TablePtr all = defaultitems::tables();
    const Value items = all->get("itemActionItems");
    EXPECT_EQ(items["name"], Value("actionItems"));
    int refs = 0;
    items.table()->forEach([&](const Key& k, const Value& v) {
        // The table's own name is a plain text among the references and would fail the checks on
        // func.
        if (k.str() == "name") return;
        ++refs;
        const Value func = v["func"];
        // The key links the tables: viewItemTitleFront points to info.viewItemTitleFront and calls
        // the view action, while soundStart goes to soundEffect. Renaming an entry in one table
        // breaks the link.
        EXPECT_EQ(func["params"], Value("info." + k.str()));
        EXPECT_TRUE(func["type"].table()->empty()) << k.str();
        EXPECT_EQ(func["name"][1], Value("action"));
        EXPECT_EQ(func["name"][2], Value(k.str() == "soundStart" ? "soundEffect" : "view"));
    });
    EXPECT_EQ(refs, 5);

    const Value action = all->get("itemAction");
    EXPECT_EQ(action["name"], Value("itemAction"));
    const Value func = action["action"]["func"];
    EXPECT_EQ(func["name"][2], Value("actionOrder"));
    EXPECT_EQ(func["params"]["time"]["millisecond"], Value(500));
    EXPECT_EQ(func["params"]["type"]["loop"], Value(1));
    EXPECT_EQ(func["params"]["oneself"], Value("oneself"));
    const Value steps = func["params"]["items"];
    ASSERT_EQ(steps.table()->length(), 1u);
    int texts = 0;
    // Closes the chain: each text in the step must name an entry that exists in the action items.
    // With five texts and five references, none is left unused.
    steps[1].table()->forEach([&](const Key& k, const Value& v) {
        ++texts;
        EXPECT_EQ(v, Value("actionItems." + k.str()));
        EXPECT_FALSE(items[k.str()].isNil()) << k.str();
    });
    EXPECT_EQ(texts, 5);
}

TEST_F(DefaultItems, ABarrierUsePlaysItsSoundAndViewsAndEndsAfterHalfASecond) {
    defaultmanager::create();
    auto e = enemy(20, 10);
    const Value stored = Value(stageManager().v)["default"]["items"];
    // The item's tables go in as copies, so that whatever the use writes into them does not reach
    // the stored defaults.
    call("usedItem", T{{"name", "itemAction"},
                       {"target", e},
                       {"info", tablephase::copy(stored["barrierInfo"])},
                       {"actionItems", tablephase::copy(stored["itemActionItems"])},
                       {"action", tablephase::copy(stored["itemAction"])}});
    // Checked before the clock moves: the sound starts within the call itself.
    EXPECT_TRUE(soundStarted("barrier.wav"));

    const Value phased = e->v->path({"items", "action", "itemAction"});
    ASSERT_TRUE(phased.isTable());
    const auto left = hotkeyTextsLeft(phased);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(left.empty()) << left.front();
    auto driver = phased["action"].as<tablephase::PhasedCall>();
    ASSERT_TRUE(driver);

    // The two title parts, drawn at the centre of the ui group, the front over the back.
    harness.advance(20);
    auto ui = displayAs<platform::Group>(display["ui"]);
    const auto back = playing("itemtitleback"), front = playing("barriertitlefront");
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(front.size(), 1u);
    // Both parts sit at the same point of the same group, so their order in the group alone
    // decides which covers the other; the index comparison below checks it.
    for (const auto& title : {back[0], front[0]}) {
        EXPECT_EQ(title->sprite()->parent(), ui.get());
        EXPECT_TRUE(title->sprite()->isVisible);
        EXPECT_DOUBLE_EQ(title->sprite()->x, harness.rt().contentWidth() / 2);
        EXPECT_DOUBLE_EQ(title->sprite()->y, harness.rt().contentHeight() / 2);
    }
    EXPECT_LT(ui->indexOf(*back[0]->sprite()), ui->indexOf(*front[0]->sprite()));

    // The back effect and the icon follow the entity at (0, -50), behind and in front of it.
    const auto effect = playing("fieldbackuse"), icon = playing("barrierfront");
    ASSERT_EQ(effect.size(), 1u);
    ASSERT_EQ(icon.size(), 1u);
    // The move takes 200 ms and the clock runs for 300, so the entity is at rest when compared.
    // Views placed once at the start, without following, would now be off by the distance moved.
    call("moveToUnit", T{{"target", e}, {"unitX", -6}, {"duration", 200}});
    harness.advance(300);
    auto* body = e->view()->sprite();
    for (const auto& follower : {effect[0], icon[0]}) {
        EXPECT_EQ(follower->sprite()->parent(), body->parent());
        EXPECT_NEAR(follower->sprite()->x, body->x, 1e-9);
        EXPECT_NEAR(follower->sprite()->y, body->y - 50, 1e-9);
    }
    auto* row = body->parent();
    ASSERT_TRUE(row);
    // Effect, body and icon share one parent, so a lower index means drawn earlier and therefore
    // behind.
    EXPECT_LT(row->indexOf(*effect[0]->sprite()), row->indexOf(*body));
    EXPECT_GT(row->indexOf(*icon[0]->sprite()), row->indexOf(*body));

    // One step, a 500 ms pause, and the driver ends without arming another.
    auto cooldown = driver->params()->get("cooltime").as<ActionRecord>();
    // Kept so that the first pause can be told apart from a later one: the driver's cooltime entry
    // is read again below and may hold another record by then.
    ASSERT_TRUE(cooldown);
    harness.advance(130);  // 450 ms
    // The clock stands at 20 + 300 + 130 = 450 ms, short of the 500 ms pause; the next 100 ms take
    // it to 550.
    EXPECT_FALSE(cooldown->ended());
    harness.advance(100);
    EXPECT_TRUE(cooldown->ended());
    auto next = driver->params()->get("cooltime").as<ActionRecord>();
    EXPECT_TRUE(!next || next->ended());
    EXPECT_EQ(playing("barriertitlefront").size(), 1u);  // the step did not run again

    // The icon goes 1000 ms after its first start, a frame after the use.
    harness.advance(420);  // 970 ms
    // At 970 ms the icon must still be there, and at 1070 ms it must be gone, which brackets its
    // 1000 ms plus the frame it started late.
    EXPECT_EQ(playing("barrierfront").size(), 1u);
    harness.advance(100);
    EXPECT_TRUE(playing("barrierfront").empty());

    // Nothing names the active view or the status change: no active view, the defense stays.
    EXPECT_FALSE(anyOn("resource/sprite/effect_item_active"));
    // Had the status change run, its "+=10000" would have raised the defense from 5 to 10005.
    EXPECT_EQ(e->v->path({"model", "defense"}), Value(5));
}

}  // namespace
}  // namespace stage::testing

// The barrier item's tables: their constants, their references, and one use run through
// the item pipeline on a real entity of a real stage display, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
#include "tablefixture.h"

namespace stage::testing {
namespace {

// What a stand-in view saw, its getters read.
struct SeenView {
    Value target, group, x, y, sheet, motion, loop, continuousTime, toFront, toBack;
};

class DefaultItems : public TableTest {
  protected:
    DefaultItems() {
        folder.write("resource/sound/barrier.wav", "sound");
        gStage().f = functionfactory::registry();
        display = stageview::create();
        gStage().v->set(Key("display"), display);
        // The action library's view and sound action may not be there yet: stand-ins that
        // read their arguments the way the real ones do.
        auto action = actionfactory::module();
        current = &views;
        if (action->get("view").isNil()) {
            standIn = true;
            actionfactory::registerAction(
                "view", fn([this](const Value& p) -> Value {
                    using actionfactory::getParam;
                    const Value type = getParam(p["type"]);
                    const Value time = getParam(p["time"]);
                    const Value position = getParam(p["position"]);
                    if (!current) return true;
                    current->push_back({getParam(p["target"]), getParam(p["displayGroup"]),
                                        getParam(position["x"]), getParam(position["y"]),
                                        getParam(p["resource"])["resource"],
                                        getParam(p["resource"])["motion"], type["loop"],
                                        time["continuousTime"], type["toFront"], type["toBack"]});
                    return true;
                }));
        }
        if (action->get("soundEffect").isNil()) {
            actionfactory::registerAction("soundEffect", fn([](const Value& p) -> Value {
                                              const Value resource =
                                                  actionfactory::getParam(p["resource"]);
                                              if (!resource.isText()) return p;
                                              if (auto* s = foundation::Sound())
                                                  s->play(resource.text());
                                              return true;
                                          }));
        }
    }

    // The item pipeline: hot keys into the tables, the tables into each other, phasing, and
    // the run of the phased action stored on the entity.
    Value useItem(const std::shared_ptr<Entity>& e, const Value& info, const Value& actionItems,
                  const Value& action) {
        using namespace hotkeyphase;
        auto hot = getDefaultHotkey();
        getTargetHotkey(T{{"name", "oneself"}, {"target", e}})
            ->forEach([&](const Key& k, const Value& v) { hot->set(k, v); });
        tablephase::changeParams(actionItems, Value(hot));
        tablephase::changeParams(actionItems,
                                 Value(createHotkey(T{{"name", "info"}, {"groupOriginal", info}})));
        tablephase::changeParams(
            action,
            Value(createHotkey(T{{"name", "actionItems"}, {"groupOriginal", actionItems}})));
        tablephase::changeParams(action, Value(hot));
        const Value phased = tablephase::phase(action);
        const TablePtr items = ensureTable(*e->v, "items");
        ensureTable(*items, "action")->set(Key("itemAction"), phased);
        return actionfactory::doFunc(phased["action"]);
    }

    ~DefaultItems() override { current = nullptr; }

    Value display;
    std::vector<SeenView> views;
    // The stand-in is registered once per process and records into the running test.
    static inline bool standIn = false;
    static inline std::vector<SeenView>* current = nullptr;
};

TEST_F(DefaultItems, TheInfoTableCarriesTheBarriersConstants) {
    const Value info = defaultitems::tables()->get("barrierInfo");
    EXPECT_EQ(info["name"], Value("info"));
    EXPECT_EQ(info["soundStart"]["resource"], Value("resource/sound/barrier.wav"));
    EXPECT_EQ(info["soundStart"]["type"]["loop"], Value(1));
    EXPECT_EQ(info["viewItemTargetActive"]["time"]["continuousTime"], Value(30000));
    EXPECT_EQ(info["entitystatusChange"]["change"]["model"]["defense"], Value("+=10000"));
    EXPECT_EQ(info["entitystatusChange"]["time"]["millisecond"], Value(30000));
    EXPECT_EQ(info["viewItemTitleFront"]["resource"]["motion"], Value("barriertitlefront"));
    EXPECT_EQ(info["viewItemTitleBack"]["displayGroup"], Value("display.ui"));
    EXPECT_EQ(info["viewItemTargetFrontIcon"]["time"]["continuousTime"], Value(1000));
    EXPECT_EQ(info["viewItemTargetBackEffect"]["position"]["y"], Value(-50));
}

TEST_F(DefaultItems, ActionItemsAreDeferredReferencesAndTheActionIsOneStep) {
    const TablePtr all = defaultitems::tables();
    const Value items = all->get("itemActionItems");
    EXPECT_EQ(items["name"], Value("actionItems"));
    int refs = 0;
    items.table()->forEach([&](const Key& k, const Value& v) {
        if (k.str() == "name") return;
        ++refs;
        const Value func = v["func"];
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
    steps[1].table()->forEach([&](const Key& k, const Value& v) {
        ++texts;
        EXPECT_EQ(v, Value("actionItems." + k.str()));
        EXPECT_FALSE(items[k.str()].isNil()) << k.str();
    });
    EXPECT_EQ(texts, 5);
}

// No text of the form "name.key" or "oneself" left anywhere in a phased record.
void collectHotkeyTexts(const Value& v, std::vector<std::string>& out, int depth = 0) {
    if (depth > 32) return;
    if (v.isText()) {
        const std::string& s = v.text();
        for (const char* prefix : {"info.", "actionItems.", "display.", "oneself"})
            if (s.starts_with(prefix)) out.push_back(s);
        return;
    }
    if (const auto& t = v.table())
        t->forEach([&](const Key&, const Value& x) { collectHotkeyTexts(x, out, depth + 1); });
    if (const auto& o = v.object(); o && o->live()) {
        collectHotkeyTexts(Value(o->v), out, depth + 1);
    }
}

TEST_F(DefaultItems, ABarrierUsePlaysItsSoundAndViewsAndEndsAfterHalfASecond) {
    defaultmanager::create();
    Recorder rec;
    auto e = spawn(rec, 20, 10, model(100, 100, 5));
    const Value stored = defaults("items");
    const Value info = tablephase::copy(stored["barrierInfo"]);
    const Value actionItems = tablephase::copy(stored["itemActionItems"]);
    const Value action = tablephase::copy(stored["itemAction"]);

    const Value run = useItem(e, info, actionItems, action);
    auto record = run.as<ActionRecord>();
    ASSERT_TRUE(record);
    EXPECT_TRUE(soundStarted("barrier.wav"));

    const Value phased = e->v->path({"items", "action", "itemAction"});
    ASSERT_TRUE(phased.isTable());
    std::vector<std::string> left;
    collectHotkeyTexts(phased, left);
    EXPECT_TRUE(left.empty()) << left.front();

    // Two title parts at the centre of the ui group, then the entity's back effect and icon.
    // With the stand-in view the calls are checked here; the real view draws them.
    if (standIn) {
        ASSERT_EQ(views.size(), 4u);
        const Value ui = display["ui"];
        int titles = 0, followers = 0;
        for (const auto& v : views) {
            if (v.target.isNil()) {
                ++titles;
                EXPECT_EQ(v.group, ui);
                EXPECT_EQ(v.x, Value(240));
                EXPECT_EQ(v.y, Value(160));
                EXPECT_EQ(v.loop, Value(1));
            } else {
                ++followers;
                EXPECT_EQ(v.target.object(), std::static_pointer_cast<Object>(e));
                EXPECT_EQ(v.x, Value(0));
                EXPECT_EQ(v.y, Value(-50));
            }
        }
        EXPECT_EQ(titles, 2);
        EXPECT_EQ(followers, 2);
        const auto icon = std::find_if(views.begin(), views.end(), [](const SeenView& v) {
            return v.motion == Value("barrierfront");
        });
        ASSERT_NE(icon, views.end());
        EXPECT_EQ(icon->continuousTime, Value(1000));
        EXPECT_EQ(icon->loop, Value(0));
        const auto front = std::find_if(views.begin(), views.end(), [](const SeenView& v) {
            return v.motion == Value("barriertitlefront");
        });
        ASSERT_NE(front, views.end());
        EXPECT_EQ(front->toFront, Value(true));
    }

    harness.advance(450);
    EXPECT_FALSE(record->ended());
    harness.advance(100);
    EXPECT_TRUE(record->ended());
    // Nothing names the active view or the status change: the defense stays.
    EXPECT_EQ(e->v->path({"model", "defense"}), Value(5));
    for (const auto& v : views) EXPECT_NE(v.sheet, Value("resource/sprite/effect_item_active"));
    e->remove();
}

}  // namespace
}  // namespace stage::testing

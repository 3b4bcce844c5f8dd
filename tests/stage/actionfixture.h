#pragma once
// The ground of the action library's suites: a stage with its display and registry, a real
// heroine in the player manager, the enemy manager with an empty group, a small enemy maker
// behind `spawn`, and a four-frame "normal" effect sheet.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/addedlocation.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/consumable.h"
#include "stage/hotkeyphase.h"
#include "stage/tablephase.h"
#include "stage/enemymaker.h"
#include "stage/functionfactory.h"
#include "stage/stageview.h"
#include "stage/viewevents.h"
#include "fieldfixture.h"
#include "stage/entitysweep.h"

namespace stage::testing {

// Makes enemies as the enemy factory does: an enemy delegate whose listeners hear every event
// first, scaled by 0.9 + initative / 40, placed at the spawn cell, playing "move".
class TestMaker : public EnemyMaker {
  public:
    static std::shared_ptr<TestMaker> create(Value common) {
        std::shared_ptr<TestMaker> m(new TestMaker());
        m->common_ = std::move(common);
        return m;
    }
    Value createEntity(const Value& params) override {
        auto d = Table::make();
        d->set(Key("eventListener"), T{});
        const Value common = params["delegate"];
        std::weak_ptr<Table> weak = d;
        d->set(Key("notify"), Function::make([weak, common](const Value& e) -> Value {
                   auto self = weak.lock();
                   if (!self) return {};
                   bool taken = false;
                   if (const auto& listeners = self->get("eventListener").table())
                       listeners->forEach([&](const Key&, const Value& fn) {
                           if (!taken && fn.isFunction() && fn(e) == Value(true)) taken = true;
                       });
                   if (taken) return true;
                   if (e["name"] == Value("sprite") && e["phase"] != Value("ended")) return {};
                   return notifyDelegate(common, e);
               }));
        const double scale = 0.9 + numberOr(params["model"]["initative"]) / 40;
        Value view = tablephase::copy(params["view"]);
        if (const auto& v = view.table()) {
            v->set(Key("xSize"), numberOr(v->get("xSize")) * scale);
            v->set(Key("ySize"), numberOr(v->get("ySize")) * scale);
            v->set(Key("xScale"), scale);
            v->set(Key("yScale"), scale);
        }
        auto e = Entity::create(T{{"manager", params["manager"]},
                                  {"model", params["model"]},
                                  {"control", params["control"]},
                                  {"delegate", d},
                                  {"view", view}});
        const Value x = params["posSpawnX"], y = params["posSpawnY"];
        e->moveUnitTo(T{{"x", x.isNil() ? Value(foundation::X_MAX + foundation::unitX(2)) : x},
                        {"y", y.isNil() ? Value(10) : y},
                        {"motion", "move"}});
        ++made;
        return e;
    }
    Value createCommonDelegate() override { return common_; }
    int made = 0;

  private:
    TestMaker() = default;
    Value common_;
};

// The hot-key texts ("oneself", "display.", "info.", "actionItems.") left in a record, its
// phased calls' argument records included; other objects are not entered.
inline void collectHotkeyTexts(const Value& v, std::vector<std::string>& out, int depth = 0) {
    if (depth > 32) return;
    if (v.isText()) {
        const std::string& s = v.text();
        if (s == "oneself" || s.starts_with("display.") || s.starts_with("info.") ||
            s.starts_with("actionItems."))
            out.push_back(s);
        return;
    }
    if (const auto& t = v.table())
        t->forEach([&](const Key&, const Value& x) { collectHotkeyTexts(x, out, depth + 1); });
    if (auto call = v.as<tablephase::PhasedCall>(); call && call->live() && call->params())
        collectHotkeyTexts(Value(call->params()), out, depth + 1);
}
inline std::vector<std::string> hotkeyTextsLeft(const Value& v) {
    std::vector<std::string> out;
    collectHotkeyTexts(v, out);
    return out;
}

class ActionTest : public FieldTest {
  protected:
    Recorder heroRec, enemyRec;
    Value display;
    std::shared_ptr<EntityManager> players = EntityManager::create();
    std::shared_ptr<EntityManager> enemies = EntityManager::create();
    std::shared_ptr<Entity> heroine;
    std::shared_ptr<TestMaker> maker;

    ActionTest() {
        folder.add("resource/sprite/effect_test",
                   battle::kit::SheetFolder::names("effect_test", {{"normal", 4}}));
        folder.add("resource/sprite/effect_elemental_damage",
                   battle::kit::SheetFolder::names("effect_elemental_damage",
                                                   {{"nonedamage", 4}, {"lightningdamage", 4}}));
        folder.write("resource/sound/standard_attack.wav", "sound");
        auto& s = *stageManager().v;
        display = stageview::create();
        s.set(Key("display"), display);
        stageManager().f = functionfactory::make();
        auto entity = s.get("entity");
        entity["player"].table()->set(Key("entityManager"), players);
        entity["enemy"].table()->set(Key("entityManager"), enemies);
        entity["enemy"].table()->set(Key("group"), T{});
        maker = TestMaker::create(enemyRec.delegate());
        entity["enemy"].table()->set(Key("factory"), maker);
    }

    // The entities and the stage go while the recorders still listen (an entity with a running
    // AI or views of its own is held by them until it is removed).
    ~ActionTest() override {
        for (const auto& manager : {players, enemies}) removeLiveEntities(manager);
        stageManager().remove();
    }

    void addHeroine(double x = 3, double y = 5) {
        Value view = zombieView();
        view.table()->set(Key("direction"), 1);
        heroine = spawn(heroRec, x, y, model(), players, view);
        stageManager().v->path({"entity", "player"}).table()->set(Key("entity"), heroine);
    }

    static Value effect(const char* motion = "normal") {
        return T{{"resource", "resource/sprite/effect_test"}, {"motion", motion}};
    }
    static Value call(const char* name, const Value& params) {
        return actionfactory::module()->get(name)(params);
    }
    static double xOf(const std::shared_ptr<Entity>& e) { return e->view()->data().xUnit; }
    static double yOf(const std::shared_ptr<Entity>& e) { return e->view()->data().yUnit; }
    static TablePtr group(const char* name) { return stageManager().group(name); }
};

}  // namespace stage::testing

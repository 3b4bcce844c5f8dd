#pragma once
// The table suites' stage: the composed stage without its director and with the hand idle,
// enemies made from the shared templates with chosen numbers and bound to a table of the
// defaults, and a record of the actions the bound tables call (wrapped in the action
// library for the test's life).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/entity.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/tablephase.h"
#include "stagecomposer.h"

namespace stage::kit {

class AiTableTest : public ::testing::Test {
  protected:
    struct Call {
        double at;           // virtual ms
        std::string action;  // "shoot", "view", "moveFollow" ...
        ObjectPtr oneself;   // who called it, when the call names one
        std::string what;    // the shot's impact, the view's sequence
        Value params;
    };

    platform::testing::Harness harness;
    StageComposer composer{harness};
    std::vector<Call> calls;

    explicit AiTableTest(std::uint64_t seed = 11) {
        for (const char* name : {"shoot", "view", "moveFollow", "moveCercle", "selfDeternination", "changeStatusEntity"})
            wrap(name);
        composer.hand.idle = true;
        composer.compose({.seed = seed, .director = false});
        placeHeroine(3, 5);
    }
    ~AiTableTest() override {
        composer.teardown();
        for (const auto& [name, original] : originals_) actionfactory::registerAction(name, original);
    }

    static Value state(std::initializer_list<Key> path) { return stageManager().v->path(path); }
    static Value table(const std::string& key) { return state({"default", "ai", Key(key)}); }

    void placeHeroine(double x, double y) { composer.heroine()->moveUnitTo(T{{"x", x}, {"y", y}}); }
    double heroineHealth() const {
        const auto& h = composer.heroine();
        return h && h->live() ? h->v->path({"model", "health"}).number() : -1;
    }

    // An enemy of template `tmpl` at (x, y), its model fields set from `model` (before
    // binding, so the first visit already sees them), bound to the defaults' `key`.
    std::shared_ptr<Entity> enemy(const std::string& tmpl, double x, double y, const std::string& key,
                                  const Value& model = T{}) {
        const Value copy = tablephase::copy(state({"default", "entity", Key(tmpl)}));
        if (const auto& m = model.table())
            m->forEach([&](const Key& k, const Value& v) { copy["model"].table()->set(k, v); });
        const Value made = actionfactory::spawn(
            T{{"entity", copy}, {"action", table(key)}, {"spawnPosition", T{{"xUnit", x}, {"yUnit", y}}}});
        return made.as<Entity>();
    }

    static double column(const std::shared_ptr<Entity>& e) {
        auto v = actionfactory::support::viewOfEntity(Value(e));
        return v ? v->data().xUnit : std::nan("");
    }
    // The step position and the condition state of the bound table.
    static Value order(const std::shared_ptr<Entity>& e) {
        auto record = e->v->path({"ai", "action"}).as<ActionRecord>();
        return record ? Value(record->v) : Value();
    }

    // The calls of `who`, optionally only of one action.
    std::vector<Call> callsOf(const std::shared_ptr<Entity>& who, const std::string& action = "") const {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.oneself == who && (action.empty() || c.action == action)) out.push_back(c);
        return out;
    }
    // "shoot:<impact>", "view:<sequence>" and "moveFollow" of `who`, one entry per visit:
    // the calls of one virtual moment joined by "+" in call order.
    std::vector<std::string> visits(const std::shared_ptr<Entity>& who) const {
        std::vector<std::string> out;
        double last = -1;
        for (const auto& c : callsOf(who)) {
            const std::string item = c.what.empty() ? c.action : c.action + ":" + c.what;
            if (!out.empty() && c.at == last)
                out.back() += "+" + item;
            else
                out.push_back(item);
            last = c.at;
        }
        return out;
    }

  private:
    std::map<std::string, Value> originals_;

    void wrap(const std::string& name) {
        const Value original = actionfactory::module()->get(name);
        originals_[name] = original;
        actionfactory::registerAction(
            name, Function::make([this, name, original](const Value& p) -> Value {
                Call c{static_cast<double>(harness.now()), name, nullptr, "", p};
                Value who = actionfactory::getParam(p["oneself"]);
                if (name == "view") who = actionfactory::getParam(p["target"]);
                if (const auto& o = who.object()) c.oneself = o;
                if (name == "shoot") {
                    const Value b = actionfactory::getParam(p["bullet"]);
                    c.what = actionfactory::getParam(b["impact"])["model"]["name"].text();
                } else if (name == "view") {
                    const Value r = actionfactory::getParam(p["resource"]);
                    if (r["motion"].isText()) c.what = r["motion"].text();
                }
                calls.push_back(c);
                return original(p);
            }));
    }
};

}  // namespace stage::kit

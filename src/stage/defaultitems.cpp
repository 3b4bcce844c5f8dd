/*
 * Builds the tables behind a use of the barrier item, which are tied together by text and not by
 * pointers. The step in itemAction names entries as "actionItems.<key>", and those entries are
 * deferred calls whose parameters are named "info.<key>". One key list feeds both the step and the
 * action items, so these two stay in line, but barrierInfo spells the same keys by hand. A key
 * renamed in one place must be renamed in the other, or the text leads to no entry.
 */
#include "stage/defaultitems.h"

#include <string>

#include "foundation/defaultdata.h"
#include "stage/tablebuilder.h"

namespace stage::defaultitems {

namespace {

// The entries the item action runs, in the order of its one step.
constexpr const char* kActionItems[] = {"soundStart", "viewItemTitleBack", "viewItemTitleFront",
                                        "viewItemTargetFrontIcon", "viewItemTargetBackEffect"};

// The order argument becomes a key of the type table, not a value, so it must be the exact flag
// name, "toBack" or "toFront".
Value titleView(const char* motion, const char* order) {
    return T{{"displayGroup", "display.ui"},
             {"position", T{{"x", "display.centerX"}, {"y", "display.centerY"}}},
             {"resource", T{{"resource", "resource/sprite/effect_item_title"}, {"motion", motion}}},
             {"type", T{{"loop", 1}, {order, true}}}};
}

// The constants fall back to an empty sound and to 0 when a key is absent. The duration goes into
// both the active view and the status change, so the picture and the defense bonus last equally
// long. The bonus is written as "+=" text, which makes it relative to the current defense.
Value barrierInfo() {
    const auto barrier = foundation::defaultdata::getItem()["barrier"];
    const Value sound = barrier.value("soundStart", std::string());
    const double duration = barrier.value("continuousTime", 0.0);
    const double bonus = barrier.value("addValue", 0.0);
    return T{
        {"name", "info"},
        {"soundStart", T{{"resource", sound}, {"type", T{{"loop", 1}}}}},
        {"viewItemTitleBack", titleView("itemtitleback", "toBack")},
        // The sheet's title is "barrier" + "titlefront", as the battle items build it.
        {"viewItemTitleFront", titleView("barriertitlefront", "toFront")},
        {"viewItemTargetBackEffect",
         T{{"target", "oneself"},
           {"position", T{{"x", 0}, {"y", -50}}},
           {"resource",
            T{{"resource", "resource/sprite/effect_item_title"}, {"motion", "fieldbackuse"}}},
           {"type", T{{"loop", 1}, {"toBack", true}}},
           {"time", T{}}}},
        {"viewItemTargetFrontIcon",
         T{{"target", "oneself"},
           {"position", T{{"x", 0}, {"y", -50}}},
           {"resource",
            T{{"resource", "resource/sprite/effect_item_title"}, {"motion", "barrierfront"}}},
           {"type", T{{"loop", 0}, {"toFront", true}}},
           {"time", T{{"continuousTime", 1000}}}}},
        {"viewItemTargetActive",
         T{{"target", "oneself"},
           {"position", T{{"x", 20}, {"y", 0}}},
           {"resource",
            T{{"resource", "resource/sprite/effect_item_active"}, {"motion", "barrierfront"}}},
           {"type", T{{"loop", 0}, {"toFront", true}}},
           {"time", T{{"continuousTime", duration}}}}},
        {"entitystatusChange",
         T{{"target", "oneself"},
           {"change", T{{"model", T{{"defense", "+=" + numberText(bonus)}}}, {"impact", T{}}}},
           {"time", T{{"millisecond", duration}}},
           {"type", T{{"loop", 1}}}}},
    };
}

// Only soundStart goes to the sound action; the other keys become view calls. For example,
// viewItemTitleBack defers action.view with the text "info.viewItemTitleBack" as its parameters.
Value itemActionItems() {
    auto t = Table::make();
    t->set(Key("name"), "actionItems");
    for (const char* key : kActionItems) {
        const std::string name = key;
        const Value params = "info." + name;
        t->set(Key(name), name == "soundStart" ? ref({"action", "soundEffect"}, params)
                                               : ref({"action", "view"}, params));
    }
    return t;
}

// The keys are gathered in one table, and that table is the sole element of items, which is what
// makes them a single step.
Value itemAction() {
    auto step = Table::make();
    for (const char* key : kActionItems) step->set(Key(key), "actionItems." + std::string(key));
    return T{{"name", "itemAction"},
             {"action", ref({"action", "actionOrder"},
                            T{{"oneself", "oneself"},
                              {"time", T{{"millisecond", 500}}},
                              {"type", T{{"boolean", true}, {"oneAction", false}, {"loop", 1}}},
                              {"items", L{Value(step)}}})}};
}

}  // namespace

TablePtr tables() {
    return T{{"barrierInfo", barrierInfo()},
             {"itemActionItems", itemActionItems()},
             {"itemAction", itemAction()}};
}

}  // namespace stage::defaultitems

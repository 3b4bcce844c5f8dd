/*
 * Builds a nested table of zeros and empty tables under the four keys v, f, r and e; create takes
 * a value and does nothing with it.
 */
#include "stage/weapon.h"

#include "stage/tablebuilder.h"

namespace stage::weapon {

TablePtr getStruct() {
    // Built inside the call rather than kept static, so a record's parameters never come from a
    // table made for an earlier call.
    const T params{{"range", T{{"aim", T{}},
                               {"bullet", T{{"startingPoint", T{}},
                                            {"destination", T{}},
                                            {"gradient", 0},
                                            {"distance", 0}}}}},
                   {"damage", 0},
                   {"bulletShootCount", 0},
                   {"bulletCountNow", 0},
                   {"bulletCountMax", 0},
                   {"loadDelay", 0},
                   {"reloadDelay", 0},
                   {"oneShootDelay", 0},
                   {"type", T{}}};
    // T{} is evaluated once per name, so each entry starts from a fresh table instead of one
    // shared by the whole group.
    auto empties = [](std::initializer_list<const char*> names) {
        T t;
        for (const char* n : names) t.ptr()->set(Key(n), T{});
        return t;
    };
    return T{{"v", T{{"view", T{}}, {"params", params}}},
             {"f", empties({"checkTarget", "checkShooter", "checkRange", "checkBulletCount",
                            "doLoad", "doAim", "doFire", "doReload", "doPick", "doDrop"})},
             {"r", empties({"target", "shooter", "bullet", "ui"})},
             {"e", empties({"onCreate", "onLoad", "onAim", "onFire", "onReload", "onEmpty",
                            "onPick", "onDrop", "onRemove"})}};
}

void create(const Value&) {}

}  // namespace stage::weapon

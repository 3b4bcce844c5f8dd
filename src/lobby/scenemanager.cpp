#include "lobby/scenemanager.h"

#include "battle/spritecache.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "platform/runtime.h"

namespace lobby::scenemanager {

namespace {

struct State {
    std::weak_ptr<platform::Group> stage;  // expires with the runtime
    platform::ListenerId appListener = 0;
    int creates = 0;
    std::function<void()> spriteCacheHook;
};

State& state() {
    static State s;
    return s;
}

void installCodeTables(foundation::SceneGlobals& g) {
    g.GAMEMODE = {
        {"STAGE_ZOMBIEHILL_01", "MST_BUTCHER_01N", 1, "underworld"},
        {"STAGE_ZOMBIEHILL_02", "MST_BUTCHER_02N", 2, "nightmare"},
        {"STAGE_ZOMBIEHILL_03", "MST_BUTCHER_03N", 3, "hell"},
        {"STAGE_ZOMBIEHILL_04", "MST_BUTCHER_04N", 4, "inferno"},
        {"STAGE_ZOMBIEHILL_05", "MST_BUTCHER_05N", 5, "chaos"},
        {"STAGE_ZOMBIEHILL_06", "MST_BUTCHER_06N", 6, "nirvana"},
    };
    g.VAROZ = {
        {"PROP_VAROZ_CLASS_GUNNER", "gunner", 1, "resource/image/ico_class_gunner.png", "rifle"},
        {"PROP_VAROZ_CLASS_ARCHER", "archer", 2, "resource/image/ico_class_archer.png", "crossbow"},
        {"PROP_VAROZ_CLASS_MAGE", "mage", 3, "resource/image/ico_class_mage.png", "staff"},
    };
    auto equip = [](const char* code, int index, const char* name) {
        return foundation::CodeRow{code, index, name,
                                   std::string("resource/image/ico_equip_") + name + ".png"};
    };
    g.ABILITY = {equip("NONE", 1, "none"), equip("PROP_VAROZ_PIERCE", 2, "penetrate"),
                 equip("PROP_VAROZ_BERSERK", 3, "berserk"),
                 equip("PROP_VAROZ_REGEN", 4, "hpregen")};
    g.ELEMENTAL = {equip("NONE", 1, "none"), equip("PROP_VAROZ_FIRE", 2, "fire"),
                   equip("PROP_VAROZ_ICE", 3, "ice"),
                   equip("PROP_VAROZ_LIGHTNING", 4, "lightning")};
    g.ITEM = {
        {"ITEM_SHOP_BLOOD50", 1, "hppotion", ""},  {"ITEM_SHOP_HGRANADE", 2, "superbomb", ""},
        {"ITEM_SHOP_SBULLET", 3, "magicrune", ""}, {"ITEM_SHOP_BERSERK", 4, "berserktotem", ""},
        {"ITEM_SHOP_BARRIER", 5, "barrier", ""},   {"ITEM_SHOP_DEVILBLASS", 6, "blassofdevil", ""},
    };
    g.SLOT = {{"slot_1", 1, "slot_1"}, {"slot_2", 2, "slot_2"}};
    g.SLOT_USE = {{"slot_1_use", 1, "slot_1_use"}, {"slot_2_use", 2, "slot_2_use"}};
}

// "true" or nothing stored is on; anything else is off.
bool soundSwitch(const char* key) {
    auto stored = foundation::SharedPreference.get(key);
    return !stored || *stored == "true";
}

}  // namespace

void load() {
    auto& s = state();
    auto& g = foundation::sceneGlobals();
    installCodeTables(g);
    g.SOUND_EFFECT = soundSwitch("SOUND_EFFECT");
    g.SOUND_BGM = soundSwitch("SOUND_BGM");

    auto* rt = platform::Runtime::currentOrNull();
    if (!rt) return;
    // One rule per runtime (tests make a runtime each).
    if (auto stage = s.stage.lock(); stage && stage == rt->stagePtr())
        rt->removeListener(s.appListener);
    s.stage = rt->stagePtr();
    s.appListener = rt->addApplicationListener([](const platform::ApplicationEvent& e) {
        using T = platform::ApplicationEventType;
        if (e.type != T::Exit && e.type != T::Suspend) return;
        if (state().spriteCacheHook) {
            state().spriteCacheHook();
        } else {
            battle::SpriteCache::clearCache();
        }
        foundation::SharedPreference.save();
    });
}

void create() {
    auto& s = state();
    ++s.creates;
    // The battle world or the animated sprites may have made the player first; theirs stays.
    foundation::makeSound();
}

int createCount() {
    return state().creates;
}

void setSpriteCacheHook(std::function<void()> hook) {
    state().spriteCacheHook = std::move(hook);
}

}  // namespace lobby::scenemanager

#pragma once
// The real scene manager behind a thin recorder: the screens' tests see every report the
// manager got, and the manager itself routes it, runs its checks and shows its dialogs. The
// manager opens the pause screen (and any other screen) with itself as delegate.
#include <memory>
#include <string>
#include <vector>

#include "foundation/addedvalidation.h"
#include "foundation/sceneglobals.h"
#include "lobby/scenemanager.h"
#include "lobby/screens.h"
#include "play/scenechecks.h"

namespace play::testing {

class TestManager : public foundation::EventTarget,
                    public foundation::Notifier,
                    public play::SceneChecks {
  public:
    std::vector<std::string> reports;
    int goldChecks = 0;
    GoldRequest lastGold;

    static std::shared_ptr<lobby::SceneManager> real() {
        return lobby::scenemanager::instance();
    }
    foundation::Reply notify(foundation::NotifyEvent& e) override {
        reports.push_back(e.name + " " + e.phase);
        return real()->notify(e);
    }
    void checkGold(std::function<void(bool)> callback, GoldRequest request) override {
        ++goldChecks;
        lastGold = request;
        real()->checkGold(std::move(callback), std::move(request));
    }
    void checkInven(std::function<void(bool)> callback) override {
        real()->checkInven(std::move(callback));
    }
    bool checkRankup(const nlohmann::json& data) override { return real()->checkRankup(data); }
};

// A fresh scene manager with its code tables and the screens of the game registered.
inline void loadSceneManager() {
    lobby::scenemanager::reset();
    lobby::scenemanager::load();
    lobby::registerBuiltInScreens();
    auto& g = foundation::sceneGlobals();
    g.SOUND_BGM = false;
    g.GAME_START = g.BACK_KEY = true;
}

// The ITEM table with the icon paths the screens draw, as the scene manager installs it.
inline void installItemTable() {
    foundation::sceneGlobals().ITEM = {
        {"ITEM_SHOP_BLOOD50", 1, "hppotion", "resource/image/item_hp_potion.png"},
        {"ITEM_SHOP_HGRANADE", 2, "superbomb", "resource/image/item_super_bomb.png"},
        {"ITEM_SHOP_SBULLET", 3, "magicrune", "resource/image/item_attackrune.png"},
        {"ITEM_SHOP_BERSERK", 4, "berserktotem", "resource/image/item_berserk_totem.png"},
        {"ITEM_SHOP_BARRIER", 5, "barrier", "resource/image/item_barrier.png"},
        {"ITEM_SHOP_DEVILBLASS", 6, "blassofdevil", "resource/image/item_devils_bless.png"},
    };
}

}  // namespace play::testing

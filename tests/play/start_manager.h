#pragma once
// The scene manager's part of the start and pause roads, for the screens' tests: it records
// every report, closes a reporting screen the way the manager does, answers checkGold with
// the manager's real dialogs, and opens the pause screen over the battle.
#include <memory>
#include <string>
#include <vector>

#include "foundation/addedlocalization.h"
#include "foundation/addedvalidation.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "play/battleground.h"
#include "play/pause.h"
#include "play/scenechecks.h"
#include "play/sceneobject.h"

namespace play::testing {

class TestManager : public foundation::EventTarget,
                    public foundation::Notifier,
                    public play::SceneChecks {
  public:
    std::vector<std::string> reports;

    foundation::Reply notify(foundation::NotifyEvent& e) override {
        reports.push_back(e.name + " " + e.phase);
        auto& g = foundation::sceneGlobals();
        if (e.name == "start") {
            if (e.phase == "noheart") {
                g.BACK_KEY = true;
                dialog("noheart", foundation::lc("error_no_heart"), [] {});
                return nullptr;
            }
            if (e.phase == "cancel" || e.phase == "tutorial" || e.phase == "start") close(e);
            if (e.phase == "start") g.GAME_START = true;
        } else if (e.name == "battleground" && e.phase == "pause") {
            pause::init(std::static_pointer_cast<TestManager>(self()));
        } else if (e.name == "pause") {
            foundation::NotifyEvent relay;
            relay.name = "scenemanager";
            relay.phase = e.phase;
            relay.target = e.target;
            battleground::notify(relay);
        }
        return nullptr;
    }

    void checkGold(std::function<void(bool)> callback, GoldRequest request) override {
        ++goldChecks;
        lastGold = request;
        auto pay = [callback, price = request.price, this] {
            if (price > foundation::TempPreference.get("info", "gold", 0.0)) {
                dialog("nogold", foundation::lc("error_no_gold"), [] {});
                return;
            }
            callback(true);
        };
        if (request.confirm) {
            pay();
            return;
        }
        dialog("default2", request.msg, pay);
    }
    void checkInven(std::function<void(bool)> callback) override { callback(true); }
    bool checkRankup(const nlohmann::json&) override { return false; }

    int goldChecks = 0;
    GoldRequest lastGold;

  private:
    static void close(foundation::NotifyEvent& e) {
        if (auto* screen = dynamic_cast<SceneObject*>(e.target.get())) screen->remove();
    }
    // The dialog closes on any button; "ok" goes on.
    static void dialog(const std::string& kind, const std::string& msg,
                       std::function<void()> onOk) {
        foundation::PopUpParams p;
        p.name = kind;
        p.msg = msg;
        p.delegate = foundation::Delegate([onOk](foundation::NotifyEvent& e) {
            foundation::PopUp().remove();
            if (e.phase == "ok") onOk();
        });
        foundation::PopUp().init(std::move(p));
    }
};

// The ITEM table with the icon paths the screens draw.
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

/*
 * Translates between the older screens' events and NotifyEvent, and hosts those screens. A report
 * enters through notifyOlder, which checks that it comes from a held screen, maps it, shows it to
 * the observer and passes it to answer. There the outcome becomes pending trades, a lobby refresh
 * or the removal of the screen. Dialog requests go the other way, with PopUp's answer carried back
 * to the requester. A frame listener kept in one static record can open a single screen for
 * developers.
 */
#include "equipment/oldershape.h"

#include <algorithm>

#include "equipment/elemental.h"
#include "equipment/help.h"
#include "equipment/shop.h"
#include "foundation/addedlog.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "lobby/scenemanager.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "play/battleground.h"

namespace equipment {

foundation::NotifyEvent toNotifyEvent(const OlderEvent& event) {
    foundation::NotifyEvent e;
    e.name = event.title;
    e.phase = event.status;
    e.target = event.target.lock();
    e.data = event.data;
    // An absent optional leaves its key out altogether, so a reader such as answer can tell "not
    // given" from an empty value by the null that get returns.
    if (event.price) e.set("price", *event.price);
    if (event.oldElemental) e.set("oldElemental", *event.oldElemental);
    if (event.name) e.set("dialog", *event.name);
    return e;
}

namespace {

// What a request leaves with the dialog: who asked, for which kind, and the request's own
// status (the orb code of a "wakeup").
struct Bridge {
    std::weak_ptr<OlderDelegate> requester;
    std::string kind;
    std::optional<std::string> status;
};

}  // namespace

void openOlderDialog(OlderDialogRequest request) {
    // The title is copied here because the answer arrives after the request is gone. The requester
    // is held weakly, so an open dialog does not keep its screen alive.
    auto bridge = std::make_shared<Bridge>(Bridge{request.delegate, request.title, request.status});
    foundation::PopUpParams p;
    p.name = request.title;
    p.msg = std::move(request.msg);
    p.delegate = foundation::Delegate([bridge](foundation::NotifyEvent& answer) {
        auto requester = bridge->requester.lock();
        if (!requester || answer.name != "popup") return;
        OlderEvent e;
        e.title = "popup";
        e.name = bridge->kind;
        e.status = answer.phase;
        e.target = answer.target;
        if (const auto* price = answer.get<nlohmann::json>("price")) e.price = *price;
        requester->notifyOlder(e);
    });
    foundation::PopUp().init(std::move(p));
}

// ---- the host ----

std::shared_ptr<OlderScreenHost> OlderScreenHost::create() {
    return std::shared_ptr<OlderScreenHost>(new OlderScreenHost());
}

OlderScreenHost::~OlderScreenHost() { closeAll(); }

std::shared_ptr<play::SceneObject> OlderScreenHost::open(const std::string& screen) {
    // shared_from_this needs a shared owner, which is why hosts are made through create. The
    // screens get a weak pointer, since the host already owns them and a strong one would form a
    // cycle.
    std::weak_ptr<OlderDelegate> self = shared_from_this();
    if (screen == "help") return help_ = HelpDialog::init(self);
    if (screen == "elemental") return elemental_ = OlderOrbPicker::init(self);
    if (screen == "shop") return shop_ = OlderShop::init(self);
    return nullptr;
}

std::shared_ptr<play::SceneObject> OlderScreenHost::screen(const std::string& name) const {
    if (name == "help") return help_;
    if (name == "elemental") return elemental_;
    if (name == "shop") return shop_;
    return nullptr;
}

void OlderScreenHost::closeAll() {
    for (auto* s : {&help_, &elemental_, &shop_}) {
        if (*s) (*s)->remove();
        s->reset();
    }
}

void OlderScreenHost::removeScreen(const std::string& name) {
    // Any name other than "help" and "elemental" lands on the shop, so callers must pass one of
    // the three known names.
    auto& s = name == "help" ? help_ : name == "elemental" ? elemental_ : shop_;
    if (s) s->remove();
    s.reset();
}

void OlderScreenHost::notifyOlder(OlderEvent& event) {
    // Reports of a screen the host did not open, or no longer holds, are not its own. The
    // picker's relayed notice answer names the dialog as its target.
    auto held = screen(event.title);
    if (!held) return;
    const bool relayed = event.title == "elemental" && event.status == "nogold";
    auto target = event.target.lock();
    // The target arrives as an EventTarget, so it is cast to SceneObject before the two pointers
    // are compared. An expired target or one from an earlier screen of the same name is refused.
    if (!relayed && (!target || dynamic_cast<play::SceneObject*>(target.get()) != held.get())) return;
    const auto mapped = toNotifyEvent(event);
    // The observer runs first because answer may remove the screen that the report is about.
    if (observer_) observer_(mapped);
    answer(mapped);
}

void OlderScreenHost::answer(const foundation::NotifyEvent& e) {
    auto manager = lobby::scenemanager::instance();
    if (e.name == "help") {
        if (e.phase == "cancel") removeScreen("help");
        return;
    }
    if (e.name == "shop") {
        if (e.phase != "back") return;
        auto shop = std::dynamic_pointer_cast<OlderShop>(shop_);
        // The shop's trades must be collected before removeScreen, which resets shop_. They are
        // queued before lobbyRefresh as well.
        if (shop) manager->appendTrades(shop->check());
        removeScreen("shop");
        manager->lobbyRefresh();
        return;
    }
    if (e.name != "elemental") return;
    // The expiry test matters: an expired pointer locks to null and would equal the null target of
    // a relayed report, which would then be dropped.
    if (!closedPicker_.expired() && closedPicker_.lock() == e.target) return;
    if (e.phase == "refresh") {
        manager->lobbyRefresh();
    } else if (e.phase == "select") {
        // The picker stays in elemental_ after a select, so its later reports still pass the check
        // in notifyOlder; this mark is what stops them from queueing trades twice.
        closedPicker_ = e.target;
        nlohmann::json entries = e.data.is_array() ? e.data : nlohmann::json::array();
        // The picker queues no equip entry: the host adds one when the choice changed the orb.
        const std::string chosen = foundation::TempPreference.get("equip", "elemental", std::string("NONE"));
        // With old "NONE" and chosen "NONE" nothing is added; going from some orb to "NONE" adds
        // an equip entry with an empty code. When the report names no old orb, the entry is added
        // in any case.
        const auto* old = e.get<std::string>("oldElemental");
        if (!old || *old != chosen)
            entries.push_back(
                {{"action", "equip"}, {"slot", "elemental"}, {"code", chosen == "NONE" ? "" : chosen}});
        manager->appendTrades(entries);
        manager->lobbyRefresh();
    } else if (e.phase == "cancel") {
        closedPicker_ = e.target;
        manager->appendTrades(e.data);
        removeScreen("elemental");
        manager->lobbyRefresh();
    } else if (e.phase == "nogold") {
        foundation::PopUp().remove();
    }
}

// ---- the developer road ----

namespace {

struct DevRoad {
    platform::Runtime* rt = nullptr;
    platform::ListenerId listener = 0;
    std::shared_ptr<OlderScreenHost> host;
};

DevRoad& devRoad() {
    static DevRoad road;
    return road;
}

void removeDevListener() {
    // The stored runtime is only used when it is still the current one; otherwise the pointer is
    // merely compared and forgotten, since that runtime may be gone.
    auto& road = devRoad();
    if (road.listener && road.rt && platform::Runtime::currentOrNull() == road.rt)
        road.rt->removeListener(road.listener);
    road.listener = 0;
    road.rt = nullptr;
}

}  // namespace

bool isDevScreen(const std::string& name) { return name == "help" || name == "elemental" || name == "shop"; }

void installDevScreen(const platform::Settings& settings) {
    // Runs before the setting is looked at, so a call that installs nothing still clears what an
    // earlier call left.
    resetDevScreen();
    const std::string name = settings.devScreen();
    if (!settings.isSimulator() || !isDevScreen(name)) return;
    auto* rt = platform::Runtime::currentOrNull();
    if (!rt) return;
    auto& road = devRoad();
    road.rt = rt;
    // The name is captured by value because the listener outlives this call. Each frame that fails
    // the test below just waits for the next.
    road.listener = rt->addEnterFrameListener([name](const auto&) {
        auto manager = lobby::scenemanager::instance();
        if (!manager->INITIALIZED || !manager->screen("mainscene") || play::battleground::IS_RUNNING) return;
        // Taken off before the screen opens, so later frames cannot open a second one.
        removeDevListener();
        auto& r = devRoad();
        r.host = OlderScreenHost::create();
        r.host->open(name);
    });
}

std::shared_ptr<OlderScreenHost> devScreenHost() { return devRoad().host; }

void resetDevScreen() {
    removeDevListener();
    auto& road = devRoad();
    // Closing explicitly removes the screen even when someone still holds the pointer from
    // devScreenHost and the host itself lives on.
    if (road.host) road.host->closeAll();
    road.host.reset();
}

}  // namespace equipment

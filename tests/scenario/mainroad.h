#pragma once
// The player of the main road: finds named elements on the stage or the overlay, taps their
// centres, waits for conditions within a limit of game time, answers dialogs and closes what the
// lobby shows on entry. It drives any runtime on the virtual clock through a frame function
// (the harness's or a test window's), so the same script runs headless and on real pixels.
//
// While exchanges are out, the player waits on the HTTP client for all of them without running
// frames: game time never depends on how long a reply took.
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <nlohmann/json.hpp>

#include "app/startgame.h"
#include "battle/world.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "lobby/screens.h"
#include "platform/alert.h"
#include "platform/nullaudio.h"
#include "play/battleground.h"
#include "play/tutorial.h"
#include "platform/curlhttp.h"
#include "platform/display.h"
#include "platform/runtime.h"

namespace mainroad {

class Player {
  public:
    // `frame` runs exactly one frame of `rt`.
    Player(platform::Runtime& rt, platform::CurlHttp& http, std::function<void()> frame)
        : rt_(rt), http_(http), frame_(std::move(frame)) {}

    platform::Runtime& rt() { return rt_; }
    std::int64_t now() const { return rt_.mstime(); }

    // Called before every frame the player runs (the fighting script hooks in here).
    std::function<void()> beforeFrame;
    // Called after every frame.
    std::function<void()> afterFrame;

    // One frame, after any exchange in flight has finished (bounded in wall time).
    void frame() {
        if (http_.inFlight() > 0) http_.waitForAll(20000);
        if (beforeFrame) beforeFrame();
        frame_();
        if (afterFrame) afterFrame();
    }
    void advance(double ms) {
        const std::int64_t end = now() + static_cast<std::int64_t>(ms);
        while (now() < end) frame();
    }
    // Frames until `done` holds, at most `limitMs` of game time.
    bool waitFor(const std::function<bool()>& done, double limitMs) {
        const std::int64_t end = now() + static_cast<std::int64_t>(limitMs);
        while (!done()) {
            if (now() >= end) return false;
            frame();
        }
        return true;
    }

    // The first node with that name that shows (it and every parent visible, on a root).
    std::shared_ptr<platform::DisplayObject> find(std::string_view name) const {
        return first([&](const platform::DisplayObject& o) { return o.name == name && shows(o); });
    }
    // The first shown node named `name` inside the first shown node named `within`.
    std::shared_ptr<platform::DisplayObject> findIn(std::string_view within,
                                                    std::string_view name) const {
        auto root = find(within);
        if (!root) return nullptr;
        return firstFrom(root,
                         [&](const platform::DisplayObject& o) { return o.name == name && shows(o); });
    }
    std::optional<std::string> textIn(std::string_view within, std::string_view name) const {
        if (auto t = std::dynamic_pointer_cast<platform::Text>(findIn(within, name)))
            return t->text();
        return std::nullopt;
    }
    // Any node with that name, shown or not.
    std::shared_ptr<platform::DisplayObject> findAny(std::string_view name) const {
        return first([&](const platform::DisplayObject& o) { return o.name == name; });
    }
    // The first node, in the stage's then the overlay's order, for which `match` holds; the
    // walk stops there.
    template <class Match>
    std::shared_ptr<platform::DisplayObject> first(const Match& match) const {
        if (auto o = firstFrom(rt_.stagePtr(), match)) return o;
        return firstFrom(rt_.overlayPtr(), match);
    }
    template <class T>
    std::shared_ptr<T> findAs(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(find(name));
    }
    bool shown(std::string_view name) const { return find(name) != nullptr; }
    // The text of a shown text node, or nothing.
    std::optional<std::string> text(std::string_view name) const {
        if (auto t = findAs<platform::Text>(name)) return t->text();
        return std::nullopt;
    }
    // Names of every shown node, for failure messages.
    std::vector<std::string> shownNames() const {
        std::vector<std::string> out;
        walk([&](const std::shared_ptr<platform::DisplayObject>& o) {
            if (!o->name.empty() && shows(*o)) out.push_back(o->name);
        });
        return out;
    }

    // Touch began at the centre of `object`, ended 50 ms later.
    void tapCentre(const std::shared_ptr<platform::DisplayObject>& object) {
        const auto b = object->contentBounds();
        // MAINROAD_TAPS=1 lists each tap's content point, for scripts that click the window.
        if (std::getenv("MAINROAD_TAPS"))
            std::fprintf(stderr, "tap %s %.0f %.0f at %lld\n", object->name.c_str(),
                         (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2,
                         static_cast<long long>(now()));
        press((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }
    void press(double x, double y, double holdMs = 50) {
        rt_.postTouch({platform::TouchPhase::Began, x, y, 1});
        advance(holdMs);
        rt_.postTouch({platform::TouchPhase::Ended, x, y, 1});
        frame();
    }
    // A touch dragged from one point to another over `ms`, a move every frame.
    void drag(double x0, double y0, double x1, double y1, double ms) {
        rt_.postTouch({platform::TouchPhase::Began, x0, y0, 1});
        const std::int64_t start = now();
        frame();
        while (now() - start < ms) {
            const double f = std::min(1.0, static_cast<double>(now() - start) / ms);
            rt_.postTouch({platform::TouchPhase::Moved, x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, 1});
            frame();
        }
        rt_.postTouch({platform::TouchPhase::Ended, x1, y1, 1});
        frame();
    }
    // Waits up to `limitMs` for the named element to show, then taps it; false when it never
    // showed.
    bool tap(std::string_view name, double limitMs = 5000) {
        std::shared_ptr<platform::DisplayObject> o;
        if (!waitFor([&] { return (o = find(name)) != nullptr; }, limitMs)) return false;
        tapCentre(o);
        return true;
    }
    // Taps the named element inside the named group once it shows.
    bool tapIn(std::string_view within, std::string_view name, double limitMs = 5000) {
        std::shared_ptr<platform::DisplayObject> o;
        if (!waitFor([&] { return (o = findIn(within, name)) != nullptr; }, limitMs)) return false;
        tapCentre(o);
        return true;
    }
    void key(std::string_view name) {
        rt_.postKey({std::string(name), platform::KeyPhase::Down});
        frame();
        rt_.postKey({std::string(name), platform::KeyPhase::Up});
        frame();
    }

    // The platform's alerts.
    platform::Alerts& alerts() { return platform::Alerts::of(rt_); }
    bool alertOpen() { return !alerts().openAlerts().empty(); }
    std::string alertText() {
        auto open = alerts().openAlerts();
        return open.empty() ? std::string() : open.back().title + ": " + open.back().message;
    }
    // Answers the top alert with its button `index`.
    void answerAlert(int index) {
        alerts().answer(index);
        frame();
    }

  private:
    static bool shows(const platform::DisplayObject& o) {
        for (const platform::DisplayObject* p = &o; p; p = p->parent())
            if (!p->isVisible || p->alpha <= 0) return false;
        return true;
    }
    void walk(const std::function<void(const std::shared_ptr<platform::DisplayObject>&)>& fn) const {
        walkFrom(rt_.stagePtr(), fn);
        walkFrom(rt_.overlayPtr(), fn);
    }
    template <class Match>
    static std::shared_ptr<platform::DisplayObject> firstFrom(
        const std::shared_ptr<platform::DisplayObject>& o, const Match& match) {
        if (!o) return nullptr;
        if (match(*o)) return o;
        if (o->type() == platform::NodeType::Group)
            for (const auto& c : static_cast<const platform::Group&>(*o).children())
                if (auto found = firstFrom(c, match)) return found;
        return nullptr;
    }
    static void walkFrom(const std::shared_ptr<platform::DisplayObject>& o,
                         const std::function<void(const std::shared_ptr<platform::DisplayObject>&)>& fn) {
        if (!o) return;
        fn(o);
        if (o->type() == platform::NodeType::Group)
            for (const auto& c : static_cast<const platform::Group&>(*o).children()) walkFrom(c, fn);
    }

    platform::Runtime& rt_;
    platform::CurlHttp& http_;
    std::function<void()> frame_;
};


using foundation::SharedPreference;
using foundation::TempPreference;
using json = nlohmann::json;

struct Failure {
    std::string what;
};

class Road {
  public:
    Road(platform::Runtime& rt, app::Game& game, std::function<void()> frame,
         std::function<void(const std::string&)> capture)
        : rt_(rt), game_(game), player_(rt, game.http(), std::move(frame)),
          capture_(std::move(capture)) {
        lobby::setScreenOpenObserver([this](const std::string& m) {
            screens_.push_back(m);
        });
    }
    ~Road() { lobby::setScreenOpenObserver(nullptr); }

    mainroad::Player& player() { return player_; }
    app::Game& game() { return game_; }
    json& steps() { return steps_; }
    const std::vector<std::string>& screens() const { return screens_; }

    void shot(const std::string& name) {
        if (capture_) capture_(name);
    }
    [[noreturn]] void fail(const std::string& what) {
        std::string names;
        for (const auto& n : player_.shownNames()) names += n + " ";
        throw Failure{what + " (at " + std::to_string(player_.now()) + " ms; alert: " + player_.alertText() + "; shown: " + names + ")"};
    }
    void need(bool ok, const std::string& what) {
        if (!ok) fail(what);
    }
    // Waits as the player does: an alert that shows meanwhile (a transport error's Retry, a
    // server message's OK) is answered by its first button and noted in the report.
    void waitFor(const std::function<bool()>& done, double limitMs, const std::string& what) {
        need(player_.waitFor(
                 [&] {
                     answerAlerts();
                     return done();
                 },
                 limitMs),
             "timed out waiting for " + what);
    }
    void answerAlerts() {
        while (player_.alertOpen()) {
            alerts_.push_back(player_.alertText());
            player_.alerts().answer(1);
        }
    }
    const nlohmann::json& alerts() const { return alerts_; }
    void tap(const std::string& name, double limitMs = 5000) {
        std::shared_ptr<platform::DisplayObject> o;
        waitFor([&] { return (o = player_.find(name)) != nullptr; }, limitMs, name + " to tap");
        player_.tapCentre(o);
    }
    void step(const std::string& name, nlohmann::json data = nlohmann::json::object()) {
        data["at"] = player_.now();
        data["wall_ms"] = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - started_)
                              .count();
        data["screen_count"] = screens_.size();
        steps_.push_back({{"step", name}, {"data", data}});
    }

    // The home tab's texts.
    nlohmann::json homeTexts() {
        return {{"txtGold", player_.textIn("home_gold", "txtGold").value_or("")},
                {"txtHeart", player_.textIn("home", "txtHeart").value_or("")}};
    }

    // Closes, by their own buttons, what the lobby shows on entry: the server's notices, the
    // stage notice, prompts. Returns once the home tab's start button shows with nothing over it.
    void closeEntryDialogs(json& closed) {
        // Notices come as their pictures arrive: done once nothing came for a few rounds with
        // no exchange out.
        int quiet = 0;
        for (int round = 0; round < 60; ++round) {
            player_.advance(300);
            if (player_.alertOpen()) {
                closed.push_back("alert: " + player_.alertText());
                answerAlerts();
                quiet = 0;
                continue;
            }
            if (auto b = player_.find("notice_close")) {
                closed.push_back("notice");
                player_.tapCentre(b);
                quiet = 0;
                continue;
            }
            // The first reward's chest: the player takes it, then the box's weapon.
            if (auto b = player_.findIn("home_chest", "chest")) {
                closed.push_back("chest");
                player_.tapCentre(b);
                quiet = 0;
                continue;
            }
            if (auto b = player_.findIn("boxopen", "get")) {
                player_.advance(1500);
                closed.push_back("box");
                player_.tapCentre(b);
                quiet = 0;
                continue;
            }
            if (auto b = player_.find("stage_notice_ok")) {
                closed.push_back("stage_notice");
                player_.tapCentre(b);
                quiet = 0;
                continue;
            }
            if (foundation::PopUp().isOpen()) {
                closed.push_back("popup: " + foundation::PopUp().kind());
                auto b = foundation::PopUp().button("ok");
                if (!b) b = foundation::PopUp().button("cancel");
                need(b != nullptr, "a dialog without ok or cancel");
                player_.tapCentre(b->button());
                quiet = 0;
                continue;
            }
            if (player_.findIn("home", "start") && game_.http().inFlight() == 0 &&
                !player_.shown("notice_veil") && !player_.shown("home_chest") &&
                !player_.shown("boxScene")) {
                if (++quiet >= 3) return;
            } else {
                quiet = 0;
            }
        }
        fail("the lobby's entry dialogs do not end");
    }

  private:
    platform::Runtime& rt_;
    app::Game& game_;
    mainroad::Player player_;
    std::function<void(const std::string&)> capture_;
    std::vector<std::string> screens_;
    nlohmann::json steps_ = nlohmann::json::array();
    nlohmann::json alerts_ = nlohmann::json::array();
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

inline nlohmann::json storesNow() {
    nlohmann::json out;
    for (const auto& [section, entries] : TempPreference.sections())
        for (const auto& [key, value] : entries) out["temp"][section][key] = value;
    out["auto_login"] = SharedPreference.get("auto_login", "");
    return out;
}


inline std::string track(const platform::NullAudio& audio) {
    return audio.isMusicPlaying() ? audio.musicFile().filename().string() : "";
}

// The battle, fought or not, until the scene reports the game's end or the banner shows.
inline nlohmann::json playBattle(Road& road, bool fighting, const std::string& stopAt) {
    auto& p = road.player();
    auto world = play::battleground::world();
    road.need(world && world->alive(), "no battle");
    const std::int64_t t0 = p.now();
    nlohmann::json out;
    std::map<int, std::int64_t> waves;
    std::shared_ptr<battle::Actor> king;
    std::int64_t kingEnteredAt = -1, kingDeathAt = -1;
    int aliveAfterKing = -1;
    bool kingShot = false, firstWaveShot = false;
    std::int64_t nextTap = 250;
    std::optional<std::int64_t> release;
    double tapX = 0, tapY = 0;
    int winds = 0, holds = 0;
    std::string banner;
    p.beforeFrame = [&] {
        if (!world->alive() || world->isExited()) return;
        const std::int64_t t = p.now() - t0;
        const auto enemies = world->enemyGroup().snapshot();
        if (!king)
            for (const auto& e : enemies)
                if (e->state.boss_type == std::optional<std::string>("final")) {
                    king = e;
                    kingEnteredAt = t;
                }
        if (king && kingDeathAt < 0 && !king->isAlive()) kingDeathAt = t;
        if (!fighting) return;
        if (release && t >= *release) {
            p.rt().postTouch({platform::TouchPhase::Ended, tapX, tapY, 1});
            release.reset();
        }
        if (t >= nextTap && !release) {
            nextTap += 250;
            std::shared_ptr<battle::Actor> target;
            for (const auto& e : enemies)
                if (e->isAlive() && e->group && (!target || e->group->x < target->group->x))
                    target = e;
            const auto heroine = world->player();
            if (target && heroine && heroine->group && heroine->model) {
                const double hx = heroine->group->x, hy = heroine->group->y;
                if (target->group->x - hx < 60) {
                    // An enemy at her side: the wind, swiped to the right at her height.
                    tapX = hx + 120;
                    tapY = hy;
                    p.rt().postTouch({platform::TouchPhase::Began, hx + 20, hy, 1});
                    release = t + 50;
                    ++winds;
                } else if (heroine->model->state.mana_damage <= 0) {
                    // A full gauge: held for the class skill, released after a second.
                    tapX = target->group->x;
                    tapY = target->group->y;
                    p.rt().postTouch({platform::TouchPhase::Began, tapX, tapY, 1});
                    release = t + 1000;
                    nextTap = t + 1250;
                    ++holds;
                } else {
                    tapX = target->group->x;
                    tapY = target->group->y;
                    p.rt().postTouch({platform::TouchPhase::Began, tapX, tapY, 1});
                    release = t + 50;
                }
            }
        }
    };
    p.afterFrame = [&] {
        if (!firstWaveShot && !world->record().wave.empty() && !world->enemyGroup().snapshot().empty()) {
            firstWaveShot = true;
            road.shot("battle_wave");
        }
        if (!kingShot && king && kingEnteredAt >= 0 && p.now() - t0 > kingEnteredAt + 1500) {
            kingShot = true;
            road.shot("battle_king");
        }
    };
    int frames = 0;
    const bool ended = p.waitFor(
        [&] {
            if (stopAt == "first-frame") return true;
            // The banners come only after the world has ended, and stay for seconds: a look
            // every 100 ms from then on keeps the script's own walks of the display out of the
            // battle's figures.
            if (world->alive() && !world->isExited()) return false;
            if (++frames % 6 != 0) return false;
            const auto shown = p.first([](const platform::DisplayObject& o) {
                return o.name == "img_text_stageclear" || o.name == "img_text_gameover";
            });
            if (!shown) return false;
            banner = shown->name.substr(std::string("img_text_").size());
            return true;
        },
        600000);
    if (king && kingDeathAt >= 0) {
        aliveAfterKing = 0;
        for (const auto& e : world->enemyGroup().snapshot())
            if (e->isAlive()) ++aliveAfterKing;
    }
    p.beforeFrame = nullptr;
    p.afterFrame = nullptr;
    if (release) p.rt().postTouch({platform::TouchPhase::Ended, tapX, tapY, 1});
    if (!ended)
        road.fail("the battle does not end: waves " + std::to_string(world->record().wave.size()) +
                  ", enemies " + std::to_string(world->enemyGroup().snapshot().size()) +
                  ", score " + std::to_string(world->record().score) + ", alive " +
                  std::to_string(world->alive()) + ", exited " + std::to_string(world->isExited()) + ", boss time " + std::to_string(world->isBossTime()) + ", bosses " + std::to_string(world->wave().bossCountNow));
    for (const auto& [w, at] : world->record().wave) waves[w] = at - t0;
    nlohmann::json kills = nlohmann::json::object();
    std::vector<std::int64_t> killTimes;
    for (const auto& [actor, entry] : world->record().actor) {
        auto it = entry.phase.find("death");
        if (it == entry.phase.end()) continue;
        kills[entry.code] = kills.value(entry.code, 0) + static_cast<int>(it->second.size());
        for (auto at : it->second) killTimes.push_back(at - t0);
    }
    std::sort(killTimes.begin(), killTimes.end());
    nlohmann::json waveList = nlohmann::json::array();
    for (const auto& [w, at] : waves) waveList.push_back({w, at});
    out = {{"banner", banner},          {"waves", waveList},
           {"kills", kills},            {"kill_times", killTimes},
           {"score", world->record().score},
           {"king_entered_at", kingEnteredAt}, {"king_death_at", kingDeathAt},
           {"alive_after_king", aliveAfterKing},
           {"winds", winds},            {"skill_holds", holds},
           {"king_code", king ? king->classData().codeField().value_or("?") : ""},
           {"simulated_ms", p.now() - t0}};
    return out;
}

// The tutorial before the first game, by its gestures, to the ending dialog's start button.
inline void playTutorial(Road& road) {
    auto& p = road.player();
    auto t = play::tutorial::current();
    road.waitFor([&] { return (t = play::tutorial::current()) != nullptr; }, 5000, "the tutorial");
    road.shot("tutorial");
    auto stepIs = [&](int n) { return [&, n] { return t->step() == n; }; };
    p.advance(500);
    p.press(440, 180);
    road.waitFor(stepIs(2), 20000, "tutorial step 2");
    p.press(440, 180, 2200);
    road.waitFor(stepIs(3), 20000, "tutorial step 3");
    p.advance(500);
    p.drag(150, 190, 420, 190, 300);
    road.waitFor(stepIs(4), 20000, "tutorial step 4");
    road.waitFor([&] { return p.findAny("potion") && t->description; }, 20000, "the potion");
    p.press(58, 40);
    road.waitFor(stepIs(5), 20000, "tutorial step 5");
    for (int n = 0; n < 6; ++n) {
        road.tap("next");
        p.advance(150);
    }
    road.waitFor([] { return foundation::PopUp().isOpen(); }, 5000, "the tutorial's ending");
    auto b = foundation::PopUp().button("start");
    road.need(b != nullptr, "the tutorial's ending has no start button");
    p.tapCentre(b->button());
}

inline void playRoad(Road& road, const std::string& script, const platform::NullAudio& audio) {
    auto& p = road.player();
    // The first launch's road, with or without a fault of the server's.
    const bool firstGame = script == "first" || script == "tutorial-400" ||
                           script == "gamestart-drop" || script == "gameend-drop" ||
                           script == "version-drop";

    road.shot("splash");
    road.waitFor([&] { return p.shown("device_login") || p.findIn("home", "start") || p.alertOpen(); },
                 20000, "the login screen or the lobby");
    const bool atLogin = p.shown("device_login");
    if (atLogin) {
        road.step("login", {{"device_login", p.shown("device_login")}, {"login", p.shown("login")},
                            {"in_flight", road.game().http().inFlight()}});
        road.shot("login");
        if (script == "login") {
            p.advance(3000);
            road.step("login_waits", {{"device_login", p.shown("device_login")}});
            return;
        }
        road.tap("device_login");
    } else {
        road.step("auto_login");
    }
    nlohmann::json closed = nlohmann::json::array();
    road.closeEntryDialogs(closed);
    road.step("lobby", {{"home", road.homeTexts()}, {"closed", closed}, {"track", track(audio)}});
    road.shot("home_entry");

    if (script == "lobby") {
        p.rt().postApplicationEvent(platform::ApplicationEventType::Exit);
        p.frame();
        return;
    }
    road.need(p.tapIn("home", "start"), "no home start");
    road.waitFor([&] { return p.shown("level_up") && p.shown("STAGE_ZOMBIEHILL_01"); }, 5000,
                 "the start screen");
    road.step("start_screen");
    road.shot("start");
    if (script == "hidden") {
        // A locked stage's button is in the tree but hidden under its lock: a tap on it must
        // start nothing.
        auto locked = p.findAny("STAGE_ZOMBIEHILL_02");
        road.need(locked && !p.shown("STAGE_ZOMBIEHILL_02"), "no hidden stage button");
        const std::size_t opened = road.screens().size();
        const std::string stage = TempPreference.get("game", "stage", "");
        p.tapCentre(locked);
        p.advance(1000);
        road.step("hidden_tap",
                  {{"lock", p.shown("STAGE_ZOMBIEHILL_02_lock")},
                   {"screens_opened", road.screens().size() - opened},
                   {"in_flight", road.game().http().inFlight()},
                   {"popup", foundation::PopUp().isOpen()},
                   {"stage_changed", TempPreference.get("game", "stage", "") != stage},
                   {"back_key", foundation::sceneGlobals().BACK_KEY},
                   {"start_screen", p.shown("level_up") && p.shown("STAGE_ZOMBIEHILL_01")}});
        p.rt().postApplicationEvent(platform::ApplicationEventType::Exit);
        p.frame();
        return;
    }
    if (firstGame) {
        for (int n = 0; n < 5; ++n) {
            road.tap("level_up");
            road.waitFor([] { return foundation::PopUp().isOpen(); }, 5000, "the level-up confirmation");
            if (n == 0) road.shot("levelup_confirm");
            auto ok = foundation::PopUp().button("ok");
            road.need(ok != nullptr, "no ok on the confirmation");
            p.tapCentre(ok->button());
            road.waitFor([] { return !foundation::PopUp().isOpen(); }, 5000, "the confirmation's close");
            p.advance(200);
        }
        road.step("levelups", {{"level", TempPreference.get("shop", "PROP_VAROZ_LV", "")},
                               {"gold", TempPreference.get("info", "gold", "")}});
    }
    if (script == "second") {
        // Two taps on the stage within one frame: the second comes while the first one's
        // request is out, and is swallowed.
        auto stage = p.find("STAGE_ZOMBIEHILL_01");
        road.need(stage != nullptr, "no stage button");
        const auto b = stage->contentBounds();
        const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
        for (int n = 0; n < 2; ++n) {
            p.rt().postTouch({platform::TouchPhase::Began, x, y, 1});
            p.rt().postTouch({platform::TouchPhase::Ended, x, y, 1});
        }
        p.frame();
    } else {
        road.tap("STAGE_ZOMBIEHILL_01");
    }
    if (firstGame) {
        playTutorial(road);
        road.step("tutorial_done");
    }
    if (script == "tutorial-400") {
        // The refused game start: its alert, then the lobby again; a new start takes the
        // tutorial's road again.
        road.waitFor([&] { return p.findIn("home", "start") != nullptr && !p.shown("loading"); },
                     20000, "the lobby after the refused start");
        json closedAgain = json::array();
        road.closeEntryDialogs(closedAgain);
        road.step("refused", {{"alerts", road.alerts()}, {"home", road.homeTexts()}});
        road.need(p.tapIn("home", "start"), "no home start");
        road.tap("STAGE_ZOMBIEHILL_01");
        playTutorial(road);
        road.step("tutorial_again");
    }
    if (script == "not-json") {
        // The unreadable reply: its alert, and the start screen stays for another tap.
        road.waitFor([&] { return road.alerts().size() > 0; }, 20000, "the alert");
        p.advance(500);
        road.step("refused", {{"alerts", road.alerts()}, {"start_screen", p.shown("level_up")}});
        road.tap("STAGE_ZOMBIEHILL_01");
    }
    road.waitFor([&] { return p.findAny("loading") != nullptr; }, 20000, "the loading screen");
    road.step("loading");
    road.shot("loading");
    road.waitFor([&] { auto w = play::battleground::world(); return w && w->alive(); }, 60000,
                 "the battle");
    road.step("battle_start", {{"track", track(audio)}, {"indicator", p.alerts().activityIndicator()}});
    if (script == "kill") {
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
    }
    const nlohmann::json battle = playBattle(road, firstGame, "");
    road.step("battle", battle);
    road.shot(battle.value("banner", "") == "stageclear" ? "stageclear" : "gameover");
    road.waitFor([&] { return p.shown("scoreboard"); }, 60000, "the result board");
    road.step("board", {{"track", track(audio)}});
    if (firstGame) {
        road.waitFor([&] { return p.shown("rewardChoice") && p.shown("reward"); }, 20000, "the reward choice");
        road.shot("reward");
        road.tap("reward");
        road.waitFor([&] { return p.shown("get"); }, 30000, "the box opening");
        p.advance(1500);
        road.shot("boxopen");
        road.step("boxopen", {{"weapon", p.shown("weapon")}});
        road.tap("get");
        road.waitFor([&] { return !p.shown("boxScene"); }, 20000, "the box opening's close");
    }
    road.shot("board");
    road.tap("ok", 20000);
    if (script == "gameend-400") {
        // The refused result: the board stays, and a second OK sends it again.
        road.waitFor([&] { return road.alerts().size() > 0; }, 20000, "the refusal");
        p.advance(500);
        road.step("refused", {{"alerts", road.alerts()}, {"board", p.shown("scoreboard")}});
        road.tap("ok", 20000);
    }
    road.waitFor([&] { return p.findIn("home", "start") != nullptr; }, 30000, "the lobby after the game");
    nlohmann::json closedAfter = nlohmann::json::array();
    road.closeEntryDialogs(closedAfter);
    road.step("lobby_again", {{"home", road.homeTexts()},
                              {"track", track(audio)},
                              {"back_key", foundation::sceneGlobals().BACK_KEY},
                              {"battle_left", p.findAny("world") != nullptr ||
                                                  (play::battleground::world() &&
                                                   play::battleground::world()->alive())},
                              {"board_left", p.findAny("scoreboard") != nullptr}});
    road.shot("home_return");
    p.key("back");
    road.waitFor([] { return foundation::PopUp().isOpen(); }, 3000, "the exit dialog");
    road.shot("exit_dialog");
    auto cancel = foundation::PopUp().button("cancel");
    road.need(cancel != nullptr, "the exit dialog has no cancel");
    p.tapCentre(cancel->button());
    p.advance(200);
    road.step("end", {{"alerts", road.alerts()}});
    // The player closes the window.
    p.rt().postApplicationEvent(platform::ApplicationEventType::Exit);
    p.frame();
}


}  // namespace mainroad

#pragma once
// The lobby's test world: a headless runtime on the virtual clock with its stores in a
// temporary data home, silent audio whose music channel can be read back, the scripted social
// network, the scene manager loaded afresh, recording doubles for screens that are not built
// yet (registered under any module name, unregistered at the end) and, for the suites that
// send requests, the local game server in process on a loopback port with a guest account.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../foundation/fixtures.h"
#include "foundation/addedfacebook.h"
#include "foundation/addedlog.h"
#include "foundation/addednetwork.h"
#include "foundation/config.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "foundation/soundobject.h"
#include "lobby/login.h"
#include "lobby/scenemanager.h"
#include "lobby/screens.h"
#include "platform/alert.h"
#include "platform/curlhttp.h"
#include "platform/files.h"
#include "platform/nullaudio.h"
#include "platform/scriptedsocial.h"
#include "platform/system.h"
#include "play/battleground.h"
#include "server/catalogue.h"
#include "server/game_server.h"
#include "weapon_roll.h"

namespace lobbytest {

using json = nlohmann::json;
namespace network = foundation::network;

// A screen that is not built yet: records how it was opened and what the manager did to it,
// and reports like the real one would.
class RecordingScreen : public foundation::EventTarget, public play::SceneObject {
  public:
    std::string module;
    lobby::ScreenParams params;
    std::shared_ptr<platform::Group> group;
    int refreshes = 0;
    int removes = 0;
    std::vector<bool> clicks;  // setClick calls

    bool removed() const { return removes > 0; }
    bool visible() const { return group && group->isVisible && group->parent(); }
    // Position among its parent's children (0 = back), -1 once off the display.
    std::ptrdiff_t depth() const {
        return group && group->parent() ? group->parent()->indexOf(*group) : -1;
    }

    void remove() override {
        ++removes;
        if (removes > 1) return;
        if (group) group->removeSelf();
    }
    void refresh() override { ++refreshes; }
    std::shared_ptr<platform::Group> viewGroup() const override {
        return removed() ? nullptr : group;
    }
    void setClick(bool on) override { clicks.push_back(on); }

    // Reports {name, phase, target = this, data} to the delegate it was opened with.
    void report(const std::string& name, const std::string& phase, json data = nullptr,
                const std::function<void(foundation::NotifyEvent&)>& extra = nullptr) {
        foundation::NotifyEvent e;
        e.name = name;
        e.phase = phase;
        e.target = self();
        e.data = std::move(data);
        if (extra) extra(e);
        foundation::notify(params.delegate, e);
    }
};

// Doubles by module name; what the fixture registers it unregisters at the end.
class ScreenDoubles {
  public:
    using OnCreate = std::function<void(RecordingScreen&)>;

    ~ScreenDoubles() {
        for (const auto& m : registered_) lobby::unregisterScreen(m);
    }
    void add(const std::string& module, OnCreate onCreate = nullptr) {
        registered_.insert(module);
        lobby::registerScreen(module, [this, module, onCreate](const lobby::ScreenParams& p) {
            auto s = std::make_shared<RecordingScreen>();
            s->module = module;
            s->params = p;
            s->group = platform::newGroup();
            opened_[module].push_back(s);
            order.push_back(module);
            if (onCreate) onCreate(*s);
            return s;
        });
    }
    void add(std::initializer_list<const char*> modules) {
        for (const char* m : modules) add(m);
    }
    const std::vector<std::shared_ptr<RecordingScreen>>& opened(const std::string& module) {
        return opened_[module];
    }
    std::shared_ptr<RecordingScreen> last(const std::string& module) {
        auto& v = opened_[module];
        return v.empty() ? nullptr : v.back();
    }
    int count(const std::string& module) { return static_cast<int>(opened_[module].size()); }
    // Forgets what opened so far; the registrations stay.
    void clear() {
        opened_.clear();
        order.clear();
    }

    // Modules in the order they opened.
    std::vector<std::string> order;

  private:
    std::set<std::string> registered_;
    std::map<std::string, std::vector<std::shared_ptr<RecordingScreen>>> opened_;
};

class LobbyTest : public ::testing::Test {
  public:
    ftest::DocumentsFixture docs;
    platform::testing::Harness& harness = docs.harness;
    std::shared_ptr<platform::NullAudio> audio;
    platform::ScriptedSocial social{docs.harness.rt()};
    ScreenDoubles screens;
    std::vector<std::string> debugLines;
    int quits = 0;

    // Server side, made by useServer().
    std::filesystem::path serverDir;
    std::unique_ptr<server::GameServer> server;
    std::unique_ptr<platform::Files> files;
    std::unique_ptr<platform::CurlHttp> http;
    server::Catalogue serverCatalogue;
    platform::System system;

    void SetUp() override {
        auto& c = foundation::config();
        c.APP_BUILD = "1.2.1";
        c.APP_FLAG = "0001";
        c.IS_SIMULATOR = false;
        audio = std::make_shared<platform::NullAudio>(harness.rt().clock(), harness.rt());
        foundation::setAudio(audio);
        foundation::resetSound();
        play::battleground::remove();
        foundation::PopUp().remove();
        lobby::login::setTriggered(false);
        network::reset();
        network::Services services;
        services.social = &social;
        network::setServices(services);
        foundation::facebook::reset();
        foundation::setQuitHandler([this] { ++quits; });
        foundation::setDebugSink([this](std::string_view line) { debugLines.emplace_back(line); });
        lobby::scenemanager::reset();
        lobby::scenemanager::load();
        foundation::sceneGlobals().USING_FACEBOOK = false;
    }

    void TearDown() override {
        foundation::PopUp().remove();
        play::battleground::remove();
        lobby::scenemanager::reset();
        network::reset();
        network::setServices({});
        network::setRewardWeaponGenerator(nullptr);
        foundation::facebook::reset();
        http.reset();
        if (server) server->stop();
        if (!serverDir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(serverDir, ec);
        }
        foundation::setQuitHandler(nullptr);
        foundation::setDebugSink(nullptr);
        foundation::resetSound();
        foundation::setAudio(nullptr);
        auto& g = foundation::sceneGlobals();
        g.SOUND_BGM = g.SOUND_EFFECT = g.BACK_KEY = g.GAME_START = true;
    }

    // A fresh manager and a clean screen for the next row of a table.
    void freshRow() {
        foundation::PopUp().remove();
        while (!openAlerts().empty()) alerts().dismiss();
        play::battleground::remove();
        lobby::scenemanager::reset();
        lobby::scenemanager::load();
        lobby::login::setTriggered(false);
        screens.clear();
        auto& g = foundation::sceneGlobals();
        g.SOUND_BGM = g.SOUND_EFFECT = g.BACK_KEY = g.GAME_START = true;
        g.USING_FACEBOOK = false;
        foundation::SharedPreference.set("weapon_inventory", nullptr);
        harness.advance(20);
    }

    std::shared_ptr<lobby::SceneManager> manager() { return lobby::scenemanager::instance(); }
    foundation::SceneGlobals& globals() { return foundation::sceneGlobals(); }
    platform::Alerts& alerts() { return platform::Alerts::of(harness.rt()); }
    std::vector<platform::AlertInfo> openAlerts() { return alerts().openAlerts(); }
    bool indicator() { return alerts().activityIndicator(); }

    // A report from no screen (or from `from`).
    void report(const std::string& name, const std::string& phase, json data = nullptr,
                std::shared_ptr<foundation::EventTarget> from = nullptr) {
        foundation::NotifyEvent e;
        e.name = name;
        e.phase = phase;
        e.target = std::move(from);
        e.data = std::move(data);
        manager()->notify(e);
    }

    // Presses a button of the open generic dialog as a player would.
    void pressPopUp(const std::string& button) {
        auto b = foundation::PopUp().button(button);
        ASSERT_TRUE(foundation::PopUp().isOpen() && b) << "no dialog button " << button;
        auto bounds = b->button()->contentBounds();
        harness.press((bounds.xMin + bounds.xMax) / 2, (bounds.yMin + bounds.yMax) / 2);
        harness.advance(100);
    }
    std::string popUpText() {
        auto t = foundation::PopUp().text("msg");
        return foundation::PopUp().isOpen() && t ? t->text() : std::string();
    }

    // ---- the local game server ----

    // Starts the server, the client over libcurl, the box roll and a guest account.
    void useServer() {
        char tmpl[] = "/tmp/varoz-lobby-test-XXXXXX";
        serverDir = mkdtemp(tmpl);
        server = std::make_unique<server::GameServer>(
            server::Options{VAROZ_SERVER_DATA_DIR, (serverDir / "server.sqlite").string(), 0, true,
                            (serverDir / "requests.jsonl").string()});
        ASSERT_TRUE(server->start()) << server->error();
        auto& rt = harness.rt();
        platform::Folders f;
        f.documents = rt.baseDirectory(platform::BaseDir::Documents);
        f.caches = rt.baseDirectory(platform::BaseDir::Caches);
        f.temporary = rt.baseDirectory(platform::BaseDir::Temporary);
        f.resource = rt.baseDirectory(platform::BaseDir::Resource);
        files = std::make_unique<platform::Files>(f);
        http = std::make_unique<platform::CurlHttp>(rt, *files);
        network::Services services;
        services.http = http.get();
        services.system = &system;
        services.social = &social;
        network::setServices(services);
        const std::string base = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
        network::changeDomain(base, base, "121/");
        std::string error;
        ASSERT_TRUE(serverCatalogue.load(VAROZ_SERVER_DATA_DIR, error)) << error;
        network::setRewardWeaponGenerator([this](int level) -> std::optional<json> {
            if (level < 1 || level > 5) return std::nullopt;
            return server_test::roll_weapon(serverCatalogue, level, 11);
        });
        int code = 0;
        network::signup("n/a", "n/a", foundation::Delegate([&](foundation::NotifyEvent& e) {
                            code = e.code.value_or(-1);
                        }));
        ASSERT_TRUE(pump([&] { return code != 0; }));
        ASSERT_EQ(code, 200);
    }

    // Frames until `done` holds (bounded in frames and real time).
    bool pump(const std::function<bool()>& done, int frames = 2000, int ms = 15000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (int i = 0; i < frames && std::chrono::steady_clock::now() < deadline; ++i) {
            if (done()) return true;
            if (http) http->wait(5);
            harness.step();
        }
        return done();
    }
    // Until the server has answered `n` requests of the call and the reply has been taken in.
    bool awaitReplies(const std::string& call, std::size_t n) {
        const bool answered = pump([&] {
            return logOf(call).size() >= n && network::RequestQueue().open() == 0 &&
                   network::RequestQueue().waiting() == 0;
        });
        settle(3);
        return answered;
    }
    void settle(int frames = 20) {
        for (int i = 0; i < frames; ++i) {
            if (http) http->wait(2);
            harness.step();
        }
    }
    // Presses "Retry" on every transport alert until `done` holds.
    bool retryUntil(const std::function<bool()>& done) {
        return pump([&] {
            auto open = openAlerts();
            if (!open.empty() && open.back().buttons.size() == 2) alerts().answer(1);
            return done();
        });
    }
    std::vector<json> logOf(const std::string& call) const {
        std::vector<json> out;
        if (!server) return out;
        for (const auto& e : server->log())
            if (e.value("call", "") == call) out.push_back(e);
        return out;
    }
    void fault(const std::string& target, const std::string& kind, int count = 1, int code = 400,
               int64_t delayMs = 0) {
        server::Fault f;
        f.target = target;
        f.kind = kind;
        f.count = count;
        f.code = code;
        f.delay_ms = delayMs;
        server->faults().add(std::move(f));
    }
};

}  // namespace lobbytest

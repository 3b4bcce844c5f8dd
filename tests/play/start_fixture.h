#pragma once
// A signed-in account on the local game server, the server's catalogue, the code tables and
// the scene manager's double as the start screen's delegate; touches go in through the
// harness at the input phase.
#include <memory>
#include <string>
#include <vector>

#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "lobby/loading.h"
#include "network/network_fixture.h"
#include "play/battleground.h"
#include "play/playfixture.h"
#include "play/start.h"
#include "play/start_manager.h"
#include "play/tutorial.h"

namespace play::testing {

using foundation::TempPreference;
using nlohmann::json;

class StartFixture : public ntest::NetworkTest {
  public:
    std::shared_ptr<TestManager> manager = std::make_shared<TestManager>();
    std::shared_ptr<StartScreen> screen;
    std::size_t logStart = 0;

    void SetUp() override {
        ntest::NetworkTest::SetUp();
        loadSceneManager();
        // What the manager installs, checked here so a change to its tables shows.
        EXPECT_EQ(foundation::sceneGlobals().ITEM.at(0).path, "resource/image/item_hp_potion.png");
        foundation::gamedata::install(serverCatalogue());
        signIn();
        auto& g = foundation::sceneGlobals();
        g.GAME_START = g.BACK_KEY = true;
        logStart = server->log().size();
    }
    void TearDown() override {
        if (screen) screen->remove();
        // What the manager opened holds this runtime's objects: it goes with the runtime, or
        // the next test's screen of the same kind would remove it from a runtime long gone.
        play::tutorial::remove();
        if (auto loading = lobby::loading::current()) loading->remove();
        play::battleground::remove();
        foundation::PopUp().remove();
        lobby::scenemanager::reset();
        auto& g = foundation::sceneGlobals();
        g.GAME_START = g.BACK_KEY = true;
        ntest::NetworkTest::TearDown();
    }

    // Closes the server messages the request layer showed, as the player does.
    void dismissAlerts() {
        while (!openAlerts().empty()) alerts().dismiss();
        settle(2);
    }
    // A fresh server and account, for the cases of a table.
    void restart() {
        dismissAlerts();
        TearDown();
        std::filesystem::create_directories(serverDir);
        manager = std::make_shared<TestManager>();
        screen.reset();
        SetUp();
    }
    void open() {
        screen = start::init(manager);
        settle(3);
    }
    // The calls the server heard since the set-up.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        auto log = server->log();
        for (std::size_t i = logStart; i < log.size(); ++i)
            out.push_back(log[i].value("call", ""));
        return out;
    }
    std::vector<json> logSince(const std::string& call) const {
        std::vector<json> out;
        auto log = server->log();
        for (std::size_t i = logStart; i < log.size(); ++i)
            if (log[i].value("call", "") == call) out.push_back(log[i]);
        return out;
    }

    void pressAt(const std::shared_ptr<platform::DisplayObject>& object) {
        ASSERT_TRUE(object);
        const auto b = object->contentBounds();
        docs.harness.press((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
        settle(6);
    }
    void press(const std::shared_ptr<foundation::CustomButton>& button) {
        ASSERT_TRUE(button);
        pressAt(button->button());
    }
    void pressDialog(const std::string& name) {
        ASSERT_TRUE(foundation::PopUp().isOpen());
        press(foundation::PopUp().button(name));
    }
    std::shared_ptr<foundation::CustomButton> stage(const std::string& code) {
        return screen->mode.btnMode.at(code);
    }
    // Waits for the replies of what is out.
    void waitIdle() {
        pump([&] { return !platform::Alerts::of(docs.harness.rt()).activityIndicator(); });
        settle(3);
    }
    bool visible(const std::shared_ptr<foundation::CustomButton>& b) const {
        return b && b->button() && b->button()->isVisible;
    }
};

}  // namespace play::testing

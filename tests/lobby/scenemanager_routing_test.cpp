// The event table's rows that send no request: which screens open (with what) and close,
// the tabs, the track, the flags and the queue. Screens not built yet are recording doubles.
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "lobbyfixture.h"
#include "play/playfixture.h"

namespace lobbytest {
namespace {

using foundation::PopUp;
using foundation::SharedPreference;
using foundation::TempPreference;
using Track = lobby::SceneManager::Track;

// Feeds the scene manager reports as its screens would send them and checks what it opens, closes,
// refreshes, queues and plays. The screens are doubles that keep their opening parameters,
// visibility, depth and refresh count, and their reports reach the manager through the delegate it
// gave them. enterLobby() comes before anything that needs a tab, and enterBattle() builds on it.
// Tests with several cases start each one from a new lobby and clear up with freshRow().
class SceneManagerRouting : public LobbyTest {
  public:
    void SetUp() override {
        LobbyTest::SetUp();
        screens.add({"intro", "login", "home", "status", "gamble", "message", "achievement",
                     "option", "start", "loading", "pause", "scoreboard", "reward", "boxopen",
                     "rankup", "characterclass", "special", "inventory", "popupweapon",
                     "profil", "invite"});
        // The menu bar's init: the back key may open the exit dialog again, and it presses
        // its own home tab.
        screens.add("mainscene", [](RecordingScreen& bar) {
            foundation::sceneGlobals().BACK_KEY = true;
            // Sent from inside the opening, so the manager handles the home press while it is
            // still busy with the report that opened the bar.
            bar.report("mainscene", "home");
        });
    }

    // Resolves the track's file to the full resource path, the form in which the audio double
    // names the playing music.
    std::filesystem::path track(Track t) {
        return harness.rt().resolve(lobby::SceneManager::trackFile(t), platform::BaseDir::Resource);
    }
    // Looks in the manager's own tab map, so it gives null for a tab not opened yet and after the
    // manager has dropped its tabs; screens.last() would still give the old double.
    std::shared_ptr<RecordingScreen> tab(const std::string& name) {
        auto it = manager()->tap().find(name);
        return it == manager()->tap().end() ? nullptr
                                            : std::dynamic_pointer_cast<RecordingScreen>(it->second);
    }
    // Splash, login and the lobby with its home tab.
    void enterLobby() {
        lobby::scenemanager::create();
        screens.last("intro")->report("intro", "login");
        // The login screen is a double here, so the login module's flag is set by hand.
        lobby::login::setTriggered(true);
        // The phase is spelled the way the manager matches it; another spelling would not open the
        // lobby.
        screens.last("login")->report("login", "stauts");
    }
    // The double does not remember the chosen tab, so the caller passes the one now showing as
    // before. The manager hides that one and shows the named one.
    void pressTab(const std::string& name, const std::string& before) {
        screens.last("mainscene")->report("mainscene", name, nullptr, [&](auto& e) {
            e.set("before", before);
        });
    }
    json entry(const char* action, const char* code, json slot = nullptr) {
        json e = {{"action", action}, {"code", code}};
        // The slot key is left out altogether when there is none, as in a purchase, because the
        // queue is compared as exact JSON.
        if (!slot.is_null()) e["slot"] = slot;
        return e;
    }
    // Turns the manager's waiting entries into JSON for comparison and leaves the queue as it is.
    json queued() {
        json out = json::array();
        for (const auto& e : manager()->checkData()) out.push_back(network::toJson(e));
        return out;
    }
    // The stores and catalogue a battle is built from.
    void battleStores() {
        play::testing::installCodeTables();
        foundation::gamedata::install(play::testing::serverCatalogue());
        lobby::scenemanager::load();
        TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
        // The one value here that a test takes away again: without a class the battle refuses to
        // start.
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        TempPreference.set("equip", "elemental", "NONE");
        TempPreference.set("equip", "ability", "NONE");
    }
    // Loading done: the battle runs.
    void enterBattle() {
        battleStores();
        enterLobby();
        screens.last("mainscene")->report("mainscene", "start");
        screens.last("start")->report("start", "start");
        screens.last("loading")->report("loading", "");
        ASSERT_TRUE(play::battleground::IS_RUNNING);
    }
};

TEST_F(SceneManagerRouting, SplashLoginAndTheLobby) {
    lobby::scenemanager::create();
    auto intro = screens.last("intro");
    intro->report("intro", "login");
    ASSERT_EQ(screens.count("login"), 1);
    EXPECT_TRUE(intro->removed());
    EXPECT_EQ(audio->musicFile(), track(Track::ui));
    auto login = screens.last("login");
    // The manager itself has to be the receiver, or nothing a screen reports would reach the
    // table.
    EXPECT_EQ(login->params.delegate.object().get(), manager().get());

    // Replaces the plain home double with one that notes, at the moment it is opened, whether the
    // login screen is already gone.
    bool loginGoneAtHome = true;
    screens.add("home", [&](RecordingScreen&) { loginGoneAtHome = login->removed(); });
    login->report("login", "stauts");
    EXPECT_TRUE(manager()->INITIALIZED);
    // Home comes after the menu bar although no test line asks for it: the bar's own report opens
    // it.
    EXPECT_EQ(screens.order, (std::vector<std::string>{"intro", "login", "mainscene", "home"}));
    EXPECT_FALSE(loginGoneAtHome) << "the menu bar's home press is handled inside its init";
    EXPECT_TRUE(login->removed());
    ASSERT_EQ(manager()->tap().size(), 1u);
    EXPECT_EQ(tab("home"), screens.last("home"));
    EXPECT_EQ(screens.count("home"), 1);
    EXPECT_TRUE(tab("home")->visible());
    EXPECT_EQ(tab("home")->depth(), 0) << "behind the menu bar";
}

TEST_F(SceneManagerRouting, TabsHideShowAndGoToTheBack) {
    enterLobby();
    auto bar = screens.last("mainscene");
    pressTab("status", "home");
    auto status = tab("status");
    ASSERT_TRUE(status);
    EXPECT_FALSE(tab("home")->visible());
    EXPECT_TRUE(status->visible());
    EXPECT_EQ(status->depth(), 0);
    // Both the new tab and the bar are on screen, and the tab must lie behind so that the buttons
    // stay reachable.
    EXPECT_LT(status->depth(), bar->depth());

    // The tab shown is pressed again: hidden and shown, it stays; a message tab refetches.
    pressTab("status", "status");
    EXPECT_TRUE(status->visible());
    // Pressing the shown tab again reuses the screen instead of building a second one.
    EXPECT_EQ(screens.count("status"), 1);
    pressTab("message", "status");
    // Opening the message tab does not count as a refresh; only the next press on it asks for one.
    EXPECT_EQ(tab("message")->refreshes, 0);
    pressTab("message", "message");
    EXPECT_EQ(tab("message")->refreshes, 1);
    EXPECT_FALSE(status->visible());

    // An open weapon card goes at any tab press.
    status->report("status", "weapon", {{"type", json::object()}, {"weaponInfo", {{"code", "W"}}}});
    auto card = manager()->weaponPopup();
    // Checked before the press, so that the empty card afterwards proves a closing.
    ASSERT_TRUE(card);
    pressTab("home", "message");
    EXPECT_TRUE(screens.last("popupweapon")->removed());
    EXPECT_FALSE(manager()->weaponPopup());
    EXPECT_TRUE(tab("home")->visible());
    EXPECT_FALSE(tab("message")->visible());
    EXPECT_EQ(tab("home")->depth(), 0);
}

// Each row is a short story of its own, run in a new lobby, so counts start with what enterLobby()
// opened: one login, one menu bar and one home tab.
TEST_F(SceneManagerRouting, TheRowsWithoutRequests) {
    struct Row {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Row> rows = {
        {"menu-bar quick start and home start open the start screen over the lobby",
         [&] {
             screens.last("mainscene")->report("mainscene", "start");
             ASSERT_EQ(screens.count("start"), 1);
             screens.last("start")->report("start", "cancel");
             EXPECT_TRUE(screens.last("start")->removed());
             // Cancelling uncovers the lobby, which was kept and not rebuilt.
             EXPECT_TRUE(tab("home")->visible());
             tab("home")->report("home", "start");
             EXPECT_EQ(screens.count("start"), 2);
         }},
        {"home invite without and with the social login",
         [&] {
             tab("home")->report("home", "invite");
             // Without the social login the invitation ends in an alert and no screen opens; once
             // the flag is set, the same report opens the screen and shows no alert.
             ASSERT_EQ(openAlerts().size(), 1u);
             EXPECT_EQ(openAlerts()[0].title, "Facebook");
             EXPECT_EQ(openAlerts()[0].message, foundation::lc("need_facebook"));
             EXPECT_EQ(openAlerts()[0].buttons, std::vector<std::string>{"OK"});
             alerts().answer(1);
             EXPECT_EQ(screens.count("invite"), 0);
             globals().USING_FACEBOOK = true;
             tab("home")->report("home", "invite");
             ASSERT_EQ(screens.count("invite"), 1);
             screens.last("invite")->report("invite", "cancel");
             EXPECT_TRUE(screens.last("invite")->removed());
         }},
        {"profile card and a friend's weapon card",
         [&] {
             const json profile = {{"fid", "77"}, {"name", "Mina"}};
             tab("home")->report("home", "profil", profile);
             auto card = screens.last("profil");
             ASSERT_TRUE(card);
             EXPECT_EQ(card->params.data, profile);
             card->report("profil", "weapon", {{"code", "W1"}});
             auto first = screens.last("popupweapon");
             ASSERT_TRUE(first);
             // The manager wraps the friend's weapon data: the marker in type tells the card that
             // it was opened from a profile.
             EXPECT_EQ(first->params.data,
                       json({{"type", {{"profil", true}}}, {"weaponInfo", {{"code", "W1"}}}}));
             EXPECT_EQ(manager()->weaponPopup(), first);
             card->report("profil", "weapon", {{"code", "W2"}});
             // There is one weapon card at a time, so opening W2 takes the card of W1 away.
             EXPECT_TRUE(first->removed());
             EXPECT_EQ(manager()->weaponPopup(), screens.last("popupweapon"));
             // The card is registered as popupweapon but reports as weaponPopup, and the table
             // goes by the reported name.
             screens.last("popupweapon")->report("weaponPopup", "cancel");
             EXPECT_FALSE(manager()->weaponPopup());
             card->report("profil", "cancel");
             EXPECT_TRUE(card->removed());
         }},
        {"class picker select and cancel",
         [&] {
             pressTab("status", "home");
             tab("status")->report("status", "class");
             auto picker = screens.last("characterclass");
             ASSERT_TRUE(picker);
             const json choice = entry("equip", "PROP_VAROZ_CLASS_MAGE", "class_type");
             // A select does four things at once: it queues the choice, refreshes the home tab,
             // refreshes the status tab and closes the picker.
             picker->report("class", "select", choice);
             // The list is built with json::array because plain braces around a single JSON value
             // can be read as a copy of it.
             EXPECT_EQ(queued(), json::array({choice}));
             EXPECT_EQ(tab("home")->refreshes, 1);
             EXPECT_EQ(tab("status")->refreshes, 1);
             EXPECT_TRUE(picker->removed());
             tab("status")->report("status", "class");
             screens.last("characterclass")->report("class", "cancel");
             EXPECT_TRUE(screens.last("characterclass")->removed());
             // Still the entry of the first picker; cancel adds nothing.
             EXPECT_EQ(queued().size(), 1u);
         }},
        {"ability picker: one select per picker, cancel and refresh",
         [&] {
             pressTab("status", "home");
             tab("status")->report("status", "ability");
             auto picker = screens.last("special");
             ASSERT_TRUE(picker);
             EXPECT_EQ(picker->params.data, json({{"type", "ability"}}));
             // One select can carry several entries: the purchase comes first and the equipping
             // second, and the queue keeps that order.
             const json bought = {entry("buy", "PROP_VAROZ_PIERCE"),
                                  entry("equip", "PROP_VAROZ_PIERCE", "ability")};
             picker->report("special", "select", bought);
             EXPECT_EQ(tab("status")->refreshes, 1);
             // The picker stays on screen for a moment after its select, so it can report again;
             // taking this one would queue the purchase twice.
             picker->report("special", "select", bought);
             picker->report("special", "refresh");
             EXPECT_EQ(queued(), bought);
             EXPECT_EQ(tab("status")->refreshes, 1) << "reports after the select are ignored";
             EXPECT_FALSE(picker->removed());
             // The removal is put off by a timer, which 70 ms are enough to pass.
             harness.advance(70);
             EXPECT_TRUE(picker->removed());

             tab("status")->report("status", "elemental");
             auto second = screens.last("special");
             EXPECT_EQ(second->params.data, json({{"type", "elemental"}}));
             second->report("special", "refresh");
             // One refresh from the first picker's select and one from this report.
             EXPECT_EQ(tab("status")->refreshes, 2);
             // Cancel still hands over what was bought in the picker. The text in the list is no
             // entry and is skipped, so the queue grows from two to three.
             second->report("special", "cancel", {entry("buy", "PROP_VAROZ_FIRE"), "junk"});
             EXPECT_TRUE(second->removed());
             EXPECT_EQ(queued().size(), 3u);
             EXPECT_EQ(queued()[2], entry("buy", "PROP_VAROZ_FIRE"));
             // A list that is no list queues nothing.
             tab("status")->report("status", "ability");
             screens.last("special")->report("special", "cancel", entry("buy", "X"));
             EXPECT_EQ(queued().size(), 3u);
         }},
        {"weapon cards from the status tab and the board, and their reports",
         [&] {
             pressTab("status", "home");
             const json shown = {{"type", json::object()}, {"weaponInfo", {{"code", "W1"}}}};
             tab("status")->report("status", "weapon", shown);
             auto card = screens.last("popupweapon");
             EXPECT_EQ(card->params.data, shown);
             EXPECT_EQ(card->params.delegate.object().get(), manager().get());
             const json change = entry("equip", "PROP_VAROZ_CLASS_ARCHER", "class_type");
             card->report("weaponPopup", "equipWeapon", change);
             EXPECT_TRUE(card->removed());
             EXPECT_FALSE(manager()->weaponPopup());
             // The change flag goes up together with the queued entry.
             EXPECT_TRUE(manager()->isChange());
             EXPECT_EQ(queued(), json::array({change}));
             EXPECT_EQ(tab("status")->refreshes, 1);
             tab("status")->report("status", "weapon", shown);
             screens.last("popupweapon")->report("weaponPopup", "throwOutWeapon");
             EXPECT_EQ(queued().size(), 1u) << "no data, no entry";
             tab("status")->report("status", "refresh", entry("buy", "PROP_VAROZ_LV"));
             EXPECT_EQ(queued()[1], entry("buy", "PROP_VAROZ_LV"));
             // The start screen's level-up report has no data.
             report("status", "refresh");
             EXPECT_EQ(queued().size(), 2u);
             // One each for the equip, the throw-out without data, the refresh with an entry and
             // the refresh without one.
             EXPECT_EQ(tab("status")->refreshes, 4);
         }},
        {"the inventory overlay: its refresh goes to it alone, its close without a change",
         [&] {
             pressTab("status", "home");
             SharedPreference.set("weapon_inventory", "{\"a\":{},\"b\":{},\"c\":{},\"d\":{},"
                                                      "\"e\":{},\"f\":{},\"g\":{},\"h\":{},"
                                                      "\"i\":{},\"j\":{}}");
             // Ten stored weapons count as full, so the check raises the dialog, and its ok opens
             // the overlay.
             manager()->checkInven(nullptr);
             pressPopUp("ok");
             auto overlay = screens.last("inventory");
             ASSERT_TRUE(overlay);
             overlay->report("inventory", "refresh", entry("buy", "PROP_WEAPON_INVENTORY"));
             EXPECT_EQ(overlay->refreshes, 1);
             // While the overlay is open it takes the place of the status tab for refreshes; the
             // home tab gets its own in both cases.
             EXPECT_EQ(tab("status")->refreshes, 0);
             EXPECT_EQ(tab("home")->refreshes, 1);
             EXPECT_TRUE(manager()->isChange());
             EXPECT_EQ(queued(), json::array({entry("buy", "PROP_WEAPON_INVENTORY")}));
             overlay->report("inventory", "weapon",
                             {{"type", {{"getWeapon", true}}}, {"weaponInfo", {{"code", "a"}}}});
             EXPECT_TRUE(manager()->weaponPopup());
         }},
        {"closing the overlay with nothing changed",
         [&] {
             SharedPreference.set("weapon_inventory", "{\"a\":{},\"b\":{},\"c\":{},\"d\":{},"
                                                      "\"e\":{},\"f\":{},\"g\":{},\"h\":{},"
                                                      "\"i\":{},\"j\":{}}");
             manager()->checkInven(nullptr);
             pressPopUp("ok");
             auto overlay = screens.last("inventory");
             overlay->report("inventory", "weapon",
                             {{"type", {{"getWeapon", true}}}, {"weaponInfo", {{"code", "a"}}}});
             overlay->report("inventory", "cancel");
             EXPECT_TRUE(overlay->removed());
             // A weapon card opened from the overlay goes with it.
             EXPECT_TRUE(screens.last("popupweapon")->removed());
             EXPECT_FALSE(manager()->inventory());
             pressTab("status", "home");
             // Any row that refreshes would do here: with the overlay gone, the status tab is the
             // receiver once more.
             report("message", "refresh");
             EXPECT_EQ(tab("status")->refreshes, 1) << "refreshes reach the status tab again";
         }},
        {"music switch",
         [&] {
             globals().SOUND_BGM = false;
             report("option", "sound");
             // The flag is set before the report, as the options tab does it; the manager only
             // reads it to stop the music or start the lobby track.
             EXPECT_FALSE(audio->isMusicPlaying());
             globals().SOUND_BGM = true;
             report("option", "sound");
             EXPECT_EQ(audio->musicFile(), track(Track::ui));
         }},
        {"logout",
         [&] {
             pressTab("status", "home");
             pressTab("option", "status");
             // These two reports leave a queued entry and a raised change flag behind, so that
             // finding both cleared after the logout means something.
             tab("status")->report("status", "refresh", entry("buy", "PROP_VAROZ_LV"));
             report("inventory", "refresh");
             auto options = tab("option");
             auto bar = screens.last("mainscene");
             auto home = tab("home");
             // Lowered first, so that the flag found raised below must come from the logout.
             globals().BACK_KEY = false;
             options->report("option", "logout");
             EXPECT_EQ(social.logoutCount(), 1);
             EXPECT_TRUE(options->removed());
             EXPECT_TRUE(bar->removed());
             EXPECT_TRUE(home->removed());
             EXPECT_TRUE(manager()->tap().empty());
             EXPECT_EQ(SharedPreference.get("auto_login", ""), "false");
             EXPECT_TRUE(globals().BACK_KEY);
             // The first login screen belongs to entering the lobby, the second to the logout.
             EXPECT_EQ(screens.count("login"), 2);
             EXPECT_TRUE(manager()->checkData().empty());
             EXPECT_FALSE(manager()->isChange());
         }},
        {"options tutorial: without the tutorial screen the lobby comes back at once",
         [&] {
             pressTab("option", "home");
             auto options = tab("option");
             options->report("option", "tutorial");
             EXPECT_TRUE(options->removed());
             // No tutorial screen is registered in SetUp, so the manager moves straight on and
             // opens a second menu bar, whose home press builds a new home tab.
             EXPECT_EQ(screens.count("mainscene"), 2);
             EXPECT_EQ(manager()->tap().size(), 1u);
             // The first home double is the old tab, out of sight; the map already holds the new
             // one.
             EXPECT_FALSE(screens.opened("home")[0]->visible());
             EXPECT_TRUE(tab("home")->visible());
         }},
        {"options tutorial with the tutorial screen",
         [&] {
             // Registered for this row alone and taken out again at its end, so that other rows
             // find no tutorial screen.
             screens.add("tutorial");
             pressTab("option", "home");
             tab("option")->report("option", "tutorial");
             auto tutorial = screens.last("tutorial");
             ASSERT_TRUE(tutorial);
             EXPECT_EQ(tutorial->params.data, json({{"mode", "option"}}));
             // The tabs go as soon as the tutorial opens, but the bar returns only when the
             // tutorial calls back.
             EXPECT_TRUE(manager()->tap().empty());
             EXPECT_EQ(screens.count("mainscene"), 1);
             tutorial->params.callback();
             EXPECT_EQ(screens.count("mainscene"), 2);
             lobby::unregisterScreen("tutorial");
         }},
        {"box opening get, a manager's dialog, the no-heart dialog",
         [&] {
             // The box code and the weapon are passed to the opening unchanged.
             report("reward", "reward", {{"boxCode", "GAMBLE_BOX_2"}, {"boxItem", {{"code", "W"}}}});
             auto opening = screens.last("boxopen");
             ASSERT_TRUE(opening);
             EXPECT_EQ(opening->params.data,
                       json({{"boxCode", "GAMBLE_BOX_2"}, {"boxItem", {{"code", "W"}}}}));
             opening->report("boxopen", "get");
             EXPECT_TRUE(opening->removed());

             // A dialog owned by the manager with no special meaning: the answer just closes it.
             PopUp().init({"default1", "hello", std::nullopt, manager()});
             pressPopUp("ok");
             EXPECT_FALSE(PopUp().isOpen());

             // Lowered first to show that the no-heart road raises it again.
             globals().BACK_KEY = false;
             screens.last("mainscene")->report("mainscene", "start");
             screens.last("start")->report("start", "noheart");
             EXPECT_TRUE(globals().BACK_KEY);
             EXPECT_EQ(PopUp().kind(), "noheart");
             EXPECT_EQ(popUpText(), foundation::lc("error_no_heart"));
             pressPopUp("ok");
             EXPECT_FALSE(PopUp().isOpen());
             // The dialog lies over the start screen, which stays for another try.
             EXPECT_FALSE(screens.last("start")->removed());
         }},
        {"a game start from the start screen",
         [&] {
             screens.last("mainscene")->report("mainscene", "start");
             auto start = screens.last("start");
             globals().GAME_START = false;
             // An empty phase from the start screen matches no row, unlike the one from the
             // loading screen.
             start->report("start", "");
             EXPECT_EQ(screens.count("loading"), 0);
             EXPECT_FALSE(start->removed());
             start->report("start", "start");
             EXPECT_TRUE(start->removed());
             EXPECT_TRUE(screens.last("mainscene")->removed());
             EXPECT_TRUE(manager()->tap().empty());
             EXPECT_EQ(screens.count("loading"), 1);
             EXPECT_TRUE(globals().GAME_START);
             // A second report cannot lock the stage buttons.
             start->report("start", "start");
             report("start", "start");
             EXPECT_TRUE(globals().GAME_START);
         }},
        {"unknown names and phases, reports of removed screens",
         [&] {
             const auto before = screens.order;
             report("nobody", "home");
             report("mainscene", "nothing");
             report("score", "");
             // The whole opening order is compared, so an extra screen of any name would show.
             EXPECT_EQ(screens.order, before);
             auto home = tab("home");
             screens.last("mainscene")->report("mainscene", "start");
             auto start = screens.last("start");
             start->report("start", "cancel");
             start->report("start", "start");
             EXPECT_EQ(screens.count("loading"), 0) << "a removed screen is not heard";
             report("class", "cancel");  // no target: nothing to remove
             EXPECT_TRUE(home->visible());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The lobby is entered anew and cleared after each row, so a row can count on its own
        // numbers and add to the list in any position.
        enterLobby();
        row.run();
        freshRow();
    }
}

TEST_F(SceneManagerRouting, TheBattleRoad) {
    enterBattle();
    auto loading = screens.last("loading");
    EXPECT_TRUE(loading->removed());
    // The battle plays one of two tracks, so either one is right.
    EXPECT_TRUE(audio->musicFile() == track(Track::game1) ||
                audio->musicFile() == track(Track::game2));

    // Pause and resume.
    report("battleground", "pause", nullptr, play::battleground::scene());
    EXPECT_TRUE(audio->musicPaused());
    auto pause = screens.last("pause");
    ASSERT_TRUE(pause);
    pause->report("pause", "resume");
    EXPECT_TRUE(pause->removed());
    EXPECT_TRUE(play::battleground::IS_RUNNING);
    EXPECT_FALSE(audio->musicPaused());

    // Give up: no game end, back in the lobby.
    report("battleground", "pause");
    screens.last("pause")->report("pause", "giveup");
    EXPECT_FALSE(play::battleground::IS_RUNNING);
    EXPECT_TRUE(screens.last("pause")->removed());
    EXPECT_EQ(audio->musicFile(), track(Track::ui));
    // The bar that was removed at the start of the battle and the new one after giving up.
    EXPECT_EQ(screens.count("mainscene"), 2);
    EXPECT_TRUE(tab("home"));
    EXPECT_EQ(screens.count("scoreboard"), 0);
}

TEST_F(SceneManagerRouting, TheGameEndRoads) {
    // Null for box means that none was gained, boardSays is the phase the board double will
    // report, and rankup is the stored text exactly as the manager will read it.
    struct Case {
        const char* what;
        const char* box;
        const char* boardSays;
        const char* rankup;  // stored record, or null
    } cases[] = {
        {"no box, back to the lobby", nullptr, "mainscene", nullptr},
        {"a box, then the rank-up screen", "GAMBLE_BOX_3", "rankup",
         R"({"rank":2,"img":"i","score":5,"name":"Mina"})"},
        {"a rank-up record that does not decode", nullptr, "rankup", "{broken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        enterBattle();
        globals().BACK_KEY = false;
        // Null is written as well, so a case without a box or a record cannot pick up the value of
        // the case before.
        TempPreference.set("game", "gain_reward", c.box ? json(c.box) : json(nullptr));
        TempPreference.set("game", "rankup", c.rankup ? json(c.rankup) : json(nullptr));
        report("battleground", "gameend", nullptr, play::battleground::scene());
        EXPECT_EQ(audio->musicFile(), track(Track::score));
        auto board = screens.last("scoreboard");
        ASSERT_TRUE(board);
        if (c.box) {
            ASSERT_EQ(screens.count("reward"), 1);
            EXPECT_EQ(screens.last("reward")->params.data, json({{"boxCode", c.box}}));
            // The choice has to lie over the board to be answered first.
            EXPECT_GT(screens.last("reward")->depth(), board->depth());
            screens.last("reward")->report("reward", "sell");
            // Selling closes the matter of the box only; the board waits for its own report.
            EXPECT_FALSE(board->removed());
        } else {
            EXPECT_EQ(screens.count("reward"), 0);
        }
        // Counted just before the board's report, so that one more afterwards means the lobby was
        // opened by this road.
        const int bars = screens.count("mainscene");
        board->report("score", c.boardSays);
        EXPECT_TRUE(board->removed());
        EXPECT_FALSE(play::battleground::IS_RUNNING);
        if (std::string(c.boardSays) == "mainscene") {
            EXPECT_TRUE(globals().BACK_KEY);
            EXPECT_EQ(screens.count("mainscene"), bars + 1);
            EXPECT_EQ(audio->musicFile(), track(Track::ui));
        } else {
            EXPECT_EQ(audio->musicFile(), track(Track::rank));
            auto rankup = screens.last("rankup");
            ASSERT_TRUE(rankup);
            const json record = rankup->params.data;
            if (std::string(c.rankup) == "{broken") {
                // A text that does not decode still opens the screen, with a default record of
                // rank 100 and an empty name.
                EXPECT_EQ(record["rank"], 100);
                EXPECT_EQ(record["name"], "");
            } else {
                EXPECT_EQ(record, json::parse(c.rankup));
            }
            rankup->report("rankup", "ok");
            EXPECT_TRUE(rankup->removed());
            EXPECT_TRUE(globals().BACK_KEY);
            // The lobby comes only after the rank-up screen's ok, and just once.
            EXPECT_EQ(screens.count("mainscene"), bars + 1);
            EXPECT_EQ(audio->musicFile(), track(Track::ui));
        }
        freshRow();
    }
}

TEST_F(SceneManagerRouting, ABattleThatRefusesItsDataGoesBackToTheLobby) {
    battleStores();
    enterLobby();
    screens.last("mainscene")->report("mainscene", "start");
    screens.last("start")->report("start", "start");
    // Taken away after the start screen has let the game begin, so that it is the battle itself
    // that finds the data incomplete.
    TempPreference.set("equip", "class", nullptr);
    screens.last("loading")->report("loading", "");
    EXPECT_FALSE(play::battleground::IS_RUNNING);
    ASSERT_EQ(openAlerts().size(), 1u);
    EXPECT_EQ(openAlerts()[0].title, "Error");
    alerts().answer(1);
    // Leaves the manager a moment after the alert's answer before the lobby is checked.
    harness.advance(20);
    // The battle never ran, yet the old bar was already gone at the start, so a second one has to
    // bring the lobby, its home tab and its music back.
    EXPECT_EQ(screens.count("mainscene"), 2);
    EXPECT_TRUE(tab("home"));
    EXPECT_TRUE(globals().BACK_KEY);
    EXPECT_EQ(audio->musicFile(), track(Track::ui));
}

}  // namespace
}  // namespace lobbytest

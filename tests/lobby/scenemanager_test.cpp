// The scene manager on its own: code tables and flags, the application events and the back
// key, the music rule and the checks.
#include <fstream>

#include "battle/spritecache.h"
#include "foundation/addedlocalization.h"
#include "foundation/filesystem.h"
#include "lobbyfixture.h"

namespace lobbytest {
namespace {

using foundation::PopUp;
using foundation::SharedPreference;
using foundation::TempPreference;
using Track = lobby::SceneManager::Track;

// ---- tables and flags ----

using SceneManagerTables = LobbyTest;

// Each expected table is spelled out as JSON and compared whole, so an added, missing or reordered
// row fails as surely as a changed code, name, index or path. Only the order of the fields inside
// a row does not matter.
TEST_F(SceneManagerTables, EveryTableRowByRow) {
    auto& g = globals();
    const json expected = {
        {"GAMEMODE",
         json::array({{{"code", "STAGE_ZOMBIEHILL_01"}, {"boss", "MST_BUTCHER_01N"}, {"index", 1},
                       {"name", "underworld"}},
                      {{"code", "STAGE_ZOMBIEHILL_02"}, {"boss", "MST_BUTCHER_02N"}, {"index", 2},
                       {"name", "nightmare"}},
                      {{"code", "STAGE_ZOMBIEHILL_03"}, {"boss", "MST_BUTCHER_03N"}, {"index", 3},
                       {"name", "hell"}},
                      {{"code", "STAGE_ZOMBIEHILL_04"}, {"boss", "MST_BUTCHER_04N"}, {"index", 4},
                       {"name", "inferno"}},
                      {{"code", "STAGE_ZOMBIEHILL_05"}, {"boss", "MST_BUTCHER_05N"}, {"index", 5},
                       {"name", "chaos"}},
                      {{"code", "STAGE_ZOMBIEHILL_06"}, {"boss", "MST_BUTCHER_06N"}, {"index", 6},
                       {"name", "nirvana"}}})},
        {"VAROZ",
         json::array({{{"code", "PROP_VAROZ_CLASS_GUNNER"}, {"name", "gunner"}, {"index", 1},
                       {"icoPath", "resource/image/ico_class_gunner.png"}, {"equipType", "rifle"}},
                      {{"code", "PROP_VAROZ_CLASS_ARCHER"}, {"name", "archer"}, {"index", 2},
                       {"icoPath", "resource/image/ico_class_archer.png"},
                       {"equipType", "crossbow"}},
                      {{"code", "PROP_VAROZ_CLASS_MAGE"}, {"name", "mage"}, {"index", 3},
                       {"icoPath", "resource/image/ico_class_mage.png"}, {"equipType", "staff"}}})},
        {"ITEM",
         json::array({{{"code", "ITEM_SHOP_BLOOD50"}, {"index", 1}, {"name", "hppotion"},
                       {"path", "resource/image/item_hp_potion.png"}},
                      {{"code", "ITEM_SHOP_HGRANADE"}, {"index", 2}, {"name", "superbomb"},
                       {"path", "resource/image/item_super_bomb.png"}},
                      {{"code", "ITEM_SHOP_SBULLET"}, {"index", 3}, {"name", "magicrune"},
                       {"path", "resource/image/item_attackrune.png"}},
                      {{"code", "ITEM_SHOP_BERSERK"}, {"index", 4}, {"name", "berserktotem"},
                       {"path", "resource/image/item_berserk_totem.png"}},
                      {{"code", "ITEM_SHOP_BARRIER"}, {"index", 5}, {"name", "barrier"},
                       {"path", "resource/image/item_barrier.png"}},
                      {{"code", "ITEM_SHOP_DEVILBLASS"}, {"index", 6}, {"name", "blassofdevil"},
                       {"path", "resource/image/item_devils_bless.png"}}})},
        {"BOX", {"GAMBLE_BOX_1", "GAMBLE_BOX_2", "GAMBLE_BOX_3", "GAMBLE_BOX_4", "GAMBLE_BOX_5"}},
        {"SLOT", json::array({{{"code", "slot_1"}, {"index", 1}, {"name", "slot_1"}},
                              {{"code", "slot_2"}, {"index", 2}, {"name", "slot_2"}}})},
        {"SLOT_USE",
         json::array({{{"code", "slot_1_use"}, {"index", 1}, {"name", "slot_1_use"}},
                      {{"code", "slot_2_use"}, {"index", 2}, {"name", "slot_2_use"}}})},
    };
    // Builds the rows of an equipment table from code and name alone. The index counts up from 1
    // in list order and the path comes from the name: the second pair {"PROP_VAROZ_FIRE", "fire"}
    // gives index 2 and resource/image/ico_equip_fire.png.
    auto equipTable = [](std::vector<std::pair<const char*, const char*>> rows) {
        json out = json::array();
        int index = 1;
        for (auto [code, name] : rows)
            out.push_back({{"code", code},
                           {"index", index++},
                           {"name", name},
                           {"path", std::string("resource/image/ico_equip_") + name + ".png"}});
        return out;
    };
    // The json() around each global turns the table into the same type as the expected value, so
    // that a failure prints both sides as readable JSON.
    EXPECT_EQ(json(g.GAMEMODE), expected["GAMEMODE"]);
    EXPECT_EQ(json(g.VAROZ), expected["VAROZ"]);
    // "NONE" is a row of its own and takes index 1, so the first real choice, fire, has index 2.
    // The ability table follows the same rule.
    EXPECT_EQ(json(g.ELEMENTAL), equipTable({{"NONE", "none"},
                                             {"PROP_VAROZ_FIRE", "fire"},
                                             {"PROP_VAROZ_ICE", "ice"},
                                             {"PROP_VAROZ_LIGHTNING", "lightning"}}));
    // Names and paths follow the second string, not the code: PROP_VAROZ_PIERCE is named
    // "penetrate" and its picture is ico_equip_penetrate.png.
    EXPECT_EQ(json(g.ABILITY), equipTable({{"NONE", "none"},
                                           {"PROP_VAROZ_PIERCE", "penetrate"},
                                           {"PROP_VAROZ_BERSERK", "berserk"},
                                           {"PROP_VAROZ_REGEN", "hpregen"}}));
    EXPECT_EQ(json(g.ITEM), expected["ITEM"]);
    EXPECT_EQ(json(g.BOX), expected["BOX"]);
    EXPECT_EQ(json(g.SLOT), expected["SLOT"]);
    EXPECT_EQ(json(g.SLOT_USE), expected["SLOT_USE"]);
}

// Flags and caches are first set to the opposite of what load() must leave, so that values that
// happened to be right beforehand cannot make the test pass.
TEST_F(SceneManagerTables, FlowFlagsAndCachesAtLoad) {
    auto& g = globals();
    g.BACK_KEY = g.GAME_START = false;
    // One chained assignment puts the same one-entry list into all five caches. An entry that
    // survived load() would show in the loop below.
    g.PERSONAL_DATA_ALL = g.PERSONAL_DATA_FRIENDS = g.GROUP_DATA_ALL = g.GROUP_DATA_MY =
        g.INVITE_DATA = json::array({{{"fid", 1}}});
    lobby::scenemanager::load();
    EXPECT_TRUE(g.BACK_KEY);
    EXPECT_TRUE(g.GAME_START);
    for (const json* cache : {&g.PERSONAL_DATA_ALL, &g.PERSONAL_DATA_FRIENDS, &g.GROUP_DATA_ALL,
                              &g.GROUP_DATA_MY, &g.INVITE_DATA})
        EXPECT_EQ(*cache, json::array());
    // Loading alone does not initialize the manager. No login event has reached it here, so
    // INITIALIZED stays false and the tab and check maps stay empty.
    EXPECT_FALSE(manager()->INITIALIZED);
    EXPECT_FALSE(manager()->isChange());
    EXPECT_TRUE(manager()->checkData().empty());
    EXPECT_TRUE(manager()->tap().empty());
}

// A switch is on when nothing is stored or when the stored text is exactly "true". Other case, "1"
// and the empty string all mean off; an empty string is a stored value and does not count as
// missing.
TEST_F(SceneManagerTables, SwitchesAreOnOnlyForExactlyTrue) {
    struct Case {
        // Without a value here the key is removed before the load, which shows the default.
        std::optional<std::string> stored;
        bool on;
    } cases[] = {{std::nullopt, true}, {"true", true}, {"false", false}, {"TRUE", false},
                 {"", false},          {"1", false}};
    auto& g = globals();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        // The same stored value goes to all three keys, because each switch follows the same rule.
        // A JSON null takes the key out of the store.
        for (const char* key : {"SOUND_EFFECT", "SOUND_BGM", "PUSH_NOTIFICATION"})
            SharedPreference.set(key, c.stored ? json(*c.stored) : json(nullptr));
        // The flags are read from the store at load time, so every case needs a load of its own
        // after the keys are written.
        lobby::scenemanager::load();
        EXPECT_EQ(g.SOUND_EFFECT, c.on);
        EXPECT_EQ(g.SOUND_BGM, c.on);
        EXPECT_EQ(g.PUSH_NOTIFICATION, c.on);
    }
}

// ---- application events and the back key ----

using SceneManagerSystem = LobbyTest;

// Sends one event per case and checks three effects: the sprite cache is dropped once for each
// event, the preferences are saved on exit and suspend only, and the app quits only when it is
// suspended before a sign-in has started.
TEST_F(SceneManagerSystem, ApplicationEvents) {
    using T = platform::ApplicationEventType;
    // `triggered` is the sign-in flag set before the event, `saved` tells whether the preference
    // file must hold the mark afterwards, and `quits` is the number of quit requests expected.
    struct Case {
        const char* what;
        T type;
        bool triggered;
        bool saved;
        int quits;
    } cases[] = {
        {"start", T::Start, false, false, 0},
        {"resume", T::Resume, false, false, 0},
        {"exit", T::Exit, false, true, 0},
        {"suspend before a sign-in road", T::Suspend, false, true, 1},
        {"suspend after a sign-in road started", T::Suspend, true, true, 0},
    };
    // Gives each case a mark of its own, "1" to "5".
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lobby::login::setTriggered(c.triggered);
        // The fixture's counter keeps adding up, so it starts from zero in each case.
        quits = 0;
        std::vector<std::string> order;
        // The hook runs at the moment the cache is dropped and looks into the preference file
        // right then. That records the order of the two steps as well as the fact that both
        // happened.
        lobby::scenemanager::setSpriteCacheHook([&] {
            auto file = foundation::safeLoadTable(".preference");
            // A file that cannot be loaded counts as not saved. The mark is looked up under its
            // stored key, since the file does not have to use the plain name.
            const bool saved =
                file && file->contains(foundation::SharedPreferenceStore::storedKey("mark"));
            order.push_back(saved ? "dropped after save" : "dropped");
        });
        // The file shows whether this event saved the store.
        SharedPreference.set("mark", nullptr);
        // Saving with the mark removed gives a file without it. The new mark set next lives in
        // memory only, so it can reach the file only if the event saves the store.
        SharedPreference.save();
        SharedPreference.set("mark", std::to_string(++n));
        harness.application(c.type);
        harness.advance(20);
        // One entry means one drop. Its text means that the file did not hold the mark yet, so on
        // exit and suspend the cache goes first and the save comes after it.
        EXPECT_EQ(order, std::vector<std::string>{"dropped"});
        auto file = foundation::safeLoadTable(".preference");
        EXPECT_EQ(file && file->contains(foundation::SharedPreferenceStore::storedKey("mark")),
                  c.saved);
        EXPECT_EQ(quits, c.quits);
    }
    // The hook holds references to variables of the loop body, which are gone by now. If it stayed
    // installed, a later drop would write into a dead vector.
    lobby::scenemanager::setSpriteCacheHook(nullptr);
}

// The case above watches a hook; this one uses the real cache and its counters. `all` counts the
// requests for a sheet and `cache` those answered from memory.
TEST_F(SceneManagerSystem, TheSpriteCacheIsDroppedForReal) {
    battle::SpriteCache::reset();
    const char* sheet = "resource/sprite/effect_bullet_none";
    ASSERT_TRUE(battle::SpriteCache::imageSheetFromFilePath(sheet));
    // The same sheet twice: the first request reads the file and the second is answered from the
    // cache, which makes `cache` 1.
    ASSERT_TRUE(battle::SpriteCache::imageSheetFromFilePath(sheet));
    EXPECT_EQ(battle::SpriteCache::statics(sheet).cache, 1);
    harness.application(platform::ApplicationEventType::Resume);
    harness.advance(20);
    // Loaded from its file again.
    ASSERT_TRUE(battle::SpriteCache::imageSheetFromFilePath(sheet));
    // Still 1 after three requests, so the third was not answered from memory: the resume event
    // had dropped the sheet. The counters themselves survive the drop, as `all` reads 3.
    EXPECT_EQ(battle::SpriteCache::statics(sheet).cache, 1);
    EXPECT_EQ(battle::SpriteCache::statics(sheet).all, 3);
    // The counters and sheets are static, so they are cleared for the tests that follow.
    battle::SpriteCache::reset();
}

// create() opens the intro screen with the manager as its delegate and starts listening for keys.
// A sound player that already exists must be kept, not replaced.
TEST_F(SceneManagerSystem, NewRegistersTheKeysKeepsTheSoundPlayerAndOpensTheSplash) {
    screens.add("intro");
    // Made before create() and held by reference, so that the address can be compared afterwards.
    // An equal but new player would fail.
    auto& existing = foundation::makeSound();
    lobby::scenemanager::create();
    EXPECT_EQ(foundation::Sound(), &existing);
    ASSERT_EQ(screens.count("intro"), 1);
    auto intro = screens.last("intro");
    EXPECT_EQ(intro->params.delegate.object().get(), manager().get());
    // The key listener is live: a back press before any sign-in ends the app.
    harness.key("back", platform::KeyPhase::Up);
    // No dialog comes up on this road: before a sign-in the back key quits at once, without
    // asking.
    harness.advance(20);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(PopUp().isOpen());
}

// Calls key() on the manager directly, because its return value matters here as well as what the
// press does.
TEST_F(SceneManagerSystem, TheBackKey) {
    lobby::scenemanager::create();
    struct Case {
        const char* what;
        bool triggered;
        bool backKey;
        bool running;
        // `consumed` is the value key() returns. It is false only in a battle with BACK_KEY on,
        // where the manager leaves the press to others; with the flag off the press is swallowed
        // and nothing happens.
        bool consumed;
        bool exitDialog;
        int quits;
    } cases[] = {
        {"before a sign-in road", false, true, false, true, false, 1},
        {"in the lobby", true, true, false, true, true, 0},
        {"loading or stage choice", true, false, false, true, false, 0},
        {"in battle, flag off", true, false, true, true, false, 0},
        {"in battle, flag on", true, true, true, false, false, 0},
    };
    auto& rt = harness.rt();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The lobby case leaves its exit dialog open. Without this the next case would find it and
        // take it for its own.
        PopUp().remove();
        quits = 0;
        lobby::login::setTriggered(c.triggered);
        globals().BACK_KEY = c.backKey;
        play::battleground::IS_RUNNING = c.running;
        // The sign-in flag is weighed before the others: the first case has BACK_KEY on, just as
        // in the lobby, yet it quits and shows no dialog.
        EXPECT_EQ(manager()->key({"back", platform::KeyPhase::Up}), c.consumed);
        EXPECT_EQ(PopUp().isOpen(), c.exitDialog);
        if (c.exitDialog) {
            EXPECT_EQ(PopUp().kind(), "default2");
            EXPECT_EQ(popUpText(), foundation::lc("app_game_exit_confirm"));
        }
        EXPECT_EQ(quits, c.quits);
        // Only the release of the back key counts.
        EXPECT_FALSE(manager()->key({"back", platform::KeyPhase::Down}));
        EXPECT_FALSE(manager()->key({"a", platform::KeyPhase::Up}));
    }
    // IS_RUNNING is a global that outlives the test, and the last case leaves it true.
    play::battleground::IS_RUNNING = false;
    (void)rt;
}

// Here the presses go through the key listener that create() registers. Cancel only closes the
// dialog, while ok closes it and quits once.
TEST_F(SceneManagerSystem, TheExitDialogsAnswers) {
    lobby::scenemanager::create();
    lobby::login::setTriggered(true);
    harness.key("back", platform::KeyPhase::Up);
    harness.advance(20);
    ASSERT_TRUE(PopUp().isOpen());
    pressPopUp("cancel");
    EXPECT_FALSE(PopUp().isOpen());
    EXPECT_EQ(quits, 0);
    // A cancelled dialog must not block the next one, so the second press has to open it again for
    // the ok.
    harness.key("back", platform::KeyPhase::Up);
    harness.advance(20);
    pressPopUp("ok");
    EXPECT_FALSE(PopUp().isOpen());
    EXPECT_EQ(quits, 1);
}

// While a question is open, a back press is consumed but changes nothing: no exit dialog takes its
// place, and the caller who asked still gets the answer.
TEST_F(SceneManagerSystem, ABackPressLeavesAnOpenDialogAndItsAnswer) {
    lobby::scenemanager::create();
    lobby::login::setTriggered(true);
    // A dialog of the checks: its answer must still reach the caller.
    TempPreference.set("info", "gold", 100);
    std::vector<bool> paid;
    // With 100 gold and a price of 50 the purchase can go through, and an unset confirm makes
    // checkGold ask first. That leaves a dialog open with a caller waiting behind it.
    manager()->checkGold([&](bool ok) { paid.push_back(ok); }, {50, "Buy?", std::nullopt});
    EXPECT_TRUE(manager()->key({"back", platform::KeyPhase::Up}));
    // The text is still the question of the purchase and not the exit question, so the dialog was
    // not replaced.
    EXPECT_EQ(popUpText(), "Buy?");
    pressPopUp("ok");
    // Exactly one call, with true: the back press neither answered for the player nor cost the
    // caller the answer.
    EXPECT_EQ(paid, std::vector<bool>{true});

    // A platform alert likewise.
    int answered = 0;
    // A platform alert does not show up in PopUp(), so a check of PopUp() alone would miss it and
    // lay an exit dialog over the alert.
    platform::showAlert("Network error", "x", {"OK"}, [&](const platform::AlertEvent&) {
        ++answered;
    });
    EXPECT_TRUE(manager()->key({"back", platform::KeyPhase::Up}));
    EXPECT_FALSE(PopUp().isOpen());
    // The press neither closed the alert nor added a second one.
    ASSERT_EQ(openAlerts().size(), 1u);
    alerts().answer(1);
    harness.advance(20);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(quits, 0);
}

// ---- music ----

class SceneManagerMusic : public LobbyTest {
  public:
    // The copy shipped with the app. The track's relative path is the same under both base
    // directories, so only the base tells the two copies apart.
    std::filesystem::path resourceFile(Track t) {
        return harness.rt().resolve(lobby::SceneManager::trackFile(t), platform::BaseDir::Resource);
    }
    std::filesystem::path documentsFile(Track t) {
        return harness.rt().resolve(lobby::SceneManager::trackFile(t),
                                    platform::BaseDir::Documents);
    }
    // Puts a downloaded copy where playTrack looks for one. The track path has folders in it, so
    // they are created first. The stream is a temporary that closes at the end of its statement,
    // so the file is complete before anything plays it.
    void writeDocuments(Track t, const std::string& bytes) {
        auto p = documentsFile(t);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
};

// No copy is written under Documents here, so every track must come from the built-in resources.
// Each call also takes over from the track before it without a stop in between.
TEST_F(SceneManagerMusic, TheFiveTracksPlayTheirFiles) {
    const std::pair<Track, const char*> tracks[] = {
        {Track::ui, "resource/sound/uibackground.mp3"},
        {Track::game1, "resource/sound/battleground_8.mp3"},
        {Track::game2, "resource/sound/battleground_9.mp3"},
        {Track::rank, "resource/sound/rankup.wav"},
        {Track::score, "resource/sound/finish.wav"},
    };
    for (auto [track, file] : tracks) {
        SCOPED_TRACE(file);
        // The std::string makes this a comparison of text; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(std::string(lobby::SceneManager::trackFile(track)), file);
        manager()->playTrack(track);
        EXPECT_EQ(audio->musicFile(), resourceFile(track));
        EXPECT_TRUE(audio->isMusicPlaying());
    }
}

// With the switch off, playTrack leaves the player as it is. It does not start the new track, and
// it does not stop the one already running either.
TEST_F(SceneManagerMusic, WithTheMusicSwitchOffNothingChanges) {
    manager()->playTrack(Track::ui);
    globals().SOUND_BGM = false;
    manager()->playTrack(Track::score);
    EXPECT_EQ(audio->musicFile(), resourceFile(Track::ui));
    EXPECT_TRUE(audio->isMusicPlaying());
}

// playTrack tries the copy under Documents first and falls back to the built-in file when that
// copy does not open as music.
TEST_F(SceneManagerMusic, ADownloadedCopyWinsWhenItPlays) {
    // A RIFF/WAVE header is music enough for the silent backend.
    std::ifstream in(resourceFile(Track::rank), std::ios::binary);
    const std::string wav{std::istreambuf_iterator<char>(in), {}};
    // Guards the setup: an unreadable source file would give an empty copy, and the check below
    // would then fail for the wrong reason.
    ASSERT_FALSE(wav.empty());
    writeDocuments(Track::rank, wav);
    manager()->playTrack(Track::rank);
    EXPECT_EQ(audio->musicFile(), documentsFile(Track::rank));

    // This file exists but is not music, so finding it is not enough: it has to open. The built-in
    // track plays instead, with no error for the caller.
    writeDocuments(Track::score, "not music at all");
    manager()->playTrack(Track::score);
    EXPECT_EQ(audio->musicFile(), resourceFile(Track::score));
    EXPECT_TRUE(audio->isMusicPlaying());
}

// Pausing keeps the track so that it can go on, while stopping also clears the file name. The last
// part covers a track with no playable copy.
TEST_F(SceneManagerMusic, StopPauseResumeAndATrackThatCannotOpen) {
    manager()->playTrack(Track::ui);
    manager()->pauseMusic();
    EXPECT_TRUE(audio->musicPaused());
    EXPECT_FALSE(audio->isMusicPlaying());
    manager()->resumeMusic();
    EXPECT_FALSE(audio->musicPaused());
    EXPECT_TRUE(audio->isMusicPlaying());
    manager()->stopMusic();
    EXPECT_FALSE(audio->isMusicPlaying());
    // An empty file name is what tells stopped from paused.
    EXPECT_TRUE(audio->musicFile().empty());

    // Neither copy opens: the track before it does not go on.
    manager()->playTrack(Track::ui);
    const auto builtIn = resourceFile(Track::game1);
    const auto aside = builtIn.string() + ".aside";
    // With no downloaded copy and the built-in one renamed, game1 has nothing left to open.
    std::filesystem::rename(builtIn, aside);
    manager()->playTrack(Track::game1);
    // Put back before the checks, since the file belongs to the shared resources and other tests
    // need it whatever the outcome here.
    std::filesystem::rename(aside, builtIn);
    // The ui track was playing before the call, so playTrack must end it even though the new track
    // cannot start.
    EXPECT_FALSE(audio->isMusicPlaying());
    EXPECT_TRUE(audio->musicFile().empty());
}

// ---- checks ----

class SceneManagerChecks : public LobbyTest {
  public:
    // Stores the inventory as JSON text, a map from weapon code to record. The first `trashed`
    // records get the status "trash" and the rest "inven": (10, 1) makes W0 trash and W1 to W9
    // inven.
    void storeWeapons(int records, int trashed) {
        json map = json::object();
        for (int i = 0; i < records; ++i)
            map["W" + std::to_string(i)] = {{"code", "W" + std::to_string(i)},
                                            {"itemCode", "WEAPON_RIFLE_01"},
                                            {"status", i < trashed ? "trash" : "inven"}};
        SharedPreference.set("weapon_inventory", map.dump());
    }
};

// checkGold asks first and compares gold with price after that. With 500 gold and a price of 501
// the question still appears, and only its ok leads to the "nogold" dialog.
TEST_F(SceneManagerChecks, Gold) {
    struct Case {
        const char* what;
        double gold;
        double price;
        // Unset means that the player is asked. Either value, true as well as false, skips the
        // question and goes straight to the comparison.
        std::optional<bool> confirm;
        const char* answer;  // on the confirmation; null when none is shown
        // How many times the callback runs. It is called with true or not at all: a cancel or a
        // lack of gold gives no call, never a call with false.
        int paid;
        bool noGold;
    } cases[] = {
        {"price = gold", 500, 500, std::nullopt, "ok", 1, false},
        {"price = gold + 1", 500, 501, std::nullopt, "ok", 0, true},
        {"confirm false", 500, 100, false, nullptr, 1, false},
        {"confirm true", 500, 100, true, nullptr, 1, false},
        {"cancelled", 500, 100, std::nullopt, "cancel", 0, false},
        {"confirm false, too dear", 10, 100, false, nullptr, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a dialog, so that one left by a failed case is not taken for
        // its own.
        PopUp().remove();
        TempPreference.set("info", "gold", c.gold);
        std::vector<bool> paid;
        manager()->checkGold([&](bool ok) { paid.push_back(ok); }, {c.price, "Buy it?", c.confirm});
        if (c.answer) {
            ASSERT_TRUE(PopUp().isOpen());
            EXPECT_EQ(PopUp().kind(), "default2");
            EXPECT_EQ(popUpText(), "Buy it?");
            pressPopUp(c.answer);
        }
        EXPECT_EQ(static_cast<int>(paid.size()), c.paid);
        for (bool p : paid) EXPECT_TRUE(p);
        // Also catches a question that should not have appeared: in the cases without an answer
        // and with enough gold nothing may be open here.
        EXPECT_EQ(PopUp().isOpen(), c.noGold);
        if (c.noGold) {
            EXPECT_EQ(PopUp().kind(), "nogold");
            EXPECT_EQ(popUpText(), foundation::lc("error_no_gold"));
            // The ok on this dialog only closes it; it does not pay and does not ask again.
            pressPopUp("ok");
            EXPECT_FALSE(PopUp().isOpen());
            EXPECT_TRUE(paid.empty());
        }
    }
}

// With room left the callback gets true at once, and neither the dialog nor the overlay opens.
TEST_F(SceneManagerChecks, InventoryWithRoom) {
    screens.add("inventory");
    TempPreference.set("shop", "PROP_WEAPON_INVENTORY", 3);
    // Twelve records fit because the shop value 3 is set; the next test shows ten records filling
    // the inventory without it.
    storeWeapons(12, 0);
    std::vector<bool> answers;
    manager()->checkInven([&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_FALSE(PopUp().isOpen());
    // Stored data that is no map counts as no records.
    TempPreference.set("shop", "PROP_WEAPON_INVENTORY", nullptr);
    // A list of eleven entries would be too many if they counted as records, as ten already fill
    // the inventory. Since it is an array and not a map, it counts as none.
    SharedPreference.set("weapon_inventory", "[1,2,3,4,5,6,7,8,9,10,11]");
    // A missing callback is allowed and the check must simply return.
    manager()->checkInven(nullptr);
    SharedPreference.set("weapon_inventory", "{not json");
    manager()->checkInven([&](bool ok) { answers.push_back(ok); });
    // Two answers from three calls: the call without a callback has none to add.
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    EXPECT_EQ(screens.count("inventory"), 0);
}

// When the inventory is full the dialog comes first. Its ok then calls the callback with false and
// opens the overlay last.
TEST_F(SceneManagerChecks, AFullInventoryOpensTheOverlayAfterTheDialog) {
    screens.add("inventory");
    storeWeapons(10, 1);
    std::vector<std::string> order;
    // The check inside the callback looks at the count while the callback runs, which proves the
    // order; afterwards both steps would be done and look the same.
    manager()->checkInven([&](bool ok) {
        order.push_back(ok ? "true" : "false");
        EXPECT_EQ(screens.count("inventory"), 0) << "the callback comes first";
    });
    ASSERT_TRUE(PopUp().isOpen());
    EXPECT_EQ(PopUp().kind(), "default1");
    EXPECT_EQ(popUpText(), foundation::lc("popup_no_inventory"));
    // The caller hears nothing while the dialog waits for its button.
    EXPECT_TRUE(order.empty());
    pressPopUp("ok");
    EXPECT_EQ(order, std::vector<std::string>{"false"});
    EXPECT_FALSE(PopUp().isOpen());
    ASSERT_EQ(screens.count("inventory"), 1);
    auto overlay = screens.last("inventory");
    EXPECT_EQ(overlay->params.delegate.object().get(), manager().get());
    EXPECT_EQ(overlay->params.data["type"], json({{"getWeapon", true}, {"closeButton", true}}));
    EXPECT_EQ(overlay->params.data["x"], 370);
    EXPECT_EQ(overlay->params.data["y"], 200);
    // The manager keeps hold of the overlay it opened, so that later code can reach it through
    // inventory().
    EXPECT_EQ(manager()->inventory(), overlay);
}

// checkRankup looks for the player's own entry in both lists, tells whether it rose, leaves a
// record for later when it did, and takes the new list into the friends cache.
TEST_F(SceneManagerChecks, Rankup) {
    // An entry is the player's own when fid and friend_fid name the same person. The ids are
    // passed as JSON so that a case can mix numbers and text, such as 7 and "7".
    auto entry = [](json fid, json friendFid, int rank) {
        return json{{"fid", fid},          {"friend_fid", friendFid}, {"rank", rank},
                    {"img", "http://i/7"}, {"score", 1200},           {"friend_name", "Mina"}};
    };
    // Three to two is a rise and two to two is not. 150 to 120 does not count although the number
    // fell, while a first appearance at 40 does. A friend's move from 3 to 2 is ignored.
    struct Case {
        const char* what;
        json data;
        bool rose;
    } cases[] = {
        {"3 to 2", {{"oldrank", {entry(7, 7, 3)}}, {"newrank", {entry(7, "7", 2), entry(7, 8, 1)}}},
         true},
        {"2 to 2", {{"oldrank", {entry(7, 7, 2)}}, {"newrank", {entry(7, 7, 2)}}}, false},
        {"150 to 120", {{"oldrank", {entry(7, 7, 150)}}, {"newrank", {entry(7, 7, 120)}}}, false},
        {"no entry before", {{"newrank", {entry("7", 7, 40)}}}, true},
        {"another's rise", {{"oldrank", {entry(7, 8, 3)}}, {"newrank", {entry(7, 8, 2)}}}, false},
        {"no data", nullptr, false},
        {"lists of the wrong kind", {{"oldrank", "x"}, {"newrank", 3}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A record from an earlier check is planted in every case, so that the cases without a
        // rise show it being cleared and not just left unwritten.
        TempPreference.set("game", "rankup", "stale");
        globals().PERSONAL_DATA_FRIENDS = json::array({{{"fid", 1}}});
        EXPECT_EQ(manager()->checkRankup(c.data), c.rose);
        auto stored = TempPreference.get("game", "rankup");
        // The lookup is on a const object and needs the key to be there, so every case whose data
        // is an object must carry "newrank".
        if (c.data.is_object() && c.data["newrank"].is_array()) {
            // The cache takes the new list whether or not the rank rose; only data without a
            // proper list leaves it alone.
            EXPECT_EQ(globals().PERSONAL_DATA_FRIENDS, c.data["newrank"]);
        } else {
            EXPECT_EQ(globals().PERSONAL_DATA_FRIENDS, json::array({{{"fid", 1}}}));
        }
        if (!c.rose) {
            EXPECT_FALSE(stored.has_value());
            continue;
        }
        ASSERT_TRUE(stored);
        const json record = json::parse(*stored);
        // The cases with a rise put the player's own entry first in "newrank", which is why index
        // 0 is the right one to compare with.
        EXPECT_EQ(record["rank"], c.data["newrank"][0]["rank"]);
        EXPECT_EQ(record["img"], "http://i/7");
        EXPECT_EQ(record["score"], 1200);
        // The record holds the entry's friend_name under the shorter key "name".
        EXPECT_EQ(record["name"], "Mina");
    }
}

}  // namespace
}  // namespace lobbytest

// The social screens on real pixels in each language, for people to look at
// (build/screenshots/social/<screen>_<state>_<lang>.png), against the local game server: the
// ranking board on each sub-tab signed in through the local social provider and as a guest,
// friend rows with a countdown, send buttons, sent markers and invite buttons, the group
// detail, the invitation dialog with ticks and its limit dialog, the message tab with three
// hearts and empty, and the profile card with and without a weapon.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "battle/spritecache.h"
#include "equipment/profil.h"
#include "equipment/screens.h"
#include "foundation/addedfacebook.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedstring.h"
#include "foundation/addednetwork.h"
#include "foundation/config.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"
#include "lobby/board.h"
#include "lobby/grouptable.h"
#include "lobby/home.h"
#include "lobby/invite.h"
#include "lobby/mainscene.h"
#include "lobby/message.h"
#include "lobby/ranklist.h"
#include "lobby/scenemanager.h"
#include "lobby/screens.h"
#include "platform/alert.h"
#include "platform/curlhttp.h"
#include "platform/files.h"
#include "platform/localsocial.h"
#include "platform/sdl/sdltestwindow.h"
#include "platform/system.h"
#include "platform/utf8text.h"
#include "server/game_server.h"
#include "tests/play/playfixture.h"

namespace lobby {
namespace {

using foundation::SharedPreference;
using foundation::TempPreference;
using nlohmann::json;
namespace fs = std::filesystem;
namespace network = foundation::network;

// Reads the text table of each language from the server's data folder and nests them under "app".
// Parsing runs with exceptions off, so a missing or broken file gives a discarded value and the
// test fails on its texts, not with a throw.
json serverTexts() {
    json app = json::object();
    for (const char* lang : {"en", "ko", "ja"}) {
        std::ifstream in(std::string(VAROZ_SERVER_DATA_DIR) + "/texts/" + lang + ".json");
        app[lang] = json::parse(in, nullptr, false);
    }
    return {{"app", app}};
}

// Sets up a whole client with a real window, a local server and a lobby that enter() opens once
// per language. The order of the members matters: the window comes first and is therefore
// destroyed last, after the http and social objects that are built on its runtime.
struct SocialScreens : ::testing::Test {
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "social"}};
    fs::path temp = [] {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/varoz-social-screens-XXXXXX";
        return fs::path(mkdtemp(pattern));
    }();
    std::unique_ptr<server::GameServer> server;
    std::unique_ptr<platform::Files> files;
    std::unique_ptr<platform::CurlHttp> http;
    std::unique_ptr<platform::LocalSocial> social;
    platform::System system;
    std::shared_ptr<SceneManager> manager;
    std::string lang = "en";

    SocialScreens() {
        auto& rt = window.rt();
        // The three writable directories move into the temporary folder, so a run leaves the real
        // ones untouched. Resource stays where it is, because the pictures and sounds come from
        // there.
        for (auto [base, name] : {std::pair{platform::BaseDir::Documents, "documents"},
                                  std::pair{platform::BaseDir::Caches, "caches"},
                                  std::pair{platform::BaseDir::Temporary, "tmp"}}) {
            fs::create_directories(temp / name);
            rt.setBaseDirectory(base, temp / name);
        }
        auto& c = foundation::config();
        c.deviceId = "0123456789abcdef0123456789abcdef";
        c.manifestLabel = "varoz-ledger";
        c.manifestVersion = "1";
        c.APP_BUILD = "1.2.1";
        c.APP_FLAG = "0001";
        c.IS_SIMULATOR = false;
        // Comes after the directories have moved, so that the store looks in this test's fresh
        // folder and not in one left by an earlier run.
        SharedPreference.load();
        TempPreference.clearAll();
        battle::SpriteCache::reset();
        // A fixed seed repeats the random choices, which keeps the pictures comparable from run to
        // run.
        foundation::seedRandom(4);
        foundation::gamedata::install(play::testing::serverCatalogue());
        play::testing::installCodeTables();
        foundation::localizationDataChange(serverTexts());
        // The database lies in the temporary folder, so each test starts with a server that
        // remembers nothing of the test before it.
        server = std::make_unique<server::GameServer>(server::Options{
            VAROZ_SERVER_DATA_DIR, (temp / "server.sqlite").string(), 0, true, ""});
        // ASSERT macros return from the function and cannot be used in a constructor, so a failed
        // start is recorded here with the server's own message.
        EXPECT_TRUE(server->start()) << server->error();
        // The device's clock reads the server's time: send and invite dates compare with it.
        const auto realMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        // The offset is the device's time minus the real time, in milliseconds. With the device at
        // 1000 s and the real clock at 5000000 ms it is -4000000, which takes the server back to
        // 1000000 ms.
        server->set_clock_offset(static_cast<std::int64_t>(rt.wallSeconds() * 1000) - realMs);
        // Read back from the runtime after the redirection above, so that Files and the runtime
        // agree on the folders.
        platform::Folders f;
        f.documents = rt.baseDirectory(platform::BaseDir::Documents);
        f.caches = rt.baseDirectory(platform::BaseDir::Caches);
        f.temporary = rt.baseDirectory(platform::BaseDir::Temporary);
        f.resource = rt.baseDirectory(platform::BaseDir::Resource);
        files = std::make_unique<platform::Files>(f);
        http = std::make_unique<platform::CurlHttp>(rt, *files);
        social = std::make_unique<platform::LocalSocial>(rt, rt.clock(), c.deviceId);
        // Links count as opened without starting a browser during the run.
        system.setUrlOpener([](const std::string&) { return true; });
        network::reset();
        network::Services s;
        // The network layer gets plain pointers while the fixture keeps ownership. The destructor
        // therefore takes the services back before it destroys http.
        s.http = http.get();
        s.system = &system;
        s.social = social.get();
        s.socialAppId = "app-1";
        network::setServices(s);
        // Possible only once the server is running, since base() asks it for its port.
        network::changeDomain(base() + "/", base() + "/", "121/");
        foundation::facebook::reset();
        foundation::facebook::load();
        // The scene globals outlive a test, so the flag of an earlier social sign-in has to be
        // cleared for the guest test.
        foundation::sceneGlobals().USING_FACEBOOK = false;
        emptyCaches();
        registerBuiltInScreens();
        equipment::registerScreens();
    }
    // Takes things down from the top: first the screens, which still need the runtime, then the
    // network state, then the http client, and the server after its client is gone.
    ~SocialScreens() override {
        leave();
        foundation::PopUp().remove();
        scenemanager::reset();
        unregisterScreen("profil");
        foundation::facebook::reset();
        network::reset();
        // Empties the service pointers before http.reset(), so that the network layer is not left
        // pointing at a destroyed client.
        network::setServices({});
        http.reset();
        server->stop();
        foundation::gamedata::install({});
        SharedPreference.set("language", nullptr);
        battle::SpriteCache::reset();
        std::error_code ec;
        // The overload with an error code does not throw when a file cannot be deleted, which
        // matters inside a destructor.
        fs::remove_all(temp, ec);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(server->port()); }
    // These lists are global, and rows left from one sign-in would otherwise turn up in the next
    // test.
    static void emptyCaches() {
        auto& g = foundation::sceneGlobals();
        for (json* c : {&g.PERSONAL_DATA_ALL, &g.PERSONAL_DATA_FRIENDS, &g.GROUP_DATA_ALL,
                        &g.GROUP_DATA_MY, &g.INVITE_DATA})
            *c = json::array();
    }
    // Frames until `done`, reading network completions between them.
    bool pump(const std::function<bool()>& done, int frames = 2000) {
        // The condition is tested before each frame, so one that already holds costs no time, and
        // once more after the last frame. The frame limit turns an answer that never comes into a
        // failed check and not into a hang.
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            http->wait(5);
            window.frame();
        }
        return done();
    }
    // Runs a fixed number of frames with no condition. It serves where there is nothing to ask
    // for, such as pictures still arriving; where a state can be asked, pump() is the better wait.
    void settle(int frames = 30) {
        for (int i = 0; i < frames; ++i) {
            http->wait(2);
            window.frame();
        }
    }
    void guestSignIn() {
        // Zero means no answer yet. An answer without a code becomes -1, so it ends the wait at
        // once and fails on the comparison with 200, where a zero would let the wait run out.
        int code = 0;
        network::signup("n/a", "n/a", foundation::Delegate([&](foundation::NotifyEvent& e) {
                            code = e.code.value_or(-1);
                        }));
        ASSERT_TRUE(pump([&] { return code != 0; }));
        ASSERT_EQ(code, 200);
    }
    void socialSignIn() {
        int code = 0;
        foundation::facebook::login(
            foundation::Delegate([&](foundation::NotifyEvent& e) { code = e.code.value_or(-1); }));
        ASSERT_TRUE(pump([&] { return code != 0; }));
        ASSERT_EQ(code, 200);
        // A 200 alone is not enough: the lobby chooses its lists by this flag.
        ASSERT_TRUE(foundation::sceneGlobals().USING_FACEBOOK);
    }
    // A lobby entry in `lang`: a fresh manager opens the menu bar, which chooses the home tab.
    std::shared_ptr<Home> enter(const std::string& language) {
        // The previous language's bar and manager must be gone before a new manager is made.
        leave();
        lang = language;
        SharedPreference.set("language", lang);
        SharedPreference.set("first_reward", nullptr);
        SharedPreference.set("launch_count", nullptr);
        // Written again for every entry so that all languages start from the same value, 3 * 86400
        // + 5000 = 264200.
        TempPreference.set("info", "clear_score_date", 3 * 86400 + 5000);
        TempPreference.clear("notify_open");
        // The language is already stored when the manager is made anew, so the screens are built
        // with the right texts from the start.
        scenemanager::reset();
        scenemanager::load();
        manager = scenemanager::instance();
        // Plays the part of the sign-in screen: the manager takes an ended login event as the sign
        // to open the lobby.
        foundation::NotifyEvent e;
        e.name = "login";
        e.phase = "ended";
        manager->notify(e);
        auto h = home();
        // Does not stop the test, because this function returns a value; the callers wrap enter()
        // in ASSERT_TRUE for that.
        EXPECT_TRUE(h);
        settle(5);
        return h;
    }
    // The menu bar's module keeps the bar past the manager: removed here, so that the next
    // entry, or the next test's runtime, does not remove a bar of a runtime that is gone.
    void leave() {
        foundation::PopUp().remove();
        // Runs both from enter() and from the destructor, also when nothing was ever opened, so
        // each part is checked before it is removed.
        if (auto d = GroupRank::current()) d->remove();
        if (auto bar = mainscene::current()) bar->remove();
        if (manager) scenemanager::reset();
        manager.reset();
    }
    // Gives null when no lobby is open, when there is no home tab, or when the tab is of another
    // type.
    std::shared_ptr<Home> home() {
        if (!manager) return nullptr;
        auto it = manager->tap().find("home");
        return it == manager->tap().end() ? nullptr : std::dynamic_pointer_cast<Home>(it->second);
    }
    // Needs an open lobby with its home tab: there is no check here, so call it after enter() has
    // succeeded.
    Board& board() { return *home()->board(); }
    void shot(const std::string& screen, const std::string& state) {
        // Lets running movement come to rest before the picture. The file name joins the three
        // parts, for example board_friends_ko.
        settle(20);
        const auto file = window.screenshot(screen + "_" + state + "_" + lang);
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    // Pictures of the rows drawn: the lists wait for them before a shot.
    void pictures() { settle(60); }

    // Mouse input in content points (the window is at twice the content size).
    void click(platform::Point p) {
        // Content point (100, 50) is window pixel (200, 100). The frame between press and release
        // lets the press be handled as a step of its own.
        window.mouseDown(static_cast<int>(p.x * 2), static_cast<int>(p.y * 2));
        window.frame();
        window.mouseUp(static_cast<int>(p.x * 2), static_cast<int>(p.y * 2));
        window.advance(100);
    }
    void clickOn(const std::shared_ptr<platform::DisplayObject>& o) {
        ASSERT_TRUE(o);
        // Clicks the centre of the object's bounds as they are now, so an object that has scrolled
        // or moved is still hit.
        const auto b = o->contentBounds();
        click({(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2});
    }
    void dragUp(platform::Point from, double by) {
        window.mouseDown(static_cast<int>(from.x * 2), static_cast<int>(from.y * 2));
        window.frame();
        // The way is cut into six moves with a frame each, so that it is read as a drag and not as
        // a jump. For a distance of 40 the pointer rises by about 6.7 points a step and ends
        // exactly 40 higher.
        for (int i = 1; i <= 6; ++i) {
            window.mouseMove(static_cast<int>(from.x * 2),
                             static_cast<int>((from.y - by * i / 6) * 2));
            window.frame();
        }
        // Held still before the lift, so that it flings nothing.
        window.advance(150);
        window.mouseMove(static_cast<int>(from.x * 2), static_cast<int>((from.y - by) * 2));
        window.frame();
        window.mouseUp(static_cast<int>(from.x * 2), static_cast<int>((from.y - by) * 2));
        window.advance(100);
    }
    // The content brought to its end, then pushed against it: the lists grow there.
    void toBottom(platform::TableView& v) {
        // A target far past the end, which the view limits to its last position, so the height of
        // the content need not be known.
        v.scrollTo(-1e9);
        const auto o = v.group()->localToContent(0, 0);
        // The drag starts inside the view, 30 points above its lower edge, and pulls up by 40
        // against the end.
        dragUp({o.x + 12, o.y + v.viewHeight() - 30}, 40);
    }
    // Row `k` brought to the top of its view (as near as the limits allow); its point.
    platform::Point showRow(platform::TableView& v, int k, double x = 20) {
        // Rows are 40 points high and numbered from 1, so row 3 scrolls to -80.
        v.scrollTo(-(k - 1) * 40.0);
        // A row's group exists only after the view has drawn at its new position, so a frame has
        // to pass before rowGroup().
        window.frame();
        auto g = v.rowGroup(k);
        EXPECT_TRUE(g) << "row " << k;
        // 20 points down is the middle of a 40-point row. A missing row has already been reported,
        // and the empty point only lets the function return.
        return g ? g->localToContent(x, 20) : platform::Point{};
    }
    // The first row of a personal list whose entry passes `pick`, from 1; 0 when none.
    static int rowWhere(const PersonalTable& t,
                        const std::function<bool(const PersonalRankEntry&)>& pick) {
        // Searches the list's data and not the drawn rows, so it also finds entries that are out
        // of view. The result can go straight to showRow().
        for (const auto& r : t.rows())
            if (pick(r.entry)) return r.index;
        return 0;
    }
    static bool is(const PersonalRankEntry& e, double fid) {
        // The id may be stored as a number or as text, so it is read as a number first. One that
        // cannot be read becomes 0 and matches none of the ids used here.
        return foundation::readNumberValue(e.friendFid).value_or(0) == fid;
    }
    bool loaded(const std::shared_ptr<PersonalTable>& t) {
        // A list counts as loaded once its progress sign is gone. A null list never does, so it
        // ends as a failed wait and not as a crash.
        return pump([&] { return t && !t->prog(); });
    }
    bool loaded(const std::shared_ptr<GroupTable>& t) {
        return pump([&] { return t && !t->prog(); });
    }
    std::shared_ptr<equipment::Profil> card() {
        // Looks the card up by its screen name each time it is called, so null means that no card
        // is open at that moment.
        return manager ? std::dynamic_pointer_cast<equipment::Profil>(manager->screen("profil"))
                       : nullptr;
    }
    // The message tab, chosen on the menu bar as a player chooses it.
    std::shared_ptr<Message> chooseMessageTab() {
        auto bar = mainscene::current();
        EXPECT_TRUE(bar);
        if (!bar) return nullptr;
        // Goes through a real click, which also proves that nothing lies over the menu bar.
        clickOn(bar->column()->button("message")->button());
        auto it = manager->tap().find("message");
        return it == manager->tap().end() ? nullptr : std::dynamic_pointer_cast<Message>(it->second);
    }
    void closeCard() {
        auto c = card();
        ASSERT_TRUE(c);
        clickOn(c->view()->button("btnCancel")->button());
        // The card must be gone right after the click, with no further waiting.
        EXPECT_FALSE(card());
    }
};

// One sign-in serves all three languages; only the lobby is opened anew for each.
TEST_F(SocialScreens, AsAGuest) {
    guestSignIn();
    for (const std::string language : {"en", "ko", "ja"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(enter(language));
        ASSERT_TRUE(loaded(board().friendList()));
        // A guest has no friends list from a social service, so the first tab shows everyone. The
        // signed-in test expects "friends" at the same place.
        EXPECT_EQ(board().friendList()->name(), "all");
        pictures();
        shot("board", "guest_all");
        board().choose("friend_off");
        // After "friend_off" a guest's rows are in countryList(), the same list that the signed-in
        // test reads after "country_off".
        ASSERT_TRUE(loaded(board().countryList()));
        pictures();
        shot("board", "guest_friends");
        board().choose("group_title");
        // A guest's group tab opens on all groups, while a signed-in player gets their own groups
        // first.
        ASSERT_TRUE(loaded(board().allList()));
        pictures();
        shot("board", "guest_allgroups");

        auto tab = chooseMessageTab();
        ASSERT_TRUE(tab);
        // The counter is meaningful only after the server has answered, so the test waits for the
        // connection to end.
        ASSERT_TRUE(pump([&] { return !tab->list()->isConnecting(); }));
        EXPECT_EQ(tab->list()->countText()->text(), "0/50");
        shot("message", "empty");
    }

}

// Walks through the social screens in one lobby per language. The steps build on each other: each
// dialog or card is closed before the next click, since an open one would catch it.
TEST_F(SocialScreens, SignedInSocially) {
    socialSignIn();
    for (const std::string language : {"en", "ko", "ja"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(enter(language));
        auto list = board().friendList();
        ASSERT_TRUE(loaded(list));
        ASSERT_EQ(list->name(), "friends");
        auto& v = *list->list();
        pictures();
        shot("board", "friends");

        // All 75 rows, then the rows that show each control.
        toBottom(v);
        // The list loads in parts and grows at its end. All 75 rows have to be there before
        // showRow() can reach the ones picked below.
        ASSERT_EQ(v.rowCount(), 75);
        // Rows are found by friend id and not by position, so a change in the ranking does not
        // break the test.
        const int cooling = rowWhere(*list, [](const auto& e) { return is(e, 1000005); });
        ASSERT_GT(cooling, 0);
        showRow(v, cooling);
        pictures();
        shot("board", "friends_countdown");
        // Someone who has not played yet can be invited. 1000020 is left out because that row
        // shows the sent marker pictured next, and 1000021 is left out with it.
        const int invitable = rowWhere(*list, [](const auto& e) {
            return !e.played && !is(e, 1000020) && !is(e, 1000021);
        });
        ASSERT_GT(invitable, 0);
        // Scrolls to the row before, so that the wanted row stands second in the view with a
        // neighbour above it.
        showRow(v, invitable - 1);
        pictures();
        shot("board", "friends_invite");
        const int sent = rowWhere(*list, [](const auto& e) { return is(e, 1000020); });
        ASSERT_GT(sent, 0);
        showRow(v, sent - 1);
        pictures();
        shot("board", "friends_sent");
        // The long Korean and Japanese names, cut (1000011 and 1000012 rank next to each other).
        const int korean = rowWhere(*list, [](const auto& e) { return is(e, 1000011); });
        ASSERT_GT(korean, 0);
        showRow(v, korean);
        pictures();
        shot("board", "friends_longnames");

        // A played friend's card, with a weapon, and 1000004's, without.
        const int armed = rowWhere(*list, [](const auto& e) {
            // The player's own row, where both ids are the same, is skipped, because the picture
            // is meant to show a friend's card.
            return e.played && !is(e, 1000004) && !ranklist::sameId(e.fid, e.friendFid);
        });
        ASSERT_GT(armed, 0);
        click(showRow(v, armed));
        // The card does not have to be there right after the click, so the test runs frames until
        // the manager has it.
        ASSERT_TRUE(pump([&] { return card() != nullptr; }));
        shot("card", "weapon");
        closeCard();
        const int unarmed = rowWhere(*list, [](const auto& e) { return is(e, 1000004); });
        ASSERT_GT(unarmed, 0);
        click(showRow(v, unarmed));
        ASSERT_TRUE(pump([&] { return card() != nullptr; }));
        // Without a weapon the button must be missing from the view altogether, not just hidden or
        // empty.
        EXPECT_FALSE(card()->view()->object("btnWeapon"));
        shot("card", "noweapon");
        closeCard();

        board().choose("country_off");
        ASSERT_TRUE(loaded(board().countryList()));
        EXPECT_EQ(board().countryList()->name(), "all");
        pictures();
        shot("board", "all");

        board().choose("group_title");
        ASSERT_TRUE(loaded(board().myList()));
        pictures();
        shot("board", "mygroups");
        board().choose("all_off");
        auto groups = board().allList();
        ASSERT_TRUE(loaded(groups));
        pictures();
        shot("board", "allgroups");

        // The group detail of "Zombie Hunters", and of the group with the long Korean name.
        for (const auto& [state, pick] :
             std::vector<std::pair<std::string, std::function<bool(const GroupRankEntry&)>>>{
                 {"hunters", [](const GroupRankEntry& g) { return g.gname == "Zombie Hunters"; }},
                 {"longname", [](const GroupRankEntry& g) {
                      // Eleven characters but more than eleven bytes. A Hangul syllable takes
                      // three bytes in UTF-8, so eleven of them make 33, while a plain Latin name
                      // of eleven letters has exactly 11 and is passed over.
                      return platform::utf8Length(g.gname) == 11 &&
                             g.gname.size() > 11;  // the Korean one
                  }}}) {
            // Row numbers start at 1, so 0 is free to mean not found, and the loop stops at the
            // first match.
            int k = 0;
            for (std::size_t i = 0; i < groups->rows().size() && !k; ++i)
                if (pick(groups->rows()[i].entry)) k = static_cast<int>(i) + 1;
            if (k == 0) {
                // Records the failure and goes on, so that one missing group does not cost the
                // pictures that follow.
                ADD_FAILURE() << "no group for " << state;
                continue;
            }
            // The group may be in the data without being drawn yet; pushing the list to its end
            // makes it add more rows.
            if (k > groups->list()->rowCount()) toBottom(*groups->list());
            click(showRow(*groups->list(), k));
            auto detail = GroupRank::current();
            ASSERT_TRUE(detail);
            // The detail opens at once but its rows come later, so the picture waits for the first
            // of them.
            ASSERT_TRUE(pump([&] { return detail->list()->rowCount() > 0; }));
            pictures();
            shot("groupdetail", state);
            clickOn(detail->closeButton()->button());
            EXPECT_FALSE(GroupRank::current());
        }

        // The invitation dialog: three ticks, then fifty and one more.
        clickOn(home()->vm()->button("invite")->button());
        auto dialog = std::dynamic_pointer_cast<InviteDialog>(manager->screen("invite"));
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(pump([&] { return dialog->list()->rowCount() > 0; }));
        // Row 3 is left out on purpose, so that the picture shows ticked and unticked rows side by
        // side.
        for (int k : {1, 2, 4}) click(showRow(*dialog->list(), k, 100));
        // The clicks scrolled the list, so it goes back to the top where the ticks are.
        showRow(*dialog->list(), 1);
        pictures();
        shot("invite", "ticked");
        // Makes the list grow, so that the rows up to 52 exist for the clicks below.
        toBottom(*dialog->list());
        // Three rows are ticked already, and rows 5 to 51 are 47 more, which makes 50. The second
        // condition stops the loop should the count get there sooner.
        for (int k = 5; k <= 51 && dialog->checkCnt() < 50; ++k)
            click(showRow(*dialog->list(), k, 100));
        EXPECT_EQ(dialog->checkCnt(), 50);
        // The fifty-first tick is refused: the count stays at 50 and a dialog tells the player
        // about the limit.
        click(showRow(*dialog->list(), 52, 100));
        EXPECT_EQ(dialog->checkCnt(), 50);
        EXPECT_TRUE(foundation::PopUp().isOpen());
        shot("invite", "limit");
        // The limit dialog lies on top, so it goes first, then the invitation dialog, which leaves
        // the menu bar free for the next click.
        foundation::PopUp().remove();
        dialog->remove();

        // The message tab with the three hearts.
        auto tab = chooseMessageTab();
        ASSERT_TRUE(tab);
        ASSERT_TRUE(pump([&] { return !tab->list()->isConnecting(); }));
        // The three hearts come from the server's data for this player. The guest test sees 0 at
        // the same place, against the same maximum of 50.
        EXPECT_EQ(tab->list()->countText()->text(), "3/50");
        pictures();
        shot("message", "hearts");
    }
}

}  // namespace
}  // namespace lobby

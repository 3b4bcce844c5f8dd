// The version check against the local game server on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/addeddisplay.h"
#include "foundation/addedfacebook.h"
#include "foundation/box.h"
#include "foundation/config.h"
#include "foundation/filesystem.h"
#include "foundation/gamedata.h"
#include "foundation/prefix.h"
#include "network/network_fixture.h"
#include "platform/scriptedsocial.h"

namespace {
using namespace ntest;
using foundation::SharedPreference;
namespace gamedata = foundation::gamedata;
namespace fs = std::filesystem;

// Each test starts with an empty catalogue and an alert script that answers nothing, so a check
// with no armed fault downloads the data, and alerts wait for the test. A test usually arms a
// reply with versionReply or fault, runs the check, then compares the one event, the open alerts,
// the server log and the files. Tests of a later run call check once beforehand to bring the
// stores up to date.
class VersionTest : public NetworkTest {
  public:
    // Held by the test object because install hands out its address; it must outlive the services
    // that point to it.
    platform::ScriptedSocial social{docs.harness.rt()};

    void SetUp() override {
        // The addresses below are built from base(), so the server side has to be set up first.
        NetworkTest::SetUp();
        auto& c = foundation::config();
        c.DOMAIN = base() + "/";
        c.DOMAIN_API = base() + "/";
        c.DOMAIN_VERSION = base() + "/version";
        gamedata::install({});
        gamedata::changeDomain(c.DOMAIN_API, c.DOMAIN, "");
        // On wifi, changed resources are fetched without asking; a test that wants the question
        // sets another network type.
        SharedPreference.environment().network_type = "wifi";
        SharedPreference.environment().locale_country = "KR";
        alerts().setScript({});
    }
    void TearDown() override {
        gamedata::install({});
        NetworkTest::TearDown();
    }
    // The social object is put in here whatever the caller passed, so a test's own services still
    // end up with the scripted one.
    void install(network::Services s = {}) override {
        s.social = &social;
        NetworkTest::install(std::move(s));
    }

    // Runs the whole check and waits for its one event; alerts stay for the test to see.
    std::vector<Heard> check() {
        std::vector<Heard> heard;
        gamedata::version(recorder(heard));
        // EXPECT, because googletest's ASSERT cannot be used in a function that returns a value.
        // The settling afterwards gives a second event time to show up, and the count then rejects
        // it.
        EXPECT_TRUE(pump([&] { return !heard.empty(); }));
        settle(20);
        EXPECT_EQ(heard.size(), 1u);
        return heard;
    }
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const auto& e : server->log()) out.push_back(e.value("call", ""));
        return out;
    }
    // A display object on top of the stage standing at (x, y), or null.
    std::shared_ptr<platform::DisplayObject> standingAt(double x, double y) {
        // Positions are compared exactly, so a test must pass the very coordinates the object was
        // placed at. Removed children are skipped, and the first match in stage order is returned.
        for (const auto& child : docs.harness.rt().stage().children())
            if (!child->isRemoved() && child->x == x && child->y == y) return child;
        return nullptr;
    }
    fs::path documents() { return docs.harness.rt().baseDirectory(platform::BaseDir::Documents); }
    std::string versionBody(const json& data) const {
        return json({{"code", 200}, {"data", data}, {"message", ""}}).dump();
    }
    // A complete document for a test to use or spoil. Both dates are compared with the stored
    // ones: a differing resourceDate leads to the resource files in list, a differing requestDate
    // to the catalogue.
    json versionData(const std::string& requestDate, const std::string& resourceDate,
                     json list = json::array()) const {
        const std::string url = base() + "/";
        return {{"request", {{"date", requestDate}, {"url", url}}},
                {"resource", {{"date", resourceDate}, {"url", url}, {"list", std::move(list)}}},
                {"build", "1.2.1"},
                {"facebook", {{"permission", json::array()}, {"date", "2026-01-01 00:00:00"}}}};
    }
    // Arms one reply only: a test that checks twice has to call this again before the second
    // check.
    void versionReply(const json& data) { fault("version", "body", 1, 0, 200, versionBody(data)); }
};

TEST_F(VersionTest, FirstRunFetchesEverythingInOrderThenSecondRunOnlyChecks) {
    auto heard = check();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, "gamedata");
    EXPECT_EQ(heard[0].phase, "update");
    EXPECT_EQ(heard[0].code, 200);
    EXPECT_TRUE(openAlerts().empty());

    const auto log = server->log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0]["path"], "/data/gamedata/121/language");
    EXPECT_EQ(log[1]["path"], "/version");
    EXPECT_EQ(log[1]["fields"]["locale"], "KR");
    // The two resource files may arrive in either order, so their paths go into a set; i stops at
    // the first call that is no resource.
    std::size_t i = 2;
    std::set<std::string> resources;
    for (; i < log.size() && log[i]["call"] == "resource"; ++i) {
        EXPECT_EQ(log[i]["method"], "POST");
        resources.insert(log[i]["path"].get<std::string>());
    }
    EXPECT_EQ(resources,
              (std::set<std::string>{"/data/gamedata/121/resource/image/img_server_notice.png",
                                     "/data/gamedata/121/resource/sound/server_chime.wav"}));
    // After the resources comes the index, then nothing but code files. Without this guard, a log
    // that ended early would be read past its end.
    ASSERT_LT(i, log.size());
    EXPECT_EQ(log[i]["path"], "/api/gamedata2/");
    int codes = 0;
    for (++i; i < log.size(); ++i) {
        EXPECT_EQ(log[i]["call"], "code");
        EXPECT_EQ(log[i]["method"], "GET");
        // At most four code files may be open at once.
        EXPECT_LE(log[i]["in_flight"].get<int>(), 4);
        ++codes;
    }
    EXPECT_GT(codes, 10);
    EXPECT_TRUE(fs::exists(documents() / "resource/image/img_server_notice.png"));
    EXPECT_TRUE(fs::exists(documents() / "resource/sound/server_chime.wav"));
    for (const char* f : {".versions", ".types", ".items", ".options"})
        EXPECT_TRUE(foundation::safeLoadTable(f)) << f;

    // What the lookups now see.
    EXPECT_TRUE(foundation::itemByCode("gamble_box_1"));
    auto weapons = json::parse(SharedPreference.get("weapon_option_list", "[]"));
    ASSERT_TRUE(weapons.is_array());
    EXPECT_FALSE(weapons.empty());
    // Unique options are kept out of the list that weapon draws use, though the lookup below still
    // finds them.
    for (const auto& code : weapons)
        EXPECT_EQ(code.get<std::string>().find("unique"), std::string::npos);
    EXPECT_TRUE(foundation::boxSeeding(1));
    EXPECT_TRUE(foundation::itemByCode("opt_unique_rifle", foundation::kWeaponOption));
    EXPECT_EQ(std::find(weapons.begin(), weapons.end(), "opt_unique_rifle"), weapons.end());

    // The persistent store was saved with the list and the dates.
    const std::string list = SharedPreference.get("weapon_option_list", "");
    const std::string date = SharedPreference.get("gameversion", "");
    // Blanking the value in memory first shows that load brings it back from disk.
    SharedPreference.set("weapon_option_list", "");
    SharedPreference.load();
    EXPECT_EQ(SharedPreference.get("weapon_option_list", ""), list);
    EXPECT_EQ(SharedPreference.get("gameversion", ""), date);
    EXPECT_FALSE(date.empty());

    // The stores reload from disk in a fresh process.
    gamedata::install({});
    gamedata::load();
    EXPECT_TRUE(foundation::itemByCode("GAMBLE_BOX_1"));

    // With both dates unchanged the second run makes two requests, the language file and the
    // version document, and ends with the phase version instead of update.
    const std::size_t before = server->log().size();
    heard = check();
    EXPECT_EQ(heard[0].phase, "version");
    EXPECT_EQ(heard[0].code, 200);
    const auto second = server->log();
    ASSERT_EQ(second.size(), before + 2);
    EXPECT_EQ(second[before]["call"], "localization");
    EXPECT_EQ(second[before + 1]["call"], "version");
}

TEST_F(VersionTest, UpdateReportsOnceAHundredMillisecondsAfterTheLastReplyWithProgress) {
    // The first check stores both dates, so that afterwards the catalogue date alone differs.
    check();
    // A changed catalogue date, resources unchanged.
    const std::string resourceDate = SharedPreference.get("gameversion_resource", "");
    versionReply(versionData("changed", resourceDate));
    std::vector<Heard> heard;
    gamedata::version(recorder(heard));
    // The spinner stands until the version reply; the progress bar follows the code files.
    const double barY = docs.harness.rt().contentHeight() / 2 + 40;
    bool spinnerUntilReply = true, barSeen = false;
    std::set<double> barOffsets;
    // The bar goes with the last reply; the event follows 100 ms later on the game clock.
    std::optional<std::int64_t> lastReplyAt;
    // The condition runs repeatedly while the check is under way, so it doubles as the observer
    // that samples the stage.
    ASSERT_TRUE(pump([&] {
        // Fault replies carry no call name in the log: count by path.
        std::size_t versions = 0;
        // The first check already made one version request, so a count below two means that this
        // check's request is not in the log yet.
        for (const auto& e : server->log()) versions += e["path"] == "/version";
        if (versions < 2 && !standingAt(250, 200)) spinnerUntilReply = false;
        if (auto bar = standingAt(260, barY)) {
            // The second child carries the moving mask. Its offsets go into a set, which counts
            // distinct positions, so more than two shows that the bar moved in steps.
            barSeen = true;
            auto group = std::dynamic_pointer_cast<platform::Group>(bar);
            if (group && group->children().size() == 2)
                barOffsets.insert(group->children()[1]->maskX);
        } else if (barSeen && !lastReplyAt) {
            lastReplyAt = foundation::mstime();
        }
        return !heard.empty();
    }));
    ASSERT_TRUE(lastReplyAt);
    const std::int64_t delay = foundation::mstime() - *lastReplyAt;
    // Both moments are noticed only when the condition runs, hence a window of 83 to 134 ms around
    // the 100.
    EXPECT_GE(delay, 100 - 17);
    EXPECT_LE(delay, 100 + 34);
    EXPECT_TRUE(spinnerUntilReply);
    EXPECT_FALSE(standingAt(250, 200));
    EXPECT_TRUE(barSeen);
    EXPECT_GT(barOffsets.size(), 2u);
    EXPECT_FALSE(standingAt(260, barY));
    EXPECT_EQ(heard[0].phase, "update");
    EXPECT_EQ(heard[0].code, 200);
    settle(20);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(SharedPreference.get("gameversion", ""), "changed");
}

TEST_F(VersionTest, ATamperedOrLostStoreFileForcesTheUpdateWithAnUnchangedDate) {
    check();
    using Catalogue = gamedata::Catalogue;
    struct Case {
        const char* file;
        // A pointer to member lets one loop look at the catalogue store that belongs to the
        // damaged file.
        json Catalogue::*store;
        bool remove;
    };
    // The rounds build on one another: the update that ends one restores the stores for the next.
    for (const Case c : {Case{".types", &Catalogue::types, false},
                         Case{".versions", &Catalogue::versions, false},
                         Case{".items", &Catalogue::items, false},
                         Case{".options", &Catalogue::options, false},
                         Case{".items", &Catalogue::items, true}}) {
        SCOPED_TRACE(std::string(c.file) + (c.remove ? " removed" : " tampered"));
        if (c.remove) {
            fs::remove(documents() / c.file);
        } else {
            auto bytes = docs.read(c.file);
            bytes[0] = bytes[0] == '0' ? '1' : '0';
            docs.waitForCtimeTick(c.file);
            docs.overwriteInPlace(c.file, bytes);
        }
        // Loading again makes the damage known: the one store is empty and storesReadWhole turns
        // false. The check then has to update although the dates still match.
        gamedata::load();
        EXPECT_FALSE(gamedata::storesReadWhole());
        EXPECT_TRUE((gamedata::catalogue().*c.store).empty());
        const std::size_t before = server->log().size();
        auto heard = check();
        EXPECT_EQ(heard[0].phase, "update");
        EXPECT_EQ(heard[0].code, 200);
        EXPECT_FALSE((gamedata::catalogue().*c.store).empty());
        EXPECT_TRUE(gamedata::storesReadWhole());
        EXPECT_TRUE(foundation::safeLoadTable(c.file));
        // Language, version and index make three requests, so more than three means code files
        // were fetched too.
        EXPECT_GT(server->log().size(), before + 3);
    }
    // Read back whole, the catalogue is current again: only the check.
    gamedata::load();
    EXPECT_TRUE(gamedata::storesReadWhole());
    EXPECT_EQ(check()[0].phase, "version");
}

TEST_F(VersionTest, ChangedResourcesOffWifiAskFirstAndCancelKeepsTheDownloads) {
    check();
    ASSERT_TRUE(fs::exists(documents() / "resource/image/img_server_notice.png"));
    // Off wifi, and with the resource date alone changed, the check must ask before it fetches.
    SharedPreference.environment().network_type = "none";
    const std::string catalogueDate = SharedPreference.get("gameversion", "");
    versionReply(versionData(catalogueDate, "new resources",
                             json::array({"resource/image/img_server_notice.png"})));
    std::vector<Heard> heard;
    gamedata::version(recorder(heard));
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    auto alert = openAlerts().back();
    EXPECT_EQ(alert.title, "Download the updated resources");
    EXPECT_EQ(alert.message,
              "usage of cellular network data is may be charged, please use a Wi-Fi network.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Download", "Cancel"}));
    const std::size_t before = server->log().size();
    // Answers count from 1 in button order, so 2 is Cancel. From here no request may go out, and
    // the local files stay, since the folders are emptied only after consent.
    alerts().answer(2);
    ASSERT_TRUE(pump([&] { return !heard.empty(); }));
    settle(10);
    EXPECT_EQ(heard[0].phase, "resource");
    EXPECT_EQ(heard[0].code, 400);
    EXPECT_EQ(server->log().size(), before);
    EXPECT_TRUE(fs::exists(documents() / "resource/image/img_server_notice.png"));

    // "Download" goes on: the folders are emptied, the file is fetched again.
    std::ofstream(documents() / "resource/image/stale.png") << "x";
    // The cancelled run did not store the new resource date, so the same document raises the
    // question again.
    versionReply(versionData(catalogueDate, "new resources",
                             json::array({"resource/image/img_server_notice.png"})));
    heard.clear();
    gamedata::version(recorder(heard));
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    alerts().answer(1);
    ASSERT_TRUE(pump([&] { return !heard.empty(); }));
    // The catalogue date is unchanged, so the run ends at the version phase although a resource
    // was fetched.
    EXPECT_EQ(heard[0].phase, "version");
    EXPECT_EQ(heard[0].code, 200);
    EXPECT_FALSE(fs::exists(documents() / "resource/image/stale.png"));
    EXPECT_TRUE(fs::exists(documents() / "resource/image/img_server_notice.png"));
    EXPECT_EQ(SharedPreference.get("gameversion_resource", ""), "new resources");
}

TEST_F(VersionTest, AFailedCodeFileLeavesThePreviousCatalogue) {
    check();
    // Memory, disk and the stored date are noted here, since a failed update must leave all three
    // as they were.
    const json typesBefore = gamedata::catalogue().types;
    const std::string onDisk = docs.read(".versions");
    const std::string resourceDate = SharedPreference.get("gameversion_resource", "");
    const std::string catalogueDate = SharedPreference.get("gameversion", "");

    struct Case {
        std::string name;
        std::function<void(VersionTest&)> arm;
        std::string lineContains;
    };
    const std::string codePath = "data/gamedata/121/code/gamble_box_1.json";
    // A refused file is reported by its code and the server's text, a file that is no JSON by its
    // address and its content.
    const std::vector<Case> cases = {
        {"404", [&](VersionTest& t) { t.fault(codePath, "body", 1, 0, 404, "gone"); },
         "GAMBLE_BOX_1 : gone"},
        {"not json", [&](VersionTest& t) { t.fault(codePath, "body", 1, 0, 200, "<html>"); },
         base() + "/" + codePath + " : <html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm(*this);
        versionReply(versionData("another date", resourceDate));
        std::vector<Heard> heard;
        gamedata::version(recorder(heard));
        ASSERT_TRUE(pump([&] { return !heard.empty(); }));
        // Counted before settling, so that requests made after the report show up in the
        // comparison below.
        const std::size_t afterReport = server->log().size();
        settle(30);
        EXPECT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].phase, "update");
        EXPECT_EQ(heard[0].code, 400);
        // Nothing new once the failure is known: at most the four already open arrive.
        EXPECT_LE(server->log().size(), afterReport + 4);
        ASSERT_EQ(openAlerts().size(), 1u);
        EXPECT_EQ(openAlerts()[0].title, "cannot complete update");
        EXPECT_NE(openAlerts()[0].message.find(c.lineContains), std::string::npos)
            << openAlerts()[0].message;
        alerts().answer(1);
        settle(2);
        EXPECT_EQ(gamedata::catalogue().types, typesBefore);
        EXPECT_EQ(docs.read(".versions"), onDisk);
        // With the old date kept, the next check sees a difference again and retries; the second
        // case depends on this.
        EXPECT_EQ(SharedPreference.get("gameversion", ""), catalogueDate);
    }
}

TEST_F(VersionTest, TheOptionListKeepsTheIndexOrderWhateverOrderTheRepliesCome) {
    // The first option file of the index answers last; the weapon draws pick by position, so
    // the list must not follow the replies.
    fault("data/gamedata/121/code/opt_absolute_attack.json", "delay", 1, 300);
    check();
    const auto list = json::parse(SharedPreference.get("weapon_option_list", "[]"), nullptr, false);
    ASSERT_TRUE(list.is_array() && !list.empty());
    EXPECT_EQ(list[0], "opt_absolute_attack");
    std::vector<std::string> requested;
    for (const auto& e : logOf("code")) {
        const std::string path = e["path"];
        const auto at = path.rfind("/opt_");
        if (at == std::string::npos || path.find("unique") != std::string::npos) continue;
        // Cuts out the name between the slash and the five characters of .json. With the slash at
        // 23 in a path of 48 characters, 48 - 23 - 1 - 5 = 19 characters remain:
        // opt_absolute_attack.
        requested.push_back(path.substr(at + 1, path.size() - at - 1 - 5));
    }
    // Unique options were skipped above because the list leaves them out; equal sizes then show
    // that the late reply did not shorten the list.
    EXPECT_EQ(list.size(), requested.size());
}

TEST_F(VersionTest, TheLastCodeFileFailingGivesOneAlertAndOne400) {
    check();
    const std::string resourceDate = SharedPreference.get("gameversion_resource", "");
    // The last code file the first run fetched.
    std::vector<std::string> order;
    for (const auto& e : logOf("code")) order.push_back(e["path"].get<std::string>());
    ASSERT_FALSE(order.empty());
    // The logged path starts with a slash and fault wants none. When the last file fails, the
    // failure and the end of the downloads meet, and still only one alert and one event may come
    // out.
    fault(order.back().substr(1), "body", 1, 0, 404, "missing");
    versionReply(versionData("later", resourceDate));
    std::vector<Heard> heard;
    gamedata::version(recorder(heard));
    ASSERT_TRUE(pump([&] { return !heard.empty(); }));
    settle(30);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].code, 400);
    EXPECT_EQ(openAlerts().size(), 1u);
}

TEST_F(VersionTest, VersionDocumentFaults) {
    struct Case {
        std::string name;
        std::function<void(VersionTest&)> arm;
        std::string alertTitle;  // "" : no alert
    };
    const std::vector<Case> cases = {
        {"not json", [](VersionTest& t) { t.fault("version", "body", 1, 0, 200, "<html>"); },
         "Network error"},
        {"not an object", [](VersionTest& t) { t.fault("version", "body", 1, 0, 200, "[1,2]"); },
         "Network error"},
        {"no resource date",
         [](VersionTest& t) {
             json d = t.versionData("a", "b");
             d["resource"].erase("date");
             t.versionReply(d);
         },
         ""},
        {"no catalogue date",
         [](VersionTest& t) {
             // The stored resource date is made equal to the document's, so the check gets past
             // the resources and reaches the bad catalogue date.
             SharedPreference.set("gameversion_resource", "b");
             json d = t.versionData("a", "b");
             // A number where text is expected is refused like a missing date.
             d["request"]["date"] = 12;
             t.versionReply(d);
         },
         ""},
        {"request missing",
         [](VersionTest& t) {
             json d = t.versionData("a", "b");
             d.erase("request");
             d.erase("resource");
             t.versionReply(d);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm(*this);
        auto heard = check();
        ASSERT_EQ(heard.size(), 1u);
        // All these faults end in the version phase with 400; they differ only in whether an alert
        // is shown.
        EXPECT_EQ(heard[0].phase, "version");
        EXPECT_EQ(heard[0].code, 400);
        if (c.alertTitle.empty()) {
            EXPECT_TRUE(openAlerts().empty());
        } else {
            ASSERT_EQ(openAlerts().size(), 1u);
            EXPECT_EQ(openAlerts()[0].title, c.alertTitle);
            alerts().answer(1);
            settle(2);
        }
        // The index must not have been asked for: a bad version document stops the run before the
        // catalogue.
        EXPECT_TRUE(logOf("gamedata").empty());
    }
}

TEST_F(VersionTest, SessionCodeQuitsAfterItsAlert) {
    fault("version", "code", 1, 0, 401, "signed in elsewhere");
    auto heard = check();
    EXPECT_EQ(heard[0].phase, "version");
    EXPECT_EQ(heard[0].code, 400);
    ASSERT_EQ(openAlerts().size(), 1u);
    EXPECT_EQ(openAlerts()[0].message, "signed in elsewhere");
    // The quit waits until the alert is answered.
    EXPECT_EQ(quits, 0);
    alerts().answer(1);
    settle(5);
    EXPECT_EQ(quits, 1);
}

TEST_F(VersionTest, AddressesFromTheDocumentMustBeWebAddresses) {
    json d = versionData("a", "b");
    // Neither address may be taken over, so the folders and the GAMEDATA endpoint must keep
    // pointing at this server.
    d["request"]["url"] = "ftp://x";
    d["resource"]["url"] = "ftp://x";
    d["resource"]["list"] = json::array();
    versionReply(d);
    auto heard = check();
    // The built-in folders stayed: the empty list is reported as no game data.
    EXPECT_EQ(gamedata::codeFolder(), base() + "/data/gamedata/code/");
    EXPECT_EQ(network::endpoint("GAMEDATA"), base() + "/api/gamedata2/");
    EXPECT_EQ(heard[0].phase, "resource");

    alerts().answer(1);
    settle(2);
    d = versionData("a", "b");
    // A build that would climb out of the folder must not become part of the path: the folder is
    // 121, as in the other tests.
    d["build"] = "../1";
    versionReply(d);
    check();
    EXPECT_EQ(gamedata::codeFolder(), base() + "/data/gamedata/121/code/");
}

TEST_F(VersionTest, UnsafeResourcePathsAreRefusedAndLinksAreNotFollowed) {
    // Lies outside the documents folder and is tied to it by the link created below. Emptying
    // resource must remove the link and leave its target alone.
    const fs::path outside = serverDir / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "keep";
    fs::create_directories(documents() / "resource");
    fs::create_symlink(outside, documents() / "resource" / "link");
    // Lies in the documents folder but not under resource, so the emptying must pass it by.
    std::ofstream(documents() / "top.txt") << "stays";

    // Two bad paths and one good one: the bad ones fail the update, but the good file is still
    // fetched.
    versionReply(
        versionData("a", "b", {"../evil.txt", "/abs", "resource/image/img_server_notice.png"}));
    auto heard = check();
    EXPECT_EQ(heard[0].phase, "resource");
    EXPECT_EQ(heard[0].code, 400);
    ASSERT_EQ(openAlerts().size(), 1u);
    EXPECT_EQ(openAlerts()[0].title, "cannot complete update");
    EXPECT_NE(openAlerts()[0].message.find("../evil.txt : invalid path"), std::string::npos);
    EXPECT_NE(openAlerts()[0].message.find("/abs : invalid path"), std::string::npos);
    EXPECT_FALSE(fs::exists(documents().parent_path() / "evil.txt"));
    EXPECT_FALSE(fs::exists("/abs"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_FALSE(fs::exists(documents() / "resource" / "link"));
    EXPECT_TRUE(fs::exists(documents() / "top.txt"));
    EXPECT_TRUE(fs::exists(documents() / "resource/image/img_server_notice.png"));
    EXPECT_TRUE(logOf("gamedata").empty());
}

TEST_F(VersionTest, SocialDateAndPermissions) {
    // This date is older than the document's, so the check has to log out of the social service
    // once and store the new date.
    SharedPreference.set("gameversion_facebook_refresh_date", "2026-01-01 00:00:00");
    json d = versionData("a", "b");
    d["facebook"] = {{"permission", {"x"}}, {"date", "2027-01-01 00:00:00"}};
    // Without the resource date the check stops early, which shows that the social part does not
    // depend on the rest succeeding.
    d["resource"].erase("date");
    versionReply(d);
    check();
    EXPECT_EQ(social.logoutCount(), 1);
    EXPECT_EQ(SharedPreference.get("gameversion_facebook_refresh_date", ""), "2027-01-01 00:00:00");
    const auto& p = foundation::facebook::permissions();
    EXPECT_NE(std::find(p.begin(), p.end(), "x"), p.end());
}

TEST_F(VersionTest, AnIndexWithNoEntries) {
    // The reply itself succeeds, but one list is text and the other holds numbers, so no usable
    // entry is left.
    fault("gamedata2/", "code", 1, 0, 200, "",
          json{{"gamedata", "x"}, {"item_defaults", json::array({1, 2})}});
    auto heard = check();
    EXPECT_EQ(heard[0].phase, "update");
    EXPECT_EQ(heard[0].code, 400);
    ASSERT_EQ(openAlerts().size(), 1u);
    EXPECT_EQ(openAlerts()[0].title, "Network error");
    EXPECT_EQ(openAlerts()[0].message, "cannot find gamedata");
    EXPECT_EQ(openAlerts()[0].buttons, (std::vector<std::string>{"Ok"}));
}

}  // namespace

namespace {

TEST_F(VersionTest, BoxWeaponsReachTheServerThroughGameEnd) {
    // The catalogue has to be there first, as the reward weapon must match one of its definitions.
    auto heard = check();
    ASSERT_EQ(heard[0].code, 200);
    foundation::box::load();
    signIn();
    std::vector<Heard> ended;
    network::gameend(recorder(ended), "GAMBLE_BOX_2", true);
    ASSERT_TRUE(pump([&] { return !ended.empty(); }));
    // No game was started, so the server refuses the end; what it received is the point.
    alerts().answer(1);
    settle(2);
    const json sent = logOf("gameend").back()["fields"]["reward_item"];
    auto weapon = foundation::PlayerWeapon::fromJson(sent);
    ASSERT_TRUE(weapon) << sent.dump();
    auto definition = foundation::itemByCode(weapon->itemCode, foundation::kWeapon);
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->data["level"], 2);

    // Sockets wanted and nothing to draw them from: nothing is sent and the caller hears it.
    auto c = gamedata::catalogue();
    // c is a copy, so these edits count only once install is called.
    for (auto& [code, entry] : c.items.items()) entry["data"]["option_count"] = {0, 1};
    gamedata::install(c);
    SharedPreference.set("weapon_option_list", "[]");
    const std::size_t before = logOf("gameend").size();
    ended.clear();
    network::gameend(recorder(ended), "GAMBLE_BOX_1", true);
    ASSERT_TRUE(pump([&] { return !ended.empty(); }));
    EXPECT_NE(ended[0].code, 200);
    EXPECT_EQ(openAlerts().size(), 1u);
    settle(5);
    EXPECT_EQ(logOf("gameend").size(), before);
    // The generator is held outside the fixture, so it is removed before another test can draw
    // with it.
    foundation::network::setRewardWeaponGenerator(nullptr);
}

}  // namespace

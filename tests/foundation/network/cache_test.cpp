// Cached downloads: freshness by age or by a given time, failures that leave no file.
#include <sys/time.h>

#include <fstream>

#include "network_fixture.h"
#include "platform/digest.h"
#include "platform/display.h"

namespace ntest {
namespace {

constexpr double kNow = 1700000000;  // the harness's device clock
constexpr double kDay = 86400;

// Plants files of a chosen age in the caches folder, asks for the same address, and tells a cached
// answer from a fetched one by the event's flag and by the growth of the server's log.
class CacheTest : public NetworkTest {
  public:
    std::filesystem::path caches() {
        return docs.harness.rt().baseDirectory(platform::BaseDir::Caches);
    }
    // A kept copy whose modification time lies `age` seconds before the device's now.
    void keep(const std::string& name, double age, const std::string& bytes) {
        auto path = caches() / name;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary and closes at the end of this statement. The bytes must be on
        // disk before utimes runs, or a late write would set the modification time anew.
        std::ofstream(path, std::ios::binary) << bytes;
        // The first entry is the access time and the second the modification time; both get the
        // same value, in whole seconds.
        struct timeval times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(kNow - age);
        times[0].tv_usec = times[1].tv_usec = 0;
        ::utimes(path.c_str(), times);
    }
    // A real picture, because a kept copy has to load as an image before it can be handed to the
    // listener.
    std::string pngBytes() {
        std::ifstream in(
            std::string(VAROZ_SERVER_DATA_DIR) + "/resource/image/img_server_notice.png",
            std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string picture(const std::string& id) { return base() + "/picture/" + id + ".png"; }
    std::string chime() { return base() + "/data/gamedata/121/resource/sound/server_chime.wav"; }

    // Gives the first event in the list, so a list used for several downloads has to be cleared in
    // between. On a timeout it returns an empty event, which lets the caller's checks fail without
    // indexing an empty vector.
    network::DownloadEvent await(std::vector<network::DownloadEvent>& events) {
        EXPECT_TRUE(pump([&] { return !events.empty(); }));
        return events.empty() ? network::DownloadEvent{} : events[0];
    }
    // The listener holds a reference, so the vector must live until the download has answered or
    // can no longer do so.
    network::DownloadListener into(std::vector<network::DownloadEvent>& events) {
        return [&events](const network::DownloadEvent& e) { events.push_back(e); };
    }
};

// The ages sit just either side of each limit: 6 and 8 days around seven, 23 and 25 hours around
// one day. Force fetches even when the copy is an hour old.
TEST_F(CacheTest, PicturesAreFreshForSevenDaysAndFilesForOne) {
    struct Case {
        const char* what;
        bool picture;
        double age;
        bool force;
        bool fetched;
    } cases[] = {
        {"picture of 6 days", true, 6 * kDay, false, false},
        {"picture of 8 days", true, 8 * kDay, false, true},
        {"file of 23 hours", false, 23 * 3600, false, false},
        {"file of 25 hours", false, 25 * 3600, false, true},
        {"forced file of 1 hour", false, 3600, true, true},
        {"forced picture of 1 hour", true, 3600, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each picture case gets an address of its own, p0, p1 and p2, since n moves on just for
        // pictures. The file cases share one address and overwrite its copy.
        const std::string address = c.picture ? picture("p" + std::to_string(n++)) : chime();
        // Without a given name the file is called after the MD5 of its address. Pictures add an
        // extension; plain files do not.
        const std::string name = platform::md5Hex(address) + (c.picture ? ".png" : "");
        // A plain file is served without looking into it, so any bytes will do there.
        keep(name, c.age, c.picture ? pngBytes() : std::string("old"));
        const auto before = server->log().size();
        std::vector<network::DownloadEvent> events;
        if (c.picture) {
            network::image(address, into(events), std::nullopt, c.force);
        } else {
            network::file(address, into(events), std::nullopt, std::nullopt, c.force);
        }
        if (!c.fetched) {
            ASSERT_EQ(events.size(), 1u);  // within the call
            EXPECT_TRUE(events[0].cache);
        }
        auto e = await(events);
        EXPECT_EQ(e.code, 200);
        EXPECT_EQ(e.cache, !c.fetched);
        if (c.picture) {
            EXPECT_TRUE(e.image);
        } else {
            EXPECT_EQ(e.data, name);
        }
        // Leaves time for a stray request to show up before the log is compared.
        settle(2);
        EXPECT_EQ(server->log().size(), before + (c.fetched ? 1 : 0));
    }
    auto log = server->log();
    // The last case is a forced picture, so the newest entry is a picture's; the files' entry has
    // to be looked up by its path.
    EXPECT_EQ(log.back()["method"], "GET");  // pictures
    EXPECT_EQ(logOf("resource").back()["method"], "POST");
    EXPECT_TRUE(logOf("resource").back()["fields"].empty());  // no body
}

TEST_F(CacheTest, ByTimeFreshnessAndForce) {
    const std::string address = picture("bytime");
    const std::string name = platform::md5Hex(address) + ".png";
    keep(name, 365 * kDay, pngBytes());
    std::vector<network::DownloadEvent> events;
    // The given time is the oldest modification time still accepted: against 0 a copy one year old
    // is fresh, against ten days ago it is not.
    network::imageByTime(address, into(events), std::nullopt, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].cache);
    events.clear();
    network::imageByTime(address, into(events), std::nullopt, kNow - 10 * kDay);
    EXPECT_FALSE(await(events).cache);
    events.clear();
    // The same limit of 0 accepted the kept copy above, so it is the last argument that causes
    // this fetch.
    network::imageByTime(address, into(events), std::nullopt, 0, true);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(await(events).cache);

    events.clear();
    // Two days would be too old under the one-day rule for files. The given time, three days back,
    // takes that rule's place, and no handle comes back because nothing is downloaded.
    keep("kept.bin", 2 * kDay, "x");
    EXPECT_EQ(network::fileByTime(chime(), into(events), "kept.bin", std::nullopt, kNow - 3 * kDay),
              nullptr);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].cache);
}

TEST_F(CacheTest, TwoPicturesOfOneAddressShareTheirFile) {
    std::vector<network::DownloadEvent> events;
    network::image(picture("shared"), into(events));
    // Forced, so the second request cannot be answered from the file the first one writes; both
    // downloads end at the same name.
    network::image(picture("shared"), into(events), std::nullopt, true);
    ASSERT_TRUE(pump([&] { return events.size() == 2; }));
    EXPECT_TRUE(std::filesystem::exists(caches() / (platform::md5Hex(picture("shared")) + ".png")));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(caches()))
        files += entry.path().extension() == ".png";
    EXPECT_EQ(files, 1u);
}

TEST_F(CacheTest, FailuresLeaveNoFile) {
    struct Case {
        const char* what;
        // Sets up the server's fault for the case. The 404 case needs none, as the server has no
        // such file.
        std::function<void(CacheTest&)> arrange;
        bool picture;
        int code;
    } cases[] = {
        {"404", [](CacheTest&) {}, false, 404},
        {"500",
         [](CacheTest& t) {
             t.fault("data/gamedata/121/resource/gone.wav", "body", 1, 0, 500, "oops");
         },
         false, 500},
        {"corrupt picture",
         [](CacheTest& t) { t.fault("picture/bad.png", "body", 1, 0, 200, "not a picture"); }, true,
         400},
        {"empty picture", [](CacheTest& t) { t.fault("picture/bad.png", "body", 1, 0, 200, ""); },
         true, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        const std::string address =
            c.picture ? picture("bad") : base() + "/data/gamedata/121/resource/gone.wav";
        const std::string name = platform::md5Hex(address) + (c.picture ? ".png" : "");
        // Thirty days is past both limits, so the copy cannot be served in place of the failing
        // download.
        keep(name, 30 * kDay, "stale");  // a kept copy goes too
        std::vector<network::DownloadEvent> events;
        if (c.picture) {
            network::image(address, into(events));
        } else {
            network::file(address, into(events));
        }
        auto e = await(events);
        EXPECT_EQ(e.code, c.code);
        EXPECT_FALSE(e.image);
        // Here the server did answer 200; the 400 is the client's own verdict on bytes that do not
        // load as a picture. The other cases keep the server's code and carry some text.
        if (c.code == 400) {
            EXPECT_EQ(e.data, "cannot load image");
        } else {
            EXPECT_TRUE(e.data.is_string() && !e.data.get<std::string>().empty());
        }
        EXPECT_FALSE(std::filesystem::exists(caches() / name));
    }
}

TEST_F(CacheTest, ACutDownloadLeavesNoFile) {
    fault("data/gamedata/121/resource/sound/server_chime.wav", "drop", 2);
    std::vector<network::DownloadEvent> events;
    network::file(chime(), into(events), "chime.wav");
    // A broken connection is put to the player first. The listener hears nothing while the alert
    // is open, and gets its event once a retry succeeds.
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(std::filesystem::exists(caches() / "chime.wav"));
    ASSERT_TRUE(retryUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].code, 200);
    EXPECT_TRUE(std::filesystem::exists(caches() / "chime.wav"));
}

TEST_F(CacheTest, NamesOutsideTheirFolderAreRefused) {
    // Among these are a step to the parent, an absolute path, a climb out through a subfolder and
    // a doubled slash.
    for (const char* name : {"../x", "/etc/x", "a/../../x", "a//b", ""}) {
        SCOPED_TRACE(name);
        std::vector<network::DownloadEvent> events;
        EXPECT_EQ(network::file(chime(), into(events), std::string(name)), nullptr);
        network::image(picture("p"), into(events), std::string(name));
        // Both refusals arrive inside the call, so nothing has to be pumped, and the file call
        // returns no handle.
        ASSERT_EQ(events.size(), 2u);
        for (const auto& e : events) {
            EXPECT_EQ(e.code, 400);
            EXPECT_EQ(e.data, "invalid path");
        }
    }
    std::vector<network::DownloadEvent> events;
    // The name is acceptable here; it is the resource folder that is refused as a place to write.
    network::file(chime(), into(events), "x", platform::BaseDir::Resource);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 400);
    settle(5);
    EXPECT_TRUE(server->log().empty());
    // This is where "../x" would have landed.
    EXPECT_FALSE(std::filesystem::exists(caches().parent_path() / "x"));

    // A nested relative name is kept in its folder, as the version check's resources are.
    events.clear();
    network::file(chime(), into(events), "resource/sound/chime.wav", platform::BaseDir::Documents,
                  true);
    ASSERT_TRUE(pump([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].code, 200);
    EXPECT_TRUE(std::filesystem::exists(docs.path("resource/sound/chime.wav")));
}

}  // namespace
}  // namespace ntest

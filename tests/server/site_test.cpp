// Site paths: the version document, texts, code files, resources and pictures.
#include <fstream>
#include <sstream>

#include "server/server_fixture.h"

namespace server_test {
namespace {

// Most checks here need no account: they fetch paths with request() and compare status, JSON or
// raw bytes with the files in data_dir().
class SiteTest : public ServerTest {};

// Binary mode keeps the bytes unchanged for comparison with a response body. A file that cannot be
// opened gives an empty string.
std::string file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST_F(SiteTest, VersionDocumentNamesTheBoundPort) {
    Response r = request("GET", "/version?locale=US&os_seed=1");
    ASSERT_EQ(r.status, 200);
    ASSERT_EQ(r.code(), 200);
    EXPECT_EQ(r.reply["message"], "");
    const json& v = r.data();
    // The port is chosen at start, so the document's addresses must be filled in by the running
    // server. Both end in a slash.
    std::string url = base() + "/";
    EXPECT_EQ(v["request"]["url"], url);
    EXPECT_EQ(v["resource"]["url"], url);
    EXPECT_EQ(v["build"], "1.2.1");
    EXPECT_TRUE(v["facebook"]["permission"].is_array());
    EXPECT_TRUE(v["facebook"]["date"].is_string());
    for (const char* part : {"request", "resource"}) {
        std::string date = v[part]["date"];
        // rfind with position 0 can match at the start alone, which makes it a prefix test. The
        // size is 7 characters for "digest:" and 16 after it.
        EXPECT_EQ(date.rfind("digest:", 0), 0u) << date;
        EXPECT_EQ(date.size(), 7u + 16u);
    }
    EXPECT_EQ(v["resource"]["list"].size(), 2u);
}

// The build's download-only art, offered beside the version document's own list.
class ExtraResourcesTest : public ServerTest {
  protected:
    // extra_ is built with the fixture object, before SetUp() calls this, so the folder is already
    // filled when the server starts.
    server::Options options() const override {
        auto o = ServerTest::options();
        o.resource_dir = extra_.path().string();
        return o;
    }
    struct Folder {
        Folder() {
            std::filesystem::create_directories(dir.path() / "resource/sprite");
            std::ofstream(dir.path() / "resource/sprite/effect_x.png", std::ios::binary) << "png!";
            std::ofstream(dir.path() / "resource/sprite/effect_x.json") << "{}";
            // The link leads out of the folder. It must be missing from the list and also refused
            // when asked for by name.
            std::filesystem::create_symlink("/etc/hostname", dir.path() / "resource/sprite/link.png");
        }
        const std::filesystem::path& path() const { return dir.path(); }
        // Members are constructed before the constructor body runs, so the folder exists by the
        // time Folder() writes into it.
        TempDir dir;
    } extra_;
};

TEST_F(ExtraResourcesTest, ListedAfterTheDocumentsOwnAndServedLinksLeftOut) {
    Response r = request("GET", "/version?locale=US&os_seed=1");
    ASSERT_EQ(r.code(), 200);
    // The document's own two entries come first, then the folder's files by name, so effect_x.json
    // stands before effect_x.png. The comparison is of whole arrays, so order and count both
    // matter.
    const json expected = {"resource/image/img_server_notice.png", "resource/sound/server_chime.wav",
                           "resource/sprite/effect_x.json", "resource/sprite/effect_x.png"};
    EXPECT_EQ(r.data()["resource"]["list"], expected);
    Response got = request("GET", "/data/gamedata/121/resource/sprite/effect_x.png");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "png!");
    EXPECT_NE(request("GET", "/data/gamedata/121/resource/sprite/link.png").status, 200);
}

TEST_F(SiteTest, TextTableIsServedAsItself) {
    // reply is not const, so looking up a missing language yields null and fails the check below
    // instead of being undefined.
    Response r = request("GET", "/data/gamedata/121/language");
    ASSERT_EQ(r.status, 200);
    for (const char* lang : {"en", "ko", "ja"})
        EXPECT_TRUE(r.reply["app"][lang].is_object()) << lang;
    EXPECT_EQ(r.reply["app"]["en"]["app_ok"], "Ok");
    EXPECT_EQ(r.reply["app"]["ko"]["app_ok"], "확인");
}

// Walks the three lists of the index and fetches the code file of every entry, so an entry added
// to the index without its file fails here with its code printed.
TEST_F(SiteTest, EveryIndexEntryHasItsCodeFile) {
    Response index = request("GET", "/api/gamedata2/?" + encode(common({})));
    ASSERT_EQ(index.code(), 200) << index.body;
    size_t files = 0;
    for (const char* list : {"gamedata", "item_defaults", "item_options"}) {
        ASSERT_FALSE(index.data()[list].empty()) << list;
        for (const auto& e : index.data()[list]) {
            std::string code = e["code"];
            std::string lower;
            // File names are the lower-case form of the code: ITEM_SHOP_BLOOD50 is fetched as
            // item_shop_blood50.json.
            for (char c : code) lower.push_back(static_cast<char>(std::tolower(c)));
            Response f = request("GET", "/data/gamedata/121/code/" + lower + ".json");
            EXPECT_EQ(f.status, 200) << code;
            EXPECT_TRUE(f.reply.is_object()) << code;
            ++files;
        }
    }
    // Guards against an index that has shrunk to a few entries, for which the loop above would
    // still pass.
    EXPECT_GT(files, 50u);
    for (const auto& e : index.data()["gamedata"]) {
        EXPECT_TRUE(e["price"].is_number());
        EXPECT_TRUE(e["type"].is_string());
    }
    for (const auto& e : index.data()["item_defaults"]) EXPECT_TRUE(e["data"].is_object());
}

TEST_F(SiteTest, ListedResourcesOnlyAndNothingOutsideTheFolder) {
    std::string want = file_bytes(data_dir() + "/resource/sound/server_chime.wav");
    // Resources answer POST as well as GET, with the same bytes as the file on disk.
    Response posted = request("POST", "/data/gamedata/121/resource/sound/server_chime.wav");
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.body, want);
    Response got = request("GET", "/data/gamedata/121/resource/image/img_server_notice.png");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, file_bytes(data_dir() + "/resource/image/img_server_notice.png"));

    // Each path must end in a plain 404: absent files, parent steps written out and
    // percent-encoded, an encoded backslash, an encoded NUL after a real name, 999 in place of
    // 121, and picture names with extra dots.
    for (const char* path :
         {"/data/gamedata/121/resource/image/missing.png", "/data/gamedata/121/version.json",
          "/data/gamedata/121/../version.json", "/data/gamedata/121/%2e%2e/version.json",
          "/data/gamedata/121/resource%5csound",
          "/data/gamedata/121/resource/sound/server_chime.wav%00", "/data/gamedata/999/language",
          "/data/gamedata/121/code/nothing.json", "/picture/a.b.png", "/picture/..png",
          "/nothing"}) {
        Response r = request("GET", path);
        EXPECT_EQ(r.status, 404) << path;
    }
}

TEST_F(SiteTest, PicturesAreSmallPngsColouredByName) {
    Response a = request("GET", "/picture/1000001.png");
    Response b = request("GET", "/picture/1000002.png");
    // The query must not affect the picture, and the same name must give the same bytes on each
    // request.
    Response a2 = request("GET", "/picture/1000001.png?x=1");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(a.body, a2.body);
    EXPECT_NE(a.body, b.body);
    // IHDR width and height
    EXPECT_EQ(static_cast<unsigned char>(a.body[19]), 50);
    // After the 8-byte signature come 4 bytes of length and 4 of type, so width fills bytes 16 to
    // 19 and height 20 to 23, high byte first. The low bytes at 19 and 23 hold the 50.
    EXPECT_EQ(static_cast<unsigned char>(a.body[23]), 50);
    EXPECT_EQ(request("GET", "/picture/" + std::string(65, 'a') + ".png").status, 404);
}

TEST_F(SiteTest, UnknownCallsAndWrongMethods) {
    // An unknown path gives 404, and so does a known call without its final slash. A known path
    // with the wrong method gives 405. In each case the body is still JSON with code 400, so a
    // client that reads just the body sees a refusal.
    struct Case {
        const char* method;
        const char* path;
        long status;
    } cases[] = {{"POST", "/api/nothing/", 404},  {"POST", "/api/userinfo", 404},
                 {"GET", "/api/userinfo/", 405},  {"POST", "/api/gamedata2/", 405},
                 {"DELETE", "/api/signup/", 405}, {"POST", "/version", 405},
                 {"GET", "/_test/nothing", 404}};
    for (const auto& c : cases) {
        Response r = request(c.method, c.path, "a=1");
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(r.code(), 400) << c.path;
    }
}

TEST_F(SiteTest, TestControlIsAbsentWithoutTheOption) {
    TempDir dir;
    // A second server beside the fixture's own, with the test switch off, an in-memory SQLite
    // database and no log path.
    server::GameServer plain(server::Options{data_dir(), ":memory:", 0, false, ""});
    ASSERT_TRUE(plain.start()) << plain.error();
    std::string url = "http://127.0.0.1:" + std::to_string(plain.port());
    // request() is tied to server_, so this call is made by hand. Without the collect callback
    // libcurl would print the body to standard output.
    CURL* curl = curl_easy_init();
    std::string body;
    std::string target = url + "/_test/log";
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // The transfer itself must succeed first, otherwise status would stay 0 and say nothing about
    // the path.
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    EXPECT_EQ(status, 404);
    plain.stop();
}

}  // namespace
}  // namespace server_test

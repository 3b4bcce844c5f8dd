/*
 * Runs a fresh game server for each test and drives it over real HTTP. A test signs up a device,
 * takes the token from the reply and passes it to call(), which fills a Form, encodes it and sends
 * it through request(). What comes back is a Response with its JSON already parsed. The database
 * and the request log live in the fixture's temporary folder, so tests share no stored state.
 */
#pragma once
// A real server on an ephemeral loopback port with its own database, and a libcurl client that
// encodes requests the way the game does.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "server/game_server.h"

namespace server_test {

using json = nlohmann::json;
using Form = std::map<std::string, std::string>;

inline std::string data_dir() {
    return VAROZ_SERVER_DATA_DIR;
}

// The game's form encoding: unreserved bytes as they are, everything else %XX, LF as CRLF.
inline std::string url_encode(const std::string& s) {
    std::string out;
    char buf[4];
    // The bytes are taken as unsigned because isalnum is undefined for negative values and %02X
    // would print a sign-extended number. Byte 0xED gives %ED, and a space gives %20, not a plus
    // sign.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out += "%0D%0A";
        } else {
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Form is a sorted map, so equal forms give identical bytes, which the replay tests need. Keys are
// written unescaped and must hold unreserved characters.
inline std::string encode(const Form& form) {
    std::string out;
    for (const auto& [k, v] : form) {
        if (!out.empty()) out += "&";
        out += k + "=" + url_encode(v);
    }
    return out;
}

struct Response {
    CURLcode curl = CURLE_OK;
    long status = 0;
    std::string body;
    json reply;  // decoded body, discarded when it is not JSON
    // Gives -1 for a body that is not a JSON object, so a comparison with 200 fails instead of
    // throwing.
    int code() const { return reply.is_object() ? reply.value("code", -1) : -1; }
    // Check code() first: the const lookup needs "data" to be present.
    const json& data() const { return reply["data"]; }
};

class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/varoz-server-test-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array.
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // options() is called here and not in a constructor, so that a derived fixture's override
        // takes effect.
        server_ = std::make_unique<server::GameServer>(options());
        ASSERT_TRUE(server_->start()) << server_->error();
    }
    virtual server::Options options() const {
        // Port 0 lets the system choose a free port, so base() has to ask the running server for
        // it. The true turns on the /_test/ paths.
        return {data_dir(), db_path(), 0, true, log_path()};
    }

    std::string db_path() const { return (dir_.path() / "server.sqlite").string(); }
    void TearDown() override { server_->stop(); }

    std::string log_path() const { return (dir_.path() / "requests.jsonl").string(); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }

    // libcurl may deliver a body in several pieces, hence the append. Returning less than size * n
    // would abort the transfer.
    static size_t collect(char* p, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(p, size * n);
        return size * n;
    }

    Response request(const std::string& method, const std::string& path,
                     const std::string& body = "", long timeout_ms = 10000) {
        Response r;
        CURL* curl = curl_easy_init();
        std::string url = base() + path;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // As the game sends it: libcurl's form content type and no "Expect: 100-continue".
        struct curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // libcurl keeps this pointer without copying, so body must live until the transfer
            // ends. The explicit size keeps it from measuring with strlen.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        } else if (method != "GET") {
            // Changes the verb alone; body is sent for POST and ignored otherwise.
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        r.curl = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        // With exceptions off, a body that is not JSON becomes a discarded value.
        r.reply = json::parse(r.body, nullptr, false);
        return r;
    }

    static Form common(Form f) {
        // emplace leaves an existing key alone, so a test can override any of these defaults.
        f.emplace("os_seed", "1798389983");
        f.emplace("app_build", "1.2.1");
        f.emplace("ui_language", "en");
        f.emplace("platform_name", "Linux");
        f.emplace("app_flag", "0001");
        return f;
    }

    Response post(const std::string& path, Form f) {
        return request("POST", path, encode(common(std::move(f))));
    }

    // One token call, as the game makes it.
    Response call(const std::string& path, const std::string& token, Form f = {}) {
        f["app_token"] = token;
        return post("/api/" + path, std::move(f));
    }

    Response signup(const std::string& device, const std::string& social = "n/a") {
        return post("/api/signup/", {{"device_id", device},
                                     {"device_name", "test"},
                                     {"network_type", "cellualr"},
                                     {"device_token", "push-secret-" + device},
                                     {"facebook_token", social},
                                     {"facebook_expiration", social == "n/a" ? "n/a" : "2099"}});
    }

    std::string token_for(const std::string& device, const std::string& social = "n/a") {
        Response r = signup(device, social);
        // A fatal ASSERT needs a void function, so a failed sign-up is recorded here and an empty
        // token returned.
        EXPECT_EQ(r.code(), 200) << r.body;
        return r.code() == 200 ? r.data()["app_token"].get<std::string>() : std::string();
    }

    json user(const std::string& token) {
        Response r = call("userinfo/", token);
        EXPECT_EQ(r.code(), 200) << r.body;
        return r.data();
    }

    // The items are JSON text inside a JSON string and need a second parse.
    static json items_of(const json& record) {
        return json::parse(record["user_items"]["datajson"].get<std::string>());
    }

    Response control(const std::string& path, const json& body) {
        return request("POST", "/_test/" + path, body.dump());
    }

    // Declared before server_, so it is destroyed after it and the folder outlasts the open
    // database.
    TempDir dir_;
    std::unique_ptr<server::GameServer> server_;
};

}  // namespace server_test

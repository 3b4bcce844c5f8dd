// Pictures of the rank-up screen for people to look at (build/screenshots/results/), with the
// player's picture from the local game server.
#include <gtest/gtest.h>

#include <chrono>

#include "foundation/addedlocalization.h"
#include "foundation/addednetwork.h"
#include "foundation/preference.h"
#include "platform/curlhttp.h"
#include "platform/files.h"
#include "platform/sdl/sdltestwindow.h"
#include "play/rankup.h"
#include "play/scoreboard_fixture.h"
#include "server/game_server.h"

namespace play::testing {
namespace {

TEST(ResultsScreen, TheRankUpScreenWithItsPicture) {
    platform::sdl::SdlTestWindow window({.width = 960, .height = 640, .suite = "results"});
    // mkdtemp writes the final name over the six X's in place, so the template has to be a
    // writable array and not a string literal.
    char tmpl[] = "/tmp/varoz-rankup-shot-XXXXXX";
    const std::filesystem::path dir(mkdtemp(tmpl));
    server::GameServer server(
        server::Options{VAROZ_SERVER_DATA_DIR, (dir / "server.sqlite").string(), 0, true, ""});
    ASSERT_TRUE(server.start()) << server.error();
    auto& rt = window.rt();
    // Pictures are kept in the caches folder.
    std::filesystem::create_directories(dir / "caches");
    // The redirect comes before the folders are read below; Files would otherwise be built on the
    // platform's own caches folder instead of the test's.
    rt.setBaseDirectory(platform::BaseDir::Caches, dir / "caches");
    platform::Folders folders;
    folders.documents = rt.baseDirectory(platform::BaseDir::Documents);
    folders.caches = rt.baseDirectory(platform::BaseDir::Caches);
    folders.temporary = rt.baseDirectory(platform::BaseDir::Temporary);
    folders.resource = rt.baseDirectory(platform::BaseDir::Resource);
    platform::Files files(folders);
    platform::CurlHttp http(rt, files);
    foundation::network::reset();
    foundation::network::Services services;
    // Services keeps a bare pointer to the local http object, which is why setServices({}) clears
    // it at the end of the test, before http goes out of scope.
    services.http = &http;
    foundation::network::setServices(services);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());

    // Each language asks for a picture address of its own, such as shot_ko.png. The language is
    // switched before create so that the new screen is built with its texts.
    for (const char* l : {"en", "ko", "ja"}) {
        foundation::SharedPreference.set("language", l);
        foundation::languageCheck();
        auto screen = rankup::create(
            nullptr, {3, base + "/picture/shot_" + std::string(l) + ".png", 1234567, "Varoz"});
        // The picture comes over a real socket, so the limit is wall-clock time. Each turn lets
        // the transfer progress and then runs a frame, until the picture is there or ten seconds
        // have passed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!screen->picture() && std::chrono::steady_clock::now() < deadline) {
            http.wait(5);
            window.frame();
        }
        ASSERT_TRUE(screen->picture()) << l;
        // One more frame draws the picture that has just been attached, before the screenshot is
        // taken.
        window.frame();
        EXPECT_TRUE(std::filesystem::exists(window.screenshot(std::string("rankup_") + l)));
        screen->remove();
    }
    foundation::SharedPreference.set("language", "en");
    foundation::languageCheck();
    foundation::network::reset();
    foundation::network::setServices({});
    server.stop();
    // With an error_code, remove_all reports a failure there instead of throwing, so a leftover
    // folder can't fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace play::testing

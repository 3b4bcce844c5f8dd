// The loading screen: the swallowed back key, the hint drawn from the text table, the parade
// of one character at a time and the one report after the preload.
#include <gtest/gtest.h>

#include <set>

#include "battle/spritecache.h"
#include "entryroad_fixture.h"
#include "fixtures.h"
#include "foundation/addedlocalization.h"
#include "foundation/random.h"
#include "lobby/loading.h"
#include "platform/runtime.h"
#include "play/imagecachemanager.h"

namespace {

using namespace entrytest;
namespace loading = lobby::loading;

// Runs the loading screen frame by frame on the harness, with its reports gathered in a vector.
// Each test starts from fresh flags, an empty sprite cache and the server's texts, then opens
// screens through loading::init. A test may leave its screen open, since TearDown removes
// whichever one is still current before it resets the cache.
struct LoadingScreen : ::testing::Test {
    ftest::DocumentsFixture docs;
    std::vector<Report> reports;
    void SetUp() override {
        freshFlags();
        battle::SpriteCache::reset();
        foundation::localizationDataChange(serverTexts());
        foundation::languageCheck();
    }
    void TearDown() override {
        if (auto s = loading::current()) s->remove();
        battle::SpriteCache::reset();
    }
    // Frames until the screen has reported, at most 10 s of the game's time.
    bool untilReported() {
        for (int f = 0; f < 600 && reports.empty(); ++f) docs.harness.step();
        return !reports.empty();
    }
    // Lists the shown characters in the order of characterKeys; the parade tests expect at most
    // one entry.
    std::vector<std::string> visible(const std::shared_ptr<loading::Loading>& s) {
        std::vector<std::string> out;
        for (const auto& key : loading::characterKeys())
            if (s->character(key)->group()->isVisible) out.push_back(key);
        return out;
    }
};

TEST_F(LoadingScreen, SwallowsTheBackKeyAndReportsOnceWhenThePreloadEnds) {
    auto screen = loading::init(keepReports(reports));
    EXPECT_FALSE(foundation::sceneGlobals().BACK_KEY);
    EXPECT_TRUE(reports.empty());  // the preload calls back from the frame loop
    EXPECT_TRUE(play::imagecachemanager::progress());  // its bar shows
    ASSERT_TRUE(untilReported());
    EXPECT_FALSE(play::imagecachemanager::progress());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "loading");
    EXPECT_EQ(reports[0].phase, "");
    EXPECT_EQ(reports[0].target, screen);
    docs.harness.advance(3000);
    EXPECT_EQ(reports.size(), 1u);

    // The groups are held here before the removal so that their state can still be read once the
    // screen is gone.
    std::vector<std::shared_ptr<platform::DisplayObject>> groups;
    for (const auto& key : loading::characterKeys())
        groups.push_back(screen->character(key)->group());
    screen->remove();
    for (const auto& g : groups) EXPECT_TRUE(g->isRemoved());
    EXPECT_FALSE(loading::current());
    docs.harness.advance(1000);
    EXPECT_EQ(reports.size(), 1u);
    screen->remove();
}

TEST_F(LoadingScreen, HintsComeFromTheTableUpToTheFirstMissingOne) {
    const json texts = serverTexts();
    struct Case {
        std::string what;
        json en;
        std::set<std::string> allowed;
    };
    json gap = json::object();
    // Number 5 is left out on purpose: hint 6 exists in the table but lies behind the gap, so it
    // must not be drawn.
    for (int i : {0, 1, 2, 3, 4, 6})
        gap["app_hint_loading_" + std::to_string(i)] = "hint " + std::to_string(i);
    std::set<std::string> server;
    for (int i = 0; i < 10; ++i)
        server.insert(
            texts["app"]["en"]["app_hint_loading_" + std::to_string(i)].get<std::string>());
    // With an empty table the text shown is the key of hint 0 itself, which is why the last case
    // allows just that string.
    const std::vector<Case> cases = {
        {"the server's ten hints", texts["app"]["en"], server},
        {"hints 0 to 4 before a gap", gap, {"hint 0", "hint 1", "hint 2", "hint 3", "hint 4"}},
        {"no hint at all", json::object(), {"app_hint_loading_0"}},
    };
    for (const auto& c : cases) {
        foundation::localizationDataChange({{"app", {{"en", c.en}}}});
        std::set<std::string> seen;
        // Reseeding right before each init makes every draw repeatable, and sixty seeds give the
        // choice room to vary. The screen is removed before the next one is made, without a frame
        // being run.
        for (std::uint64_t seed = 1; seed <= 60; ++seed) {
            foundation::seedRandom(seed);
            auto screen = loading::init(keepReports(reports));
            seen.insert(screen->hint()->text());
            screen->remove();
        }
        for (const auto& s : seen) EXPECT_TRUE(c.allowed.count(s)) << c.what << ": " << s;
        // Asks for variety without demanding that every hint turns up: ten or five allowed hints
        // need at least three different ones, a single allowed hint needs one.
        EXPECT_GE(seen.size(), std::min<std::size_t>(c.allowed.size(), 3)) << c.what;
    }
}

TEST_F(LoadingScreen, OneCharacterAtATimeShowsAtIdleAndHidesWhenItsMoveEnds) {
    // A fixed seed keeps the order of the parade the same from run to run.
    foundation::seedRandom(5);
    auto screen = loading::init(keepReports(reports));
    for (const auto& key : loading::characterKeys()) {
        auto c = screen->character(key);
        ASSERT_TRUE(c && c->sprite()) << key;
        EXPECT_DOUBLE_EQ(c->timeScale(), 1.5);
    }
    EXPECT_TRUE(visible(screen).empty());  // until idle begins

    std::vector<std::string> shows;  // the keys in the order they came on
    std::string lastMotion, lastShown;
    std::set<int> frames;
    auto& h = docs.harness;
    // 720 frames are about 12 s, room for four showings of up to three seconds each.
    for (int f = 0; f < 60 * 12; ++f) {
        h.step();
        const auto v = visible(screen);
        ASSERT_LE(v.size(), 1u) << "frame " << f;
        // Frames with nobody on screen are skipped and leave lastShown and lastMotion alone, so
        // the next visible frame is compared with the last visible one.
        if (v.empty()) continue;
        auto c = screen->character(v[0]);
        const std::string motion = c->motionName();
        // A showing starts when the key changes, or when the same key goes from move back to idle.
        // The second test catches one character being drawn twice in a row, which the key alone
        // would miss.
        if (v[0] != lastShown || (lastMotion == "move" && motion == "idle")) {
            EXPECT_EQ(motion, "idle") << v[0] << " came on in " << motion;
            shows.push_back(v[0]);
        } else if (motion != lastMotion) {
            // idle, then attack, then move.
            EXPECT_TRUE((lastMotion == "idle" && motion == "attack") ||
                        (lastMotion == "attack" && motion == "move"))
                << lastMotion << " -> " << motion;
        }
        // Frame numbers are pooled over all characters; three different ones show that the sprites
        // animate instead of standing on one picture.
        frames.insert(c->frame());
        lastShown = v[0];
        lastMotion = motion;
        EXPECT_EQ(v[0], screen->onParade());
    }
    EXPECT_GE(shows.size(), 4u);  // each parade takes well under three seconds
    EXPECT_GE(frames.size(), 3u);
    EXPECT_EQ(reports.size(), 1u);  // the preload ended meanwhile
}

TEST_F(LoadingScreen, SheetsThatCannotBeMadeStillParadeAndTheScreenStillReports) {
    auto& rt = docs.harness.rt();
    const auto empty = rt.baseDirectory(platform::BaseDir::Documents) / "no-resources";
    std::filesystem::create_directories(empty);
    // The resource directory has to be switched before init, so that the screen looks for its
    // sheets in the empty folder from the start.
    rt.setBaseDirectory(platform::BaseDir::Resource, empty);
    auto screen = loading::init(keepReports(reports));
    std::set<std::string> paraded;
    // Two seconds of frames: onParade must take at least two different values in that time, which
    // shows the parade moves on although no character can be seen.
    for (int f = 0; f < 120; ++f) {
        docs.harness.step();
        paraded.insert(screen->onParade());
        EXPECT_TRUE(visible(screen).empty());  // nothing to show, and nothing waits for ever
    }
    EXPECT_GE(paraded.size(), 2u);
    ASSERT_TRUE(untilReported());
    EXPECT_EQ(reports.size(), 1u);
}

}  // namespace

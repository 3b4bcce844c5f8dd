// The battle sprite preloader on the virtual clock, loading the stand-in sheets through the
// real sprite cache.
#include "play/imagecachemanager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "battle/spritecache.h"
#include "foundation/addeddisplay.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "platform/alert.h"
#include "platform/sprite.h"
#include "platform/testing/harness.h"
#include "play/playfixture.h"

namespace play::imagecachemanager {
namespace {

using foundation::TempPreference;
using nlohmann::json;

// The sprite cache is static, so it is reset before and after each test; otherwise sheets loaded
// by one test would alter the load counts seen in the next. The constructor then sets up the code
// tables, a complete ware and the gunner class that the sheet list is built from.
class ImageCacheManager : public ::testing::Test {
  public:
    ImageCacheManager() {
        battle::SpriteCache::reset();
        TempPreference.clearAll();
        testing::installCodeTables();
        setWare({{"varoz", "resource/sprite/entity_varoz_gunner"},
                 {"varoz_skill", "resource/sprite/effect_skill_laser"}});
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        installDownloadedSheet();
    }
    ~ImageCacheManager() override { battle::SpriteCache::reset(); }

    // The item title sheet comes with the resource download: its files go to the documents
    // folder as the download leaves them. The build keeps them beside the bundle.
    void installDownloadedSheet() {
        namespace fs = std::filesystem;
        auto& rt = harness.rt();
        const fs::path from = fs::path(rt.baseDirectory(platform::BaseDir::Resource)).parent_path() /
                              "assets-download/resource/sprite";
        const fs::path to =
            fs::path(rt.baseDirectory(platform::BaseDir::Documents)) / "resource/sprite";
        fs::create_directories(to);
        // Both the plain and the @2x files are copied, picture and description alike. Overwriting
        // lets the copy succeed when an earlier test has left the files there.
        for (const char* name : {"effect_item_title.png", "effect_item_title.json",
                                 "effect_item_title@2x.png", "effect_item_title@2x.json"})
            fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
    }
    // Starts from a fresh catalogue and replaces the whole ware object, so an entry the caller
    // omits is really absent rather than left from the previous call.
    void setWare(json ware) {
        auto c = testing::sceneCatalogue("STAGE_ZOMBIEHILL_01");
        c.versions["PROP_VAROZ_CLASS_GUNNER"]["data"]["resource"]["ware"] = std::move(ware);
        foundation::gamedata::install(c);
    }
    // Runs the preload to its end; the bar's value when the callback ran.
    struct Outcome {
        int calls = 0;
        std::optional<Progress> atCallback;
        std::vector<std::int64_t> stepTimes;
    };
    // Steps the harness until the callback has run, for at most 400 steps, so a preload that never
    // finishes fails the test instead of hanging it. A time is noted whenever the bar's value
    // changes.
    Outcome run() {
        Outcome o;
        doIamgeCache([&] {
            ++o.calls;
            o.atCallback = progress();
        });
        int last = 0;
        for (int i = 0; i < 400 && o.calls == 0; ++i) {
            harness.step();
            if (auto p = progress(); p && p->value != last) {
                last = p->value;
                o.stepTimes.push_back(harness.now());
            }
        }
        // The bar may already be gone when the loop looks after the final step, so that step is
        // taken from the value the callback saw.
        if (o.atCallback && o.atCallback->value != last) o.stepTimes.push_back(harness.now());
        // Runs a little longer so that a second callback would show up in the count.
        harness.advance(100);
        return o;
    }
    std::size_t errorAlerts() {
        std::size_t n = 0;
        for (const auto& a : platform::Alerts::of(harness.rt()).openAlerts())
            if (a.title == "Error") ++n;
        return n;
    }

    platform::testing::Harness harness;
};

TEST_F(ImageCacheManager, AllSheetsOneStepEachThenTheCallbackOnce) {
    // The order matters as well as the count: the two ware sheets sit at 21 and 22, the shot sheet
    // at 24.
    const auto list = sheetList();
    ASSERT_EQ(list.size(), 43u);
    EXPECT_EQ(list[21], "resource/sprite/entity_varoz_gunner");
    EXPECT_EQ(list[22], "resource/sprite/effect_skill_laser");
    EXPECT_EQ(list[24], "resource/sprite/effect_bullet_none");
    EXPECT_EQ(list[25], "resource/sprite/effect_elemental_damage");
    const auto o = run();
    EXPECT_EQ(o.calls, 1);
    ASSERT_TRUE(o.atCallback);
    EXPECT_EQ(o.atCallback->value, 43);
    EXPECT_EQ(o.atCallback->total, 43);
    EXPECT_FALSE(progress());
    EXPECT_FALSE(harness.find("preload_bar"));
    // One sheet per frame at most, each step after its own 5 ms timer.
    ASSERT_EQ(o.stepTimes.size(), 43u);
    for (std::size_t i = 1; i < o.stepTimes.size(); ++i)
        EXPECT_GE(o.stepTimes[i] - o.stepTimes[i - 1], 5);
    // Looks at the cache itself, since a full bar alone would not show that each sheet was loaded.
    for (const auto& path : list)
        EXPECT_EQ(battle::SpriteCache::statics(path).all, 1) << path;
    EXPECT_EQ(errorAlerts(), 0u);
}

// Entry 24 follows the equipped element, and with none equipped it falls back to the "none" sheet.
// The position holds because both ware entries are present before it.
TEST_F(ImageCacheManager, ElementalShotSheet) {
    TempPreference.set("equip", "elemental", "PROP_VAROZ_FIRE");
    EXPECT_EQ(sheetList()[24], "resource/sprite/effect_bullet_fire");
    TempPreference.set("equip", "elemental", nullptr);
    EXPECT_EQ(sheetList()[24], "resource/sprite/effect_bullet_none");
}

// A left-out sheet lowers the total too, so the bar still fills: with one ware entry missing it
// ends at 42 of 42. In the loop both entries drop out, one for its path and one for being a
// number, which gives 43 - 2 = 41.
TEST_F(ImageCacheManager, GapsAndUnsafePathsAreLeftOut) {
    setWare({{"varoz_skill", "resource/sprite/effect_skill_laser"}});
    auto o = run();
    EXPECT_EQ(o.calls, 1);
    ASSERT_TRUE(o.atCallback);
    EXPECT_EQ(o.atCallback->value, 42);
    EXPECT_EQ(o.atCallback->total, 42);

    // In turn: a parent folder, an absolute path, an empty segment and a "." segment.
    for (const char* bad : {"../outside", "/etc/passwd", "resource//x", "resource/./x"}) {
        setWare({{"varoz", bad}, {"varoz_skill", 7}});
        EXPECT_EQ(sheetList().size(), 41u) << bad;
    }
}

// A sheet that cannot be read still counts as a step, so the bar reaches 43 and the callback runs.
// The load count of another sheet shows that the preload did not give up on the rest.
TEST_F(ImageCacheManager, UnreadableSheetAlertsOnceAndGoesOn) {
    setWare({{"varoz", "resource/sprite/entity_nobody"},
             {"varoz_skill", "resource/sprite/effect_skill_laser"}});
    auto o = run();
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.atCallback->value, 43);
    EXPECT_EQ(errorAlerts(), 1u);
    EXPECT_EQ(battle::SpriteCache::statics("resource/sprite/effect_barrier_damage").all, 1);
}

// A new preload takes over from one still running: the first callback is dropped for good, even
// after ample time for both to finish.
TEST_F(ImageCacheManager, SecondPreloadEndsTheFirst) {
    int first = 0, second = 0;
    doIamgeCache([&] { ++first; });
    harness.advance(60);
    doIamgeCache([&] { ++second; });
    harness.advance(3000);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(harness.find("preload_bar"));
}

// The sprite holds a sheet taken from the cache before the preload loads that cache again. It must
// still be among the drawn names afterwards, so the preload may not pull the sheet from under
// sprites in use.
TEST_F(ImageCacheManager, SpriteMadeBeforeThePreloadKeepsDrawing) {
    auto sheet = battle::SpriteCache::imageSheetFromFilePath("resource/sprite/effect_bod");
    ASSERT_TRUE(sheet);
    auto sprite = platform::newSprite(sheet->sheet, sheet->sequences);
    sprite->name = "parade";
    sprite->x = 100;
    sprite->y = 100;
    sprite->play();
    run();
    harness.advance(500);
    auto names = harness.drawnNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "parade"), names.end());
}

// Does without the fixture because the harness has to end in the middle of the preload, which the
// inner scope does after 50 ms. The counter lives outside that scope, so it remains valid if a
// callback were to run late.
TEST(ImageCacheManagerRuntime, EndingTheRuntimeStopsThePreload) {
    int calls = 0;
    {
        platform::testing::Harness h;
        TempPreference.clearAll();
        testing::installCodeTables();
        doIamgeCache([&] { ++calls; });
        h.advance(50);
    }
    EXPECT_FALSE(progress());
    // A second runtime is run for a while to show that nothing of the first preload carries over
    // and calls back there.
    platform::testing::Harness next;
    next.advance(1000);
    EXPECT_EQ(calls, 0);
    // No fixture destructor clears the cache here, so it is done by hand.
    battle::SpriteCache::reset();
}

}  // namespace
}  // namespace play::imagecachemanager

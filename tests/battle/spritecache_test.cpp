/*
 * Checks how a sheet's path and a request become a list of named frame sequences, and how loads
 * are shared between callers. Tests write small sheets into a test folder, ask SpriteCache for
 * them and compare names, frames, times and counters. The cache is static, so it is reset before
 * and after each test that uses it; otherwise sheets and counts would leak from one test into the
 * next. The remaining tests feed text straight to the descriptor reader, or load the generated
 * sheets at two screen scales.
 */
#include "battle/spritecache.h"

#include <gtest/gtest.h>

#include "battle/services.h"
#include "kit/sheets.h"
#include "platform/alert.h"

namespace battle {
namespace {

class SpriteCacheTest : public ::testing::Test {
  protected:
    SpriteCacheTest() : folder(harness) {
        SpriteCache::reset();
        // Three sequences of six frames, 18 in all, added in the order wave, boss, gold. That
        // order is not alphabetical, so the tests can tell a sorted result from an unsorted one.
        folder.add(
            "resource/sprite/effect_alert",
            kit::SheetFolder::names("effect_alert", {{"wave", 6}, {"boss", 6}, {"gold", 6}}));
    }
    ~SpriteCacheTest() override { SpriteCache::reset(); }
    static SheetRequest prefixed(const std::string& set) {
        SheetRequest r;
        r.prefix = set;
        return r;
    }
    static std::vector<std::string> names(const std::vector<Sequence>& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s.name);
        return out;
    }

    // Must stay above folder: members are built in the order of declaration, and folder's
    // constructor takes the harness.
    platform::testing::Harness harness;
    kit::SheetFolder folder;
};

TEST_F(SpriteCacheTest, MergedAndSetListsOfASheet) {
    auto merged = SpriteCache::imageSheetFromFilePath("resource/sprite/effect_alert");
    ASSERT_TRUE(merged);
    // Sequences come back sorted by name, not in the order in which they were added.
    EXPECT_EQ(names(merged->sequences), (std::vector<std::string>{"boss", "gold", "wave"}));
    for (const auto& s : merged->sequences) {
        EXPECT_EQ(s.frames.size(), 6u);
        // A list without a prefix gets 150 ms a frame, 6 x 150 = 900. With a set's prefix it is
        // 200 ms a frame, hence the 1200 below.
        EXPECT_EQ(s.time, 900);
        EXPECT_EQ(s.loopCount, 1);
    }
    SheetRequest request;
    request.prefix = "alert";
    auto set = SpriteCache::imageSheetFromFilePath("resource/sprite/effect_alert", request);
    ASSERT_TRUE(set);
    EXPECT_EQ(names(set->sequences), (std::vector<std::string>{"boss", "gold", "wave"}));
    EXPECT_EQ(set->sequences[0].time, 1200);

    request.prefix = "nothing";
    // A prefix that no frame carries is no failure: the sheet is still returned, with an empty
    // list.
    EXPECT_TRUE(SpriteCache::imageSheetFromFilePath("resource/sprite/effect_alert", request)
                    ->sequences.empty());
}

TEST_F(SpriteCacheTest, EndlessLoopAndExitFrameOptions) {
    SheetRequest request;
    // A loop count of 0 means endless, and exitframe repeats the last frame once at the end. Six
    // frames become seven, yet the time stays at 900, so it is worked out from the six real
    // frames.
    request.loopcount = 0;
    request.exitframe = true;
    // The path is written with dots here and finds the same sheet as the one with slashes.
    auto result = SpriteCache::imageSheetFromFilePath("resource.sprite.effect_alert", request);
    ASSERT_TRUE(result);
    const Sequence& boss = result->sequences[0];
    ASSERT_EQ(boss.frames.size(), 7u);
    EXPECT_EQ(boss.frames[5], boss.frames[6]);
    EXPECT_EQ(boss.loopCount, 0);
    EXPECT_EQ(boss.time, 900);
}

TEST_F(SpriteCacheTest, OneLoadPerPathAndCopiesAreTheCallersOwn) {
    auto first = SpriteCache::imageSheetFromFilePath("resource/sprite/effect_alert");
    auto second = SpriteCache::imageSheetFromFilePath("resource/sprite/effect_alert");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->sheet, second->sheet);
    // Two requests in total, the first of which loaded the file, so one came from the cache.
    EXPECT_EQ(SpriteCache::statics("resource/sprite/effect_alert").all, 2);
    EXPECT_EQ(SpriteCache::statics("resource/sprite/effect_alert").cache, 1);

    // Spoils the first caller's copy on purpose. Neither a copy handed out earlier nor one made
    // later may show the change.
    first->sequences[0].frames.clear();
    first->sequences[0].time = 1;
    auto third = SpriteCache::imageSheetFromFilePath("resource/sprite/effect_alert");
    EXPECT_EQ(second->sequences[0].frames.size(), 6u);
    EXPECT_EQ(third->sequences[0].frames.size(), 6u);
    EXPECT_EQ(third->sequences[0].time, 900);

    SpriteCache::clearCache();
    auto reloaded = SpriteCache::imageSheetFromFilePath("resource/sprite/effect_alert");
    // The first result still holds the old sheet, so its address cannot be reused and differing
    // pointers do prove a new load.
    EXPECT_NE(reloaded->sheet, first->sheet);
    EXPECT_EQ(first->sheet->frameCount(), 18u) << "a caller keeps its sheet after clearCache";
}

// Sprites share one list per path and set; a request that changes the list gets its own, and
// every request is counted as the copying one is.
TEST_F(SpriteCacheTest, SharedListsMatchTheCopies) {
    const std::string path = "resource/sprite/effect_alert";
    auto copied = SpriteCache::imageSheetFromFilePath(path);
    auto shared = SpriteCache::sharedSheetFromFilePath(path);
    auto again = SpriteCache::sharedSheetFromFilePath(path);
    ASSERT_TRUE(copied && shared && again);
    EXPECT_EQ(shared->sheet, copied->sheet);
    // Here sequences is a pointer, so this compares identity: both requests got the very same
    // list. The names and frames are compared through it afterwards.
    EXPECT_EQ(shared->sequences, again->sequences);
    EXPECT_EQ(names(*shared->sequences), names(copied->sequences));
    EXPECT_EQ((*shared->sequences)[1].frames, copied->sequences[1].frames);
    // One copying and two sharing requests make three; the first of them loaded the sheet, so two
    // were served from the cache.
    EXPECT_EQ(SpriteCache::statics(path).all, 3);
    EXPECT_EQ(SpriteCache::statics(path).cache, 2);

    auto set = SpriteCache::sharedSheetFromFilePath(path, prefixed("alert"));
    EXPECT_EQ(set->sequences,
              SpriteCache::sharedSheetFromFilePath(path, prefixed("alert"))->sequences);
    EXPECT_EQ((*set->sequences)[0].time, 1200);
    EXPECT_TRUE(
        SpriteCache::sharedSheetFromFilePath(path, prefixed("nothing"))->sequences->empty());

    SheetRequest request;
    request.exitframe = true;
    request.loopcount = 0;
    // Another loop count and an added frame change the list itself. Writing them into the shared
    // one would alter it for every holder, so this request gets a list of its own and the shared
    // one keeps its six frames.
    auto own = SpriteCache::sharedSheetFromFilePath(path, request);
    EXPECT_NE(own->sequences, shared->sequences);
    EXPECT_EQ((*own->sequences)[0].frames.size(), 7u);
    EXPECT_EQ((*own->sequences)[0].loopCount, 0);
    EXPECT_EQ((*shared->sequences)[0].frames.size(), 6u);

    SpriteCache::clearCache();
    EXPECT_NE(SpriteCache::sharedSheetFromFilePath(path)->sequences, shared->sequences);
    EXPECT_EQ((*shared->sequences)[0].frames.size(), 6u) << "a holder keeps its list";
}

TEST_F(SpriteCacheTest, FrameNamesAndGaps) {
    folder.add("resource/image/tutorial", {"tutorial1_1", "tutorial1_2"});
    folder.add("resource/sprite/gappy", {"gappy_walk_1", "gappy_walk_2", "gappy_walk_4"});
    // A name of just two parts has no set of its own and is found under "_".
    auto tutorial = SpriteCache::imageSheetFromFilePath("resource/image/tutorial", prefixed("_"));
    ASSERT_TRUE(tutorial);
    EXPECT_EQ(names(tutorial->sequences), (std::vector<std::string>{"tutorial1"}));

    auto merged = SpriteCache::imageSheetFromFilePath("resource/sprite/gappy");
    // The merged list counts up from 1 and stops at the first missing number, so walk_4 is left
    // out. The list of a set takes the numbers that exist: walk_4 is the sheet's third frame,
    // giving 1, 2, 3 and 3 x 200 = 600 ms.
    EXPECT_EQ(merged->sequences[0].frames, (std::vector<int>{1, 2}));
    auto set = SpriteCache::imageSheetFromFilePath("resource/sprite/gappy", prefixed("gappy"));
    EXPECT_EQ(set->sequences[0].frames, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(set->sequences[0].time, 600);

    // Two sets with the same sequence and number: the merged list takes the set sorting first.
    folder.add("resource/sprite/twosets", {"b_walk_1", "a_walk_1", "a_walk_2"});
    auto shared = SpriteCache::imageSheetFromFilePath("resource/sprite/twosets");
    // Frames are numbered in the order added: b_walk_1 is 1, a_walk_1 is 2, a_walk_2 is 3. Set "a"
    // sorts before "b" and supplies number 1, so the result is 2, 3.
    EXPECT_EQ(shared->sequences[0].frames, (std::vector<int>{2, 3}));

    struct Case {
        const char* name;
        const char* set;
        const char* sequence;
        int number;
    } cases[] = {
        {"effect_alert_boss_3", "alert", "boss", 3},
        {"varoz_archer_body_skill_active_1", "skill", "active", 1},
        {"tutorial1_1", "_", "tutorial1", 1},
        {"attack__1", "attack", "", 1},
        {"a_b_last", "a", "b", 0},
    };
    for (const auto& c : cases) {
        auto parts = splitFrameName(c.name);
        ASSERT_TRUE(parts) << c.name;
        EXPECT_EQ(parts->set, c.set) << c.name;
        EXPECT_EQ(parts->sequence, c.sequence) << c.name;
        EXPECT_EQ(parts->number, c.number) << c.name;
    }
    // Without an underscore there is nothing to split, and the result is empty.
    EXPECT_FALSE(splitFrameName("single"));
}

TEST_F(SpriteCacheTest, DownloadedCopyWinsAndAnUnreadableOneIsRemembered) {
    // The same path now exists in the documents folder too, with a single sequence "new", so the
    // names returned tell which copy was read.
    folder.add("resource/sprite/effect_alert",
               kit::SheetFolder::names("effect_alert", {{"new", 2}}), platform::BaseDir::Documents);
    auto served = SpriteCache::imageSheetFromFilePath("resource/sprite/effect_alert");
    ASSERT_TRUE(served);
    EXPECT_EQ(names(served->sequences), (std::vector<std::string>{"new"}));

    folder.add("resource/sprite/broken", kit::SheetFolder::names("broken", {{"walk", 3}}));
    // Spoils just the descriptor in the documents folder. The loader falls back to the built-in
    // copy and notes the path as unreadable, a note that outlives clearCache().
    folder.write("resource/sprite/broken.json", "{not json", platform::BaseDir::Documents);
    auto builtIn = SpriteCache::imageSheetFromFilePath("resource/sprite/broken");
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(names(builtIn->sequences), (std::vector<std::string>{"walk"}));
    EXPECT_TRUE(SpriteCache::isNotJson("resource/sprite/broken"));
    SpriteCache::clearCache();
    EXPECT_TRUE(SpriteCache::isNotJson("resource/sprite/broken"));
    EXPECT_TRUE(SpriteCache::imageSheetFromFilePath("resource/sprite/broken"));
}

TEST_F(SpriteCacheTest, FailingSheetGivesNothingCachesNothingAlertsOnce) {
    // A valid descriptor without its image file, so the failure comes when the picture is loaded,
    // not when the text is read.
    folder.write("resource/sprite/noimage.json",
                 R"({"sheet":{"frames":[{"x":0,"y":0,"width":4,"height":4}]},)"
                 R"("frameIndex":{"noimage_a_1":1}})");
    EXPECT_FALSE(SpriteCache::imageSheetFromFilePath("resource/sprite/noimage"));
    EXPECT_FALSE(SpriteCache::imageSheetFromFilePath("resource/sprite/noimage"));
    // Failed requests are not counted, and although both calls tried the sheet, a single alert is
    // open.
    EXPECT_EQ(SpriteCache::statics("resource/sprite/noimage").all, 0);
    auto open = platform::Alerts::current().openAlerts();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].title, "Error");
    EXPECT_EQ(open[0].message, "cannot load resource/sprite/noimage.png");
    EXPECT_EQ(open[0].buttons, (std::vector<std::string>{"OK"}));
    platform::Alerts::current().answer(1);
    harness.advance(50);
    EXPECT_TRUE(platform::Alerts::current().openAlerts().empty());
    EXPECT_FALSE(SpriteCache::imageSheetFromFilePath("../outside"));
}

TEST(SheetDescriptor, OutsideTextIsReadSafely) {
    EXPECT_FALSE(descriptorFromText("nonsense"));
    EXPECT_FALSE(descriptorFromText("[]"));
    EXPECT_FALSE(descriptorFromText(R"({"sheet":{"frames":[]}})"));
    // A thousand nested brackets would be valid JSON, but the reader has to turn such depth down
    // as well.
    EXPECT_FALSE(descriptorFromText(std::string(1000, '[') + std::string(1000, ']')));
    auto d = descriptorFromText(
        R"({"sheet":{"frames":[{"x":0,"y":0,"width":4,"height":4},)"
        R"({"x":4,"y":0,"width":4,"height":4,"sourceX":1,"sourceY":2,"sourceWidth":6,"sourceHeight":6}]},)"
        R"("frameIndex":{"a_b_1":1,"a_b_2":2,"a_b_3":3,"a_b_4":1.5,"a_b_5":"1","a_b_6":0}})");
    ASSERT_TRUE(d);
    // With two frames, an entry must be a whole number from 1 to 2. Dropped are 3, 1.5, the string
    // "1" and 0, which leaves the first two. Since no frame has index 0, getFrameIndex() can
    // return 0 for a missing name.
    EXPECT_EQ(d->frameIndex.size(), 2u);
    EXPECT_TRUE(d->sheet.frames[1].trimmed);
    EXPECT_EQ(d->getFrameIndex("a_b_2"), 2);
    EXPECT_EQ(d->getFrameIndex("a_b_4"), 0);
}

}  // namespace
}  // namespace battle

namespace battle {
namespace {

// The generated stand-in sheets, as the game loads them.
TEST(GeneratedSheets, EffectAlertAtBothScales) {
    for (double scale : {1.0, 2.0}) {
        platform::testing::HarnessOptions options;
        options.contentScale = scale;
        platform::testing::Harness harness(options);
        // This test has no fixture, so it clears the static cache itself: here, so that the new
        // scale picks its own file, and at the end of the round, before this harness is destroyed.
        SpriteCache::reset();
        auto merged = SpriteCache::imageSheetFromFilePath("resource/sprite/effect_alert");
        ASSERT_TRUE(merged) << "scale " << scale;
        ASSERT_EQ(merged->sequences.size(), 3u);
        EXPECT_EQ(merged->sequences[0].name, "boss");
        EXPECT_EQ(merged->sequences[2].name, "wave");
        EXPECT_EQ(merged->sequences[1].frames.size(), 6u);
        EXPECT_EQ(merged->sequences[1].time, 900);
        // One comparison for both rounds: the file name must contain "@2x" at scale 2 and must not
        // at scale 1.
        EXPECT_EQ(merged->sheet->file().find("@2x") != std::string::npos, scale == 2.0);
        SheetRequest alert;
        alert.prefix = "alert";
        EXPECT_EQ(SpriteCache::imageSheetFromFilePath("resource/sprite/effect_alert", alert)
                      ->sequences[0]
                      .time,
                  1200);
        SpriteCache::reset();
    }
}

}  // namespace
}  // namespace battle

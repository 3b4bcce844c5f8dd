/*
 * Tests a sprite that is drawn by a short name: each name maps to a sequence of one sheet, `draw`
 * returns the sprite, and a delegate hears the phases of its playing. One test plays sequences
 * that exist, the other asks for a missing sheet and still expects a finite run to end. Events
 * arrive as the harness clock is moved on, so the steps between calls are part of what is tested.
 * SpriteCache is shared by the tests, so both empty it first and last.
 */
#include "battle/namedsprite.h"

#include <gtest/gtest.h>

#include "battle/spritecache.h"
#include "platform/alert.h"
#include "kit/sheets.h"

namespace battle {
namespace {

TEST(NamedSprite, LoopsThenEndsAndRedrawReplaces) {
    platform::testing::Harness harness;
    kit::SheetFolder folder(harness);
    SpriteCache::reset();
    folder.add("resource/image/tutorial", {"tutorial1_1", "tutorial1_2", "tutorial2_1"});
    std::vector<std::string> heard;
    NamedSpriteParams p;
    p.filepath = "resource/image/tutorial";
    p.name = {{"1", "tutorial1"}, {"2", "tutorial2"}};
    p.loopcount = 5;
    p.width = 40;
    p.height = 20;
    p.delegate = foundation::Delegate([&](foundation::NotifyEvent& e) {
        EXPECT_TRUE(e.get<std::shared_ptr<platform::Sprite>>("sprite"));
        heard.push_back(e.phase);
    });
    auto named = NamedSprite::create(p);
    auto first = named->draw("1");
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->contentBounds().width(), 40);
    harness.advance(5000);
    // Five passes give four "loop" events and one "ended": the close of the last pass is reported
    // as the end, not as a fifth loop.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "loop"), 4);
    EXPECT_EQ(heard.back(), "ended");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "ended"), 1);

    auto second = named->draw("2");
    EXPECT_TRUE(first->isRemoved());
    EXPECT_EQ(second->sequence(), "tutorial2");
    EXPECT_EQ(named->value(), "2");
    named->remove();
    EXPECT_TRUE(second->isRemoved());
    SpriteCache::reset();
}

TEST(NamedSprite, WithoutASheetAFiniteSequenceEndsOnTheNextFrame) {
    platform::testing::Harness harness;
    kit::SheetFolder folder(harness);
    SpriteCache::reset();
    platform::Alerts::of(harness.rt()).setScript({{"Error", "", "OK"}});
    struct Case {
        std::optional<int> loopcount;
        int ends;
    };
    // A missing loopcount ends once, just like 5, while 0 stands for an endless run and reports
    // nothing even after 1000 ms.
    for (const Case c : {Case{std::nullopt, 1}, Case{5, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.loopcount.value_or(-1));
        std::vector<std::string> heard;
        NamedSpriteParams p;
        p.filepath = "resource/sprite/missing";
        p.name = {{"1", "one"}};
        p.loopcount = c.loopcount;
        p.delegate = foundation::Delegate([&](foundation::NotifyEvent& e) {
            heard.push_back(e.phase);
        });
        auto named = NamedSprite::create(p);
        EXPECT_FALSE(named->draw("1"));
        // The end must not arrive inside `draw`, so the caller has the result in hand before the
        // delegate hears anything.
        EXPECT_TRUE(heard.empty());
        harness.step();
        EXPECT_EQ(static_cast<int>(heard.size()), c.ends);
        harness.advance(1000);
        EXPECT_EQ(static_cast<int>(heard.size()), c.ends);
        if (c.ends) EXPECT_EQ(heard[0], "ended");
        // A redraw or a removal before the next frame drops the pending end.
        heard.clear();
        named->draw("1");
        named->draw("1");
        harness.step();
        EXPECT_EQ(static_cast<int>(heard.size()), c.ends);
        // `heard` is not cleared here, so the count still holds the end of the redraw above; an
        // end that survived the removal would make it 2.
        named->draw("1");
        named->remove();
        harness.step();
        EXPECT_EQ(static_cast<int>(heard.size()), c.ends);
    }
    SpriteCache::reset();
}

}  // namespace
}  // namespace battle

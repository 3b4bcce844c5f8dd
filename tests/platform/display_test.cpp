/*
 * Exercises the display tree through a harness that runs the platform without a real screen:
 * building and reordering groups, turning local positions into content bounds, loading images,
 * laying out text, removing objects and producing the draw list. Objects made without a parent
 * land on the harness's stage, so a test needs its harness before it makes any. Expected bounds
 * are worked out by hand from position, anchor, scale and rotation. Removal takes effect at once,
 * while the memory is let go when a later frame runs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/runtime.h"
#include "platform/testing/harness.h"

using namespace platform;
using platform::testing::Harness;

namespace {

// Compares with a tolerance, because rotation brings in rounding that exact equality would trip
// over.
void expectBounds(const Bounds& b, double x0, double y0, double x1, double y1) {
    EXPECT_NEAR(b.xMin, x0, 1e-9);
    EXPECT_NEAR(b.yMin, y0, 1e-9);
    EXPECT_NEAR(b.xMax, x1, 1e-9);
    EXPECT_NEAR(b.yMax, y1, 1e-9);
}

// A minimal PNG header: the null loader reads only the signature and IHDR size.
void writePng(const std::filesystem::path& p, int w, int h) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    f.write(reinterpret_cast<const char*>(head), sizeof head);
    // Width comes first, then height, each as four bytes with the highest first: 128 is written as
    // 0, 0, 0, 128.
    for (int v : {w, h}) {
        const unsigned char be[] = {
            static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        f.write(reinterpret_cast<const char*>(be), 4);
    }
}

}  // namespace

TEST(Display, NewObjectsGoOnTopOfTheStage) {
    Harness h;
    auto a = newRect(0, 0, 1, 1);
    auto b = newGroup();
    auto c = newRect(0, 0, 1, 1, b.get());
    // Two and not three, because c was given b as its parent and never joined the stage.
    ASSERT_EQ(h.rt().stage().numChildren(), 2u);
    EXPECT_EQ(h.rt().stage().child(1), b);
    EXPECT_EQ(c->parent(), b.get());
    EXPECT_EQ(a->parent(), &h.rt().stage());
}

TEST(Display, InsertMovesKeepsLocalPositionAndOrders) {
    Harness h;
    auto g1 = newGroup();
    auto g2 = newGroup();
    g2->x = 100;
    auto r = newRect(10, 20, 5, 5, g1.get());
    g2->insert(r);
    EXPECT_EQ(g1->numChildren(), 0u);
    EXPECT_EQ(r->parent(), g2.get());
    EXPECT_EQ(r->x, 10);
    // Moving r keeps its own x of 10, so its place on screen shifts with the new parent: 100 + 10
    // = 110.
    EXPECT_EQ(r->localToContent(0, 0).x, 110);
    auto s = newRect(0, 0, 1, 1, g2.get());
    auto t = newRect(0, 0, 1, 1);
    g2->insert(0, t);
    EXPECT_EQ(g2->indexOf(*t), 0);
    // The order is now t, r, s.
    EXPECT_EQ(g2->indexOf(*s), 2);
    t->toFront();
    EXPECT_EQ(g2->indexOf(*t), 2);
    t->toBack();
    EXPECT_EQ(g2->indexOf(*t), 0);
    g2->insert(99, t);  // index clamps
    EXPECT_EQ(g2->indexOf(*t), 2);
    // A group may not go into itself or, as below, into one of its descendants, since that would
    // close a loop in the tree.
    EXPECT_THROW(g2->insert(g2), std::invalid_argument);
    auto inner = newGroup(g2.get());
    EXPECT_THROW(inner->insert(g2), std::invalid_argument);
}

TEST(Display, InsertWithinTheGroupOrdersAsTakingOutAndPuttingIn) {
    // Every place to every index (past the end too): the order must be that of removing the
    // child and inserting it at the index among the others.
    Harness h;
    constexpr std::size_t n = 5;
    for (std::size_t from = 0; from < n; ++from) {
        for (std::size_t index : {0u, 1u, 2u, 3u, 4u, 5u, 99u}) {
            auto g = newGroup();
            std::vector<std::shared_ptr<DisplayObject>> kids;
            for (std::size_t i = 0; i < n; ++i) kids.push_back(newRect(0, 0, 1, 1, g.get()));
            std::vector<std::shared_ptr<DisplayObject>> expected = kids;
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(from));
            // With the child taken out, n - 1 others remain, so 4, 5 and 99 all mean the end.
            // Moving place 1 to index 3 turns A B C D E into A C D E and then A C D B E.
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(std::min(index, n - 1)),
                            kids[from]);
            g->insert(index, kids[from]);
            ASSERT_EQ(g->numChildren(), n);
            for (std::size_t i = 0; i < n; ++i)
                EXPECT_EQ(g->child(i), expected[i]) << "from " << from << " to " << index << " at " << i;
            EXPECT_EQ(kids[from]->parent(), g.get());
        }
    }
}

TEST(Display, ToFrontInTurnOrdersAsToFrontOneByOne) {
    // Two parents, repeats and an object left out: one pass must end as the calls in turn.
    Harness h;
    // A fixed seed gives the same turns on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::shared_ptr<Group>> parents[2];
        std::vector<std::shared_ptr<DisplayObject>> kids[2];
        for (int side = 0; side < 2; ++side) {
            parents[side].push_back(newGroup());
            for (int i = 0; i < 8; ++i)
                kids[side].push_back(newRect(0, 0, 1, 1, parents[side][0].get()));
        }
        // The same turns for both: side 0 one by one, side 1 in one pass.
        std::vector<int> turns;
        for (int i = 0; i < 12; ++i) turns.push_back(static_cast<int>(rng() % 9));  // 8: none
        std::vector<DisplayObject*> list;
        for (int t : turns) {
            if (t == 8) {
                // A null entry stands for an object left out, and the single pass has to skip it.
                list.push_back(nullptr);
                continue;
            }
            kids[0][t]->toFront();
            list.push_back(kids[1][t].get());
        }
        DisplayObject::toFrontInTurn(list);
        // The two sides hold different objects, so positions are compared and not pointers.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(parents[0][0]->indexOf(*kids[0][i]), parents[1][0]->indexOf(*kids[1][i]))
                << "round " << round << " child " << i;
        // Clears the stage so that groups do not pile up over the rounds.
        parents[0][0]->removeSelf();
        parents[1][0]->removeSelf();
    }
}

TEST(Display, AnchorScaleMirrorAndRotation) {
    Harness h;
    auto r = newRect(100, 100, 40, 20);
    // The anchor starts at the centre: 100 ± 20 across and 100 ± 10 down.
    expectBounds(r->contentBounds(), 80, 90, 120, 110);
    r->anchorX = 0;
    r->anchorY = 0;
    expectBounds(r->contentBounds(), 100, 100, 140, 120);
    r->xScale = -1;  // mirrors about the anchor
    // The span 0 to 40 right of the anchor becomes -40 to 0, hence 60 to 100.
    expectBounds(r->contentBounds(), 60, 100, 100, 120);
    r->xScale = 1;
    r->rotation = 90;  // clockwise, y down
    // A quarter turn sends local (x, y) to (-y, x): the height of 20 now reaches left from 100 to
    // 80, and the width of 40 reaches down from 100 to 140.
    expectBounds(r->contentBounds(), 80, 100, 100, 140);
    auto g = newGroup();
    g->x = 10;
    g->xScale = 2;
    g->insert(r);
    r->rotation = 0;
    // The group's transform comes on top of the child's: 10 + 2 × 100 = 210 and 10 + 2 × 140 =
    // 290, while y is unchanged.
    expectBounds(r->contentBounds(), 210, 100, 290, 120);
    // Local (0, 0) is the anchor, here the top left corner, so x is 10 + 2 × (100 + 5) = 220. The
    // way back must undo both levels.
    Point p = r->localToContent(5, 5);
    EXPECT_NEAR(p.x, 220, 1e-9);
    EXPECT_NEAR(p.y, 105, 1e-9);
    Point back = r->contentToLocal(p.x, p.y);
    EXPECT_NEAR(back.x, 5, 1e-9);
    EXPECT_NEAR(back.y, 5, 1e-9);
}

TEST(Display, GroupSizeAndAnchorChildren) {
    Harness h;
    auto g = newGroup();
    newRect(0, 0, 20, 20, g.get());
    newRect(50, 10, 20, 20, g.get());
    // The first child spans -10 to 10 both ways, the second 40 to 60 across and 0 to 20 down.
    // Together that is -10 to 60 by -10 to 20.
    EXPECT_EQ(g->width(), 70);
    EXPECT_EQ(g->height(), 30);
    g->anchorChildren = true;  // centre of the children's bounds lands on the group's position
    g->x = 200;
    g->y = 100;
    // Half of 70 by 30 on either side of (200, 100).
    expectBounds(g->contentBounds(), 165, 85, 235, 115);
    // Inside another group the anchored one is placed by its children's bounds as they are at
    // the time of asking: after a scale and after one of its children moves.
    auto outer = newGroup();
    outer->insert(g);
    expectBounds(outer->localBounds(), 165, 85, 235, 115);
    g->xScale = 2;
    // Scaling also works about the centre: 70 × 2 = 140, so 200 ± 70.
    expectBounds(outer->localBounds(), 130, 85, 270, 115);
    EXPECT_EQ(outer->width(), 140);
    g->child(1)->x = 80;
    // The second child now ends at 90, so the children span 100, doubled to 200 and centred again
    // on 200. Bounds cached before the move would fail here.
    expectBounds(outer->localBounds(), 100, 85, 300, 115);
    g->child(1)->removeSelf();
    // One 20 by 20 child is left, drawn 40 wide and 20 high.
    expectBounds(outer->localBounds(), 180, 90, 220, 110);
}

TEST(Display, ImagesFromFilesAndTheirTwins) {
    Harness h;
    writePng(h.rt().resolve("pic/a.png", BaseDir::Documents), 64, 32);
    writePng(h.rt().resolve("pic/a@2x.png", BaseDir::Documents), 128, 64);
    auto img = newImage("pic/a.png", BaseDir::Documents, 30, 15);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 30);
    // At the starting content scale the file named is used although a twin lies beside it. The
    // size asked for changes the width but not the pixels.
    EXPECT_EQ(img->pixelSize().width, 64);
    auto natural = newImage("pic/a.png", BaseDir::Documents);
    EXPECT_EQ(natural->width(), 64);
    // A missing file gives a null pointer, which callers have to check for.
    EXPECT_EQ(newImage("pic/missing.png", BaseDir::Documents, 10, 10), nullptr);
    // Outside data cannot climb out of its folder.
    EXPECT_EQ(h.rt().resolve("../../etc/passwd", BaseDir::Caches),
              h.rt().baseDirectory(BaseDir::Caches) / "etc" / "passwd");

    // From here on there are two pixels to a content unit, which makes the twin the better match
    // for sized images.
    h.rt().setContentScale(2);
    // Sized images take the twin; an own-size image is the file named.
    auto twin = newImage("pic/a.png", BaseDir::Documents, 64, 32);
    EXPECT_EQ(twin->pixelSize().width, 128);
    EXPECT_EQ(twin->width(), 64);  // content size stays
    EXPECT_NE(twin->file().find("a@2x.png"), std::string::npos);
    auto own = newImage("pic/a.png", BaseDir::Documents);
    EXPECT_EQ(own->width(), 64);
    EXPECT_EQ(own->file().find("@2x"), std::string::npos);
    // A name that is a twin already is not doubled again.
    auto named = newImage("pic/a@2x.png", BaseDir::Documents, 64, 32);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->pixelSize().width, 128);
}

TEST(Display, TextFitsOrWrapsInItsBox) {
    Harness h;
    // Null metric: 0.5 × size per character, 1.2 × size per line.
    auto fit = newText({.text = "hello", .fontSize = 10});
    EXPECT_EQ(fit->width(), 25);
    EXPECT_EQ(fit->height(), 12);
    auto boxed = newText({.text = "one two three", .width = 30, .fontSize = 10});
    EXPECT_EQ(boxed->width(), 30);
    // A character is 5 wide, so 6 fit in 30. "one two" needs 35 and has to break, which puts each
    // word on its own line and makes the height 3 × 12 = 36.
    ASSERT_EQ(boxed->layout().lines.size(), 3u);
    EXPECT_EQ(boxed->layout().lines[1].text, "two");
    EXPECT_EQ(boxed->height(), 36);
    boxed->setText("a\nb");
    EXPECT_EQ(boxed->layout().lines.size(), 2u);
    auto wide = newText({.text = "한글", .fontSize = 10});
    // These characters count as a full font size each: 2 × 10.
    EXPECT_EQ(wide->width(), 20);
    auto fixedBox = newText({.text = "x", .width = 100, .height = 50, .align = TextAlign::Center});
    // A given height wins over the height of the text.
    EXPECT_EQ(fixedBox->height(), 50);
}

TEST(Display, RemovalIsImmediateIdempotentAndCascades) {
    Harness h;
    // Held weakly so that the test itself does not keep the child alive. The block below drops the
    // one strong pointer it uses.
    std::weak_ptr<DisplayObject> child;
    auto g = newGroup();
    g->name = "g";
    {
        auto c = newRect(10, 10, 10, 10, g.get());
        c->name = "c";
        child = c;
    }
    int touches = 0, fired = 0;
    child.lock()->addTouchListener([&](const TouchEvent&) { return ++touches, true; });
    // The timer is tied to the child, so removing the child must also stop it. The 500 advanced
    // later is well past its delay of 100.
    performWithDelay(
        100, [&](const TimerEvent&) { ++fired; }, 0, child.lock());
    h.step();
    EXPECT_EQ(h.drawnNames(), (std::vector<std::string>{"c"}));
    g->removeSelf();
    // A second removal must change nothing.
    g->removeSelf();
    EXPECT_TRUE(g->isRemoved());
    EXPECT_TRUE(child.lock()->isRemoved());
    EXPECT_EQ(h.rt().stage().numChildren(), 0u);
    EXPECT_TRUE(h.drawNow().empty());
    // Hits the middle of where the child was, so a listener still attached would count it.
    h.touch(TouchPhase::Began, 10, 10);
    h.advance(500);
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(child.expired());  // freed once the frame's release ran
    // Removal is final: the pointer is still valid here, but the group cannot be put back.
    EXPECT_THROW(h.rt().stage().insert(g), std::invalid_argument);
}

TEST(Display, ColoursTintBlendAndGameFields) {
    Harness h;
    auto r = newRoundedRect(0, 0, 10, 10, 3);
    r->setFillColor(300, 128, -4, 100);
    // Channels are clamped to 0 to 255, so 300 becomes 255 and -4 becomes 0.
    EXPECT_EQ(r->fill, (Color{255, 128, 0, 100}));
    r->tint = {255, 0, 0, 255};
    r->blendMode = BlendMode::Add;
    r->game.xSize = 12;
    auto g = newGroup();
    g->tint = {0, 255, 255, 255};
    g->alpha = 0.5;
    g->insert(r);
    auto c = newCircle(100, 100, 5);
    EXPECT_EQ(c->width(), 10);
    const auto& items = h.rt().buildDrawList().items;
    ASSERT_EQ(items.size(), 2u);
    // Tints multiply channel by channel down the tree: red is 255 × 0, green and blue are 0 × 255.
    // The fill's alpha of 100 is not part of it.
    EXPECT_EQ(items[0].tint, (Color{0, 0, 0, 255}));
    // Comes from the group, as the rectangle's own alpha was left alone.
    EXPECT_EQ(items[0].alpha, 0.5);
    EXPECT_EQ(items[0].blend, BlendMode::Add);
    EXPECT_EQ(items[1].type, NodeType::Circle);
}

namespace {

// A group that, like the game's managed groups, removes objects it keeps track of.
class Owner : public Group {
  public:
    using Group::Group;
    std::vector<std::shared_ptr<DisplayObject>> owned;
    int removals = 0;

  protected:
    void onRemove() override {
        ++removals;
        // The shared pointers in owned keep the objects alive while the loop removes them.
        for (auto& o : owned) o->removeSelf();
    }
};

}  // namespace

TEST(Display, RemovalHooksMayRemoveOtherObjects) {
    Harness h;
    auto outer = std::make_shared<Owner>(h.rt());
    h.rt().stage().insert(outer);
    auto inner = std::make_shared<Owner>(h.rt());
    outer->insert(inner);
    auto a = newRect(0, 0, 1, 1, outer.get());
    auto b = newRect(0, 0, 1, 1, outer.get());
    auto elsewhere = newRect(0, 0, 1, 1);
    // Removing outer reaches inner, whose hook then removes outer's other children while outer is
    // itself being taken down. The walk over the children has to survive that.
    inner->owned = {a, b, elsewhere};  // siblings of its own and an object outside
    outer->removeSelf();
    // Once each, however the removals nest.
    EXPECT_EQ(inner->removals, 1);
    EXPECT_EQ(outer->removals, 1);
    EXPECT_TRUE(a->isRemoved());
    EXPECT_TRUE(elsewhere->isRemoved());
    EXPECT_EQ(h.rt().stage().numChildren(), 0u);
    // Runs a frame so that the release of the removed objects is exercised too.
    h.step();
}

TEST(Display, MasksInTheDrawListFollowTheirOffsetAndCoverChildren) {
    Harness h;
    h.addImage("m.png", BaseDir::Resource, 40, 20);
    auto g = newGroup();
    g->x = 100;
    g->y = 50;
    g->setMask(newMask("m.png"));
    g->maskX = 14;
    newRect(0, 0, 10, 10, g.get());
    newRect(5, 5, 10, 10, g.get());
    const DrawList& list = h.rt().buildDrawList();
    // The group's mask is listed once and both children point to it by index, so it is not
    // repeated for each item.
    ASSERT_EQ(list.masks.size(), 1u);
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].mask, 0);
    EXPECT_EQ(list.items[1].mask, 0);
    // The mask image is centred on the group's position plus its offset.
    Point corner = list.masks[0].transform.apply(0, 0);
    // The centre is at (114, 50) and the image is 40 by 20, so its top left corner is at (94, 40).
    EXPECT_EQ(corner.x, 100 + 14 - 20);
    EXPECT_EQ(corner.y, 50 - 10);
}

/*
 * Exercises the factory that turns parameter records into display trees: stacked layers, nested
 * records, buttons, listeners and colours. The tests that create display objects build a Harness
 * first, then check both the returned structure and what the harness draws. Touches are queued
 * with h.touch and take effect at the following h.step, so a check placed between the two would
 * see the old state.
 */
#include "foundation/uifactory.h"

#include <gtest/gtest.h>

#include "foundation/viewmanager.h"
#include "platform/runtime.h"
#include "platform/testing/harness.h"

namespace {

namespace ui = foundation::uifactory;
using platform::TouchEvent;

// Each picture comes from the same file at 50 by 50 and differs only in name, so drawnNames can
// tell which one was drawn when.
std::shared_ptr<platform::Image> image(const char* name) {
    auto img = platform::newImage("resource/image/bg_pop.png", platform::BaseDir::Resource, 50, 50);
    img->name = name;
    return img;
}

TEST(UiFactory, LayersStackInOrderAndAreFoundByName) {
    platform::testing::Harness h;
    auto a = image("A");
    ui::Params p;
    p.position = {100, std::nullopt};
    // The outer list holds the layers from back to front, and each layer maps names to items. An
    // item is either a finished object or a function that builds one when the group is made.
    p.items = {
        {{"back", ui::Item{a}}},
        {{"icon", ui::Item{[] { return ui::Built{image("B")}; }}},
         {"nothing", ui::Item{[] { return ui::Built{}; }}}},
    };
    auto g = ui::newGroup(p);
    ASSERT_EQ(g->display.size(), 2u);
    EXPECT_EQ(g->displayGroup.at("back"), a);
    EXPECT_EQ(g->display[1].objects.at("icon")->name, "B");
    // A builder that returns an empty Built leaves no entry, neither in its layer nor in the
    // group's name table, so two layers with three items draw just two pictures.
    EXPECT_FALSE(g->display[1].objects.count("nothing"));
    EXPECT_FALSE(g->displayGroup.count("nothing"));
    EXPECT_EQ(h.drawNow().size(), 2u);
    EXPECT_EQ(h.drawnNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(g->x, 100);
    EXPECT_EQ(g->y, 0);
}

TEST(UiFactory, ViewSetElementsMoveIntoLayersAndKeepTheirName) {
    platform::testing::Harness h;
    foundation::ViewSpec s;
    s.type = "rect";
    s.name = "panel";
    s.w = 30;
    s.h = 30;
    // The rectangle starts as a child of the set's own group, and the item's builder hands that
    // same object to the factory.
    auto set = foundation::ViewManager.create({s});
    ui::Params p;
    p.items = {{{"panel", ui::Item{[&] { return ui::Built{set->object("panel")}; }}}}};
    auto g = ui::newGroup(p);
    // An object has one parent, so moving it into the layer empties the set's group. The set still
    // finds it by name.
    EXPECT_EQ(set->group()->numChildren(), 0u);
    EXPECT_EQ(set->object("panel")->parent(), g->display[0].displayGroup.get());
}

// Pins down how a listener that gives no answer (nullopt) decides whether the touch goes on to
// what lies beneath.
TEST(UiFactory, OneSilentListenerStopsTheTouchAListOfThemDoesNot) {
    for (bool asList : {false, true}) {
        platform::testing::Harness h;
        int beneath = 0, heard = 0;
        // Created first, so it lies under the cover. It fills the 480 by 320 content area and
        // counts the touches that get through.
        auto under = platform::newRect(240, 160, 480, 320);
        under->addTouchListener([&](const TouchEvent&) {
            ++beneath;
            return false;
        });
        ui::Fn<TouchEvent> silent = [&](const TouchEvent&) -> ui::Answer {
            ++heard;
            return std::nullopt;
        };
        ui::Params p;
        p.type.touch = true;
        // With one function, no answer stops the touch: heard is 1 and beneath 0. With a list,
        // both functions run and no answer lets it pass: heard is 2 and beneath 1.
        if (asList)
            p.listener.touch = std::vector<ui::Fn<TouchEvent>>{silent, silent};
        else
            p.listener.touch = silent;
        auto cover = platform::newRect(240, 160, 100, 100);
        p.items = {{{"cover", ui::Item{std::shared_ptr<platform::DisplayObject>(cover)}}}};
        auto g = ui::newGroup(p);
        h.touch(platform::TouchPhase::Began, 240, 160);
        h.step();
        EXPECT_EQ(heard, asList ? 2 : 1);
        EXPECT_EQ(beneath, asList ? 1 : 0) << (asList ? "list" : "single");
    }
}

TEST(UiFactory, ListenerFunctionAnswers) {
    TouchEvent e;
    using L = ui::Listener<TouchEvent>;
    auto yes = [](const TouchEvent&) -> ui::Answer { return true; };
    auto no = [](const TouchEvent&) -> ui::Answer { return false; };
    // An empty listener answers false. A list answers true as soon as one of its functions does,
    // and may hold a null entry: no, yes, null gives true, while no, no gives false.
    EXPECT_EQ(ui::listenerFunction(L{}, e), false);
    EXPECT_EQ(ui::listenerFunction(L{ui::Fn<TouchEvent>(yes)}, e), true);
    EXPECT_EQ(ui::listenerFunction(L{std::vector<ui::Fn<TouchEvent>>{no, yes, nullptr}}, e), true);
    EXPECT_EQ(ui::listenerFunction(L{std::vector<ui::Fn<TouchEvent>>{no, no}}, e), false);
}

TEST(UiFactory, ColourRule) {
    platform::testing::Harness h;
    auto r = platform::newRect(0, 0, 10, 10);
    r->setFillColor(10, 20, 30);
    r->alpha = 0.3;
    // Giving alpha alone leaves the fill as it was, so 10, 20, 30 stays and only alpha moves from
    // 0.3 to 0.5.
    ui::setColor(r.get(), {.alpha = 0.5});
    EXPECT_EQ(r->fill.r, 10);
    EXPECT_EQ(r->fill.b, 30);
    EXPECT_DOUBLE_EQ(r->alpha, 0.5);
    // Giving any channel sets the whole colour: the channels left out become 0 and a missing alpha
    // becomes 1, which undoes the 0.5 set above.
    ui::setColor(r.get(), {.r = 255});
    EXPECT_EQ(r->fill.r, 255);
    EXPECT_EQ(r->fill.g, 0);
    EXPECT_EQ(r->fill.b, 0);
    EXPECT_DOUBLE_EQ(r->alpha, 1);
    auto g = platform::newGroup();
    auto inner = platform::newRect(0, 0, 5, 5, g.get());
    // On a group the channels go to the children, while alpha is set on the group itself.
    ui::setColor(g.get(), {.g = 9, .alpha = 0.25});
    EXPECT_EQ(inner->fill.g, 9);
    EXPECT_DOUBLE_EQ(g->alpha, 0.25);
}

TEST(UiFactory, RecordFormItemsAndRemoval) {
    platform::testing::Harness h;
    auto empty = ui::newDisplayObject({});
    ASSERT_TRUE(empty->displayGroup);
    EXPECT_EQ(empty->displayGroup->numChildren(), 0u);
    EXPECT_EQ(empty->v.size.x, 0);

    ui::Params p;
    p.position = {20, 30};
    // A record can itself be an item. Its x of 5 stays relative to the parent at 20, and
    // layerGroup keeps the nested record where display gives the drawn object.
    p.items = {{{"child", ui::Item{[] {
                     return ui::Built{ui::newDisplayObject({.position = {5, 6}})};
                 }}},
                {"pic", ui::Item{[] { return ui::Built{image("P")}; }}}}};
    auto rec = ui::newDisplayObject(p);
    EXPECT_EQ(rec->displayGroup->x, 20);
    EXPECT_EQ(rec->display[0].objects.at("child")->x, 5);
    EXPECT_TRUE(
        std::holds_alternative<std::shared_ptr<ui::DisplayRecord>>(rec->layerGroup[0].at("child")));
    EXPECT_EQ(rec->display[0].objects.at("pic")->anchorX, 0.5);

    // Without a size the background spans the full content width of 480.
    auto bg = ui::newBackground({.color = ui::ColorSpec{.r = 1, .g = 2, .b = 3}});
    ASSERT_TRUE(bg->displayRect);
    EXPECT_EQ(bg->displayRect->width(), 480);
    EXPECT_EQ(bg->displayRect->fill.b, 3);
    auto pic = ui::newLayerObjectItem(
        {.resource = "resource/image/bg_pop.png", .position = {1, 1}, .size = {40, 20}});
    ASSERT_TRUE(pic->displayImage);
    EXPECT_FALSE(pic->displayRect);

    // Held here so that the group can still be asked whether it was removed after the record has
    // let go of it.
    auto group = rec->displayGroup;
    rec->remove();
    ui::remove(bg.get());
    ui::remove(pic.get());
    empty->remove();
    EXPECT_TRUE(group->isRemoved());
    // Nothing may be left to draw, which is why all four results above have to be removed, the
    // empty one included.
    EXPECT_TRUE(h.drawNow().empty());
}

TEST(UiFactory, ButtonSwapsWhileTouched) {
    platform::testing::Harness h;
    auto normal = platform::newRect(0, 0, 40, 40);
    auto over = platform::newRect(0, 0, 40, 40);
    ui::Listeners l;
    l.touch = ui::Fn<TouchEvent>([](const TouchEvent&) -> ui::Answer { return std::nullopt; });
    // The first item shows at rest and the second only between Began and Ended, so exactly one of
    // the two is visible at each check.
    auto b = ui::newButton({ui::Item{std::shared_ptr<platform::DisplayObject>(normal)},
                            ui::Item{std::shared_ptr<platform::DisplayObject>(over)}},
                           l, {100, 100});
    EXPECT_FALSE(over->isVisible);
    h.touch(platform::TouchPhase::Began, 100, 100);
    h.step();
    EXPECT_TRUE(over->isVisible);
    EXPECT_FALSE(normal->isVisible);
    h.touch(platform::TouchPhase::Ended, 100, 100);
    h.step();
    EXPECT_TRUE(normal->isVisible);
}

}  // namespace

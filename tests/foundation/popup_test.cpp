/*
 * Opens each kind of the one shared PopUp() dialog on a test stage and checks what is drawn and
 * what its delegate hears. A fixture installs silent audio and a catalogue record, opens the
 * dialog with a recording delegate, and turns touches into harness steps. Layout tests compare
 * boxes, image files and texts, while behaviour tests follow a press from the button to the
 * recorded event. The dialog, sound, catalogue and preferences are shared state, so one fixture
 * lives at a time and clears up in its destructor.
 */
#include "foundation/popup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/fixtures.h"
#include "foundation/gamedata.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "platform/nullaudio.h"
#include "platform/runtime.h"

namespace {

using namespace foundation;
using platform::TouchPhase;

// Left and top edge plus size in stage units: {90, 80, 315, 145} reaches from 90 to 405 across and
// from 80 to 225 down.
struct Box {
    double left, top, w, h;
};

// Compares the bounds as placed on the stage, after any parent offsets. The small tolerance
// absorbs rounding in the placement arithmetic.
void expectBox(const platform::DisplayObject& o, Box b, const std::string& what) {
    auto got = o.contentBounds();
    EXPECT_NEAR(got.xMin, b.left, 1e-6) << what;
    EXPECT_NEAR(got.yMin, b.top, 1e-6) << what;
    EXPECT_NEAR(got.width(), b.w, 1e-6) << what;
    EXPECT_NEAR(got.height(), b.h, 1e-6) << what;
}

// Cuts off everything before "resource/image/", so expectations don't depend on where the
// resources are installed. A path without that part comes back whole, and a missing image gives
// "(none)", so a failed comparison still prints something useful.
std::string fileOf(const std::shared_ptr<platform::Image>& img) {
    if (!img) return "(none)";
    auto f = img->file();
    auto at = f.find("resource/image/");
    return at == std::string::npos ? f : f.substr(at);
}

// Used as a local variable in plain TESTs rather than through TEST_F, so setup and cleanup sit in
// the constructor and destructor, and a loop can build a fresh one for each row.
struct PopUpFixture : ftest::DocumentsFixture {
    std::shared_ptr<platform::NullAudio> audio;
    std::vector<NotifyEvent> events;
    // Makes the delegate close the dialog from inside its own event, the case where the sender is
    // torn down while still sending.
    bool closeOnEvent = false;

    // The silent audio is set before makeSound(), so the new sound manager plays through it and
    // activePlays() can count the effects.
    PopUpFixture() {
        audio = std::make_shared<platform::NullAudio>(harness.rt().clock(), harness.rt());
        setAudio(audio);
        resetSound();
        makeSound();
        sceneGlobals().SOUND_EFFECT = true;
        installSlot(slotEntry(1000));
    }
    // The catalogue entry of the second item slot, as the version check files it.
    static nlohmann::json slotEntry(nlohmann::json price) {
        nlohmann::json e = {{"code", "PROP_USER_ITEMSLOT"},
                            {"type", "slot"},
                            {"data",
                             {{"name", {{"en", "Item slot"}, {"ko", "아이템 슬롯"}}},
                              {"description", {{"en", "A second slot"}}}}}};
        // A null price leaves the key out altogether, which is how a record without a price is
        // made.
        if (!price.is_null()) e["price"] = price;
        return e;
    }
    // Installs a whole new catalogue each time. Passing nullopt therefore leaves no slot record at
    // all, rather than keeping the previous one.
    static void installSlot(std::optional<nlohmann::json> entry) {
        gamedata::Catalogue c;
        if (entry) c.versions["PROP_USER_ITEMSLOT"] = *entry;
        gamedata::install(c);
    }
    // Runs before the base class and its harness go away. The dialog is removed first because its
    // delegate points back at this object, and the effects switch is restored because one test
    // turns it off.
    ~PopUpFixture() {
        PopUp().remove();
        gamedata::install({});
        resetSound();
        setAudio(nullptr);
        sceneGlobals().SOUND_EFFECT = true;
    }
    void open(const std::string& kind, std::optional<std::string> type = std::nullopt,
              std::optional<std::string> msg = "Download over Wi-Fi?") {
        PopUpParams p;
        p.name = kind;
        p.msg = msg;
        p.type = type;
        // The event is recorded before the dialog may be removed, so a test can still inspect it
        // after the dialog has closed.
        p.delegate = Delegate([this](NotifyEvent& e) {
            events.push_back(e);
            if (closeOnEvent) PopUp().remove();
        });
        PopUp().init(p);
    }
    // Steps the harness after every phase, so one touch is handled before the next is sent.
    void touch(TouchPhase phase, double x, double y) {
        harness.touch(phase, x, y);
        harness.step();
    }
    void click(double x, double y) {
        touch(TouchPhase::Began, x, y);
        touch(TouchPhase::Ended, x, y);
    }
};

TEST(PopUpLayout, EveryKindMatchesItsTable) {
    struct ButtonRow {
        const char* name;
        const char* file;
        Box box;
    };
    // A null type means that none is passed. File and box are checked separately because an image
    // may be drawn at another size: "nogold" shows btn_ok_109x40.png at 100 by 38.
    struct Row {
        const char* kind;
        const char* type;
        const char* board;
        Box boardBox;
        std::vector<ButtonRow> buttons;
    } rows[] = {
        {"default1",
         nullptr,
         "bg_pop.png",
         {90, 80, 315, 145},
         {{"ok", "btn_ok_109x40.png", {250, 178, 109, 40}}}},
        {"default2",
         nullptr,
         "bg_pop.png",
         {90, 80, 315, 145},
         {{"ok", "btn_ok_109x40.png", {200, 180, 109, 40}},
          {"cancel", "btn_cancel.png", {305, 180, 99, 39}}}},
        {"wakeup",
         nullptr,
         "bg_pop.png",
         {90, 80, 315, 145},
         {{"cancel", "btn_cancel.png", {200, 180, 99, 39}},
          {"ok", "btn_ok.png", {305, 180, 100, 38}}}},
        {"nogold",
         nullptr,
         "bg_pop.png",
         {90, 80, 315, 145},
         {{"ok", "btn_ok_109x40.png", {300, 180, 100, 38}}}},
        {"noheart",
         nullptr,
         "bg_pop.png",
         {90, 80, 315, 145},
         {{"ok", "btn_ok_109x40.png", {305, 178, 109, 40}}}},
        {"tutorial",
         "main",
         "bg_tutorial_clear.png",
         {90, 80, 315, 143},
         {{"start", "btn_game_start.png", {250, 178, 139, 37}}}},
        {"tutorial",
         "option",
         "bg_tutorial_clear.png",
         {90, 80, 315, 143},
         {{"ok", "btn_ok_109x40.png", {250, 178, 109, 40}}}},
        {"unlock",
         nullptr,
         "bg_shop_pop.png",
         {90, 50, 315, 195},
         {{"unlock", "btn_pop_unlock.png", {315, 200, 97, 37}},
          {"cancel", "btn_x.png", {370, 85, 31, 28}}}},
    };
    for (const auto& r : rows) {
        // A new fixture for each row, so no button or text of the previous kind can satisfy a
        // check.
        PopUpFixture f;
        f.open(r.kind, r.type ? std::optional<std::string>(r.type) : std::nullopt);
        const std::string what = std::string(r.kind) + (r.type ? std::string(" ") + r.type : "");
        // One drawing pass is taken up front and reused for both the button count and the stacking
        // order below.
        auto drawn = f.harness.drawNow();
        EXPECT_EQ(fileOf(PopUp().board()), std::string("resource/image/") + r.board) << what;
        expectBox(*PopUp().board(), r.boardBox, what);
        int buttonsShown = 0;
        for (const auto& b : r.buttons) {
            auto button = PopUp().button(b.name);
            ASSERT_TRUE(button && !button->isRemoved()) << what << " " << b.name;
            EXPECT_EQ(fileOf(button->noneImage()), std::string("resource/image/") + b.file)
                << what << " " << b.name;
            expectBox(*button->button(), b.box, what + " " + b.name);
            ++buttonsShown;
        }
        int groupsDrawn = 0;
        // An image whose grandparent is the dialog's group belongs to a button. Each visible
        // button must add exactly one, so a button left over from another kind, or a pressed image
        // drawn with the normal one, would raise the count.
        for (const auto& d : drawn)
            if (d.type == platform::NodeType::Image && d.node->parent() &&
                d.node->parent()->parent() == PopUp().group().get())
                ++groupsDrawn;
        EXPECT_EQ(groupsDrawn, buttonsShown) << what << ": only the kept buttons are drawn";
        // The veil first, the dialog above it.
        ASSERT_FALSE(drawn.empty());
        // The list runs from back to front, so its first entry is the lowest node.
        EXPECT_EQ(drawn.front().node, PopUp().veil().get()) << what;
        // The veil covers the full 480 by 320 stage, which lets it catch touches outside the
        // board.
        expectBox(*PopUp().veil(), {0, 0, 480, 320}, what);
        EXPECT_DOUBLE_EQ(drawn.front().alpha, 0.9);
        EXPECT_EQ(PopUp().veil()->fill.r, 0);
        auto msg = PopUp().text("msg");
        ASSERT_TRUE(msg) << what;
        EXPECT_EQ(msg->font().name, "bold");
        EXPECT_EQ(msg->font().size, 12);
        // Only "unlock" has its own text box, lower and narrower than the one the other kinds
        // share.
        if (std::string(r.kind) == "unlock") {
            expectBox(*msg, {140, 135, 230, 50}, what + " msg");
        } else {
            expectBox(*msg, {130, 115, 240, 50}, what + " msg");
        }
    }
}

TEST(PopUpLayout, PerLanguageImages) {
    PopUpFixture f;
    struct Case {
        const char* lang;
        const char* ok;
        const char* cancel;
    } cases[] = {{"en", "btn_ok_109x40.png", "btn_cancel.png"},
                 {"ko", "btn_ok_109x40_ko.png", "btn_cancel_ko.png"},
                 {"ja", "btn_ok_109x40_ja.png", "btn_cancel_ja.png"}};
    for (const auto& c : cases) {
        // Set before open(), since the images are chosen while the dialog is being built.
        SharedPreference.set("language", c.lang);
        f.open("default2");
        EXPECT_EQ(fileOf(PopUp().button("ok")->noneImage()), std::string("resource/image/") + c.ok);
        // English files carry no suffix and other languages add their code before the extension:
        // "ko" gives btn_ok_over_109x40_ko.png.
        EXPECT_EQ(fileOf(PopUp().button("ok")->overImage()),
                  std::string("resource/image/btn_ok_over_109x40") +
                      (std::string(c.lang) == "en" ? "" : std::string("_") + c.lang) + ".png");
        EXPECT_EQ(fileOf(PopUp().button("cancel")->noneImage()),
                  std::string("resource/image/") + c.cancel);
        f.open("tutorial", "main");
        // The start button and the cross below keep the same file in all three languages.
        EXPECT_EQ(fileOf(PopUp().button("start")->noneImage()),
                  "resource/image/btn_game_start.png");
        f.open("unlock");
        EXPECT_EQ(fileOf(PopUp().button("cancel")->noneImage()), "resource/image/btn_x.png");
        // The cross has no pressed image, so code that swaps images on touch must cope with a null
        // one.
        EXPECT_FALSE(PopUp().button("cancel")->overImage());
    }
}

TEST(PopUpLayout, UnlockShowsTheSlotRecord) {
    PopUpFixture f;
    f.open("unlock");
    expectBox(*PopUp().picture(), {150, 80, 66, 57}, "picture");
    EXPECT_EQ(fileOf(PopUp().picture()), "resource/image/bg_locked_item.png");
    auto name = PopUp().text("name");
    ASSERT_TRUE(name);
    // The record holds an English and a Korean name, and the English one is picked here.
    EXPECT_EQ(name->text(), "Item slot");
    EXPECT_EQ(name->font(), (platform::Font{"bold", 20}));
    EXPECT_EQ(name->color.r, 200);
    EXPECT_EQ(name->color.g, 122);
    EXPECT_EQ(name->color.b, 112);
    // Only the left and top edges are fixed. The width follows from the text, so it is not
    // checked.
    EXPECT_DOUBLE_EQ(name->contentBounds().xMin, 220);
    EXPECT_DOUBLE_EQ(name->contentBounds().yMin, 90);
    auto price = PopUp().text("price");
    ASSERT_TRUE(price);
    // The numeric price 1000 from the fixture's record is shown with a thousands separator.
    EXPECT_EQ(price->text(), "1,000");
    EXPECT_EQ(price->font(), (platform::Font{"bold", 12}));
    EXPECT_DOUBLE_EQ(price->contentBounds().xMin, 165);
    EXPECT_DOUBLE_EQ(price->contentBounds().yMin, 188);
}

TEST(PopUpLayout, UnlockWithoutOrWithOddRecords) {
    PopUpFixture f;
    // Name and price are independent: a record may lack either. Text that is a number is grouped
    // like one, so "25000" shows as "25,000", while "free" is shown as it stands.
    struct Case {
        std::optional<nlohmann::json> entry;
        const char* price;  // null: no price text
        bool named;
    } cases[] = {
        {std::nullopt, nullptr, false},
        {PopUpFixture::slotEntry(nullptr), nullptr, true},
        {PopUpFixture::slotEntry("25000"), "25,000", true},
        {PopUpFixture::slotEntry("free"), "free", true},
        {nlohmann::json{{"code", "PROP_USER_ITEMSLOT"}, {"price", 5}}, "5", false},
    };
    for (const auto& c : cases) {
        PopUpFixture::installSlot(c.entry);
        // Events pile up in the fixture, so they are cleared to let each case expect exactly one.
        f.events.clear();
        f.open("unlock");
        auto price = PopUp().text("price");
        if (c.price) {
            ASSERT_TRUE(price);
            EXPECT_EQ(price->text(), c.price);
        } else {
            EXPECT_FALSE(price);
        }
        EXPECT_EQ(PopUp().text("name") != nullptr, c.named);
        // Falls inside the unlock button, which spans 315 to 412 across and 200 to 237 down. The
        // button works even when there is no record.
        f.click(360, 215);
        ASSERT_EQ(f.events.size(), 1u);
        // The event carries a price exactly when one is displayed, so a delegate has to check for
        // it before use.
        EXPECT_EQ(f.events[0].has("price"), c.price != nullptr);
    }
    // A lookup set by hand answers instead of the catalogue.
    setPopUpCatalogue([](const std::string&) { return nlohmann::json("not a record"); });
    // The lookup returns a string where an object is expected, and the dialog must open without a
    // price rather than fail.
    f.open("unlock");
    EXPECT_FALSE(PopUp().text("price"));
    // Goes back to the installed catalogue. The fixture's destructor does not undo this, so the
    // test has to.
    setPopUpCatalogue(nullptr);
}

TEST(PopUpBehaviour, VeilSwallowsTouchesOutsideTheBoard) {
    PopUpFixture f;
    int beneath = 0;
    // Created before the dialog, so it lies beneath it, and centred on the stage at full size, so
    // any touch that gets through would hit it.
    auto under = platform::newRect(240, 160, 480, 320);
    under->addTouchListener([&](const platform::TouchEvent&) {
        ++beneath;
        return false;
    });
    under->addTapListener([&](const platform::TapEvent&) {
        ++beneath;
        return false;
    });
    f.open("default1");
    f.click(20, 20);
    f.click(120, 100);  // on the board, off the button
    // Taps are a separate kind of event from touches and have to be stopped as well.
    f.harness.tap(20, 300);
    f.harness.step();
    EXPECT_EQ(beneath, 0);
    EXPECT_TRUE(f.events.empty());
}

TEST(PopUpBehaviour, ReleaseSendsAndPlays) {
    PopUpFixture f;
    f.open("default1");
    // Pressed, dragged off and lifted: nothing.
    f.touch(TouchPhase::Began, 300, 195);
    // The press began on the button, but lifting outside it cancels the action, so neither event
    // nor sound may follow.
    f.touch(TouchPhase::Moved, 20, 20);
    f.touch(TouchPhase::Ended, 20, 20);
    EXPECT_TRUE(f.events.empty());
    EXPECT_TRUE(PopUp().isOpen());
    EXPECT_EQ(f.audio->activePlays(), 0);
    f.click(300, 195);
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].name, "popup");
    EXPECT_EQ(f.events[0].phase, "ok");
    EXPECT_EQ(f.events[0].target.get(), &PopUp());
    // Only the unlock button adds a price, and this kind has none.
    EXPECT_FALSE(f.events[0].has("price"));
    EXPECT_EQ(f.audio->activePlays(), 1);
    EXPECT_TRUE(Sound()->cache().count("resource/sound/ui_button.wav"));
    // The delegate did not close it: a second release sends again.
    f.harness.advance(100);
    f.click(300, 195);
    EXPECT_EQ(f.events.size(), 2u);
}

TEST(PopUpBehaviour, UnlockCarriesThePriceCancelDoesNot) {
    PopUpFixture f;
    f.open("unlock");
    f.click(360, 215);
    // Lands on the cross, which spans 370 to 401 across and 85 to 113 down. The dialog is still
    // open, because this delegate does not close it.
    f.click(385, 100);
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[0].phase, "unlock");
    ASSERT_TRUE(f.events[0].get<nlohmann::json>("price"));
    // The event holds the raw number from the record, not the displayed text "1,000".
    EXPECT_EQ(*f.events[0].get<nlohmann::json>("price"), 1000);
    EXPECT_EQ(f.events[1].phase, "cancel");
    EXPECT_FALSE(f.events[1].has("price"));
}

TEST(PopUpBehaviour, EffectsOffStillSends) {
    PopUpFixture f;
    sceneGlobals().SOUND_EFFECT = false;
    f.open("nogold");
    f.click(350, 195);
    EXPECT_EQ(f.events.size(), 1u);
    // The switch silences the effect only. The event is sent regardless.
    EXPECT_EQ(f.audio->activePlays(), 0);
}

TEST(PopUpBehaviour, RemoveFromTheEventClosesOnce) {
    PopUpFixture f;
    f.closeOnEvent = true;
    f.open("wakeup");
    // In "wakeup" the two buttons are swapped: cancel covers 200 to 299 across, so this point hits
    // it, whereas in "default2" the same point would hit ok.
    f.click(250, 195);
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].phase, "cancel");
    EXPECT_FALSE(PopUp().isOpen());
    // Removing a closed dialog is allowed and does nothing.
    PopUp().remove();
    // Nothing is left on the stage, the veil included, so touches reach the scene again.
    EXPECT_TRUE(f.harness.drawNow().empty());
    f.click(250, 195);
    EXPECT_EQ(f.events.size(), 1u);
}

TEST(PopUpBehaviour, SecondInitLeavesOneVeilAndOneBoard) {
    PopUpFixture f;
    f.open("default2");
    f.open("default2");
    // Each init() replaces the open dialog without a remove() in between, even when the kind
    // changes.
    f.open("noheart");
    EXPECT_EQ(f.harness.findAll("popup_veil").size(), 1u);
    EXPECT_EQ(f.harness.findAll("popup").size(), 1u);
    int boards = 0;
    // Every board in the layout table is 315 wide and no button is, so the width is enough to pick
    // out boards.
    for (const auto& d : f.harness.drawNow())
        if (d.type == platform::NodeType::Image && d.bounds.width() == 315) ++boards;
    EXPECT_EQ(boards, 1);
    // Being replaced is not an answer from the user, so the delegate hears nothing.
    EXPECT_TRUE(f.events.empty());
    EXPECT_EQ(PopUp().kind(), "noheart");
}

TEST(PopUpBehaviour, UnknownKindIsAProgrammingError) {
    PopUpFixture f;
    EXPECT_THROW(f.open("default3"), std::logic_error);
    EXPECT_FALSE(PopUp().isOpen());
    f.open("default1");
    // The kind is checked before anything is torn down, so a bad name leaves the open dialog as it
    // was.
    EXPECT_THROW(f.open("nope"), std::logic_error);
    EXPECT_TRUE(PopUp().isOpen());
    EXPECT_EQ(PopUp().kind(), "default1");
}

}  // namespace

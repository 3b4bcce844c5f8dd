/*
 * Draws the start screen's frame and stage column, and leads a tap on a stage or on the close
 * button to one report to the delegate. `init` runs `build` and then `show`, which needs the
 * groups `build` made. Each way out is a `Road`: `sendPending` first sends the purchases waiting
 * in `check`, then `pendingSent` reports or asks the server for the game start. The global
 * GAME_START is the guard over the stage roads: a stage tap clears it, and a road that fails must
 * set it again. Network answers may arrive after the screen has closed, so they hold it weakly and
 * test `removed_`.
 */
#include "play/start.h"

#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/datamanager.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "platform/alert.h"
#include "platform/display.h"
#include "platform/runtime.h"

namespace play {

namespace {

using foundation::TempPreference;

// Rows are 34 high and start every 38, which leaves 4 between them.
constexpr double kStageX = 300, kStageY = 60, kStageGap = 38, kStageW = 150, kStageH = 34;

void playButtonSound() {
    if (auto* player = foundation::Sound()) player->play("ui_button.wav");
}

void showIndicator() {
    if (auto* rt = platform::Runtime::currentOrNull())
        platform::Alerts::of(*rt).setActivityIndicator(true);
}

// A stage road that ends without a game start opens the road again.
void reopenRoad() {
    // These flags are global and outlive the screen: with GAME_START left false, `onStage` would
    // ignore taps on the next start screen as well.
    auto& g = foundation::sceneGlobals();
    g.GAME_START = true;
    g.BACK_KEY = true;
}

}  // namespace

std::shared_ptr<foundation::CustomButton> StartScreen::makeButton(
    const std::string& name, const std::string& none, const std::string& over, double x, double y,
    double w, double h, platform::Group& parent, void (StartScreen::*act)(const std::string&)) {
    foundation::ButtonParams p;
    p.none = none;
    p.over = over;
    p.x = x;
    p.y = y;
    p.w = w;
    p.h = h;
    p.id = name;
    // The screen owns its buttons through its maps, so a strong pointer in the callback would form
    // a cycle and neither would be freed.
    std::weak_ptr<StartScreen> weak = std::static_pointer_cast<StartScreen>(self());
    p.onEvent = [weak, act, name](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        // This strong pointer also holds the screen while the action runs, which may end in
        // `remove` through a report.
        auto self = weak.lock();
        if (!self || self->removed_) return;
        playButtonSound();
        ((*self).*act)(name);
    };
    auto b = foundation::CustomButton::create(std::move(p));
    if (b->button()) {
        b->button()->name = name;
        parent.insert(b->button());
    }
    return b;
}

void StartScreen::report(const std::string& phase) {
    if (removed_) return;
    // The receiver removes this screen while the report runs.
    auto hold = self();
    // A copy, because `remove` clears `delegate` while the receiver is still at work.
    const foundation::Delegate to = delegate;
    foundation::NotifyEvent e;
    e.name = "start";
    e.phase = phase;
    e.target = hold;
    foundation::notify(to, e);
}

void StartScreen::build() {
    auto& rt = platform::Runtime::current();
    // Later children are drawn over earlier ones, so the order of creation here is the stacking
    // order: mask, board, backgrounds, then the groups with the contents.
    viewGroup_ = platform::newGroup();
    viewGroup_->name = "start";
    mask = platform::newRect(0, 0, rt.contentWidth(), rt.contentHeight(), viewGroup_.get());
    mask->name = "start_mask";
    mask->anchorX = mask->anchorY = 0;
    mask->setFillColor(0, 0, 0);
    mask->alpha = 0.9;
    // The lobby lies below: no touch may reach it, nor a gap between the buttons.
    mask->addTouchListener([](const platform::TouchEvent&) { return true; });
    mask->addTapListener([](const platform::TapEvent&) { return true; });
    board = foundation::imageResize("resource/image/board.png", 10, 8, 460, 304, viewGroup_.get());
    if (board) board->name = "board";

    auto background = [&](const char* path, double x, double y, double w, double h,
                          double alpha) {
        if (auto img = foundation::imageResize(path, x, y, w, h, viewGroup_.get())) {
            img->alpha = alpha;
            backgrounds_.push_back(img);
        }
    };
    // Behind the item panel and behind the stage column.
    background("resource/image/bg_invite.png", 18, 26, 268, 276, 0.3);
    background("resource/image/bg_invite.png", 292, 44, 166, 240, 0.3);
    background("resource/image/bg_my_item.png", 24, 42, 126, 58, 1);
    background("resource/image/bg_item_info.png", 200, 42, 80, 202, 1);

    selectGroup = platform::newGroup(viewGroup_.get());
    selectGroup->name = "selectGroup";
    // Lifts the stage column and the hearts together: the heart text at 38 lands at 30, level with
    // the gold text, and the first stage row at 60 lands at 52.
    selectGroup->y = -8;
    goldGroup = platform::newGroup(viewGroup_.get());
    goldGroup->name = "goldGroup";
    if (auto icon = foundation::imageResize("resource/image/img_gold.png", 350, 22, 17, 17,
                                            goldGroup.get()))
        icon->name = "img_gold";
    platform::TextOptions t;
    t.text = foundation::comma_value(foundation::DataManager::getGold());
    t.font = "bold";
    t.fontSize = 12;
    t.parent = goldGroup.get();
    txtGold = platform::newText(t);
    txtGold->name = "txtGold";
    txtGold->anchorX = 0;
    txtGold->anchorY = 0.5;
    txtGold->x = 371;
    txtGold->y = 30;
    itemGroup = platform::newGroup(viewGroup_.get());
    itemGroup->name = "itemGroup";
}

void StartScreen::show() {
    // Before `build` there is no group to draw into, and after `remove` there is none any more.
    if (removed_ || !viewGroup_) return;
    item.btnUi["cancel"] = makeButton("cancel", "resource/image/btn_x.png", "", 436, 10, 31, 28,
                                      *itemGroup, &StartScreen::onClose);
    buildPanel();
    showStages();
    if (auto heart = foundation::imageResize("resource/image/img_heart_on.png", 300, 30, 17, 17,
                                             selectGroup.get()))
        heart->name = "img_heart";
    platform::TextOptions t;
    t.text = TempPreference.get("info", "heart", std::string());
    t.font = "bold";
    t.fontSize = 12;
    t.parent = selectGroup.get();
    txtHeart = platform::newText(t);
    txtHeart->name = "txtHeart";
    txtHeart->anchorX = 0;
    txtHeart->anchorY = 0.5;
    txtHeart->x = 321;
    txtHeart->y = 38;
    viewGroup_->toFront();
    // Opens with the first slot selected, as a tap on it leaves it.
    playButtonSound();
    onSlot("default");
}

void StartScreen::remove() {
    if (removed_) return;
    // Set first, so a nested call returns at once and callbacks that come later find the screen
    // closed.
    removed_ = true;
    // The buttons are removed one by one while their maps still hold them; the maps are emptied
    // further down.
    for (auto* buttons : {&mode.btnMode, &item.btnUi, &item.btnSlot, &item.btnItem})
        for (auto& [name, b] : *buttons) b->remove();
    if (viewGroup_) viewGroup_->removeSelf();
    viewGroup_.reset();
    mask.reset();
    board.reset();
    selectGroup.reset();
    goldGroup.reset();
    itemGroup.reset();
    txtGold.reset();
    txtHeart.reset();
    mode = {};
    item = {};
    defaultSlotItem.reset();
    secondSlotItem.reset();
    border.reset();
    itemName.reset();
    description.reset();
    price.reset();
    txtLevel.reset();
    levelPrice.reset();
    backgrounds_.clear();
    // Last link to the receiver; a report already running works on its own copy.
    delegate = nullptr;
}

// ---- the stage column ----

void StartScreen::showStages() {
    const auto& modes = foundation::sceneGlobals().GAMEMODE;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const auto& row = modes[i];
        // With a gap of 38 the third row (i = 2) starts at 60 + 76 = 136 inside the group.
        const double y = kStageY + kStageGap * static_cast<double>(i);
        const std::string base = "resource/image/btn_level_" + row.name;
        // Only the presence of the entry opens a stage; its value is not looked at here.
        const bool open = TempPreference.get("game", row.code).has_value();
        // The first stage gets no "off" picture. The others get one even when open, but hidden, so
        // it can be shown or hidden later through `imgInac`.
        if (i > 0) {
            auto off = foundation::imageResize(foundation::convertLanguage(base + "_off"), kStageX,
                                               y, kStageW, kStageH, selectGroup.get());
            if (off) {
                off->name = row.code + "_off";
                off->isVisible = !open;
                mode.imgInac[row.code] = off;
            }
        }
        auto button = makeButton(row.code, foundation::convertLanguage(base + "_on_none"),
                                 foundation::convertLanguage(base + "_on_over"), kStageX, y,
                                 kStageW, kStageH, *selectGroup, &StartScreen::onStage);
        mode.btnMode[row.code] = button;
        // A closed stage still gets its button, hidden under the lock picture, so `btnMode` has an
        // entry for every row.
        if (!open) {
            if (button->button()) button->button()->isVisible = false;
            auto lock = foundation::imageResize("resource/image/img_level_lock.png", kStageX, y,
                                                kStageW, kStageH, selectGroup.get());
            if (lock) {
                lock->name = row.code + "_lock";
                mode.imgLock[row.code] = lock;
            }
        }
    }
}

void StartScreen::onStage(const std::string& code) {
    auto& g = foundation::sceneGlobals();
    // A game start is already under way.
    if (!g.GAME_START) return;
    // Closed before any request goes out, so a second tap on this or another stage cannot start a
    // second game.
    g.GAME_START = false;
    const double heart = foundation::DataManager::getHeart().value_or(0);
    TempPreference.set("game", "stage", code);
    TempPreference.set("game", "gain_gold", nullptr);
    g.BACK_KEY = false;
    // An unknown heart count was turned into 0 above, so it ends here too. The guard is opened
    // before the report, as no request follows that could open it later.
    if (!(heart > 0)) {
        g.GAME_START = true;
        report("noheart");
        return;
    }
    // An entry under "firstgame", whatever its value, sends the player to the tutorial, which
    // skips the `gamestart` request.
    sendPending(TempPreference.get("info", "firstgame") ? Road::Tutorial : Road::Start);
}

void StartScreen::onClose(const std::string&) {
    // Closing leaves the stage flags untouched, which is why the failure paths have nothing to
    // reopen for `Road::Close`.
    sendPending(Road::Close);
}

void StartScreen::sendPending(Road road) {
    // With nothing to send, the road goes on within this same call, without a request.
    if (check.empty()) {
        pendingSent(road);
        return;
    }
    showIndicator();
    std::weak_ptr<StartScreen> weak = std::static_pointer_cast<StartScreen>(self());
    foundation::network::trade(
        [weak, road](foundation::NotifyEvent& e) {
            auto self = weak.lock();
            if (!self || self->removed_) {
                // Nobody is left to report to, but the global guard must still be opened for the
                // next screen.
                if (road != Road::Close) reopenRoad();
                return;
            }
            const int code = e.code.value_or(400);
            if (code == 200) {
                // Emptied before the road goes on: if `gamestart` then fails, the screen stays
                // open and the next tap must not send the same purchases again.
                self->check.clear();
                self->pendingSent(road);
                return;
            }
            if (code != 300) {
                // The purchases stay queued for the next try; the server has none of them.
                self->pendingFailed(road);
                return;
            }
            // Code 300 is handled apart from other failures: the local shop and equipment entries
            // are set to null, the user's data is asked for anew, and the road goes on only if
            // that request answers 200.
            const auto& g = foundation::sceneGlobals();
            for (const auto* table : {&g.ABILITY, &g.ELEMENTAL})
                for (const auto& row : *table) TempPreference.set("shop", row.code, nullptr);
            TempPreference.set("shop", "PROP_VAROZ_LV", nullptr);
            TempPreference.set("equip", "ability", nullptr);
            TempPreference.set("equip", "elemental", nullptr);
            showIndicator();
            foundation::network::userInfo([weak, road](foundation::NotifyEvent& info) {
                auto self = weak.lock();
                // Tested again, since the screen may have closed during this second request.
                if (!self || self->removed_) {
                    if (road != Road::Close) reopenRoad();
                    return;
                }
                if (info.code.value_or(400) == 200) {
                    self->pendingSent(road);
                } else {
                    self->pendingFailed(road);
                }
            });
        },
        check);
}

// Reached only with the purchases settled, so the server knows them before a battle or the
// tutorial begins. Only the `Start` road needs one more request before its report.
void StartScreen::pendingSent(Road road) {
    switch (road) {
    case Road::Close:
        report("cancel");
        break;
    case Road::Tutorial:
        report("tutorial");
        break;
    case Road::Start:
        gameStart();
        break;
    }
}

void StartScreen::pendingFailed(Road road) {
    // The screen stays open; a stage road opens again for the next tap.
    if (road != Road::Close) reopenRoad();
}

void StartScreen::gameStart() {
    showIndicator();
    std::weak_ptr<StartScreen> weak = std::static_pointer_cast<StartScreen>(self());
    foundation::network::gamestart([weak](foundation::NotifyEvent& e) {
        auto self = weak.lock();
        if (!self || self->removed_) {
            reopenRoad();
            return;
        }
        if (e.code.value_or(400) == 200) {
            // GAME_START stays false on success, so further stage taps are refused while the
            // receiver moves on to the battle.
            self->report("start");
        } else {
            // The screen stays open here without a report, and the player may pick a stage again.
            reopenRoad();
        }
    });
}

namespace start {

std::shared_ptr<StartScreen> init(foundation::Delegate delegate) {
    // The shared_ptr must exist before `build` and `show`, because `makeButton` takes a weak
    // pointer from `self()`. The callbacks here hold the screen only weakly, so the caller has to
    // keep the returned pointer.
    auto s = std::make_shared<StartScreen>();
    s->delegate = std::move(delegate);
    s->build();
    s->show();
    return s;
}

}  // namespace start
}  // namespace play

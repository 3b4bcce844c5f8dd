/*
 * Builds the main lobby tab out of stored preferences: gold and heart numbers, the equipped
 * figure, the ranking board, the message badge, and whichever one-time popups have their flag set.
 * init() must make the shared object before show() runs, since the children receive it as their
 * delegate. Button releases and relayed child events leave through one report function as "home"
 * events, while refresh() reads the stored numbers again and redraws. Callbacks hold the tab
 * weakly and check its removed flag. Some views stand outside the tab's main group, so remove()
 * takes those down one by one.
 */
#include "lobby/home.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <vector>

#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedlog.h"
#include "foundation/addednetwork.h"
#include "foundation/config.h"
#include "foundation/custombutton.h"
#include "foundation/datamanager.h"
#include "foundation/jsonparse.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "lobby/menubarlayout.h"
#include "platform/alert.h"
#include "platform/remoteimage.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "play/scenechecks.h"

namespace lobby {
namespace {

using foundation::Anchor;
using foundation::SharedPreference;
using foundation::TempPreference;
using foundation::ViewManager;
using foundation::ViewSpec;
using nlohmann::json;

// Positions are in units of a 480 by 320 screen. The gold box ends at 332 + 140 = 472, and the
// invite button at 272 + 56 = 328, four units short of the gold box.
constexpr double kW = 480, kH = 320;

// The gold box at the top right, the invite button left of it.
constexpr double kGoldX = 332, kGoldY = 6, kGoldW = 140, kGoldH = 28;
constexpr double kInviteX = 272, kInviteY = 6, kInviteW = 56, kInviteH = 28;
// The start button in the lower right corner, its stand behind it.
constexpr double kStartX = 338, kStartY = 250, kStartW = 132, kStartH = 62;
// The figure stands above the start button, turned toward the board.
constexpr double kFigureX = 400, kFigureY = 176, kFigureScale = 0.7;
// The board stands right of the menu bar.
constexpr double kBoardX = menubar::kColumnWidth + 4, kBoardY = 42;
constexpr double kBadgeSize = 20;

// The notice area of the server's notices: a portrait box left of the centre.
constexpr double kNoticeX = 190, kNoticeY = 160, kNoticeW = 200, kNoticeH = 280;
constexpr double kCloseSize = 28;

// The order is a priority: show() takes the first flag that is set and stops, so the others stay
// stored for a later visit. The paths have no extension because showPopup() passes them through
// convertLanguage().
const char* kStageFlags[][2] = {
    {"STAGE_ZOMBIEHILL_02", "resource/image/notify_open_nightmare"},
    {"STAGE_ZOMBIEHILL_03", "resource/image/notify_open_hell"},
    {"STAGE_ZOMBIEHILL_04", "resource/image/notify_open_inferno"},
};

void playButton() {
    if (auto* player = foundation::Sound()) player->play("ui_button.wav");
}

// A black veil over the whole screen that takes every touch and tap.
std::shared_ptr<platform::Rect> veil(double alpha, platform::Group* parent = nullptr) {
    auto r = platform::newRect(kW / 2, kH / 2, kW, kH, parent);
    r->setFillColor(0, 0, 0);
    r->alpha = alpha;
    r->isHitTestable = true;
    r->addTouchListener([](const platform::TouchEvent&) { return true; });
    r->addTapListener([](const platform::TapEvent&) { return true; });
    return r;
}

// May be null, so callers test the result before opening an address.
platform::System* urlOpener() {
    return foundation::network::services().system;
}

}  // namespace

// Weighted draw by repetition: the list holds 50 ones, 20 twos, 15 threes, 10 fours and 5 fives,
// 100 entries in all, so each weight reads as a percentage. Index 72 falls in the run from 70 to
// 84 and gives "GAMBLE_BOX_3". The list is built on the first call and kept.
std::string firstRewardBox() {
    static const std::vector<int> draws = [] {
        const int weights[] = {50, 20, 15, 10, 5};
        std::vector<int> list;
        for (int i = 0; i < 5; ++i) list.insert(list.end(), weights[i], i + 1);
        return list;
    }();
    const auto at = foundation::randomInt(0, static_cast<std::int64_t>(draws.size()) - 1);
    return "GAMBLE_BOX_" + std::to_string(draws[static_cast<std::size_t>(at)]);
}

namespace {

// A stored number; text that is no number counts as unset.
std::optional<double> storedNumber(const std::string& section, const std::string& key) {
    if (!TempPreference.get(section, key)) return std::nullopt;
    // NAN is the fallback for text that cannot be read as a number, so the finite test below
    // rejects it together with stored infinities. Callers then choose their own default with
    // value_or().
    const double n = TempPreference.get(section, key, NAN);
    if (!std::isfinite(n)) return std::nullopt;
    return n;
}

// Drops the fraction, so 12.9 shows as "12"; the clamp bounds the magnitude of what is formatted.
std::string wholeText(double n) {
    return foundation::numberText(std::trunc(std::clamp(n, -1e15, 1e15)));
}

// ---- the server's notices, one at a time; they belong to no screen ----

struct NoticeEntry {
    std::string img;
    // Without a link, a tap on the picture only moves on to the next notice.
    std::optional<std::string> link;
};

// Walks through the list one notice at a time. The object has no outside owner: while a notice is
// up, the tap listeners of its own display objects hold it, and clear() breaks that ring by
// removing them. When the list is used up nothing holds the run any more and it is freed.
class NoticeRun : public std::enable_shared_from_this<NoticeRun> {
  public:
    explicit NoticeRun(std::vector<NoticeEntry> list) : list_(std::move(list)) {}

    // Takes down the current notice and puts up the next one. at_ moves forward before anything
    // can fail, so a bad entry is passed over and not tried again.
    void next() {
        clear();
        if (at_ >= list_.size()) return;
        const NoticeEntry entry = list_[at_++];
        ++generation_;
        auto self = shared_from_this();
        veil_ = veil(200.0 / 255.0);
        veil_->name = "notice_veil";
        area_ = platform::newRect(kNoticeX, kNoticeY, kNoticeW, kNoticeH);
        area_->name = "notice_area";
        // The fill is fully transparent, so the area must be made hit-testable explicitly to catch
        // taps.
        area_->setFillColor(0, 0, 0, 0);
        area_->isHitTestable = true;
        area_->addTapListener([self, entry](const platform::TapEvent&) {
            // Nothing before the picture is in.
            if (!self->picture_) return true;
            if (entry.link)
                if (auto* system = urlOpener()) system->openURL(*entry.link);
            self->next();
            return true;
        });
        area_->addTouchListener([](const platform::TouchEvent&) { return true; });
        close_ = platform::newImage("resource/image/btn_webview_x.png", platform::BaseDir::Resource,
                                    kCloseSize, kCloseSize);
        if (close_) {
            close_->name = "notice_close";
            // Centred on the notice's upper right corner, at 190 + 100 = 290 and 160 - 140 = 20.
            // It stays hidden until the picture has arrived.
            close_->x = kNoticeX + kNoticeW / 2;
            close_->y = kNoticeY - kNoticeH / 2;
            close_->isVisible = false;
            close_->addTapListener([self](const platform::TapEvent&) {
                if (self->picture_) self->next();
                return true;
            });
        }
        spinner_ = foundation::addIndicator(area_);

        auto* http = foundation::network::services().http;
        // rfind with position 0 matches only at the start, so this is a prefix test. Other
        // addresses are skipped without a request.
        const bool web = entry.img.rfind("http://", 0) == 0 || entry.img.rfind("https://", 0) == 0;
        if (!http || !web) {
            skipLater();
            return;
        }
        std::weak_ptr<NoticeRun> weak = self;
        // The number ties the request to this notice. clear() and next() both raise the counter,
        // so an answer that arrives after the notice has changed no longer matches.
        const auto generation = generation_;
        platform::loadRemoteImage(
            *http, entry.img,
            [weak, generation](const platform::RemoteImageEvent& e) {
                auto run = weak.lock();
                // A picture for a notice that is gone is dropped.
                if (!run || run->generation_ != generation || !run->area_) {
                    if (e.target) e.target->removeSelf();
                    return;
                }
                run->loaded(e);
            },
            "notice.png", platform::BaseDir::Temporary);
    }

  private:
    void loaded(const platform::RemoteImageEvent& e) {
        // A completed request is not enough: the picture must exist and the status must be 200.
        // Otherwise any delivered object is removed from the stage and the run goes straight on,
        // so a broken notice does not block those after it.
        if (e.isError || !e.target || e.status != 200) {
            if (e.target) e.target->removeSelf();
            foundation::log("notice picture failed", e.url);
            next();
            return;
        }
        if (spinner_) spinner_->remove();
        spinner_.reset();
        // Setting picture_ is what unlocks the tap listeners of the area and the close button,
        // which ignore taps while it is empty.
        picture_ = e.target;
        picture_->name = "notice_picture";
        picture_->setSize(kNoticeW, kNoticeH);
        picture_->x = kNoticeX;
        picture_->y = kNoticeY;
        // The picture sits over the area; the area still takes the tap.
        picture_->toFront();
        // Raised after the picture, which would otherwise cover the quarter of the button that
        // overlaps it.
        if (close_) {
            close_->isVisible = true;
            close_->toFront();
        }
    }

    // A failure inside next(): the next notice comes on the next frame.
    void skipLater() {
        std::weak_ptr<NoticeRun> weak = shared_from_this();
        const auto generation = generation_;
        platform::performWithDelay(0, [weak, generation](const platform::TimerEvent&) {
            if (auto run = weak.lock(); run && run->generation_ == generation) run->next();
        });
        // Holds the run until the timer fires, as the timer itself has only a weak reference;
        // clear() lets go of it.
        keepAlive_ = shared_from_this();
    }

    // Raising the counter first makes pending pictures and timers stale before their targets go.
    // Dropping keepAlive_ comes last because it may be one of the last references to this object.
    void clear() {
        ++generation_;
        if (spinner_) spinner_->remove();
        spinner_.reset();
        if (picture_) picture_->removeSelf();
        if (close_) close_->removeSelf();
        if (area_) area_->removeSelf();
        if (veil_) veil_->removeSelf();
        picture_.reset();
        close_.reset();
        area_.reset();
        veil_.reset();
        keepAlive_.reset();
    }

    // at_ is the index of the next entry to show, not of the one on screen.
    std::vector<NoticeEntry> list_;
    std::size_t at_ = 0;
    std::uint64_t generation_ = 0;
    std::shared_ptr<platform::Rect> veil_, area_;
    std::shared_ptr<platform::Image> close_;
    std::shared_ptr<platform::DisplayObject> picture_;
    std::shared_ptr<foundation::SpinnerIndicator> spinner_;
    std::shared_ptr<NoticeRun> keepAlive_;
};

}  // namespace

// ---- chest overlay ----

void ChestOverlay::remove() {
    // The member is emptied before the view is removed, so a second call finds nothing to do.
    if (auto set = std::exchange(set_, nullptr)) ViewManager.remove(*set);
}

std::shared_ptr<platform::Group> ChestOverlay::viewGroup() const {
    return set_ ? set_->group() : nullptr;
}

// ---- the tab ----

std::shared_ptr<Home> Home::init(foundation::Delegate delegate) {
    // show() calls shared_from_this(), which needs an existing shared owner, so the building
    // cannot happen in the constructor.
    std::shared_ptr<Home> home(new Home());
    home->delegate_ = std::move(delegate);
    home->viewGroup_ = platform::newGroup();
    home->viewGroup_->name = "home";
    // Kept apart from viewGroup_, so the gold display can be ordered and removed on its own;
    // buildMain() fills it.
    home->goldGroup_ = platform::newGroup();
    home->goldGroup_->name = "home_gold";
    home->isClick_ = false;
    home->bg_ = foundation::imageResize("resource/image/bg_main.png", 0, 0, kW, kH,
                                        home->viewGroup_.get());
    foundation::sceneGlobals().BACK_KEY = true;
    home->show();
    return home;
}

std::shared_ptr<battle::PlayerActor> Home::figure() const {
    return character_ ? character_->last() : nullptr;
}

std::shared_ptr<platform::Text> Home::heartsNumber() const {
    return vm_ ? vm_->as<platform::Text>("txtHeart") : nullptr;
}

// Builds the lasting parts first, then the popups, which depend on stored flags. The character's
// group is made before drawCharacter() because the figure is inserted into it, and it goes in
// after the board so that the figure stands in front.
void Home::show() {
    if (removed_) return;
    life_ = Life::init({viewGroup_, foundation::Delegate(std::static_pointer_cast<Home>(
                                        shared_from_this()))});
    board_ = Board::create({kBoardX, kBoardY, foundation::Delegate(std::static_pointer_cast<Home>(
                                                  shared_from_this()))});
    viewGroup_->insert(board_->viewGroup());
    charGroup_ = platform::newGroup(viewGroup_.get());
    charGroup_->name = "home_character";
    drawCharacter();
    drawBadge();
    buildMain();

    // Only the exact text "true" offers the chest. setClick() clears the key once the request has
    // been answered, so a reward that was never claimed is offered again on the next visit.
    if (SharedPreference.get("first_reward", "") == "true") offerChest();
    if (!storedNumber("info", "heart")) TempPreference.add("info", "heart", 0);
    for (const auto& [flag, image] : kStageFlags) {
        if (!TempPreference.get("notify_open", flag)) continue;
        showPopup(image, flag);
        break;
    }
    reviewPrompt();
    if (TempPreference.get("notify_open", "invite")) inviteBubble();
    if (auto stored = TempPreference.get("notify_open", "notice")) {
        // Cleared before the notices are shown, so they appear once even if the player leaves
        // halfway. Text that does not parse becomes a null value, which showViewPopup() ignores.
        TempPreference.set("notify_open", "notice", nullptr);
        auto decoded = foundation::parseJsonText(*stored);
        showViewPopup(decoded ? *decoded : json());
    }
}

// Describes the gold box, the start and invite buttons and the heart number as one list and lets
// the view manager create them. The names matter: heartsNumber() and refresh() find their texts
// again by "txtHeart" and "txtGold".
void Home::buildMain() {
    std::weak_ptr<Home> weak = std::static_pointer_cast<Home>(shared_from_this());
    const double gold = storedNumber("info", "gold").value_or(0);
    const double heart = storedNumber("info", "heart").value_or(0);

    std::vector<ViewSpec> list;
    ViewSpec bgGold;
    bgGold.type = "image";
    bgGold.name = "bgGold";
    bgGold.img = "resource/image/bg_gold_box.png";
    bgGold.x = kGoldX;
    bgGold.y = kGoldY;
    bgGold.w = kGoldW;
    bgGold.h = kGoldH;
    list.push_back(bgGold);

    ViewSpec icGold;
    icGold.type = "image";
    icGold.name = "icGold";
    icGold.img = "resource/image/img_gold.png";
    icGold.x = kGoldX + 8;
    icGold.y = kGoldY + kGoldH / 2;
    icGold.w = 17;
    icGold.h = 17;
    icGold.align = Anchor::CenterLeft;
    list.push_back(icGold);

    ViewSpec txtGold;
    txtGold.type = "text";
    txtGold.name = "txtGold";
    txtGold.string = foundation::comma_value(std::trunc(gold));
    txtGold.x = kGoldX + kGoldW - 10;
    txtGold.y = kGoldY + kGoldH / 2;
    txtGold.align = Anchor::CenterRight;
    txtGold.size = 13;
    txtGold.color = {255, 230, 140};
    list.push_back(txtGold);

    ViewSpec bgStart;
    bgStart.type = "image";
    bgStart.name = "bgStart";
    bgStart.img = "resource/image/obj_main_start.png";
    bgStart.x = kStartX - 10;
    bgStart.y = kStartY - 14;
    bgStart.w = kStartW + 20;
    bgStart.h = kStartH + 20;
    list.push_back(bgStart);

    ViewSpec start;
    start.type = "button";
    start.name = "start";
    start.none = "resource/image/btn_main_start_none.png";
    start.over = "resource/image/btn_main_start_over.png";
    start.x = kStartX;
    start.y = kStartY;
    start.w = kStartW;
    start.h = kStartH;
    // The heart number is a separate text lying over the button, so it has to follow the pressed
    // picture by hand: down by kPressDrop on a press, back to kHeartY on "pressover" or release.
    // Only a release reports "start".
    start.onEvent = [weak](const foundation::ButtonEvent& e) {
        auto self = weak.lock();
        if (!self || self->removed_) return;
        auto number = self->heartsNumber();
        if (e.phase == "press" || e.phase == "pressin") {
            if (number) number->y = kHeartY + kPressDrop;
        } else if (e.phase == "pressover") {
            if (number) number->y = kHeartY;
        } else if (e.phase == "release") {
            if (number) number->y = kHeartY;
            playButton();
            self->report("start");
        }
    };
    list.push_back(start);

    ViewSpec invite;
    invite.type = "button";
    invite.name = "invite";
    invite.none = foundation::convertLanguage("resource/image/btn_main_invite_none");
    invite.over = foundation::convertLanguage("resource/image/btn_main_invite_over");
    invite.x = kInviteX;
    invite.y = kInviteY;
    invite.w = kInviteW;
    invite.h = kInviteH;
    invite.onEvent = [weak](const foundation::ButtonEvent& e) {
        auto self = weak.lock();
        if (!self || self->removed_ || e.phase != "release") return;
        playButton();
        self->report("invite");
    };
    list.push_back(invite);

    ViewSpec txtHeart;
    txtHeart.type = "text";
    txtHeart.name = "txtHeart";
    txtHeart.string = wholeText(heart);
    txtHeart.x = kHeartX;
    txtHeart.y = kHeartY;
    txtHeart.align = Anchor::Center;
    txtHeart.size = 18;
    txtHeart.color = {255, 255, 255};
    list.push_back(txtHeart);

    vm_ = ViewManager.create(list);
    // These three move out of the created view into the gold group. Since that group is not a
    // child of viewGroup_, remove() has to take it down separately.
    for (const char* name : {"bgGold", "txtGold", "icGold"})
        if (auto o = vm_->object(name)) goldGroup_->insert(o);
    viewGroup_->insert(vm_->group());
}

// Runs on the first show and again on each refresh, always dropping the old figure and building a
// new one, so a changed class or weapon shows at once.
void Home::drawCharacter() {
    if (character_) character_->remove();
    character_ = battle::PlayerView::init(
        {.flip = true,
         .big = true,
         .delegate = foundation::Delegate(std::static_pointer_cast<Home>(shared_from_this()))});
    auto cls = foundation::DataManager::getClass();
    // Without a class there is nothing to draw: the view exists but no figure is created, and the
    // rest of the tab still works.
    if (!cls) {
        foundation::log(TempPreference.get("equip", "class", "") +
                        " ca  weapon cannot be create PlayerView");
        return;
    }
    std::string weapon;
    // The equipped weapon is stored as JSON text. If it is missing, does not parse, is no object
    // or is not known to the data manager, weapon stays empty and the class's own picture is used
    // below.
    if (auto stored = TempPreference.get("equip", "weapon")) {
        auto decoded = foundation::parseJsonText(*stored);
        if (decoded && decoded->is_object())
            if (auto info = foundation::DataManager::getWeaponInfo(*decoded))
                weapon = info->itemPath;
    }
    if (weapon.empty()) {
        const json& r = cls->resource;
        // Each level is checked before it is read, since the resource data may lack any of them;
        // weapon may therefore still be empty when the figure is created.
        if (r.is_object() && r.contains("ware") && r["ware"].is_object() &&
            r["ware"].contains("big") && r["ware"]["big"].is_string())
            weapon = r["ware"]["big"].get<std::string>();
    }
    auto figure = character_->create(
        {cls->code, weapon, kFigureX, kFigureY, std::pair{kFigureScale, kFigureScale}});
    if (figure && figure->group) charGroup_->insert(figure->group);
}

// Called on show and on refresh. A positive count creates whichever pieces are missing and
// otherwise just changes the text; a count of zero or an unset one removes the whole badge.
void Home::drawBadge() {
    const double n = storedNumber("info", "hasmessage").value_or(0);
    if (n > 0) {
        const auto corner = menubar::tabBounds(menubar::kMessageTab);
        // The offsets push the badge two units out of the tab's upper right corner: with a size of
        // 20 the centre is at xMax - 8 and yMin + 8, so the edges reach xMax + 2 and yMin - 2.
        const double cx = corner.xMax - kBadgeSize / 2 + 2, cy = corner.yMin + kBadgeSize / 2 - 2;
        if (!badgeGroup_) {
            badgeGroup_ = platform::newGroup();
            badgeGroup_->name = "home_badge";
        }
        if (!badgeBack_) {
            badgeBack_ = platform::newImage("resource/image/bg_badge.png",
                                            platform::BaseDir::Resource, kBadgeSize, kBadgeSize,
                                            badgeGroup_.get());
            if (badgeBack_) {
                badgeBack_->x = cx;
                badgeBack_->y = cy;
            }
        }
        if (!badgeCnt_) {
            platform::TextOptions t;
            t.font = "bold";
            t.fontSize = 11;
            t.align = platform::TextAlign::Center;
            t.x = cx;
            t.y = cy;
            t.parent = badgeGroup_.get();
            badgeCnt_ = platform::newText(t);
            badgeCnt_->name = "home_badge_count";
            badgeCnt_->setTextColor(255, 255, 255);
        }
        badgeCnt_->setText(wholeText(n));
        // The badge has its own group on the stage, so it must be raised above the views that were
        // built or redrawn since.
        badgeGroup_->toFront();
        return;
    }
    if (badgeGroup_) badgeGroup_->removeSelf();
    badgeGroup_.reset();
    badgeBack_.reset();
    badgeCnt_.reset();
}

// The overlay stands on the stage and not in viewGroup_, so it covers the other tab views and has
// to be removed through reward_.
void Home::offerChest() {
    std::weak_ptr<Home> weak = std::static_pointer_cast<Home>(shared_from_this());
    std::vector<ViewSpec> list;
    ViewSpec mask;
    mask.type = "rect";
    mask.name = "mask";
    mask.x = kW / 2;
    mask.y = kH / 2;
    mask.w = kW;
    mask.h = kH;
    mask.align = Anchor::Center;
    mask.color = {0, 0, 0};
    mask.alpha = 0.98;
    // The mask takes each touch and tap, so nothing under the overlay reacts while the chest is
    // offered.
    mask.touchEvent = [](const platform::TouchEvent&) { return true; };
    mask.tapEvent = [](const platform::TapEvent&) { return true; };
    list.push_back(mask);

    ViewSpec chestBg;
    chestBg.type = "image";
    chestBg.name = "bg";
    chestBg.img = "resource/image/bg_random_chest.png";
    chestBg.x = kW / 2;
    chestBg.y = kH / 2;
    chestBg.w = 300;
    chestBg.h = 220;
    chestBg.align = Anchor::Center;
    list.push_back(chestBg);

    ViewSpec bubble;
    bubble.type = "image";
    bubble.name = "bubble";
    bubble.img = "resource/image/img_random_chest_speechbubble.png";
    bubble.x = 168;
    bubble.y = 96;
    bubble.w = 180;
    bubble.h = 70;
    bubble.align = Anchor::Center;
    list.push_back(bubble);

    ViewSpec text;
    text.type = "text";
    text.name = "txtBubble";
    text.string = foundation::lc("app_first_reward");
    text.x = 168;
    text.y = 92;
    text.w = 156;
    text.align = Anchor::Center;
    text.font = "default";
    text.size = 10;
    text.color = {40, 30, 20};
    list.push_back(text);

    ViewSpec chest;
    chest.type = "button";
    chest.name = "chest";
    chest.none = "resource/image/btn_random_chest_none.png";
    chest.over = "resource/image/btn_random_chest_over.png";
    chest.x = kW / 2 - 70;
    chest.y = kH / 2 + 4;
    chest.w = 110;
    chest.h = 90;
    chest.onEvent = [weak](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        if (auto self = weak.lock(); self && !self->removed_) self->chestReleased();
    };
    list.push_back(chest);

    auto set = ViewManager.create(list);
    set->group()->name = "home_chest";
    if (auto m = set->object("mask")) m->isHitTestable = true;
    // Wrapped as an event target because it travels with the "reward" report, which lets the
    // receiver take the overlay down.
    reward_ = std::make_shared<ChestOverlay>(set);
}

void Home::chestReleased() {
    // isClick_ locks the chest from the first release until the inventory check fails or
    // setClick(false) is called, so a double press cannot send two requests.
    if (isClick_ || !reward_ || reward_->isRemoved()) return;
    isClick_ = true;
    // Drawn on each accepted press, so a press after a full inventory may give another box than
    // the one before.
    const std::string boxCode = firstRewardBox();
    auto* checks = play::sceneChecks(delegate_);
    if (!checks) {
        isClick_ = false;
        return;
    }
    std::weak_ptr<Home> weak = std::static_pointer_cast<Home>(shared_from_this());
    checks->checkInven([weak, boxCode](bool room) {
        // The answer may come later, when the tab or the overlay is already gone, so both are
        // checked again before anything is reported.
        auto self = weak.lock();
        if (!self || self->removed_) return;
        if (!room) {
            // The key stays, so the next lobby entry offers the chest again.
            self->isClick_ = false;
            return;
        }
        if (!self->reward_ || self->reward_->isRemoved()) {
            self->isClick_ = false;
            return;
        }
        // Set before the report, since the receiver may call setClick(false) while the report is
        // still running, and that call must already see the request.
        self->rewardAsked_ = true;
        self->report("reward", {{"boxCode", boxCode}}, self->reward_);
    });
}

// Releasing the lock also settles the reward, but only if a chest request was reported. Locking,
// or releasing without such a request, touches no stored value.
void Home::setClick(bool click) {
    isClick_ = click;
    if (click || !rewardAsked_) return;
    // The server has answered the chest request: the one-time reward is spent, and a tutorial
    // played again (a refused game start leads back to it) offers it no more.
    rewardAsked_ = false;
    SharedPreference.set("first_reward", nullptr);
    SharedPreference.set("first_reward_taken", "true");
    // Saved at once, so the spent reward does not depend on a later save.
    SharedPreference.save();
}

void Home::reviewPrompt() {
    double count = SharedPreference.get("launch_count", 1.0);
    if (!std::isfinite(count)) count = 1;
    // Strictly more than five: a count of 5 stays quiet and 6 asks. Written as a negated
    // comparison after the finite test, with 1 standing in for an unusable count.
    if (!(count > 5) || SharedPreference.get("popup_visible", "") == "false") return;
    platform::showAlert("", foundation::lc("popup_review"),
                        {foundation::lc("app_yes"), foundation::lc("app_no"),
                         foundation::lc("app_late")},
                        [](const platform::AlertEvent& e) {
                            // Other ways of closing the alert change nothing, so the prompt can
                            // return on the next visit. The listener refers to no tab, so it may
                            // run after this one has been removed.
                            if (e.action != "clicked") return;
                            if (e.index == 1) {
                                std::string name =
                                    SharedPreference.getEnviroment().platform_name;
                                // The comparison below uses lower case, so "iPhone OS" and
                                // "Android" both match. Another platform yields an empty address
                                // and opens nothing, yet the prompt still counts as answered.
                                std::transform(name.begin(), name.end(), name.begin(),
                                               [](unsigned char c) { return std::tolower(c); });
                                const auto& c = foundation::config();
                                const std::string url = name == "android"     ? c.storeUrlAndroid
                                                        : name == "iphone os" ? c.storeUrlIos
                                                                              : "";
                                if (!url.empty())
                                    if (auto* system = urlOpener()) system->openURL(url);
                                SharedPreference.set("popup_visible", "false");
                            } else if (e.index == 2) {
                                SharedPreference.set("popup_visible", "false");
                            }
                            // Reached by all three buttons. The first two also switch the prompt
                            // off for good, so after "late" it comes back once the count has
                            // passed five again.
                            SharedPreference.set("launch_count", 0);
                            SharedPreference.save();
                        });
}

// A small bubble beside the invite button, placed in viewGroup_ so that it leaves with the tab.
void Home::inviteBubble() {
    std::weak_ptr<Home> weak = std::static_pointer_cast<Home>(shared_from_this());
    constexpr double x = 184, y = 38, w = 176, h = 58;
    std::vector<ViewSpec> list;
    ViewSpec back;
    back.type = "image";
    back.name = "bg";
    back.img = "resource/image/bg_main_notice.png";
    back.x = x;
    back.y = y;
    back.w = w;
    back.h = h;
    list.push_back(back);

    ViewSpec text;
    text.type = "text";
    text.name = "txtInvite";
    text.string = foundation::lc("popup_invite_description");
    text.x = x + 10;
    text.y = y + 14;
    // Leaves room for the close button: the text runs from 194 to 326, while the button, centred
    // at 344 and 22 wide, starts at 333.
    text.w = w - 44;
    text.font = "default";
    text.size = 9;
    text.color = {40, 30, 20};
    list.push_back(text);

    auto hide = [weak] {
        if (auto self = weak.lock(); self && !self->removed_) self->hideBubble();
    };
    ViewSpec close;
    close.type = "image";
    close.name = "close";
    close.img = "resource/image/btn_webview_x.png";
    close.x = x + w - 16;
    close.y = y + h / 2 + 4;
    close.w = 22;
    close.h = 22;
    close.align = Anchor::Center;
    close.tapEvent = [hide](const platform::TapEvent&) {
        hide();
        return true;
    };
    // One press may reach both listeners. That does no harm, since hiding twice and clearing the
    // flag twice give the same result.
    close.touchEvent = [hide](const platform::TouchEvent& e) {
        if (e.phase == platform::TouchPhase::Ended) hide();
        return true;
    };
    list.push_back(close);

    notice_ = ViewManager.create(list);
    notice_->group()->name = "home_invite";
    viewGroup_->insert(notice_->group());
}

// The view is only hidden here and stays in notice_ until remove(); clearing the flag is what
// stops the bubble from coming back on the next visit.
void Home::hideBubble() {
    if (notice_ && notice_->group()) notice_->group()->isVisible = false;
    TempPreference.set("notify_open", "invite", nullptr);
}

namespace {
// The stage notice's OK button (one notice at a time); its own listener holds it only weakly.
std::shared_ptr<foundation::CustomButton>& stageNoticeButton() {
    static std::shared_ptr<foundation::CustomButton> button;
    return button;
}
}  // namespace

// Shows a stage picture with an OK button over a veil, in a group of its own on the stage. The
// flag is cleared on OK and not when the notice opens, so it is shown again on later visits until
// the player confirms it.
void Home::showPopup(const std::string& imagePath, const std::string& flagKey) {
    auto group = platform::newGroup();
    group->name = "home_stage_notice";
    group->toFront();
    veil(200.0 / 255.0, group.get());
    if (auto picture = platform::newImage(foundation::convertLanguage(imagePath),
                                          platform::BaseDir::Resource, 300, 200, group.get())) {
        picture->name = "stage_notice_picture";
        picture->x = kW / 2;
        picture->y = kH / 2 - 10;
    }
    foundation::ButtonParams ok;
    ok.none = foundation::convertLanguage("resource/image/btn_ok_109x40");
    ok.over = foundation::convertLanguage("resource/image/btn_ok_over_109x40");
    ok.w = 109;
    ok.h = 40;
    // The button is placed by its left edge: 240 - 54.5 = 185.5 centres it.
    ok.x = kW / 2 - ok.w / 2;
    ok.y = kH / 2 + 46;
    std::weak_ptr<platform::Group> weakGroup = group;
    // The tab holds the button; its listener holds it weakly, so nothing keeps itself alive.
    auto holder = std::make_shared<std::weak_ptr<foundation::CustomButton>>();
    ok.onEvent = [weakGroup, flagKey, holder](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        playButton();
        TempPreference.set("notify_open", flagKey, nullptr);
        if (auto g = weakGroup.lock()) g->removeSelf();
        if (auto button = holder->lock()) button->remove();
    };
    // The listener had to be written before the button existed, so it shares the holder, which
    // receives its weak reference only now.
    stageNoticeButton() = foundation::CustomButton::create(std::move(ok));
    *holder = stageNoticeButton();
    if (auto b = stageNoticeButton()->button()) {
        b->name = "stage_notice_ok";
        group->insert(b);
    }
}

// Picks the usable entries out of the server's list. An entry without a text "img_url" is dropped,
// and a "link_url" that is no text counts as no link. If nothing usable is left, no veil appears.
void Home::showViewPopup(const json& list) {
    if (!list.is_array() || list.empty()) return;
    std::vector<NoticeEntry> entries;
    for (const auto& e : list) {
        if (!e.is_object()) continue;
        auto img = e.find("img_url");
        if (img == e.end() || !img->is_string()) continue;
        NoticeEntry n{img->get<std::string>(), std::nullopt};
        if (auto link = e.find("link_url"); link != e.end() && link->is_string())
            n.link = link->get<std::string>();
        entries.push_back(std::move(n));
    }
    if (entries.empty()) return;
    // The temporary owner ends with this statement; by then next() has tied the run to the
    // listeners of its own display objects.
    std::make_shared<NoticeRun>(std::move(entries))->next();
}

// The page opens through the system while a veil with a close button stays in the lobby, so the
// player finds it on return and dismisses it there.
void Home::showWebPopup(const std::string& address) {
    auto group = platform::newGroup();
    group->name = "home_web_notice";
    veil(200.0 / 255.0, group.get());
    if (auto close = platform::newImage("resource/image/btn_webview_x.png",
                                        platform::BaseDir::Resource, kCloseSize, kCloseSize,
                                        group.get())) {
        close->name = "web_notice_close";
        close->x = 20;
        close->y = 24;
        // Held weakly because the group contains the image that owns this listener; a strong
        // reference would keep the group alive in a circle.
        std::weak_ptr<platform::Group> weak = group;
        close->addTapListener([weak](const platform::TapEvent&) {
            if (auto g = weak.lock()) g->removeSelf();
            return true;
        });
    }
    if (auto* system = urlOpener()) system->openURL(address);
}

// Passes child events upward under the tab's own name: "personal" in any phase, "group" only in
// phase "profil". {"group", "profil", data} leaves as {"home", "profil", data} with this tab as
// the target. The reply is null either way.
foundation::Reply Home::notify(foundation::NotifyEvent& event) {
    if (removed_) return nullptr;
    const bool relay = event.name == "personal" || (event.name == "group" && event.phase == "profil");
    if (!relay) return nullptr;
    report(event.phase, event.data);
    return nullptr;
}

void Home::report(const std::string& phase, json data,
                  std::shared_ptr<foundation::EventTarget> target) {
    foundation::NotifyEvent e;
    e.name = "home";
    e.phase = phase;
    // The tab itself is the target unless the caller names another, as the chest request does with
    // its overlay.
    e.target = target ? std::move(target) : shared_from_this();
    e.data = std::move(data);
    // The receiver may remove the tab and drop its last owner during the call. When the target is
    // the chest overlay, the event does not hold the tab, so this reference must.
    auto hold = shared_from_this();
    foundation::notify(delegate_, e);
}

// Brings the numbers, hearts, figure and badge in line with the stored values. The board and open
// popups are left as they are, and unset numbers show as zero.
void Home::refresh() {
    if (removed_) return;
    if (auto t = heartsNumber()) t->setText(wholeText(storedNumber("info", "heart").value_or(0)));
    if (vm_)
        if (auto t = vm_->as<platform::Text>("txtGold"))
            t->setText(foundation::comma_value(std::trunc(storedNumber("info", "gold").value_or(0))));
    if (life_) life_->drawHeart();
    drawCharacter();
    drawBadge();
}

// Can be called more than once. The flag is set before anything is taken down, so a callback
// arriving during the removal already sees the tab as gone.
void Home::remove() {
    if (removed_) return;
    removed_ = true;
    if (stageNoticeButton()) stageNoticeButton()->remove();
    stageNoticeButton().reset();
    if (notice_) ViewManager.remove(*notice_);
    notice_.reset();
    if (vm_) ViewManager.remove(*vm_);
    vm_.reset();
    if (badgeGroup_) badgeGroup_->removeSelf();
    badgeGroup_.reset();
    badgeBack_.reset();
    badgeCnt_.reset();
    if (life_) life_->remove();
    life_.reset();
    if (character_) character_->remove();
    character_.reset();
    if (board_) board_->remove();
    board_.reset();
    // The overlay, the gold group and the badge are not children of viewGroup_ and would stay on
    // the stage if only that group were removed.
    if (reward_) reward_->remove();
    reward_.reset();
    if (goldGroup_) goldGroup_->removeSelf();
    goldGroup_.reset();
    if (viewGroup_) viewGroup_->removeSelf();
    viewGroup_.reset();
    // These two live inside viewGroup_, which has just been removed, so only the references are
    // dropped.
    charGroup_.reset();
    bg_.reset();
    delegate_ = nullptr;
}

}  // namespace lobby

/*
 * Plays a box opening as a timed scene over a near-black mask and tells a delegate which of two
 * buttons the player released. `show` builds the box views first, then the weapon views, then
 * starts `reveal`, which chains timers and transitions so that each stage starts the next from its
 * completion callback. The callbacks hold weak pointers and do nothing once the opening is
 * removed. One shared slot owns the current opening: `init` fills it and `remove` clears it. A
 * weapon that cannot be shown leaves a shorter scene with just the "get" button.
 */
#include "play/boxopen.h"

#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/datamanager.h"
#include "foundation/gamedata.h"
#include "foundation/soundmanager.h"
#include "platform/easing.h"
#include "platform/files.h"
#include "platform/runtime.h"

namespace play::boxopen {

namespace {

using foundation::Anchor;
using foundation::ViewSpec;
using nlohmann::json;

// The slot that owns the current opening, null when there is none. It is returned by reference so
// that `init` can fill it and `remove` can empty it.
std::shared_ptr<Opening>& open() {
    static std::shared_ptr<Opening> o;
    return o;
}

constexpr double kCx = 240, kCy = 160;
constexpr double kAttackX = 122;
constexpr double kOptionX = 232;

// Reads `resource.normal.<part>` of the box's catalogue item. A missing item, a value of the wrong
// type or a path that is not plain and relative gives an empty string, which `catalogueImage`
// turns into no image.
std::string boxImage(const std::string& boxCode, const char* part) {
    auto item = foundation::itemByCode(boxCode);
    if (!item || !item->resource.is_object() || !item->resource.contains("normal")) return "";
    const json& normal = item->resource["normal"];
    if (!normal.is_object() || !normal.contains(part) || !normal[part].is_string()) return "";
    std::string path = normal[part].get<std::string>();
    return platform::isPlainRelativePath(path) ? path : "";
}

// An image of a catalogue path, or nothing when the path is refused or cannot be made.
std::shared_ptr<platform::Image> catalogueImage(const std::string& path, double w, double h,
                                                platform::Group* parent) {
    if (path.empty() || !platform::isPlainRelativePath(path)) return nullptr;
    return platform::newImage(path, platform::BaseDir::Resource, w, h, parent);
}

ViewSpec text(std::string name, std::string string, double x, double y, double size,
              std::vector<int> color = {0, 0, 0}, Anchor align = Anchor::TopLeft) {
    ViewSpec s;
    s.type = "text";
    s.name = std::move(name);
    s.string = std::move(string);
    s.x = x;
    s.y = y;
    s.size = size;
    s.color = std::move(color);
    s.align = align;
    return s;
}

std::string instanceCode(const json& item) {
    if (!item.is_object() || !item.contains("code") || !item["code"].is_string()) return "";
    return item["code"].get<std::string>();
}

}  // namespace

// Stores the parameters and builds nothing: the callbacks made in `show` take weak pointers to
// this object, so a shared_ptr must own it first.
Opening::Opening(Params params) : params_(std::move(params)) {}

void Opening::show() {
    // A second call finds `viewGroup_` set and does nothing, so the scene is built once.
    if (removed_ || viewGroup_) return;
    viewGroup_ = platform::newGroup();
    viewGroup_->name = "boxopen";
    // The order matters: `buildScene` creates the attack group that `buildWeapon` fills, and
    // `buildWeapon` sets `showable_`, `ii_` and `options_`, which `reveal` reads.
    buildScene();
    buildWeapon();
    reveal();
}

void Opening::buildScene() {
    // The button handler is stored in views that the opening itself owns. A strong pointer in it
    // could form a cycle and keep the opening alive, so it is weak and locked for each event.
    std::weak_ptr<Opening> weak = std::static_pointer_cast<Opening>(self());
    auto onButton = [weak](const foundation::ButtonEvent& e) {
        if (e.phase != "release" || !e.evt.is_object()) return;
        if (auto o = weak.lock()) o->report(e.evt.value("name", ""));
    };
    std::vector<ViewSpec> list;
    ViewSpec mask;
    mask.type = "rect";
    mask.name = "mask";
    mask.w = 480;
    mask.h = 320;
    mask.color = {0, 0, 0};
    mask.alpha = 0.98;
    mask.touchEvent = [](const platform::TouchEvent&) { return true; };
    mask.tapEvent = [](const platform::TapEvent&) { return true; };
    list.push_back(std::move(mask));
    // Both buttons share size and height and differ in name, image and x. The right one sits at
    // 480 - 16 - 97 = 367, so it ends at 464 and leaves the same margin of 16 as the left one.
    auto button = [&](const char* name, const char* base, double x) {
        ViewSpec s;
        s.type = "button";
        s.name = name;
        s.none =
            foundation::convertLanguage(std::string("resource/image/btn_item_") + base + "_none");
        s.over =
            foundation::convertLanguage(std::string("resource/image/btn_item_") + base + "_over");
        s.x = x;
        s.y = kCy - 79;
        s.w = 97;
        s.h = 158;
        s.onEvent = onButton;
        return s;
    };
    list.push_back(button("get", "get", 16));
    list.push_back(button("throw", "throw", 480 - 16 - 97));
    vm_ = foundation::ViewManager.create(list);
    vm_->group()->name = "boxScene";

    // The box parts come from the catalogue, whose paths may be refused; those draw nothing.
    const std::string lid = boxImage(params_.boxCode, "lid");
    const std::string body = boxImage(params_.boxCode, "body");
    auto& g = *vm_->group();
    // The lid picture is used twice: this taller-standing open lid waits hidden, and the closed
    // one below is shown first. `reveal` finds both by name among the group's children, so the
    // names must match those it looks for.
    auto boxOpen = catalogueImage(lid, 173, 64, &g);
    if (boxOpen) {
        boxOpen->x = kCx;
        boxOpen->y = kCy - 77;
        boxOpen->name = "boxOpen";
        boxOpen->isVisible = false;
        vm_->keep("boxOpen", boxOpen);
    }
    if (auto boxBody = catalogueImage(body, 173, 98, &g)) {
        boxBody->x = kCx;
        boxBody->y = kCy;
        boxBody->name = "boxBody";
        vm_->keep("boxBody", boxBody);
    }
    if (auto boxClose = catalogueImage(lid, 173, 78, &g)) {
        // Hangs from its top edge, so it flattens toward the top.
        boxClose->anchorY = 0;
        boxClose->x = kCx;
        boxClose->y = kCy - 85;
        boxClose->name = "boxClose";
        vm_->keep("boxClose", boxClose);
    }

    // Bottom to top: the mask, the rays, the glow, the box; the weapon views and the buttons
    // follow.
    auto maskObject = vm_->object("mask");
    // Inserting the mask here takes it out of the scene group, so the rays and the glow can lie
    // between it and the box.
    viewGroup_->insert(maskObject);
    effectGroup_ = platform::newGroup(viewGroup_.get());
    effectGroup_->name = "rays";
    effectGroup_->x = kCx;
    effectGroup_->y = kCy;
    effectGroup_->xScale = effectGroup_->yScale = 0.1;
    for (int i = 0; i < 18; ++i) {
        auto ray = platform::newImage("resource/image/img_light_straight.png",
                                      platform::BaseDir::Resource, 60, 480, effectGroup_.get());
        if (!ray) continue;
        // With the anchor on its top edge each ray turns about the group's centre. Steps of 20
        // degrees over 18 rays close the circle: ray 0 stands at 0, ray 17 at 340.
        ray->anchorY = 0;
        ray->rotation = i * 20;
        ray->blendMode = platform::BlendMode::Add;
    }
    glow_ = platform::newImage("resource/image/img_light_circle.png", platform::BaseDir::Resource,
                               240, 240, viewGroup_.get());
    if (glow_) {
        glow_->name = "glow";
        glow_->x = kCx;
        glow_->y = kCy - 20;
        glow_->xScale = glow_->yScale = 0.01;
        glow_->blendMode = platform::BlendMode::Add;
    }
    viewGroup_->insert(vm_->group());

    // The buttons get a group of their own, so they can be hidden, shown and raised to the front
    // together. It stays invisible until `showButtons`.
    btnGroup_ = platform::newGroup(viewGroup_.get());
    btnGroup_->name = "buttons";
    btnGroup_->isVisible = false;
    for (const char* name : {"get", "throw"})
        if (auto b = vm_->button(name)) btnGroup_->insert(b->button());
    // Has no parent until `reveal` inserts it, which is why `remove` also takes it down by itself.
    attackGroup_ = platform::newGroup();
}

void Opening::buildWeapon() {
    // The weapon is looked up just when the record is an object with a string `code`. If there is
    // no information, `showable_` stays false, `ii_` stays null and `options_` stays empty, and
    // `reveal` takes its short path.
    const std::string code = instanceCode(params_.boxItem);
    auto info = params_.boxItem.is_object() && !code.empty()
                    ? foundation::DataManager::getWeaponInfo(params_.boxItem)
                    : std::nullopt;
    showable_ = info.has_value();
    if (!info) return;
    std::vector<int> color = {255, 255, 255};
    if (info->color) color = {(*info->color)[0], (*info->color)[1], (*info->color)[2]};
    std::vector<ViewSpec> list;
    // The title and the option lines start at y = -20, above the screen, and are slid down by
    // `reveal`.
    list.push_back(text("title", info->name, kCx, -20, 20, color, Anchor::Center));
    for (std::size_t i = 0; i < info->socket_desc.size(); ++i)
        list.push_back(
            text("option" + std::to_string(i + 1), "- " + info->socket_desc[i], kOptionX, -20, 9));
    ii_ = foundation::ViewManager.create(list);
    ii_->group()->name = "weapon";
    if (auto item = catalogueImage(info->itemPath, 341, 162, ii_->group().get())) {
        item->name = "item";
        item->x = kCx;
        item->y = kCy - 30;
        item->xScale = item->yScale = 0.001;
        // Puts the picture under the title and option texts, which were created before it.
        item->toBack();
        ii_->keep("item", item);
    }
    // Keeps the lines in order, so index i here is the view named "option" plus i + 1 and gets the
    // i-th resting place in `reveal`.
    for (std::size_t i = 0; i < info->socket_desc.size(); ++i)
        options_.push_back(ii_->object("option" + std::to_string(i + 1)));

    // The attack block starts 300 points above its place.
    attackGroup_->name = "attack";
    // The texts keep their final positions inside the group, and just the group moves. The lowest
    // one, at 160 + 101 = 261, starts at -39, so the whole block is off the screen until the group
    // slides to y = 0.
    attackGroup_->y = -300;
    std::vector<ViewSpec> attack;
    attack.push_back(
        text("damageTitle", foundation::lc("app_weapon_total_attack"), kAttackX, kCy + 28, 8));
    attack.push_back(
        text("damage", foundation::numberText(info->total_damage), kAttackX, kCy + 38, 20));
    attack.push_back(
        text("defaultTitle", foundation::lc("app_weapon_base_attack"), kAttackX, kCy + 64, 8));
    attack.push_back(text("defaultDamage",
                          foundation::comma_value(foundation::numberText(info->default_damage)),
                          kAttackX, kCy + 75, 8));
    // A zero bonus adds no lines. A positive one gets the "increase" title and a leading plus, so
    // 12 reads "+12"; a negative one gets the "decrease" title and its text as formatted.
    if (info->option_damage != 0) {
        const bool up = info->option_damage > 0;
        attack.push_back(
            text("addDamageTitle",
                 foundation::lc(up ? "app_weapon_increase_attack" : "app_weapon_decrease_attack"),
                 kAttackX, kCy + 90, 8));
        const std::string value =
            foundation::comma_value(foundation::numberText(info->option_damage));
        attack.push_back(
            text("addDamage", up ? "+" + value : value, kAttackX, kCy + 101, 8, {0, 0, 255}));
    }
    auto block = foundation::ViewManager.create(attack);
    block->group()->name = "attackTexts";
    attackGroup_->insert(block->group());
    ii_->keep("attack", block);
}

void Opening::reveal() {
    // Insertion order sets the drawing order, so the attack block lies under the weapon views for
    // now; `lidOpened` reorders them.
    viewGroup_->insert(attackGroup_);
    if (ii_) viewGroup_->insert(ii_->group());
    btnGroup_->toFront();
    auto& rt = viewGroup_->runtime();
    std::weak_ptr<Opening> weak = std::static_pointer_cast<Opening>(self());
    // Gives the opening while it still exists and is not removed, otherwise null. The callbacks
    // below start with it because a timer or transition may end after `remove` has reset the views
    // they use.
    auto live = [weak]() -> std::shared_ptr<Opening> {
        auto o = weak.lock();
        return o && !o->removed_ ? o : nullptr;
    };

    foundation::makeSound().play("get_chest.wav");
    soundTimer_ = rt.performWithDelay(
        500,
        [live](const platform::TimerEvent&) {
            if (live()) foundation::makeSound().play("get_item.wav");
        },
        1, viewGroup_);

    // The closed lid flattens, then gives way to the open one.
    auto lidOpened = [live] {
        auto o = live();
        if (!o) return;
        auto& g = *o->vm_->group();
        // Walks a copy of the child list, so the loop does not depend on the group's own list
        // staying unchanged.
        for (const auto& child : std::vector(g.children())) {
            if (child->name == "boxClose") child->isVisible = false;
            if (child->name == "boxOpen") child->isVisible = true;
        }
        // Raises the weapon, then the attack block, then the buttons, so the buttons end on top
        // and can be pressed.
        if (o->ii_) o->ii_->group()->toFront();
        o->attackGroup_->toFront();
        o->btnGroup_->toFront();
        // Without a weapon no later stage will bring up the buttons, so they appear as soon as the
        // lid is open, without "throw".
        if (!o->showable_) o->showButtons(false);
    };
    std::shared_ptr<platform::DisplayObject> closed;
    for (const auto& child : vm_->group()->children())
        if (child->name == "boxClose") closed = child;
    // Both branches reach `lidOpened` after 1600 ms, so a box without a lid picture keeps the same
    // timing and still gets its buttons.
    if (closed) {
        platform::TransitionParams p;
        p.yScale = 0.6;
        p.time = 1600;
        p.onComplete = lidOpened;
        rt.transitionTo(closed, std::move(p));
    } else {
        rt.performWithDelay(
            1600, [lidOpened](const platform::TimerEvent&) { lidOpened(); }, 1, viewGroup_);
    }

    if (glow_) {
        platform::TransitionParams p;
        p.y = -10;
        // Makes the target values offsets from the current ones, so y goes from 140 to 130. The
        // follow-up in `onComplete` has no delta and grows the glow to a scale of 3.
        p.delta = true;
        p.xScale = 2;
        p.yScale = 0.3;
        p.time = 1500;
        p.onComplete = [live] {
            auto o = live();
            if (!o || !o->glow_) return;
            o->glow_->toFront();
            platform::TransitionParams grow;
            grow.xScale = 3;
            grow.yScale = 3;
            grow.time = 400;
            o->glow_->runtime().transitionTo(o->glow_, std::move(grow));
        };
        rt.transitionTo(glow_, std::move(p));
    }

    platform::TransitionParams rays;
    rays.xScale = 1;
    rays.yScale = 1;
    rays.delay = 1400;
    rays.time = 500;
    rays.easing = platform::Easing::InExpo;
    rt.transitionTo(effectGroup_, std::move(rays));
    // Each second a new turn of 90 degrees lasting one second begins, so the rays rotate without a
    // pause and make a full circle in four seconds. The repeat count of 0 keeps the timer going
    // until `remove` cancels it.
    effectTimer_ = rt.performWithDelay(
        1000,
        [live](const platform::TimerEvent&) {
            auto o = live();
            if (!o) return;
            platform::TransitionParams turn;
            turn.rotation = 90;
            turn.delta = true;
            turn.time = 1000;
            o->effectGroup_->runtime().transitionTo(o->effectGroup_, std::move(turn));
        },
        0, viewGroup_);

    // The rest animates the weapon. With a picture and option lines it runs to about 3100 ms:
    // picture at 1400, title at 2100, attack block at 2600, options at 3100. The lambdas are
    // defined last stage first because each captures the one that follows it.
    if (!ii_) return;
    std::shared_ptr<platform::DisplayObject> item;
    for (const auto& child : ii_->group()->children())
        if (child->name == "item") item = child;
    // Then the title, then the attack block, then the option lines, then the buttons.
    auto options = [live] {
        auto o = live();
        if (!o) return;
        if (o->options_.empty()) return o->showButtons(true);
        // The lines move at the same time and each adds one to this shared counter on arrival. The
        // one that brings it to `total` shows the buttons, so they appear once and after the last
        // line. With no lines they are shown at once.
        auto arrived = std::make_shared<std::size_t>(0);
        const std::size_t total = o->options_.size();
        for (std::size_t i = 0; i < total; ++i) {
            platform::TransitionParams p;
            // Lines rest 20 apart: the first at 200, the third at 240.
            p.y = 200 + 20 * static_cast<double>(i);
            p.time = 500;
            p.onComplete = [live, arrived, total] {
                auto self = live();
                if (self && ++*arrived == total) self->showButtons(true);
            };
            o->options_[i]->runtime().transitionTo(o->options_[i], std::move(p));
        }
    };
    auto attackBlock = [live, options] {
        auto o = live();
        if (!o) return;
        platform::TransitionParams p;
        p.y = 0;
        p.time = 500;
        p.onComplete = options;
        o->attackGroup_->runtime().transitionTo(o->attackGroup_, std::move(p));
    };
    auto title = [live, attackBlock] {
        auto o = live();
        if (!o) return;
        auto t = o->ii_->object("title");
        if (!t) return attackBlock();
        platform::TransitionParams p;
        p.y = 60;
        p.time = 700;
        p.onComplete = attackBlock;
        t->runtime().transitionTo(t, std::move(p));
    };
    if (item) {
        platform::TransitionParams p;
        p.xScale = 0.7;
        p.yScale = 0.7;
        p.delay = 1000;
        p.time = 400;
        p.onComplete = title;
        rt.transitionTo(item, std::move(p));
    } else {
        // 1400 ms is the picture's 1000 delay plus its 400 growth, so the title starts at the same
        // moment with or without a picture.
        rt.performWithDelay(
            1400, [title](const platform::TimerEvent&) { title(); }, 1, viewGroup_);
    }
}

// Makes the button group visible and sets whether "throw" is part of it. "get" is offered either
// way.
void Opening::showButtons(bool withThrow) {
    if (removed_ || !btnGroup_) return;
    btnGroup_->isVisible = true;
    if (auto t = vm_->button("throw"); t && t->button()) t->button()->isVisible = withThrow;
}

void Opening::report(const std::string& phase) {
    // Names other than "get" and "throw" are ignored. The opening does not close itself here; that
    // is left to whoever receives the event.
    if (removed_ || (phase != "get" && phase != "throw")) return;
    foundation::NotifyEvent e;
    e.name = "boxopen";
    e.phase = phase;
    e.target = self();
    e.data = json::object();
    const std::string code = instanceCode(params_.boxItem);
    // The instance code is sent just for a weapon that was shown, so a receiver must expect `data`
    // without it.
    if (showable_ && !code.empty()) e.data["code"] = code;
    // A local copy, because the receiver may call `remove`, which clears `params_.delegate` while
    // the notification is still running.
    const foundation::Delegate delegate = params_.delegate;
    foundation::notify(delegate, e);
}

void Opening::remove() {
    if (removed_) return;
    // Set before any teardown, so a nested call returns at once and callbacks that still fire get
    // null from `live`.
    removed_ = true;
    effectTimer_.cancel();
    soundTimer_.cancel();
    if (ii_) foundation::ViewManager.remove(ii_);
    if (vm_) foundation::ViewManager.remove(vm_);
    if (attackGroup_) attackGroup_->removeSelf();
    if (viewGroup_) viewGroup_->removeSelf();
    ii_.reset();
    vm_.reset();
    options_.clear();
    glow_.reset();
    params_.delegate = nullptr;
    // Holds the opening while the slot is cleared. Without it the reset could drop the last
    // reference and destroy the object inside its own method. The comparison leaves the slot alone
    // when it already holds another opening.
    auto keep = open();
    if (keep.get() == this) open().reset();
}

std::shared_ptr<Opening> init(Params params) {
    // The old opening is removed before the new one enters the slot, so two are not on screen
    // together. The slot is filled before `show`, so `current` already gives the new one while it
    // builds.
    if (auto old = open()) old->remove();
    auto opening = std::make_shared<Opening>(std::move(params));
    open() = opening;
    opening->show();
    return opening;
}

std::shared_ptr<Opening> current() {
    return open();
}

void show() {
    if (auto o = open()) o->show();
}

void remove() {
    // The local copy keeps the opening alive through the call, which empties the slot.
    if (auto o = open()) o->remove();
}

}  // namespace play::boxopen

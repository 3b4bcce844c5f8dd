/*
 * Shows a hint and a parade of animated characters while the sprite sheets preload, and tells the
 * delegate once when the preload ends. Building the screen creates the characters hidden, starts
 * the parade and then the preload. From there sprite events drive the parade: a drawn character
 * runs through idle, attack and move, is hidden, and the next is drawn. A module-level pointer
 * keeps the one screen alive, and a null group_ marks it as removed, which both kinds of callback
 * check first.
 */
#include "lobby/loading.h"

#include <utility>

#include "foundation/addeddisplay.h"
#include "foundation/addedlocalization.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"
#include "lobby/screens.h"
#include "platform/runtime.h"
#include "play/imagecachemanager.h"

namespace lobby::loading {
namespace {

std::shared_ptr<Loading>& held() {
    static std::shared_ptr<Loading> screen;
    return screen;
}

struct Character {
    const char* key;
    const char* sheet;
    const char* attack;
    const char* idle;
    const char* move;
};

// Both mushrooms use one sheet and differ by their sequence names; the standard and turtle pairs
// have a sheet for each form.
constexpr Character kCharacters[] = {
    {"standard", "entity_standard", "attack", "standby", "move"},
    {"standard_e", "entity_standard_sp", "attack", "standby", "move"},
    {"mushroom", "entity_mushroom", "normalattack", "normalstandby", "normalmove"},
    {"mushroom_e", "entity_mushroom", "specialattack", "specialstandby", "specialmove"},
    {"turtle", "entity_turtle", "attack", "standby", "move"},
    {"turtle_e", "entity_turtle_sp", "attack", "standby", "move"},
};

std::string hintKey(int n) {
    return "app_hint_loading_" + std::to_string(n);
}

}  // namespace

const std::vector<std::string>& characterKeys() {
    static const std::vector<std::string> keys{"standard",   "mushroom",   "turtle",
                                               "standard_e", "mushroom_e", "turtle_e"};
    return keys;
}

int hintCount() {
    // Counting stops at the first gap: with keys 0, 1 and 3 present the result is 2, and hint 3 is
    // never drawn.
    int n = 0;
    // lc gives a missing key back as written.
    while (foundation::lc(hintKey(n)) != hintKey(n)) ++n;
    return n;
}

std::shared_ptr<Loading> init(foundation::Delegate delegate) {
    // The old screen is removed before the new one is built, so the two are never on display
    // together.
    if (auto old = held()) old->remove();
    foundation::sceneGlobals().BACK_KEY = false;
    std::shared_ptr<Loading> screen(new Loading());
    screen->delegate = std::move(delegate);
    held() = screen;
    screen->show();
    return screen;
}

std::shared_ptr<Loading> current() {
    auto s = held();
    return s && !s->isRemoved() ? s : nullptr;
}

std::shared_ptr<battle::ActionSprite> Loading::character(const std::string& key) const {
    auto it = characters_.find(key);
    return it == characters_.end() ? nullptr : it->second;
}

void Loading::show() {
    auto& rt = platform::Runtime::current();
    const double w = rt.contentWidth(), h = rt.contentHeight();
    group_ = platform::newGroup();
    group_->name = "loading";
    if (auto bg =
            foundation::imageResize("resource/image/loading_bg.png", 0, 0, w, h, group_.get()))
        bg->name = "loading_bg";
    // Below the centre and above the preloader's bar.
    if (auto txt = foundation::imageResize("resource/image/loading_txt.png", (w - 160) / 2,
                                           h / 2 + 28, 160, 30, group_.get()))
        txt->name = "loading_txt";

    const int count = hintCount();
    // With no hints at all index 0 is used, and lc gives the key itself back, so the line shows
    // app_hint_loading_0.
    const int drawn = count > 0 ? static_cast<int>(foundation::randomInt(0, count - 1)) : 0;
    hint_ = platform::newText({.text = foundation::lc(hintKey(drawn)),
                               .x = w / 2,
                               .y = h - 24,
                               .width = w - 40,
                               .font = "bold",
                               .fontSize = 12,
                               .align = platform::TextAlign::Center,
                               .parent = group_.get()});
    hint_->name = "hint";

    std::weak_ptr<Loading> weak = std::static_pointer_cast<Loading>(shared_from_this());
    for (const auto& c : kCharacters) {
        const bool turtle = std::string(c.sheet).starts_with("entity_turtle");
        battle::ActionSpriteParams p;
        p.filename = c.sheet;
        p.motion = std::vector<battle::MotionRow>{
            {.name = "attack", .sequence = c.attack},
            {.name = "idle", .sequence = c.idle},
            {.name = "move", .sequence = c.move},
        };
        p.timeScale = kParadeTimeScale;
        // Both turtle sheets sit 10 left of and 12 above the others' place: on a 480 by 320 screen
        // they stand at 230, 148, the others at 240, 160.
        p.x = w / 2 - (turtle ? 10 : 0);
        p.y = h / 2 - (turtle ? 12 : 0);
        p.parent = group_.get();
        const std::string key = c.key;
        p.delegate = [weak, key](foundation::NotifyEvent& e) {
            if (auto self = weak.lock(); self && !self->isRemoved()) self->onSprite(key, e);
        };
        auto sprite = battle::ActionSprite::create(p);
        sprite->group()->isVisible = false;
        sprite->group()->name = key;
        characters_[key] = std::move(sprite);
    }
    drawNext();

    // The preload is started last, so that a completion during the call itself meets a finished
    // screen, even if the delegate then removes it.
    play::imagecachemanager::doIamgeCache([weak] {
        if (auto self = weak.lock(); self && !self->isRemoved()) self->preloaded();
    });
}

void Loading::drawNext() {
    const auto& keys = characterKeys();
    parade_ = keys[static_cast<std::size_t>(
        foundation::randomInt(0, static_cast<std::int64_t>(keys.size()) - 1))];
    // The same character may be drawn twice running. A key without a sprite would play nothing,
    // and with no exit event to follow, the parade would stop, so each key of characterKeys needs
    // its row in kCharacters.
    if (auto c = character(parade_)) c->play("idle");
}

void Loading::onSprite(const std::string& key, const foundation::NotifyEvent& event) {
    auto c = character(key);
    if (!c || event.name != "sprite" || event.target != c) return;
    const std::string motion = c->motionName();
    if (event.phase == "began" && motion == "idle") {
        c->group()->isVisible = true;
    } else if (event.phase == "exit") {
        if (motion == "idle") {
            c->play("attack");
        } else if (motion == "attack") {
            c->play("move");
        } else if (motion == "move") {
            c->group()->isVisible = false;
            drawNext();
        }
    }
}

void Loading::preloaded() {
    if (reported_) return;
    reported_ = true;
    // The delegate may remove the screen while it is being told, so keep holds the object until
    // notify returns. The flag is already set, so a second completion reports nothing.
    auto keep = shared_from_this();
    foundation::NotifyEvent e;
    e.name = "loading";
    e.target = keep;
    foundation::notify(delegate, e);
}

void Loading::remove() {
    if (!group_) return;
    // The map is emptied before its sprites are removed, so an event they raise meanwhile finds no
    // character and cannot restart the parade.
    for (auto& [key, c] : std::exchange(characters_, {}))
        if (c) c->remove();
    hint_.reset();
    std::exchange(group_, nullptr)->removeSelf();
    delegate = nullptr;
    // The module's hold may be the last one: nothing of this object is used after it goes.
    if (held().get() == this) held().reset();
}

void registerScreen() {
    lobby::registerScreen("loading", [](const ScreenParams& p) { return init(p.delegate); });
}

}  // namespace lobby::loading

#include "play/tutorial.h"

#include "foundation/addeddisplay.h"
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/soundmanager.h"
#include "platform/runtime.h"

namespace play {

namespace {

std::shared_ptr<Tutorial>& currentRun() {
    static std::shared_ptr<Tutorial> t;
    return t;
}

void sound(const std::string& name) { foundation::makeSound().play(name); }

const std::map<std::string, std::string> kVarozNames{
    {"idle", "standby"},        {"s_ready", "skillready"}, {"s_active", "skillactive"},
    {"s_after", "skillafter"},  {"damage", "damage"},      {"attack", "attack"}};

}  // namespace

struct TutorialAccess {
    static void start(Tutorial& t, std::function<void()> cb, std::string type) {
        t.start(std::move(cb), std::move(type));
    }
    static void clear(Tutorial& t) { t.clear(); }
};

// ---- building blocks ----

std::shared_ptr<battle::NamedSprite> Tutorial::sprite(
    const std::string& sheet, std::map<std::string, std::string> names, double x, double y,
    platform::Group* group, std::function<void(battle::NamedSprite&, const std::string&)> on,
    std::optional<double> timeScale, std::optional<int> loopcount) {
    battle::NamedSpriteParams p;
    p.filepath = sheet;
    p.name = std::move(names);
    p.x = x;
    p.y = y;
    p.group = group;
    p.timeScale = timeScale;
    p.loopcount = loopcount;
    std::weak_ptr<Tutorial> weak = std::static_pointer_cast<Tutorial>(self());
    if (on) {
        p.delegate = foundation::Delegate([weak, on](foundation::NotifyEvent& e) {
            auto t = weak.lock();
            if (!t || !t->live_ || e.name != "sprite") return;
            auto s = std::dynamic_pointer_cast<battle::NamedSprite>(e.target);
            if (s && s->alive()) on(*s, e.phase);
        });
    }
    auto s = battle::NamedSprite::create(p);
    sprites_.push_back(s);
    return s;
}

std::shared_ptr<battle::NamedSprite> Tutorial::hint(
    const std::string& value, double x, double y,
    std::function<void(battle::NamedSprite&, const std::string&)> on,
    std::optional<double> timeScale, std::optional<int> loopcount) {
    const bool hand = value.rfind("hand", 0) == 0;
    const std::string seq = hand ? "tutorial" + value.substr(4) : value;
    auto s = sprite("resource/image/tutorial", {{value, seq}}, x, y,
                    hand ? handGroup.get() : effectGroup.get(), std::move(on), timeScale,
                    loopcount);
    named_[value] = s;
    return s;
}

std::shared_ptr<platform::Rect> Tutorial::area(double left, double top, double right,
                                               double bottom) {
    auto r = platform::newRect((left + right) / 2, (top + bottom) / 2, right - left, bottom - top,
                               handGroup.get());
    r->isVisible = false;
    r->isHitTestable = true;
    return r;
}

platform::TimerHandle Tutorial::after(double ms, std::function<void(Tutorial&)> fn) {
    std::weak_ptr<Tutorial> weak = std::static_pointer_cast<Tutorial>(self());
    return platform::performWithDelay(
        ms,
        [weak, fn](const platform::TimerEvent&) {
            if (auto t = weak.lock(); t && t->live_) fn(*t);
        },
        1, root_);
}

void Tutorial::tween(const std::shared_ptr<platform::DisplayObject>& target,
                     platform::TransitionParams params, std::function<void(Tutorial&)> done) {
    if (!target || target->isRemoved()) return;
    if (done) {
        std::weak_ptr<Tutorial> weak = std::static_pointer_cast<Tutorial>(self());
        params.onComplete = [weak, done] {
            if (auto t = weak.lock(); t && t->live_) done(*t);
        };
    }
    platform::transitionTo(target, std::move(params));
}

void Tutorial::showInstruction(const std::string& title, double x, double y,
                               const std::string& key) {
    removeInstruction();
    label = foundation::imageResize(title, x, y, 157, 43, uiGroup.get());
    if (label) label->name = "label";
    platform::TextOptions o;
    o.text = foundation::lc(key);
    o.width = 350;
    o.height = 200;
    o.fontSize = 14;
    o.align = platform::TextAlign::Center;
    o.parent = uiGroup.get();
    description = platform::newText(o);
    if (description) {
        description->name = "description";
        description->anchorY = 0;
        description->x = 240;
        description->y = y + 48;
    }
}

void Tutorial::removeInstruction() {
    if (auto l = std::exchange(label, nullptr)) l->removeSelf();
    if (auto d = std::exchange(description, nullptr)) d->removeSelf();
}

void Tutorial::dropSprite(std::shared_ptr<battle::NamedSprite>& s) {
    if (auto gone = std::exchange(s, nullptr)) gone->remove();
}

namespace {
std::shared_ptr<platform::DisplayObject> shown(const std::shared_ptr<battle::NamedSprite>& s) {
    if (!s || !s->sprite()) return nullptr;
    return s->sprite()->shared_from_this();
}
void hide(const std::shared_ptr<battle::NamedSprite>& s) {
    if (s && s->sprite()) s->sprite()->isVisible = false;
}
}  // namespace

// ---- Varoz and the zombies ----

void Tutorial::onVaroz(battle::NamedSprite& s, const std::string& phase) {
    if (phase == "began" && s.value() == "damage") sound("varoz_damaged.wav");
    if (phase != "ended") return;
    const std::string v = s.value();
    if (v == "s_ready" || v == "s_active") {
        s.draw("s_active");
    } else if (v == "damage") {
        s.setTimeScale(1);
        s.draw("idle");
    } else {
        s.draw("idle");
    }
}

std::shared_ptr<battle::NamedSprite> Tutorial::makeZombie(double x, double y,
                                                          std::function<void()> onDeath,
                                                          platform::Group* group) {
    if (!group) group = entityGroup.get();
    auto z = std::make_shared<Zombie>();
    z->onDeath = std::move(onDeath);
    std::weak_ptr<Zombie> wz = z;
    auto on = [this, wz](battle::NamedSprite& s, const std::string& phase) {
        if (auto zz = wz.lock()) onZombie(zz, s, phase);
    };
    z->body = sprite("resource/sprite/entity_standard",
                     {{"idle", "standby"}, {"damage", "hit"}, {"die", "body"}}, x, y, group, on);
    z->head = sprite("resource/sprite/entity_standard", {{"die", "head"}}, x + 4, y - 50, group,
                     {});
    zombies_.push_back(z);
    z->body->draw("idle");
    return z->body;
}

void Tutorial::damage(const std::shared_ptr<battle::NamedSprite>& body) {
    for (auto& z : zombies_) {
        if (z->body != body || !body->alive()) continue;
        // A dying zombie takes no more hits.
        if (!z->dying) body->draw("damage");
        return;
    }
}

void Tutorial::onZombie(const std::shared_ptr<Zombie>& z, battle::NamedSprite& s,
                        const std::string& phase) {
    const std::string v = s.value();
    if (phase == "began" && v == "damage") {
        sound("varoz_none_hit.wav");
        const auto at = s.sprite() ? s.sprite()->localToContent(0, 0) : platform::Point{0, 0};
        const auto origin = effectGroup->contentToLocal(at.x, at.y);
        const int hitStep = step_;
        auto spark = std::make_shared<std::shared_ptr<battle::NamedSprite>>();
        *spark = sprite("resource/sprite/effect_elemental_damage", {{"spark", "nonedamage"}},
                        origin.x, origin.y, effectGroup.get(),
                        [this, spark, hitStep](battle::NamedSprite&, const std::string& ph) {
                            if (ph != "ended") return;
                            dropSprite(*spark);
                            // Only the instruction of the step the hit landed in.
                            if (step_ == hitStep) removeInstruction();
                        });
        (*spark)->draw("spark");
    } else if (phase == "began" && v == "die") {
        sound("standard_dead.wav");
    } else if (phase == "ended" && v == "damage") {
        z->dying = true;
        s.draw("die");
        if (z->head && z->head->alive()) {
            z->head->draw("die");
            platform::TransitionParams fly;
            fly.x = 46;
            fly.y = 60;
            fly.delta = true;
            fly.time = 1000;
            fly.easing = platform::Easing::InOutQuad;
            tween(shown(z->head), fly);
        }
    } else if (phase == "ended" && v == "die") {
        platform::TransitionParams fadeHead;
        fadeHead.alpha = 0.01;
        fadeHead.time = 300;
        tween(shown(z->head), fadeHead);
        platform::TransitionParams fadeBody;
        fadeBody.alpha = 0.01;
        fadeBody.time = 400;
        std::weak_ptr<Zombie> wz = z;
        auto gone = [wz](Tutorial& t) {
            auto zz = wz.lock();
            if (!zz) return;
            t.dropSprite(zz->head);
            t.dropSprite(zz->body);
            std::erase(t.zombies_, zz);
            if (auto cb = std::move(zz->onDeath)) cb();
        };
        if (auto body = shown(z->body)) {
            tween(body, fadeBody, gone);
        } else {
            // A sheet that could not be made draws nothing: the death still comes.
            after(400, gone);
        }
    } else if (phase == "ended") {
        s.draw("idle");
    }
}

// ---- life cycle ----

void Tutorial::start(std::function<void()> callback, std::string type) {
    callback_ = std::move(callback);
    type_ = std::move(type);
    live_ = true;
    auto& rt = platform::Runtime::current();
    root_ = platform::newGroup();
    root_->name = "tutorial";
    background = foundation::imageResize("resource/image/bg1_night.png",
                                         rt.contentWidth() / 2 - 240, rt.contentHeight() / 2 - 160,
                                         480, 320, root_.get());
    entityGroup = platform::newGroup(root_.get());
    entityGroup->name = "entityGroup";
    varozGroup = platform::newGroup(entityGroup.get());
    varozGroup->name = "varozGroup";
    varozGroup->y = -90;
    effectGroup = platform::newGroup(root_.get());
    effectGroup->name = "effectGroup";
    uiGroup = platform::newGroup(root_.get());
    uiGroup->name = "uiGroup";
    handGroup = platform::newGroup(root_.get());
    handGroup->name = "handGroup";

    // Centred, so that the HP bar's relative moves and scales keep it on its back.
    auto gauge = [this](const char* file, double y) {
        auto g = foundation::imageResize(std::string("resource/image/") + file, 0, 0, 73, 17,
                                         uiGroup.get());
        if (g) {
            g->anchorX = g->anchorY = 0.5;
            g->x = 50;
            g->y = y;
        }
        return g;
    };
    hpBack = gauge("ui_gauge_hp_back.png", 290);
    hp = gauge("ui_gauge_hp_bar.png", 290);
    spBack = gauge("ui_gauge_sp_back.png", 304);
    sp = gauge("ui_gauge_sp_bar.png", 304);
    if (hp) hp->name = "hp";
    if (sp) sp->name = "sp";

    varoz = sprite("resource/sprite/entity_varoz", kVarozNames, 30, 190, varozGroup.get(),
                   [this](battle::NamedSprite& s, const std::string& ph) { onVaroz(s, ph); });
    varoz->draw("idle");
    step1();
}

void Tutorial::teardown() {
    if (!live_) return;
    live_ = false;
    holdTimer_.cancel();
    touch_.reset();
    if (nextButton_) nextButton_->remove();
    nextButton_.reset();
    removeInstruction();
    for (auto& z : zombies_) {
        if (z->body) z->body->remove();
        if (z->head) z->head->remove();
    }
    zombies_.clear();
    for (auto& s : std::exchange(sprites_, {})) s->remove();
    named_.clear();
    objects_.clear();
    pages_.clear();
    descriptions_.clear();
    highlight_.reset();
    varoz.reset();
    for (auto* o : {&background, &hp, &sp, &hpBack, &spBack})
        if (auto g = std::exchange(*o, nullptr)) g->removeSelf();
    for (auto* g : {&handGroup, &uiGroup, &effectGroup, &varozGroup, &entityGroup})
        if (auto gg = std::exchange(*g, nullptr)) gg->removeSelf();
    if (auto r = std::exchange(root_, nullptr)) r->removeSelf();
    if (dialogGroup_ && foundation::PopUp().group() == dialogGroup_) foundation::PopUp().remove();
    dialogGroup_.reset();
    if (currentRun().get() == this) currentRun().reset();
}

void Tutorial::remove() { teardown(); }

void Tutorial::clear() {
    if (!live_) return;
    step_ = 6;
    if (type_ == "main") {
        foundation::TempPreference.set("info", "firstgame", nullptr);
        // The chest is the first game's only once: after a refused game start the tutorial
        // runs again, and a chest already taken is not offered a second time.
        if (foundation::SharedPreference.get("first_reward_taken", "") != "true")
            foundation::SharedPreference.set("first_reward", "true");
    }
    std::weak_ptr<Tutorial> weak = std::static_pointer_cast<Tutorial>(self());
    foundation::PopUpParams p;
    p.name = "tutorial";
    p.type = type_;
    p.delegate = foundation::Delegate([weak](foundation::NotifyEvent&) {
        auto t = weak.lock();
        if (!t || !t->live_) return;
        auto dialog = t->dialogGroup_;
        // The display stays while the callback runs; it goes right after.
        if (auto cb = t->callback_) cb();
        t->dialogGroup_.reset();
        t->teardown();
        if (dialog && foundation::PopUp().group() == dialog) foundation::PopUp().remove();
    });
    foundation::PopUp().init(std::move(p));
    dialogGroup_ = foundation::PopUp().group();
}

// ---- steps ----

void Tutorial::step1() {
    step_ = 1;
    showInstruction("resource/image/tutorial_title1.png", 240 - 78.5, 20, "app_tutorial_1");
    auto zombie = makeZombie(250, 190, [this] { step2(); });

    auto hand = hint("hand1", 450, 185, [this](battle::NamedSprite& s, const std::string& ph) {
        if (ph != "ended") return;
        if (auto e = named_["effect1"]) e->draw("effect1");
        (void)s;
    });
    hint("effect1", 440, 175, [this](battle::NamedSprite& s, const std::string& ph) {
        if (ph != "ended") return;
        hide(named_["effect1"]);
        (void)s;
        if (auto h = named_["hand1"]) h->draw("hand1");
    });
    hand->draw("hand1");

    auto r = area(400, 130, 480, 230);
    r->name = "area";
    objects_["area"] = r;
    std::weak_ptr<battle::NamedSprite> wz = zombie;
    std::weak_ptr<Tutorial> weak = std::static_pointer_cast<Tutorial>(self());
    r->addTapListener([weak, wz](const platform::TapEvent&) {
        auto t = weak.lock();
        if (!t || !t->live_ || t->step_ != 1) return false;
        if (auto a = t->objects_["area"]) a->removeSelf();
        t->objects_.erase("area");
        t->dropSprite(t->named_["hand1"]);
        t->dropSprite(t->named_["effect1"]);
        platform::TransitionParams slide;
        slide.y = 0;
        slide.time = 200;
        t->tween(t->varozGroup, slide, [wz](Tutorial& tt) {
            tt.varoz->draw("attack");
            auto flash = std::make_shared<std::shared_ptr<battle::NamedSprite>>();
            *flash = tt.sprite("resource/sprite/effect_bullet_none", {{"light", "light"}},
                               30 + 70, 190 + 10, tt.effectGroup.get(),
                               [&tt, flash](battle::NamedSprite&, const std::string& ph) {
                                   if (ph == "ended") tt.dropSprite(*flash);
                               },
                               2.0);
            (*flash)->draw("light");
            auto bullet = tt.sprite("resource/sprite/effect_bullet_none", {{"bullet", "bullet1"}},
                                    30 + 20, 190 + 10, tt.effectGroup.get(), {});
            bullet->draw("bullet");
            auto shot = [bullet, wz](Tutorial& t3) {
                bullet->remove();
                if (auto z = wz.lock()) t3.damage(z);
            };
            platform::TransitionParams fly;
            fly.x = 300;
            fly.delta = true;
            fly.time = 400;
            if (auto b = shown(bullet)) {
                tt.tween(b, fly, shot);
            } else {
                tt.after(400, shot);
            }
        });
        return true;
    });
}

void Tutorial::step2() {
    step_ = 2;
    laserStarted_ = false;
    showInstruction("resource/image/tutorial_title2.png", 240 - 78.5, 20, "app_tutorial_2");
    auto z1 = makeZombie(200, 170, [this] {
        if (varoz) varoz->draw("s_after");
    });
    auto z2 = makeZombie(200, 210);
    std::weak_ptr<battle::NamedSprite> w1 = z1, w2 = z2;

    auto laserGroup = platform::newGroup(effectGroup.get());
    laserGroup->name = "laserGroup";
    objects_["laserGroup"] = laserGroup;
    const std::map<std::string, std::string> laserNames{
        {"active", "active"}, {"after", "after"},           {"ready", "ready"},
        {"laser", "laser"},   {"laser_active", "laseractive"}, {"laser_end", "laserend"},
        {"laser_ready", "laserready"}};
    const std::string sheet = "resource/sprite/effect_skill_laser";
    named_["charge"] = sprite(sheet, laserNames, 130, 195, laserGroup.get(),
                              [this](battle::NamedSprite& s, const std::string& ph) {
                                  if (ph != "ended" || s.value() != "ready" || laserStarted_)
                                      return;
                                  laserStarted_ = true;
                                  named_["beam"]->draw("laser_ready");
                                  named_["glow"]->draw("active");
                              });
    named_["glow"] = sprite(sheet, laserNames, 130, 195, laserGroup.get(), {});
    named_["afterglow"] =
        sprite(sheet, laserNames, 130, 195, laserGroup.get(),
               [this](battle::NamedSprite& s, const std::string& ph) {
                   if (ph != "ended" || s.value() != "after") return;
                   after(200, [](Tutorial& t) {
                       for (const char* n : {"charge", "glow", "afterglow", "beam"})
                           t.dropSprite(t.named_[n]);
                       if (auto g = t.objects_["laserGroup"]) g->removeSelf();
                       t.objects_.erase("laserGroup");
                       t.step3();
                   });
               });
    named_["beam"] = sprite(
        sheet, laserNames, 280, 195, laserGroup.get(),
        [this, w1, w2](battle::NamedSprite& s, const std::string& ph) {
            const std::string v = s.value();
            if (v == "laser_ready" && (ph == "loop" || ph == "ended")) {
                s.draw("laser_active");
            } else if (v == "laser_active" && ph == "loop") {
                if (auto z = w1.lock()) damage(z);
                if (auto z = w2.lock()) damage(z);
            } else if (v == "laser_active" && ph == "ended") {
                named_["afterglow"]->draw("after");
                for (const char* n : {"beam", "charge", "glow"}) hide(named_[n]);
            }
        },
        std::nullopt, 5);

    // The SP gauge blinks until the charge is ready.
    auto blink = hint("effect2", 50, 304);
    blink->draw("effect2");
    auto fade = std::make_shared<std::function<void(Tutorial&, bool)>>();
    std::weak_ptr<std::function<void(Tutorial&, bool)>> wf = fade;
    *fade = [wf](Tutorial& t, bool out) {
        auto target = shown(t.named_["effect2"]);
        auto f = wf.lock();
        if (!target || !f) return;
        platform::TransitionParams p;
        p.alpha = out ? 0.01 : 1.0;
        p.time = 400;
        t.tween(target, p, [f, out](Tutorial& tt) { (*f)(tt, !out); });
    };
    (*fade)(*this, true);
    blinkLoop_ = fade;

    hint("hand2", 450, 185, [this](battle::NamedSprite&, const std::string& ph) {
        if (ph != "ended") return;
        if (auto e = named_["effect3"]) {
            e->draw("effect3");
            if (auto sp3 = e->sprite()) sp3->alpha = 1;
        }
        after(3000, [](Tutorial& t) {
            if (!t.named_["hand2"]) return;
            t.named_["hand2"]->draw("hand2");
            hide(t.named_["effect3"]);
        });
    });
    hint("effect3", 440, 175);
    named_["hand2"]->draw("hand2");

    auto r = area(400, 130, 480, 230);
    r->name = "area";
    objects_["area"] = r;
    std::weak_ptr<Tutorial> weak = std::static_pointer_cast<Tutorial>(self());
    std::weak_ptr<platform::Rect> wr = r;
    r->addTouchListener([weak, wr](const platform::TouchEvent& e) {
        auto t = weak.lock();
        if (!t || !t->live_ || t->step_ != 2) return false;
        if (e.phase == platform::TouchPhase::Began) {
            if (t->touch_ || !t->varoz || t->varoz->value() != "idle") return true;
            t->touch_ = e.id;
            if (auto a = wr.lock()) platform::Runtime::current().setFocus(a, e.id);
            t->holdTimer_ = t->after(400, [](Tutorial& tt) {
                tt.varoz->draw("s_ready");
                tt.holdTimer_ = tt.after(1000, [](Tutorial& t3) {
                    t3.touch_.reset();
                    if (auto a = t3.objects_["area"]) {
                        platform::Runtime::current().setFocus(nullptr);
                        a->removeSelf();
                    }
                    t3.objects_.erase("area");
                    for (const char* n : {"hand2", "effect3", "effect2"}) t3.dropSprite(t3.named_[n]);
                    t3.blinkLoop_.reset();
                    t3.named_["charge"]->draw("ready");
                });
            });
            return true;
        }
        if (!t->touch_ || *t->touch_ != e.id) return true;
        if (e.phase == platform::TouchPhase::Ended || e.phase == platform::TouchPhase::Cancelled)
            t->endHold();
        return true;
    });
}

void Tutorial::endHold() {
    if (touch_) platform::Runtime::current().setFocus(nullptr, *touch_);
    touch_.reset();
    holdTimer_.cancel();
    if (!varoz || varoz->value() == "idle") return;
    if (varoz->value() == "s_active") sound("varoz_none_attack.wav");
    varoz->draw("idle");
}

void Tutorial::step3() {
    step_ = 3;
    showInstruction("resource/image/tutorial_title3.png", 240 - 78.5, 20, "app_tutorial_3");
    auto zombieGroup = platform::newGroup(entityGroup.get());
    zombieGroup->name = "zombieGroup";
    objects_["zombieGroup"] = zombieGroup;
    auto zombie = makeZombie(190, 190, {}, zombieGroup.get());
    named_["zombie3"] = zombie;
    casting_ = false;

    after(400, [](Tutorial& t) {
        t.hint("hand3", 200, 200,
               [&t](battle::NamedSprite& s, const std::string& ph) {
                   if (ph != "ended" || !t.handCycle_) return;
                   if (auto e = t.named_["effect4"]) e->draw("effect4");
                   platform::TransitionParams slide;
                   slide.x = 520 - 200;
                   slide.time = 600;
                   t.tween(shown(t.named_["hand3"]), slide);
                   (void)s;
               },
               1.0);
        t.hint("effect4", 300, 190,
               [&t](battle::NamedSprite&, const std::string& ph) {
                   if (ph != "ended" || !t.handCycle_) return;
                   t.after(600, [](Tutorial& tt) {
                       if (tt.handCycle_ && tt.named_["hand3"]) tt.named_["hand3"]->draw("hand3");
                   });
               },
               0.6);
        t.handCycle_ = true;
        t.named_["hand3"]->draw("hand3");
        auto weakSelf = std::weak_ptr<Tutorial>(std::static_pointer_cast<Tutorial>(t.self()));

        for (const char* n : {"knock1", "knock2"}) {
            const std::string key = n;
            const double y = key == "knock1" ? 80 : 240;
            t.named_[key] = t.sprite(
                "resource/sprite/effect_skill_knockback", {{"knockback", "knockback"}}, 200, y,
                t.effectGroup.get(), [&t, key](battle::NamedSprite&, const std::string& ph) {
                    if (ph != "ended") return;
                    t.after(200, [key](Tutorial& tt) { tt.dropSprite(tt.named_[key]); });
                });
        }

        auto r = t.area(100, 140, 500, 240);
        r->name = "swipe";
        t.objects_["swipe"] = r;
        std::weak_ptr<platform::Rect> wr = r;
        r->addTouchListener([weakSelf, wr](const platform::TouchEvent& e) {
            auto tt = weakSelf.lock();
            if (!tt || !tt->live_ || tt->step_ != 3 || tt->casting_) return false;
            if (e.phase == platform::TouchPhase::Began) {
                if (tt->touch_) return true;
                tt->touch_ = e.id;
                if (auto a = wr.lock()) platform::Runtime::current().setFocus(a, e.id);
                return true;
            }
            if (!tt->touch_ || *tt->touch_ != e.id) return true;
            if (e.phase == platform::TouchPhase::Moved) {
                if (e.xStart <= 240 && e.x >= 380) tt->castWind();
            } else {
                platform::Runtime::current().setFocus(nullptr, e.id);
                tt->touch_.reset();
            }
            return true;
        });
    });
}

void Tutorial::castWind() {
    casting_ = true;
    if (touch_) platform::Runtime::current().setFocus(nullptr, *touch_);
    touch_.reset();
    sound("varoz_wind_skill.wav");
    for (const char* n : {"knock1", "knock2"})
        if (auto k = named_[n]) k->draw("knockback");
    if (auto a = objects_["swipe"]) a->removeSelf();
    objects_.erase("swipe");
    handCycle_ = false;
    dropSprite(named_["hand3"]);
    dropSprite(named_["effect4"]);
    platform::TransitionParams push;
    push.x = 120;
    push.delta = true;
    push.time = 400;
    push.easing = platform::Easing::InOutQuad;
    tween(objects_["zombieGroup"], push, [](Tutorial& t) {
        t.after(400, [](Tutorial& tt) {
            if (auto z = tt.named_["zombie3"]) {
                for (auto& zz : tt.zombies_) {
                    if (zz->body != z) continue;
                    tt.dropSprite(zz->head);
                    tt.dropSprite(zz->body);
                }
                std::erase_if(tt.zombies_, [](auto& zz) { return !zz->body; });
            }
            tt.named_.erase("zombie3");
            if (auto g = tt.objects_["zombieGroup"]) g->removeSelf();
            tt.objects_.erase("zombieGroup");
            tt.removeInstruction();
            tt.step4();
        });
    });
}

void Tutorial::step4() {
    step_ = 4;
    rabbitGone_ = false;
    auto rabbitGroup = platform::newGroup(entityGroup.get());
    rabbitGroup->name = "rabbitGroup";
    rabbitGroup->x = 370;
    rabbitGroup->y = 190;
    objects_["rabbitGroup"] = rabbitGroup;
    named_["rabbit"] = sprite(
        "resource/sprite/entity_rabbit", {{"move", "move"}, {"body", "body"}}, 0, 0,
        rabbitGroup.get(), [this](battle::NamedSprite& s, const std::string& ph) {
            const std::string v = s.value();
            if (v == "move" && ph == "ended") s.draw("move");
            if (v == "body" && ph == "began") sound("rabbit_dead.wav");
            if (v == "body" && ph == "ended") {
                dropSprite(named_["rabbit"]);
                if (auto g = objects_["rabbitGroup"]) g->removeSelf();
                objects_.erase("rabbitGroup");
                rabbitGone_ = true;
                showInstruction("resource/image/tutorial_title1.png", 100, 100, "app_tutorial_4");
                hint("effect5", 60, 36, {}, 0.5, 0)->draw("effect5");
                hint("hand4", 38, 140, {}, 0.5, 0)->draw("hand4");
            }
        });
    named_["rabbit"]->draw("move");
    platform::TransitionParams walk;
    walk.x = -300;
    walk.delta = true;
    walk.time = 1200;
    tween(rabbitGroup, walk, [](Tutorial& t) {
        if (auto g = t.objects_["rabbitGroup"]) t.effectGroup->insert(g);
        if (auto r = t.named_["rabbit"]) r->draw("body");
        t.after(400, [](Tutorial& tt) {
            tt.varoz->setTimeScale(0.5);
            tt.varoz->draw("damage");
            platform::TransitionParams shrink;
            shrink.x = -17;
            shrink.xScale = -0.5;
            shrink.delta = true;
            shrink.time = 200;
            tt.tween(tt.hp, shrink);
        });
    });

    auto r = area(28, 10, 88, 70);
    r->name = "potion";
    objects_["potion"] = r;
    std::weak_ptr<Tutorial> weak = std::static_pointer_cast<Tutorial>(self());
    r->addTapListener([weak](const platform::TapEvent&) {
        auto t = weak.lock();
        if (!t || !t->live_ || t->step_ != 4 || !t->rabbitGone_) return false;
        sound("hppotion.wav");
        t->dropSprite(t->named_["hand4"]);
        t->dropSprite(t->named_["effect5"]);
        if (auto a = t->objects_["potion"]) a->removeSelf();
        t->objects_.erase("potion");
        t->rabbitGone_ = false;
        platform::TransitionParams grow;
        grow.x = 17;
        grow.xScale = 0.5;
        grow.delta = true;
        grow.time = 200;
        t->tween(t->hp, grow);
        t->after(600, [](Tutorial& tt) {
            tt.removeInstruction();
            tt.step5();
        });
        return true;
    });
}

void Tutorial::step5() {
    step_ = 5;
    item_ = 1;
    auto back = foundation::imageResize(
        foundation::convertLanguage("resource/image/tutorial_item_back"), 15, 20, 480, 320,
        uiGroup.get());
    if (back) back->name = "itemBack";
    objects_["itemBack"] = back;

    struct Row {
        const char* code;
        const char* image;
    };
    static const Row rows[] = {{"ITEM_SHOP_BLOOD50", "tutorial_item_potion"},
                               {"ITEM_SHOP_BARRIER", "tutorial_item_barrier"},
                               {"ITEM_SHOP_BERSERK", "tutorial_item_berserk"},
                               {"ITEM_SHOP_DEVILBLASS", "tutorial_item_dob"},
                               {"ITEM_SHOP_HGRANADE", "tutorial_item_superbomb"},
                               {"ITEM_SHOP_SBULLET", "tutorial_item_magic_rune"}};
    pages_.clear();
    descriptions_.clear();
    for (int page = 0; page < 2; ++page) {
        auto g = platform::newGroup(uiGroup.get());
        g->name = "page" + std::to_string(page + 1);
        g->isVisible = page == 0;
        pages_.push_back(g);
    }
    for (int i = 0; i < 6; ++i) {
        auto* g = pages_[i / 3].get();
        const double cx = 240 - 97 + 97 * (i % 3), cy = 160 - 20;
        const auto item = foundation::itemByCode(rows[i].code);
        foundation::imageResize(std::string("resource/image/") + rows[i].image + ".png",
                                cx - 33.5, cy - 29, 67, 58, g);
        platform::TextOptions n;
        n.text = item && item->name ? *item->name : "";
        n.x = cx;
        n.y = cy + 40;
        n.fontSize = 11;
        n.align = platform::TextAlign::Center;
        n.parent = g;
        if (auto t = platform::newText(n)) {
            t->name = "name" + std::to_string(i + 1);
            t->setTextColor(255, 150, 0);
        }
        platform::TextOptions d;
        d.text = item && item->description ? *item->description : "";
        d.x = 240;
        d.y = cy + 88;
        d.width = 260;
        d.height = 60;
        d.fontSize = 11;
        d.align = platform::TextAlign::Center;
        d.parent = uiGroup.get();
        auto t = platform::newText(d);
        t->name = "description" + std::to_string(i + 1);
        t->isVisible = i == 0;
        descriptions_.push_back(t);
    }
    highlight_ = foundation::imageResize("resource/image/tutorial_btn_item_light.png",
                                         240 - 97 - 37, 160 - 20 - 34.5, 74, 69, uiGroup.get());
    if (highlight_) highlight_->name = "highlight";

    std::weak_ptr<Tutorial> weak = std::static_pointer_cast<Tutorial>(self());
    foundation::ButtonParams b;
    b.none = "resource/image/tutorial_btn_next.png";
    b.over = "resource/image/tutorial_btn_next_light.png";
    b.x = 240 + 150 - 13.5;
    b.y = 160 - 16.5;
    b.w = 27;
    b.h = 33;
    b.onEvent = [weak](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        if (auto t = weak.lock(); t && t->live_ && t->step_ == 5) t->nextItem();
    };
    nextButton_ = foundation::CustomButton::create(b);
    if (nextButton_->button()) {
        nextButton_->button()->name = "next";
        uiGroup->insert(nextButton_->button());
    }
}

void Tutorial::nextItem() {
    if (item_ >= 6) {
        if (nextButton_) nextButton_->remove();
        nextButton_.reset();
        if (auto b = objects_["itemBack"]) b->removeSelf();
        objects_.erase("itemBack");
        clear();
        return;
    }
    pages_[0]->isVisible = item_ < 3;
    pages_[1]->isVisible = item_ >= 3;
    descriptions_[item_ - 1]->isVisible = false;
    ++item_;
    descriptions_[item_ - 1]->isVisible = true;
    const int position = item_ <= 3 ? item_ - 1 : item_ - 4;
    if (highlight_) highlight_->x = 240 - 97 + 97 * position - 37;
}

namespace tutorial {

std::shared_ptr<Tutorial> play(std::function<void()> callback, const std::string& type) {
    if (auto open = currentRun()) open->remove();
    auto t = std::make_shared<Tutorial>();
    currentRun() = t;
    TutorialAccess::start(*t, std::move(callback), type);
    return t;
}

void clear() {
    if (auto t = currentRun()) TutorialAccess::clear(*t);
}

std::shared_ptr<Tutorial> current() { return currentRun(); }

void remove() {
    if (auto t = currentRun()) t->remove();
}

}  // namespace tutorial
}  // namespace play

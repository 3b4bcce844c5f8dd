/*
 * Runs the player's actor. Named events enter through action(), which picks a branch, and sprite
 * events return through notify() and onEffect() to end motions and switch the death flag. skillRef
 * records the class skill in progress, as one weak reference or, for a mage, a list of meteors;
 * casting, cancelling, dying and removal all go through it. Death takes several steps: "death"
 * plays the motion, its end reports "death_check", then "player_death" removes her or
 * "resurrection" brings her back.
 */
#include "battle/player.h"

#include <cmath>

#include "battle/battleevent.h"
#include "battle/buffcollection.h"
#include "battle/bullet.h"
#include "battle/bulletsuperbomb.h"
#include "battle/collision.h"
#include "battle/laser.h"
#include "battle/meteo.h"
#include "battle/multishot.h"
#include "battle/wind.h"
#include "foundation/datamanager.h"
#include "foundation/preference.h"

namespace battle {
namespace {

// Carries the setup past Actor::create, which takes only ActorParams, into onNew(). It points at
// the caller's object, so it is good only while PlayerActor::create is running; each thread has
// its own.
thread_local const PlayerSetup* pendingSetup = nullptr;

// A number of an outside record: numbers and numeric text; anything else is absent.
std::optional<double> numberIn(const nlohmann::json& record, const char* key) {
    if (!record.is_object()) return std::nullopt;
    auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    StatBlock probe;
    if (it->is_number()) return it->get<double>();
    if (!it->is_string()) return std::nullopt;
    probe.set("v", std::string_view(it->get_ref<const std::string&>()));
    return probe.number("v");
}

// Read from the preferences at each call, not from the setup. A missing class reads as empty text
// and takes the path of a single skill actor.
bool isMage() {
    return foundation::TempPreference.get("equip", "class", std::string()) ==
           "PROP_VAROZ_CLASS_MAGE";
}

foundation::Delegate worldPasser() {
    return foundation::Delegate([](foundation::NotifyEvent& e) {
        if (e.name == "actor") passToWorld(e);
    });
}

}  // namespace

void installHeroineKinds() {
    setDefaultMakePlayer(PlayerActor::create);
    registerBuffClass("bulletsuperbomb", &BulletSuperBomb::classData());
}

const ClassData& PlayerActor::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "playeractor";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<PlayerActor>(); };
        return d;
    }();
    return data;
}

// The earlier pointer is put back rather than null, so a creation nested in another one leaves the
// outer setup in place.
std::shared_ptr<Actor> PlayerActor::create(const ActorParams& params, const PlayerSetup& setup) {
    const PlayerSetup* previous = pendingSetup;
    pendingSetup = &setup;
    auto made = Actor::create(classData(), params);
    pendingSetup = previous;
    return made;
}

void PlayerActor::onNew(const ActorParams& params) {
    Actor::onNew(params);
    // Copied, since the pointer is withdrawn as soon as create() is done. Without a pending setup
    // the default one stays.
    if (pendingSetup) setup_ = *pendingSetup;
    const PlayerViewData& v = setup_.view;
    skillName = setup_.skill;
    auto self = std::static_pointer_cast<PlayerActor>(shared());

    ActionSpriteParams fx;
    fx.filename = "effect_bod";
    fx.motion = std::vector<MotionRow>{{"resurrection", "bod", 1}};
    fx.y = -88;
    fx.parent = group.get();
    // Weak, because the actor owns this sprite: a strong reference in its delegate would let the
    // actor keep itself alive.
    std::weak_ptr<PlayerActor> weak = self;
    fx.delegate = foundation::Delegate([weak](foundation::NotifyEvent& e) {
        if (auto s = weak.lock(); s && s->alive()) s->onEffect(e);
    });
    effect = newSprite(fx);
    if (effect) {
        effect->group()->isVisible = false;
        view.set("effect", makeView(effect));
    }
    imagePosition = v.weapon.position;
    image = v.weapon.object;
    attackBullet = v.bullet;
    attackLight = v.light;
    // Inserted before the body is made, so the body lies over the weapon until someone brings the
    // picture to the front, as the preview does for isFront.
    if (image) group->insert(image);

    // Without a body file name body stays null, and action() and notify() then ignore everything.
    if (!v.body.filename.empty()) {
        ActionSpriteParams b;
        b.filename = v.body.filename;
        b.motion = v.body.motion;
        b.prefix = v.body.prefix;
        b.parent = group.get();
        b.delegate = foundation::Delegate(self);
        body = newSprite(b);
        if (body) view.set("body", makeView(body));
    }
    group->x = x;
    group->y = y;
    group->game.xSize = v.body.xSize;
    group->game.ySize = v.body.ySize;
    group->game.yAdjust = v.body.yAdjust;
    // Comes after body is assigned, because notify() drops sprite events whose target is not body.
    if (body) body->play("idle");
}

void PlayerActor::onRemove() {
    if (image) image->removeSelf();
    image.reset();
    // The skill actors are gathered as strong references and skillRef is emptied before the first
    // remove(), so a callback during removal cannot alter the list being walked.
    std::vector<std::shared_ptr<Actor>> live;
    if (auto* one = std::get_if<std::weak_ptr<Actor>>(&skillRef)) {
        if (auto a = one->lock()) live.push_back(a);
    } else if (auto* list = std::get_if<std::vector<std::weak_ptr<MeteoActor>>>(&skillRef)) {
        for (auto& m : *list)
            if (auto a = m.lock()) live.push_back(a);
    }
    skillRef = std::monostate{};
    for (auto& a : live) a->remove();
    Actor::onRemove();
}

void PlayerActor::report(const std::string& phase) {
    if (!alive()) return;
    auto event = makeEvent("actor", phase, shared());
    // Goes straight to the base class: this class's own notify() drops whatever is not a sprite
    // event of the body.
    Actor::notify(event);
}

void PlayerActor::toWorld(const std::string& phase, std::optional<double> value) {
    auto w = world();
    // A preview figure has no world, so its animation events end here.
    if (!w) return;
    auto event = makeEvent("animation", phase, shared());
    if (value) {
        event.data = *value;
        battleFields(event).value = value;
    }
    w->notify(event);
}

// The order of the tests matters: "cancel", "resurrection" and "player_death" come before the dead
// check because they must work on a dead heroine; the other events are dropped once she is dead.
// An unset death flag counts as living.
ActionResult PlayerActor::action(const ActionEvent& event) {
    if (!alive() || !body) return std::nullopt;
    // Keeps the object in existence until the return, even if a branch removes the actor.
    auto hold = shared();
    const std::string& n = event.name;
    const bool dead = death == true;
    if (n == "cancel") {
        doCancel();
        return std::nullopt;
    }
    if (n == "resurrection") {
        if (dead) doResurrection();
        return std::nullopt;
    }
    if (n == "player_death") {
        if (!dead) return std::nullopt;
        // Reported before remove(), because report() sends nothing once the actor is no longer
        // alive.
        report("death");
        remove();
        return std::nullopt;
    }
    if (dead) return std::nullopt;
    if (n == "attack") {
        doAttack(event);
    } else if (n == "move") {
        // Only y is taken; an infinite or NaN value would spoil the group's position, so it is
        // ignored.
        if (event.y && std::isfinite(*event.y)) group->y = *event.y;
    } else if (n == "skill") {
        doSkill(event);
    } else if (n == "skillManaCost") {
        // Calls the base action directly, bypassing doSkill(), so no skill actor is made.
        return Actor::action(ActionEvent{"skill"});
    } else if (n == "hit") {
        return doHit(event);
    } else if (n == "death") {
        doDeath();
    } else if (n == "idle" || n == "ready" || n == "active" || n == "after") {
        body->play(n);
    }
    return std::nullopt;
}

void PlayerActor::doAttack(const ActionEvent& event) {
    // An attack during the attack motion is dropped, so the length of that motion limits the rate
    // of fire. notify() returns her to "idle" when it exits, which allows the next shot.
    if (body->motionName() == "attack") return;
    body->play("attack");
    auto shot = bullet(event);
    if (!shot) return;
    BulletActor::Flight f;
    f.x = 480;
    f.time = 400;
    shot->fly(f);
}

std::shared_ptr<BulletActor> PlayerActor::bullet(const ActionEvent& event) {
    ActorParams p;
    // The shot starts from a copy of her state, so changes to type and collision here leave hers
    // alone. Its model is rolled without an opponent; the collision handler below rolls again
    // against the enemy actually met.
    p.state = state;
    p.state->type = "bullet";
    p.state->collision.clear();
    p.model = model->interaction("hit", nullptr);
    p.world = world();
    // A position in the event wins over her own, axis by axis: with event y 100 and a shot offset
    // of -20 the shot starts at 80.
    p.x = event.x.value_or(group->x) + attackBullet.x;
    p.y = event.y.value_or(group->y) + attackBullet.y;
    BulletViews views;
    if (!attackBullet.sprite.filename.empty()) {
        BulletSprite b;
        b.filename = attackBullet.sprite.filename;
        b.motion = {attackBullet.sprite.motion};
        views.bullet = b;
    }
    if (!attackLight.filename.empty()) {
        BulletSprite l;
        l.filename = attackLight.filename;
        MotionRow row = attackLight.motion;
        // The motion row's own sound wins; the effect's sound only fills a gap.
        if (!row.sound && attackLight.sound) row.sound = attackLight.sound;
        l.motion = {row};
        l.timeScale = attackLight.timeScale.value_or(1);
        views.light = l;
    }
    std::weak_ptr<PlayerActor> weak = std::static_pointer_cast<PlayerActor>(shared());
    p.delegate = foundation::Delegate([weak](foundation::NotifyEvent& e) {
        if (e.name != "actor") return;
        // Collisions are handled here and not passed on; the shot's other actor events go to the
        // world.
        if (e.phase != "collision") {
            passToWorld(e);
            return;
        }
        auto self = weak.lock();
        auto enemy = std::dynamic_pointer_cast<Actor>(e.target);
        if (!self || !self->alive() || !self->model || !enemy || !enemy->alive()) return;
        // Rolled before the buff function runs, so what that function changes in either model does
        // not affect this pierce result.
        const StatBlock rolled = self->model->interaction("hit", enemy->model);
        BuffFn fn = self->model->state.elementalFunction;
        // Her own elemental function takes precedence; the world's is asked only when she has
        // none.
        if (!fn) {
            if (auto w = std::dynamic_pointer_cast<World>(self->world()))
                if (const BuffFn* f = w->elementalFunction()) fn = *f;
        }
        if (fn) {
            BuffParams bp;
            bp.world = self->world();
            bp.actor = enemy;
            bp.oneself = self;
            fn(bp);
        }
        // The buff function may have removed her, so this is tested again before her state is
        // touched.
        if (!self->alive()) return;
        // This is her own state, which bullet() copies into each new shot. From an unset capacity
        // a piercing hit gives 1 + 1 = 2, the next one 3, and a hit without pierce returns it to
        // 1.
        if (rolled.value("pierce"))
            self->state.capacity = self->state.capacity.value_or(1) + 1;
        else
            self->state.capacity = 1;
    });
    auto shot = BulletActor::create(p, views);
    if (shot && shot->alive() && shot->base()) {
        setLastX(*shot->base(), 0);
        shot->base()->toFront();
    }
    return shot;
}

void PlayerActor::doSkill(const ActionEvent& event) {
    ActionEvent check = event;
    check.check = true;
    // A trial run with check set comes first, and only an explicit true lets the cast go on; an
    // empty result counts as a refusal.
    if (Actor::action(check) != true) {
        body->play("idle");
        cancelSkill(std::nullopt, true);
        return;
    }
    if (event.state == std::optional<std::string>("wind")) {
        auto wind = skill(event);
        skill_wind = wind;
        if (wind) {
            ActionEvent blow{"wind"};
            blow.x = event.x;
            blow.y = event.y;
            wind->action(blow);
        }
        // The wind's action may have removed her. Payment follows as a second base call with check
        // off; the class skill branches below return without paying.
        if (!alive()) return;
        ActionEvent pay = event;
        pay.check = false;
        Actor::action(pay);
        return;
    }
    ActionEvent command{"before"};
    command.x = event.x;
    command.y = event.y;
    // A mage gets a new meteor for each accepted event: the first one creates the list and sends
    // "before", later ones send "active" to the meteor just made.
    if (isMage()) {
        auto* list = std::get_if<std::vector<std::weak_ptr<MeteoActor>>>(&skillRef);
        if (!list) {
            skillRef = std::vector<std::weak_ptr<MeteoActor>>{};
            type = "mage";
            list = std::get_if<std::vector<std::weak_ptr<MeteoActor>>>(&skillRef);
        } else {
            command.name = "active";
        }
        auto meteor = std::dynamic_pointer_cast<MeteoActor>(skill(event));
        if (!meteor) return;
        list->push_back(meteor);
        meteor->action(command);
        return;
    }
    // Other classes keep one actor: the first event makes it and sends "before", later ones send
    // it "active". A reference whose actor has gone still blocks a new cast until skillRef is
    // cleared.
    if (auto* one = std::get_if<std::weak_ptr<Actor>>(&skillRef)) {
        if (auto a = one->lock()) {
            command.name = "active";
            a->action(command);
        }
        return;
    }
    auto made = skill(event);
    if (!made) return;
    skillRef = std::weak_ptr<Actor>(made);
    made->action(command);
}

StatBlock PlayerActor::skillStats() {
    nlohmann::json record;
    if (auto cls = foundation::DataManager::getClass()) {
        auto it = cls->raw.find("model");
        if (it != cls->raw.end()) record = *it;
    }
    const auto knockback = numberIn(record, "skill_knockback");
    const auto chance = numberIn(record, "skill_knockback_chance");
    const auto multiple = numberIn(record, "skill_multiple");
    // Starts from the normal hit stats but drops their knockback, so only the class record can
    // give the skill any; a value absent there stays absent.
    StatBlock stats = model->submit("hit", nullptr);
    stats.erase("knockback");
    stats.erase("knockback_chance");
    if (knockback) stats.set("knockback", *knockback);
    if (chance) stats.set("knockback_chance", *chance);
    const StatBlock rolled = model->interaction("skill", nullptr);
    // With attack 50 and a multiple of 3 the base is 150; 20 percent more gives floor(150 + 30) =
    // 180. A positive skill_attack, say 500, replaces all of that, and a missing multiple makes
    // the base 0.
    double attack = model->inner.numberOr("attack", 0) * multiple.value_or(0);
    if (rolled.numberOr("skill_attack", 0) > 0) {
        attack = rolled.numberOr("skill_attack", 0);
    } else if (double pct = rolled.numberOr("skill_attack_percent", 0); pct > 0) {
        attack = std::floor(attack + attack * pct / 100);
    }
    stats.set("attack", attack);
    return stats;
}

// Only makes the actor; the caller starts it with an action. The wind ignores skillName and gets
// no skill stats, and an unknown skill name gives null.
std::shared_ptr<Actor> PlayerActor::skill(const ActionEvent& event) {
    if (!alive()) return nullptr;
    auto self = std::static_pointer_cast<PlayerActor>(shared());
    ActorParams p;
    p.world = world();
    p.delegate = worldPasser();
    if (event.state == std::optional<std::string>("wind")) {
        ActorState s;
        s.camp = "player";
        s.name = "skill";
        p.state = s;
        return WindActor::create(p);
    }
    p.model = skillStats();
    ActorState s;
    s.type = "bullet";
    s.camp = "player";
    s.name = "skill";
    s.manualCollision = true;
    p.state = s;
    const std::string which = skillName.value_or("");
    if (which == "laser") return LaserActor::create(p, self);
    if (which == "multishot") return MultishotActor::create(p, self);
    if (which == "meteo") return MeteoActor::create(p, self);
    return nullptr;
}

void PlayerActor::cancelSkill(std::optional<std::string> state, bool keepFailed) {
    ActionEvent cancel{"cancel"};
    cancel.state = state;
    if (auto* list = std::get_if<std::vector<std::weak_ptr<MeteoActor>>>(&skillRef)) {
        // Copied and cleared before the cancels go out, since a meteor's reaction may come back
        // here and change skillRef. The list is dropped whatever keepFailed says.
        auto meteors = *list;
        skillRef = std::monostate{};
        for (auto& m : meteors)
            if (auto a = m.lock(); a && a->alive()) a->action(cancel);
        return;
    }
    if (auto* one = std::get_if<std::weak_ptr<Actor>>(&skillRef)) {
        auto a = one->lock();
        // A failed mana check keeps the spent skill until the touch ends, so later holds of
        // the same touch cast nothing.
        if (!keepFailed) skillRef = std::monostate{};
        if (a && a->alive()) a->action(cancel);
    }
}

void PlayerActor::doCancel() {
    // With no skill held a cancel leaves the current motion undisturbed.
    if (std::holds_alternative<std::monostate>(skillRef)) return;
    cancelSkill(std::string("death"), false);
    skillRef = std::monostate{};
    if (!alive()) return;
    // "after" plays the closing motion, and notify() turns its end into "idle". A dead heroine
    // keeps her death motion.
    if (death != true) action(ActionEvent{"after"});
}

ActionResult PlayerActor::doHit(const ActionEvent& event) {
    if (body->motionName() == "death") return std::nullopt;
    ActionEvent hit = event;
    const ActionResult r = Actor::action(hit);
    if (!alive()) return r;
    // Only an explicit false suppresses the damage motion, and a hit that killed her must not
    // replace the death motion. The shake, the warning and the report go out in either case.
    if (r != false && death != true && body) body->play("damage");
    toWorld("shake", 10);
    toWorld("hpwarn");
    report("hit");
    return r;
}

void PlayerActor::doDeath() {
    // Set before the skill is cancelled, so anything the cancel sets off already finds her dead.
    death = true;
    cancelSkill(std::nullopt, false);
    skillRef = std::monostate{};
    if (alive() && body) body->play("death");
}

void PlayerActor::doResurrection() {
    // Only starts the effect; she stays dead until its "exit" reaches onEffect().
    if (effect) effect->play("resurrection");
}

void PlayerActor::onEffect(foundation::NotifyEvent& event) {
    if (event.name != "sprite" || !effect) return;
    if (event.phase == "began") {
        effect->group()->isVisible = true;
    } else if (event.phase == "exit") {
        // The end of the effect is the moment of revival. It also switches off the forced value
        // that notify() set when the death motion began.
        death = false;
        effect->group()->isVisible = false;
        if (body) body->play("idle");
        if (model) model->inner.set("anti_attack_chance_force", false);
    }
}

void PlayerActor::placeWeapon() {
    if (!image || !body) return;
    auto it = imagePosition.find(body->motionName());
    if (it == imagePosition.end()) {
        image->isVisible = false;
        return;
    }
    image->isVisible = true;
    // Frames count from 1 and poses from 0: frame 3 of the archer's idle takes index 2, which is
    // (77, -48, -30). A frame beyond the list keeps the last pose, while a motion with no list
    // hides the weapon.
    const int index = body->frame() - 1;
    if (index >= 0 && index < static_cast<int>(it->second.size())) {
        const auto& pose = it->second[static_cast<std::size_t>(index)];
        image->x = pose.x;
        image->y = pose.y;
        image->rotation = pose.rotation;
    }
}

// Accepts only sprite events of the current body, and none of them reach the base class.
foundation::Reply PlayerActor::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite" || !body || event.target.get() != body.get())
        return nullptr;
    auto hold = shared();
    placeWeapon();
    // A copy, taken before action() below can start another motion.
    const std::string motion = body->motionName();
    if (event.phase == "exit" && (motion == "attack" || motion == "damage" || motion == "after")) {
        action(ActionEvent{"idle"});
    } else if (motion == "death") {
        if (event.phase == "began") {
            if (model) model->inner.set("anti_attack_chance_force", true);
        } else if (event.phase == "exit") {
            report("death_check");
        }
    }
    return nullptr;
}

}  // namespace battle

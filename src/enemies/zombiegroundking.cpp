/*
 * Runs a boss that stands still: its body sprite only idles, and each deed is played by an overlay
 * sprite that takes the body's place. Events of the idling body reach `notify`, which calls
 * `decide`; once the rest and cooldown times are over, that picks an earthquake or an axe turn and
 * `action` starts the overlay. The overlay's own events go to `onOverlay`, which reports the blow
 * at set frames and brings the body back at the exit. `understudy_` names the attack overlay in
 * play and holds back new decisions until it is reset.
 */
#include "enemies/zombiegroundking.h"

#include <nlohmann/json.hpp>

#include "battle/battleevent.h"
#include "battle/services.h"
#include "enemies/zombiecommonfunction.h"
#include "foundation/managedgroup.h"

namespace enemies {

using battle::ActionEvent;
using battle::ActionSprite;

const battle::ClassData& ZombieGroundKing::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombiegroundking";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieGroundKing>(); };
        d.code = "MST_BOSS_BUTCHER";
        // The `_end` entries are points on the `selfTime` clock, not lengths. They start at 0, so
        // nothing is waited for at first, and `axeTurn` also reads a 0 in
        // `skill_attack_cooltime_end` as "no turn taken yet".
        d.model = battle::StatBlock{{"attack_range", 100},
                                    {"move_speed", 400},
                                    {"move_delta", 30},
                                    {"move_delta_gap", 5},
                                    {"anti_knockback", 100},
                                    {"skill_earthquake_cooltime", 6000},
                                    {"skill_earthquake_cooltime_end", 0},
                                    {"skill_attack_cooltime", 2500},
                                    {"skill_attack_cooltime_end", 0},
                                    {"skill_attack_combo_count_max", 3},
                                    {"skill_attack_combo_count_turn_max", 0},
                                    {"skill_attack_combo_count_turn_now", 0},
                                    {"skill_attack_combo_turn_time_stack", 0},
                                    {"action_cooltime", 500},
                                    {"action_cooltime_end", 0},
                                    {"body_scale_x", 1.5},
                                    {"body_scale_y", 1.5},
                                    {"body_pos_x", 0},
                                    {"body_pos_y", -50}};
        battle::SpriteData body;
        body.filename = "entity_boss_standby";
        body.motion = {{"idle", "standby", 0}};
        body.xSize = 200;
        body.ySize = 300;
        d.spriteData = body;
        // The keys are matched as text by the record table in `makeOverlay` and by the `showKeyed`
        // calls, so a key has to change in both places, odd spelling included.
        d.sprites["actionIntroSpriteData"] = oneMotionSprite(
            "entity_boss_intro_attack", {"intro", "start", 1, {}, "butcher_start.wav"});
        d.sprites["actionAttackThrowAxeSpriteData"] =
            oneMotionSprite("entity_boss_intro_attack", {"attackThrowAxe", "attack", 1});
        d.sprites["actionAttackGroundShockSpriteData"] =
            oneMotionSprite("entity_boss_intro_attack", {"attackEarthQuake", "poison", 1});
        d.sprites["actionDeathBodySpriteData"] =
            oneMotionSprite("entity_boss_die", {"deathBody", "body", 1});
        d.sprites["actionDeathUnderBodySpriteData"] =
            oneMotionSprite("entity_boss_die", {"deathUnderBody", "under", 1});
        d.sprites["effectAttackReadySpriteData"] =
            oneMotionSprite("entity_boss_standby", {"attackReady", "ready", 1});
        d.sprites["effctAlarmSpriteData"] =
            oneMotionSprite("entity_boss_standby", {"alarm", "alarm", 1});
        d.sprites["effectShockWaveSpriteData"] =
            oneMotionSprite("effect_shockwave", {"effect", "shockwave", 1});
        d.sprites["bloodEffectSpriteData"] =
            oneMotionSprite("entity_boss_die", {"blood", "blood", 1});
        return d;
    }();
    return data;
}

const BossEffectVersion& ZombieGroundKing::effectVersion() const {
    return bossEffectVersion("zombiegroundking");
}

// A sprite that was removed but is still filed under its key counts as missing, so callers need
// only one null test.
std::shared_ptr<ActionSprite> ZombieGroundKing::overlay(const std::string& key) const {
    auto sprite = battle::viewObject<ActionSprite>(view.get(key));
    return sprite && sprite->alive() ? sprite : nullptr;
}

// Builds one hidden overlay inside the king's group and files it in `view` under `key`. Without a
// group or a sprite record it returns null, and the deed that wants this overlay is then skipped
// by `playOverlay`.
std::shared_ptr<ActionSprite> ZombieGroundKing::makeOverlay(const std::string& key, Kind kind) {
    // Indexed by the value of `Kind`, so the order here must follow the enum: `Kind::EarthQuake`
    // is 2 and takes the third record.
    static const char* const kRecords[] = {
        "actionIntroSpriteData", "actionAttackThrowAxeSpriteData",
        "actionAttackGroundShockSpriteData", "actionDeathUnderBodySpriteData",
        "actionDeathBodySpriteData"};
    const battle::SpriteData* data = classData().sprite(kRecords[static_cast<int>(kind)]);
    if (!data || !group) return nullptr;
    std::weak_ptr<battle::Actor> weakKing = shared();
    // The delegate has to be handed over before the sprite exists, so it reads the sprite through
    // this shared slot, filled after `newSprite` returns. An event sent during construction finds
    // the slot empty and is dropped. Both references are weak, so the delegate keeps neither king
    // nor sprite alive.
    auto holder = std::make_shared<std::weak_ptr<ActionSprite>>();
    battle::ActionSpriteParams p;
    p.filename = data->filename;
    p.motion = data->motion;
    p.parent = group.get();
    p.timeScale = kind == Kind::Intro ? 0.8 : 1;
    p.x = classTuning("body_pos_x", 0);
    p.y = classTuning("body_pos_y", 0);
    p.delegate = foundation::Delegate(
        [weakKing, holder, kind](foundation::NotifyEvent& e) -> foundation::Reply {
            auto king = std::dynamic_pointer_cast<ZombieGroundKing>(weakKing.lock());
            auto sprite = holder->lock();
            if (!king || !king->alive() || !sprite || !sprite->alive() || e.name != "sprite")
                return nullptr;
            king->notify(e);
            // Both are asked again because handling the event in `notify` may have ended either of
            // them.
            if (king->alive() && sprite->alive()) king->onOverlay(kind, *sprite, e);
            return nullptr;
        });
    auto sprite = newSprite(p);
    if (!sprite) return nullptr;
    *holder = sprite;
    sprite->group()->xScale *= bodyScaleX();
    sprite->group()->yScale *= bodyScaleY();
    // Hidden until `playOverlay` shows it; otherwise all five overlays would stand on the field at
    // once.
    sprite->group()->isVisible = false;
    view.set(key, battle::makeView(sprite));
    return sprite;
}

void ZombieGroundKing::firstMotion() {
    // The body waits hidden under the intro; every overlay is made once, here.
    if (body_) body_->group()->isVisible = false;
    makeOverlay("actionIntro", Kind::Intro);
    makeOverlay("attackThrowAxe", Kind::Axe);
    makeOverlay("attackEarthQuake", Kind::EarthQuake);
    makeOverlay("actionDeathUnderBody", Kind::DeathUnder);
    makeOverlay("actionDeathBody", Kind::DeathBody);
    // Comes last, since `playOverlay` does nothing for an overlay that has not been made yet.
    doIntro();
}

void ZombieGroundKing::playOverlay(const std::string& key, const std::string& motion) {
    auto sprite = overlay(key);
    if (!sprite) return;
    sprite->group()->isVisible = true;
    // Sets visibility and alpha afresh at each start, because an overlay is used again and again
    // and its last run ended with it hidden.
    sprite->setAlpha(1);
    sprite->play(motion);
}

void ZombieGroundKing::doIntro() {
    if (!checkAlive()) return;
    playOverlay("actionIntro", "intro");
}

void ZombieGroundKing::doAxeThrowAttack() {
    if (!checkAlive()) return;
    auto sprite = overlay("attackThrowAxe");
    if (!sprite) return;
    // Set before the motion starts, so an idle event of the body cannot make `decide` begin a
    // second deed. With no overlay to play, the method has already returned and the king stays
    // free to decide.
    understudy_ = sprite;
    playOverlay("attackThrowAxe", "attackThrowAxe");
}

void ZombieGroundKing::doEarthQuakeAttack() {
    if (!checkAlive()) return;
    auto sprite = overlay("attackEarthQuake");
    if (!sprite) return;
    understudy_ = sprite;
    sprite->setTimeScale(1);
    playOverlay("attackEarthQuake", "attackEarthQuake");
}

// Starts both halves of the death together. It refuses a dead king, so `die` must call it before
// clearing the alive flag.
void ZombieGroundKing::doDeath() {
    if (!checkAlive()) return;
    playOverlay("actionDeathUnderBody", "deathUnderBody");
    playOverlay("actionDeathBody", "deathBody");
}

void ZombieGroundKing::showKeyed(const std::string& key, const std::string& recordName, double x,
                                 double y, double scale) {
    std::weak_ptr<battle::Actor> weak = shared();
    EffectViewParams p;
    // The effect reaches the king through a weak reference, so an effect still showing does not
    // keep him in memory.
    p.actor = [weak] { return weak.lock(); };
    p.keyName = key;
    p.spriteData = classData().sprite(recordName);
    p.x = x;
    p.y = y;
    // The scale is given once, at the first showing: a replay would multiply it again.
    if (scale != 1 && !battle::viewObject<ActionSprite>(view.get(key))) {
        p.xScale = scale;
        p.yScale = scale;
    }
    spriteEffectView(p);
}

// Scatters 20 crack images around the king's feet in a group of their own, puts that group behind
// his sprites and removes it when the 1000 timer fires. The timer holds the group weakly, so a
// group that went earlier with the king is simply skipped.
void ZombieGroundKing::crackGround() {
    if (!group) return;
    auto crash = foundation::newManagedGroup(group.get());
    crash->name = "ground_crash";
    for (int i = 0; i < 20; ++i) {
        auto image = platform::newImage("resource/image/effect_ground_crash.png",
                                        platform::BaseDir::Resource, 100, 100, crash.get());
        const double x = static_cast<double>(battle::randomInt(-200, 50));
        const double y = static_cast<double>(battle::randomInt(-50, 120));
        const double rotation = static_cast<double>(battle::randomInt(0, 360));
        // Whole tenths from 0.1 to 1: a draw of 3 gives an alpha of 0.3, and no image is fully
        // transparent.
        const double alpha = static_cast<double>(battle::randomInt(1, 10)) / 10;
        if (!image) continue;
        image->x = x;
        image->y = y;
        image->rotation = rotation;
        image->alpha = alpha;
    }
    crash->toBack();
    std::weak_ptr<foundation::ManagedGroup> weak = crash;
    timer(1000, [weak](const platform::TimerEvent&) {
        if (auto c = weak.lock()) c->removeSelf();
    });
}

// Turns an overlay's events into the deed's effects. The death overlays are handled first because
// they go on playing after `die` has cleared the alive flag; behind the `checkAlive` test they
// would be hidden.
void ZombieGroundKing::onOverlay(Kind kind, ActionSprite& sprite, foundation::NotifyEvent& e) {
    // Keeps the king in memory to the end of the call, as the reports below run outside handlers
    // that may remove him.
    auto hold = shared();
    const std::string& phase = e.phase;
    const int frame = sprite.frame();
    auto& g = *sprite.group();
    if (kind == Kind::DeathUnder) {
        if (body_) body_->group()->isVisible = false;
        if (isAlive()) g.isVisible = true;
        return;
    }
    if (kind == Kind::DeathBody) {
        if (body_) body_->group()->isVisible = false;
        g.isVisible = true;
        // The upper half goes when its motion ends, and its key is erased with it. The lower half
        // has no such step and stays on the field.
        if (phase == "exit") {
            view.erase("actionDeathBody");
            sprite.remove();
        }
        return;
    }
    if (kind == Kind::Intro && (phase == "exit" || phase == "loop")) action(ActionEvent{"idle"});
    if (!checkAlive()) {
        g.isVisible = false;
        return;
    }
    auto showBody = [&](bool on) {
        if (body_) body_->group()->isVisible = on;
        g.isVisible = !on;
        if (!on) sprite.setAlpha(1);
    };
    if (kind == Kind::Intro) {
        // The first frames play at 0.5 and the rest at 0.8, so the king rises slowly and then
        // speeds up.
        sprite.setTimeScale(frame <= 1 ? 0.5 : 0.8);
        showBody(phase == "exit");
        return;
    }
    // Repeated on each event before the exit, so the body stays hidden for the whole attack even
    // if something else showed it meanwhile.
    if (phase != "exit") showBody(false);
    if (kind == Kind::Axe) {
        if (phase == "exit") {
            sprite.setTimeScale(0.8);
            battle::playSound("skill_axe.wav");
            understudy_.reset();
        } else if (frame == 1) {
            showEffectAttackReady(*this, {60, -100});
            auto heroine = chase();
            const double dx = static_cast<double>(battle::randomInt(-50, 50));
            const double dy = static_cast<double>(battle::randomInt(-25, 25));
            // The mark is fixed here, at frame 1, and the axe flies to it at frame 6, which gives
            // the heroine time to step away. A heroine at x 120 with `dx` -30 is marked at x 90.
            // Without a living heroine the former mark is kept.
            if (heroine && heroine->alive() && heroine->base())
                aim_ = {heroine->base()->x + dx, heroine->base()->y + dy};
            sprite.setTimeScale(0.5);
            if (group)
                showKeyed("effctAlarm", "effctAlarmSpriteData", aim_.x - group->x,
                          aim_.y - group->y + 20);
            return;
        } else if (frame == 6) {
            if (!group) return;
            auto event = battle::makeEvent("actor", "attackThrowAxe", shared());
            battle::battleFields(event).bullet = nlohmann::json{
                {"position",
                 {{"start", {{"x", group->x - 70}, {"y", group->y - 20}}},
                  {"destination", {{"x", aim_.x}, {"y", aim_.y}}}}}};
            // Calls the base class directly: this class's own `notify` returns at once for any
            // event not named "sprite", so the throw would never be passed on.
            Actor::notify(event);
            return;
        } else {
            sprite.setTimeScale(0.8);
            return;
        }
    } else if (kind == Kind::EarthQuake) {
        if (phase == "exit") {
            understudy_.reset();
            // The minions come at the end of the earthquake. The slot is cleared first, so the
            // king is free again whatever the report leads to, and his life is tested again after
            // it.
            report("summonPet");
            if (!checkAlive()) {
                g.isVisible = false;
                return;
            }
            // Starts a new rest from the overlay's end; the one set by `decide` counted from its
            // beginning and may have run out during the motion.
            rest(selfTime());
        } else if (frame == 1) {
            showEffectAttackReady(*this, {-60, -120});
            return;
        } else if (frame == 4) {
            battle::playSound("skill_shockwave.wav");
            report("attackEarthQuake");
            if (!checkAlive()) return;
            showKeyed("effectShockWave_1", "effectShockWaveSpriteData", -150, -20);
            showKeyed("effectShockWave_2", "effectShockWaveSpriteData", -80, 40, 1.5);
            crackGround();
            return;
        } else {
            return;
        }
    }
    // The overlay's end: the body stands again.
    g.isVisible = false;
    if (body_) body_->group()->isVisible = true;
    action(ActionEvent{"idle"});
}

battle::ActionResult ZombieGroundKing::action(const ActionEvent& event) {
    // A dead king ignores every request, so a "death" arriving after `die` has finished does not
    // play the death again.
    if (!alive() || !body_ || !isAlive()) return std::nullopt;
    auto hold = shared();
    const std::string& name = event.name;
    if (name == "intro") {
        doIntro();
    } else if (name == "attackThrowAxe") {
        battle::playSound("butcher_throwing.wav");
        doAxeThrowAttack();
    } else if (name == "attackEarthQuake") {
        battle::playSound("butcher_summon.wav");
        doEarthQuakeAttack();
    } else if (name == "death") {
        die();
    } else {
        return BossActor::action(event);
    }
    return std::nullopt;
}

void ZombieGroundKing::die() {
    battle::playSound("butcher_dead.wav");
    // Listeners hear of the death while the king still counts as alive. They may remove him, hence
    // the test that follows.
    report("death");
    if (!alive()) return;
    for (int i = 0; i < 5; ++i) {
        BloodParams p;
        p.countMax = 5;
        p.fallowTarget = true;
        p.xScale = static_cast<double>(battle::randomInt(5, 20)) / 10;
        p.yScale = static_cast<double>(battle::randomInt(10, 15)) / 10;
        showEffectBlood(*this, p);
    }
    // The order matters: `doDeath` plays nothing once `setAlive(false)` has run.
    doDeath();
    setAlive(false);
}

void ZombieGroundKing::hitBlood() {
    BloodParams p;
    p.fallowTarget = false;
    p.removeTime = 2000;
    showEffectBlood(*this, p);
}

foundation::Reply ZombieGroundKing::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite" || !body_) return nullptr;
    // Only the body's events lead to decisions; those of the overlays are forwarded here too and
    // end at this test.
    if (event.target.get() != static_cast<const foundation::EventTarget*>(body_.get()))
        return nullptr;
    // The hidden body goes on deciding after the death; `action` ignores what it asks for.
    if (body_->motionName() == "idle") decide();
    return nullptr;
}

// Blocks decisions for one to two times `action_cooltime`: with 500 and `t` 10000, the next one
// comes between 10500 and 11000.
void ZombieGroundKing::rest(double t) {
    const double ac = tuning("action_cooltime", 500);
    setTuning("action_cooltime_end",
              t + static_cast<double>(battle::randomInt(static_cast<std::int64_t>(ac),
                                                        static_cast<std::int64_t>(2 * ac))));
}

// Takes one step of an axe combo each time the attack cooldown is due. The very first step only
// sets a wait. Later ones draw a length, throw, and add each gap to a running sum; a last step
// without a throw closes the combo. A length of 2 means a throw at `now` 0, another at 1, and the
// close at 2.
void ZombieGroundKing::axeTurn(double t) {
    const double now = tuning("skill_attack_combo_count_turn_now");
    const double max = tuning("skill_attack_combo_count_turn_max");
    auto gap = [] { return static_cast<double>(battle::randomInt(1000, 1500)); };
    if (now == 0) {
        const bool armed = tuning("skill_attack_cooltime_end") != 0;
        if (armed) {
            setTuning("skill_attack_combo_count_turn_max",
                      static_cast<double>(battle::randomInt(
                          1, static_cast<std::int64_t>(tuning("skill_attack_combo_count_max", 3)))));
            setTuning("skill_attack_combo_count_turn_now", 1);
            action(ActionEvent{"attackThrowAxe"});
        }
        const double g = gap();
        setTuning("skill_attack_combo_turn_time_stack", g);
        setTuning("skill_attack_cooltime_end", t + g);
    } else if (now < max) {
        setTuning("skill_attack_combo_count_turn_now", now + 1);
        const double g = gap();
        setTuning("skill_attack_combo_turn_time_stack",
                  tuning("skill_attack_combo_turn_time_stack") + g);
        setTuning("skill_attack_cooltime_end", t + g);
        action(ActionEvent{"attackThrowAxe"});
    } else {
        // The gaps already waited are taken off the full cooldown. One throw with a gap of 1200
        // leaves 2500 - 1200 = 1300; two gaps of 1400 give -300, so the next combo is due at once.
        setTuning("skill_attack_cooltime_end", t + tuning("skill_attack_cooltime", 2500) -
                                                   tuning("skill_attack_combo_turn_time_stack"));
        setTuning("skill_attack_combo_turn_time_stack", 0);
        setTuning("skill_attack_combo_count_turn_now", 0);
    }
}

void ZombieGroundKing::decide() {
    if (!model || understudy_.lock()) return;
    auto hold = shared();
    const double t = selfTime();
    // The common rest comes before both skills. After it the earthquake is asked first, so it wins
    // when both are due.
    if (t < tuning("action_cooltime_end")) return;
    if (cooldownDue("skill_earthquake", t)) {
        startCooldown("skill_earthquake", t);
        action(ActionEvent{"attackEarthQuake"});
    } else if (cooldownDue("skill_attack", t)) {
        axeTurn(t);
    } else {
        return;
    }
    // Also reached after an axe step that threw nothing, so opening and closing a combo cost a
    // rest as well.
    if (alive()) rest(t);
}

}  // namespace enemies

#include "kit/battlekit.h"

#include "battle/battleevent.h"
#include "battle/collision.h"
#include "battle/services.h"
#include "kit/testzombie.h"

namespace battle::kit {

// Frame names and counts have to match the motions named in the configs, so a new motion there
// needs its frames here. Call this before creating sprites that use these sheets.
void addBattleSheets(platform::testing::Harness& harness, SheetFolder& folder) {
    addZombieSheet(folder);
    folder.add("resource/sprite/entity_varoz_test",
               SheetFolder::names("entity_varoz_test",
                                  {{"idle", 4}, {"attack", 2}, {"damage", 2}, {"die", 4}}));
    folder.add("resource/sprite/effect_alert",
               SheetFolder::names("effect_alert", {{"boss", 6}, {"gold", 6}, {"wave", 6}}));
    folder.add("resource/sprite/effect_test", SheetFolder::names("effect_test", {{"spark", 3}}));
    folder.add("resource/sprite/effect_bullet_test",
               SheetFolder::names("effect_bullet_test", {{"bullet1", 2}, {"gunlight", 2}}));
    folder.add("resource/sprite/effect_damage_critical",
               SheetFolder::names("effect_damage_critical", {{"critical", 3}}));
    std::vector<std::string> small, combo;
    // Each digit is a sequence of a single frame, hence the "_1" ending, as in
    // "number_small_number3_1". The combo sheet holds two digit sets side by side.
    for (int d = 0; d <= 9; ++d) {
        small.push_back("number_small_number" + std::to_string(d) + "_1");
        combo.push_back("number_combo_hit" + std::to_string(d) + "_1");
        combo.push_back("number_combo_combo" + std::to_string(d) + "_1");
    }
    folder.add("resource/sprite/number_small", small);
    folder.add("resource/sprite/number_combo", combo);
    folder.add("resource/sprite/item_coin",
               SheetFolder::names("item_coin", {{"gold", 4}, {"silver", 4}, {"bronze", 4}}));
    const std::vector<std::pair<std::string, std::pair<int, int>>> images{
        {"bg1.png", {480, 320}},
        {"bg1_night.png", {480, 320}},
        {"weapon_test.png", {40, 12}},
        {"gauge_back_hp.png", {108, 16}},
        {"gauge_bar_hp.png", {108, 16}},
        {"gauge_back_sp.png", {108, 16}},
        {"gauge_bar_sp.png", {108, 16}},
        {"portrait_test.png", {60, 38}},
        {"img_score.png", {20, 8}},
        {"btn_pause.png", {23, 23}},
        {"bg_status_slot.png", {14, 14}},
        {"bg_lvbox.png", {30, 12}},
        {"img_gold.png", {17, 17}},
        {"img_wave_timer.png", {90, 14}},
        {"img_clock.png", {19, 25}},
        {"img_chest_light.png", {42, 42}},
        {"reward_test.png", {37, 25}},
        {"item_slot.png", {51, 47}},
        {"slot_icon_test.png", {51, 47}},
        {"effect_hpdecline_l.png", {197, 320}},
        {"gauge_back_bosshp.png", {152, 12}},
        {"gauge_bar_bosshp.png", {152, 12}},
        {"ico_boss_zombie.png", {50, 50}},
        {"ico_equip_none.png", {35, 25}},
        {"item_slot_light.png", {8, 8}},
        {"ico_item_test.png", {18, 18}},
        {"typo_hit.png", {42, 32}},
        {"typo_combo.png", {82, 34}},
    };
    // The sizes are what layout code will see, since an image is registered with its width and
    // height under its resource path.
    for (const auto& [name, size] : images)
        harness.addImage("resource/image/" + name, platform::BaseDir::Resource, size.first,
                         size.second);
}

// Assigning an empty element still creates its key, so these parts are present with default
// values, while names not listed are absent.
HudData hudData(int slots, bool slotImages) {
    HudData d;
    for (const char* name : {"hp", "sp", "score", "pause", "gold", "wave_back", "pause_rect"})
        d.elements[name] = {};
    d.elements["portrait"].img = "portrait_test.png";
    d.elements["level"].string = "Lv.1";
    d.elements["wave"] = {};
    d.elements["wave_clock"] = {};
    d.elements["reward_1"].img = "reward_test.png";
    d.elements["reward_2"].img = "reward_test.png";
    std::vector<std::optional<std::string>> list;
    // Without images the list still gets one empty entry per slot, so three slots without images
    // give a list of three, not an empty list.
    for (int n = 0; n < slots; ++n)
        list.push_back(slotImages ? std::optional<std::string>("slot_icon_test.png")
                                  : std::nullopt);
    d.slot = list;
    return d;
}

BattleConfig battleConfig(const ConfigOptions& options) {
    BattleConfig c;
    c.background.day = "resource/image/bg1.png";
    c.background.night = "resource/image/bg1_night.png";
    WaveDesign& w = c.wave;
    w.summon = options.summon;
    // An empty wave follows the ones a test asks for, so the list has at least one entry even when
    // the options name none.
    w.summon.push_back({});
    w.sun = {{1, true}};
    // Both users below share this one object, so changing the weights through one changes them for
    // the other.
    w.gain_gold = std::make_shared<CoinWeights>();
    // The weights of each type add up to 100, for example 0 + 5 + 20 + 75 for "normal". Rows
    // differ in length, so a position does not mean the same in all of them.
    w.gain_gold->byType = {
        {"normal", {0, 5, 20, 75}}, {"gold", {10, 30, 60}}, {"goldking", {5, 25, 70}}};
    w.indemnityInfo.gold.percent_list = w.gain_gold;
    w.indemnityInfo.items.code_list = {"ITEM_SHOP_BLOOD50", "ITEM_SHOP_HGRANADE"};
    // Matched by position with the codes above, giving each item an even half.
    w.indemnityInfo.items.percent_list = {50, 50};
    w.wave_end_time = 30000;
    w.game_end_time = 180000;
    w.game_combo_tick = 1000;
    w.game_hit_tick = 1000;
    w.combo_bonus_limit = 10;
    w.changeGoldPercent = 0;
    w.bossRandomPercent = 0;
    w.combo_each_bonus = 0;
    w.kill_each_bonus = 0;
    w.combo_max_bonus = 1;
    w.super_bomb_gap = 0;
    w.health = 1;
    w.bossCountMax = 1;
    // The name under which TestKing is described, used for the last boss and the random one alike.
    w.bossLast = {"testking"};
    w.bossRandom = {"testking"};
    // Integer division on the list that already includes the added empty wave: four requested
    // waves give 5 / 2 = 2, and none give 1 / 2 = 0.
    w.bossRandomStartWaveNum = static_cast<int>(w.summon.size()) / 2;

    PlayerSetup& p = c.player;
    p.view.body.filename = "entity_varoz_test";
    // "death" and "player_death" play the same frames but stay separate names, so code can tell a
    // first fall from the final one.
    p.view.body.motion = {{"attack", "attack", 1},
                          {"damage", "damage", 1},
                          {"idle", "idle", 0},
                          {"death", "die", 1},
                          {"player_death", "die", 1}};
    p.view.body.xSize = 40;
    p.view.body.ySize = 50;
    p.view.body.yAdjust = 20;
    p.view.bullet.sprite.filename = "effect_bullet_test";
    p.view.bullet.sprite.motion = MotionRow{"bullet", "bullet1", 1};
    p.view.bullet.x = 70;
    p.view.bullet.y = -5;
    p.view.light.filename = "effect_bullet_test";
    p.view.light.motion = MotionRow{"light", "gunlight", 1};
    p.view.light.timeScale = 2;
    p.view.weapon.image = options.weaponImage;
    p.view.weapon.isFront = true;
    p.model = StatBlock{{"health", 100},
                        {"mana", 100},
                        {"wind_mana_cost", 40},
                        {"skill_mana_cost", 30},
                        {"knockback", 15},
                        {"knockback_chance", 30},
                        {"anti_knockback_chance_force", true},
                        {"attack", 50}};
    // One shot that is spent on its first collision but also hits neighbours, the plainest case
    // from which tests raise the numbers.
    p.state.count = 1;
    p.state.capacity = 1;
    p.state.splash = true;
    p.skill = "laser";
    EffectData spark;
    spark.filename = "effect_test";
    spark.motion = MotionRow{"none", "spark", 1};
    p.state.effect = spark;

    c.ui = UiManager::create({hudData(options.slots, options.slotImages), {}, {}});
    return c;
}

// ---- the scene ----

foundation::Delegate RecordingScene::delegate() {
    // The scene is captured as a bare pointer, so the token stands for its lifetime. Once the
    // scene is gone the token has expired, and late events are dropped without touching it.
    std::weak_ptr<int> alive = token;
    return foundation::Delegate([this, alive](foundation::NotifyEvent& e) -> foundation::Reply {
        if (alive.expired()) return nullptr;
        Heard h{e.phase, now(), {}};
        // World fields are copied because the event belongs to its sender; an event without them
        // is recorded with default fields.
        if (const WorldFields* f = findWorldFields(e)) h.fields = *f;
        heard.push_back(h);
        // Events are recorded but not answered, so a question such as "death_check" gets no help
        // from this scene.
        return nullptr;
    });
}

std::vector<std::string> RecordingScene::phases() const {
    std::vector<std::string> out;
    for (const auto& h : heard) out.push_back(h.phase);
    return out;
}

int RecordingScene::count(const std::string& phase) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& h : heard) n += h.phase == phase;
    return n;
}

const RecordingScene::Heard* RecordingScene::first(const std::string& phase) const {
    for (const auto& h : heard)
        if (h.phase == phase) return &h;
    // Null means the phase was not heard. A found entry is a pointer into the record itself, so
    // read it before the record changes.
    return nullptr;
}

// ---- the heroine ----

std::shared_ptr<Actor> StandInHeroine::make(const ActorParams& params, const PlayerSetup& setup) {
    auto heroine = std::make_shared<StandInHeroine>();
    // The setup has to be in place before start, because onNew reads the body's sheet and size
    // from it.
    heroine->setup = setup;
    return Lifecycle::start(std::static_pointer_cast<Actor>(heroine), params);
}

void StandInHeroine::onNew(const ActorParams& params) {
    // The base goes first, since the sprite below is parented to the group and placed through it.
    Actor::onNew(params);
    const SpriteData& data = setup.view.body;
    ActionSpriteParams p;
    p.filename = data.filename;
    p.motion = data.motion;
    // Sprite events come back to her own notify, which is how the end of the death motion is
    // noticed.
    p.delegate = foundation::Delegate(shared());
    p.parent = group.get();
    body = newSprite(p);
    view.set("body", makeView(body));
    group->x = x;
    group->y = y;
    group->game.xSize = data.xSize;
    group->game.ySize = data.ySize;
    group->game.yAdjust = data.yAdjust;
    // A body that could not be made is tolerated here and wherever it is used later, so she also
    // works without sheets.
    if (body) body->play("idle");
}

std::vector<std::string> StandInHeroine::actionNames() const {
    std::vector<std::string> out;
    for (const auto& a : actions) out.push_back(a.name);
    return out;
}

ActionResult StandInHeroine::action(const ActionEvent& event) {
    // Actions sent after she is gone are neither carried out nor recorded.
    if (!alive()) return std::nullopt;
    // Holds a reference for the length of the call, since "player_death" removes her while this
    // method is still running.
    auto hold = shared();
    // Recorded before the name is looked at, so actions she does not handle can be checked as
    // well.
    actions.push_back(event);
    auto w = std::dynamic_pointer_cast<World>(world());
    if (event.name == "attack") {
        if (!w) return std::nullopt;
        ShotOptions shot;
        shot.x = group->x;
        shot.y = group->y;
        // Reads the attack at the moment of firing, so a stat changed during a test counts for the
        // next shot. A model without one fires with 10.
        shot.attack = model->inner.numberOr("attack", 10);
        shot.effect = state.effect;
        makeShot(*w, shot);
    } else if (event.name == "move") {
        // Only y is followed; an x in the event is ignored and she stays in her column.
        if (event.y) group->y = *event.y;
    } else if (event.name == "hit") {
        return Actor::action(event);
    } else if (event.name == "death") {
        // This merely starts the motion. Its exit reaches notify, which raises "death_check"; the
        // final "player_death" has to come as a separate action.
        if (body) body->play("death");
    } else if (event.name == "player_death") {
        // Announced before the removal, while she is still alive for those who receive the event.
        auto death = makeEvent("actor", "death", shared_from_this());
        Actor::notify(death);
        remove();
    }
    return std::nullopt;
}

foundation::Reply StandInHeroine::notify(foundation::NotifyEvent& event) {
    if (!alive()) return nullptr;
    if (event.name == "sprite") {
        // The motion name matters because other motions end with "exit" too; those are swallowed
        // below and do not reach the world.
        if (event.phase == "exit" && body && body->motionName() == "death") {
            auto check = makeEvent("actor", "death_check", shared_from_this());
            return Actor::notify(check);
        }
        return nullptr;
    }
    if (event.name == "model") return nullptr;
    return Actor::notify(event);
}

// ---- projectiles ----

std::shared_ptr<Actor> makeShot(World& world, const ShotOptions& o) {
    ActorParams p;
    p.x = o.x;
    p.y = o.y;
    p.world = std::static_pointer_cast<ActorWorld>(world.shared());
    p.model = StatBlock{{"attack", o.attack}};
    ActorState s;
    s.camp = "player";
    s.type = "bullet";
    s.count = o.count;
    s.capacity = o.capacity;
    s.splash = o.splash;
    s.name = o.name;
    // These flags are set only when asked for; otherwise the state keeps its own defaults.
    if (o.ignoreBullet) s.ignoreBullet = true;
    if (o.manualCollision) s.manualCollision = true;
    EffectData spark;
    spark.filename = "effect_test";
    spark.motion = MotionRow{"none", "spark", 1};
    s.effect = o.effect ? *o.effect : spark;
    p.state = s;
    // A weak reference, as the world may be gone when the shot sends its last event.
    std::weak_ptr<World> weakWorld = world.shared();
    p.delegate = foundation::Delegate([weakWorld](foundation::NotifyEvent& e) {
        auto w = weakWorld.lock();
        if (!w || e.name != "actor") return;
        // Other phases stop here, so the world hears of a shot's arrival, hits and end and of
        // nothing else.
        if (e.phase == "new" || e.phase == "exit" || e.phase == "hit") w->notify(e);
    });
    // The box is set before the world hears "new", which happens inside create.
    struct Shot : Actor {
        // Defaults that makeShot overwrites with the sizes from the options before the shot is
        // started.
        double width = 30, height = 30;
        void onNew(const ActorParams& params) override {
            Actor::onNew(params);
            group->x = x;
            group->y = y;
            group->game.xSize = width;
            group->game.ySize = height;
            // The last x starts at 0 and not at the shot's own x, so its first sweep begins at the
            // left edge. A shot made at 130 also covers the stretch from 0 to 130.
            setLastX(*group, 0);
            auto r = platform::newRect(0, 0, width, height, group.get());
            r->name = "shot";
        }
    };
    auto shot = std::make_shared<Shot>();
    shot->width = o.width;
    shot->height = o.height;
    auto made = Lifecycle::start(std::static_pointer_cast<Actor>(shot), p);
    // Without a target x the shot stays where it was made, and the test has to move or remove it.
    if (o.toX) {
        // The callback belongs to the shot's own flight, so a strong reference here could keep the
        // shot alive through itself.
        std::weak_ptr<Actor> weak = made;
        platform::TransitionParams fly;
        fly.x = *o.toX;
        fly.time = o.time;
        fly.onComplete = [weak] {
            if (auto s = weak.lock()) s->remove();
        };
        made->transition(fly);
    }
    return made;
}

std::shared_ptr<TestEnemyShot> TestEnemyShot::make(World& world, double x, double y,
                                                   std::vector<std::shared_ptr<Actor>> candidates,
                                                   std::optional<std::string> collisionType) {
    auto shot = std::make_shared<TestEnemyShot>();
    // Kept as weak references, so the shot does not prolong the life of its targets.
    for (auto& c : candidates) shot->candidates.push_back(c);
    ActorParams p;
    p.x = x;
    p.y = y;
    p.world = std::static_pointer_cast<ActorWorld>(world.shared());
    p.model = StatBlock{{"attack", 10}};
    ActorState s;
    s.camp = "enemy";
    s.type = "bullet";
    s.collisionType = collisionType;
    p.state = s;
    std::weak_ptr<World> weakWorld = world.shared();
    p.delegate = foundation::Delegate([weakWorld](foundation::NotifyEvent& e) {
        auto w = weakWorld.lock();
        if (!w || e.name != "actor") return;
        if (e.phase == "new" || e.phase == "exit" || e.phase == "hit") w->notify(e);
    });
    auto made = Lifecycle::start(std::static_pointer_cast<Actor>(shot), p);
    // Place and size follow after start, so unlike in makeShot the world hears "new" before the
    // box has its 20 by 20 size.
    made->group->x = x;
    made->group->y = y;
    made->group->game.xSize = 20;
    made->group->game.ySize = 20;
    // Returns the concrete type so that a test can read the recorded touches.
    return shot;
}

std::vector<std::shared_ptr<Actor>> TestEnemyShot::collisionSet() const {
    std::vector<std::shared_ptr<Actor>> out;
    // Candidates that no longer exist are left out, and the rest keep the order in which they were
    // given.
    for (auto& c : candidates)
        if (auto a = c.lock()) out.push_back(a);
    return out;
}

foundation::Reply TestEnemyShot::notify(foundation::NotifyEvent& event) {
    if (!alive()) return nullptr;
    if (event.name == "actor" && event.phase == "collision") {
        // A collision is noted and goes no further, so the base does not act on it. A target that
        // is not an Actor is recorded as null.
        touched.push_back(std::dynamic_pointer_cast<Actor>(event.target));
        return nullptr;
    }
    return Actor::notify(event);
}

// ---- the boss ----

const ClassData& TestKing::classData() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // and each king shares the same description.
    static const ClassData data = [] {
        ClassData d;
        d.name = "testking";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<TestKing>(); };
        d.code = "MST_BOSS_TEST";
        d.model = StatBlock{{"health", 1000}, {"attack", 20}};
        return d;
    }();
    return data;
}

void TestKing::onNew(const ActorParams& params) {
    Actor::onNew(params);
    // Set by hand because the director looks at isAlive() when it decides which enemies still have
    // to fall.
    model->state.isAlive = true;
    group->x = x;
    group->y = y;
    group->game.xSize = 60;
    group->game.ySize = 80;
    platform::newRect(0, 0, 60, 80, group.get())->name = "testking";
}

ActionResult TestKing::action(const ActionEvent& event) {
    // A dead king is not removed, so alive() alone would still let blows through; the extra flag
    // stops them.
    if (!alive() || dead) return std::nullopt;
    auto hold = shared();
    if (event.name == "hit") {
        auto result = Actor::action(event);
        // The base may kill him during the hit. Checking again keeps a "hit" report from following
        // his "death".
        if (!alive() || dead) return result;
        auto hit = makeEvent("actor", "hit", shared_from_this());
        // The base call reports nothing of who struck to this new event, so shooter and subject
        // are copied from the action.
        battleFields(hit).shooter = event.shooter;
        battleFields(hit).subject = event.subject;
        Actor::notify(hit);
        return result;
    }
    if (event.name == "death") {
        // Set before anyone is told, so a listener that strikes or kills him again in answer to
        // "death" gets no second report.
        dead = true;
        model->state.isAlive = false;
        auto death = makeEvent("actor", "death", shared_from_this());
        Actor::notify(death);
        return std::nullopt;
    }
    return std::nullopt;
}

std::shared_ptr<Actor> StandInDirector::summonKing(World& world, const std::string& name,
                                                   foundation::Delegate delegate) {
    // Noted before the king exists, so a test can check which boss was asked for and in what
    // order.
    names.push_back(name);
    ActorParams p;
    p.x = 400;
    p.y = 150;
    p.world = std::static_pointer_cast<ActorWorld>(world.shared());
    p.chase = world.player();
    // Given here as well as in the class description, with health alone; both say 1000.
    p.model = StatBlock{{"health", 1000}};
    ActorState s;
    s.camp = "enemy";
    s.type = "entity";
    p.state = s;
    std::weak_ptr<World> weakWorld = world.shared();
    p.delegate = foundation::Delegate([weakWorld, delegate](foundation::NotifyEvent& e) {
        // The caller hears each event first, even when the world is already gone and the rest of
        // this handler returns early.
        if (!delegate.empty()) foundation::notify(delegate, e);
        auto w = weakWorld.lock();
        auto king = std::dynamic_pointer_cast<Actor>(e.target);
        if (!w || !w->alive() || !king || e.name != "actor") return;
        if (e.phase == "death") {
            // Works on a snapshot because each death can change the group during the loop.
            for (auto& enemy : w->enemyGroup().snapshot()) {
                // The king himself may still be in the group, and enemies already dying must not
                // be killed twice.
                if (enemy == king || !enemy->alive() || !enemy->isAlive()) continue;
                // The reward is cleared before the death action, because that action is where it
                // would be handed out.
                if (enemy->model) enemy->model->state.indemnity = Indemnity::none();
                enemy->action(ActionEvent{"death"});
            }
            // The world learns of the king's death after the other enemies have been told to die.
            // "deathKing" follows last and goes to the caller alone.
            w->notify(e);
            auto deathKing = makeEvent("actor", "deathKing", king);
            if (!delegate.empty()) foundation::notify(delegate, deathKing);
        } else if (e.phase == "new" || e.phase == "exit") {
            // Hits on the king are not passed to the world from here; the caller's delegate has
            // already received them.
            w->notify(e);
        }
    });
    auto king = Actor::create(TestKing::classData(), p);
    // Kept so that tests can reach the king later; this list also keeps him in memory after his
    // death.
    kings.push_back(king);
    return king;
}

}  // namespace battle::kit

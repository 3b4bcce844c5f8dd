/*
 * Creates the boss kings from a fixed table and turns what they report into shots, minions and
 * changes of the boss's health bar. `createKing` finds the row, sets stats and place, and gives
 * the actor a delegate that leads to `relay`. That passes each event to the caller's delegate and
 * to `commonDelegate`, then acts on the phase for that king's row. Shots and minions get delegates
 * of their own, which hold world and boss weakly and do nothing once those are gone.
 */
#include "enemies/zombiekingcollection.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "battle/battleevent.h"
#include "battle/bulletaxe.h"
#include "battle/bulletearthquake.h"
#include "battle/bulletpowerwave.h"
#include "battle/bulletshockwave.h"
#include "battle/bulletsmoke.h"
#include "battle/bulletspore.h"
#include "battle/buffcollection.h"
#include "battle/projectile.h"
#include "battle/services.h"
#include "enemies/actorclasses.h"
#include "enemies/bossactor.h"
#include "enemies/zombiecommonfunction.h"

namespace enemies {

using battle::Actor;

using Attack = KingBranch::Attack;

namespace {

// Values are given by position, so a field added in the middle of `KingBranch` shifts every row.
// The first column is compared as text in `summonMinions` and `relay`: a king renamed only here
// would lose its minions and special attacks. Pointers to these rows are kept in the kings'
// delegates, which is fine for a table that lasts as long as the program.
constexpr std::array kBranches{
    KingBranch{"ZombieGroundKing", "zombiegroundking", "MST_BOSS_BUTCHER", "final", 400, 150, 3000,
               20, 50, Attack::None, true},
    KingBranch{"ZombieStandardKing", "zombiestandardking", "MST_BOSS_ZOMBIE", "final", 480, 150,
               1500, 10, 40, Attack::PowerWave},
    KingBranch{"ZombieRabbitBullKing", "zombierabbitbullking", "MST_BOSS_RABBIT", "final", 480, 150,
               1500, 20, 40, Attack::World, false, true},
    KingBranch{"ZombieMushroomGasKing", "zombiemushroomgasking", "MST_BOSS_MUSHROOM", "final", 480,
               150, 1500, 0, 40, Attack::None, false, false, true},
    KingBranch{"ZombieTurtleSobukKing", "zombieturtlesobukking", "MST_BOSS_PIGZOM", "final", 480,
               150, 1500, 10, 40, Attack::PowerWave},
    KingBranch{"ZombieRabbitRichKing", "zombierabbitrichking", "MST_RBOSS_GRABBIT", "gold", 480,
               150, 1500, 20, 40, Attack::None, false, true},
    KingBranch{"ZombieTurtleGoldPigKing", "zombieturtlegoldpigking", "MST_RBOSS_GPIGZOM", "gold",
               480, 150, 1500, 10, 40, Attack::PowerWave},
    KingBranch{"ZombieSkullKing", "zombieskullking", "MST_RBOSS_SKULL", "gold", 400, 200, 1500, 10,
               40, Attack::World},
    KingBranch{"ZombieMushroomGoldGasKing", "zombiemushroomgoldgasking", "MST_RBOSS_GMUSHROOM",
               "gold", 480, 150, 1500, 0, 40, Attack::None, false, false, true},
};

// Null when the actor has no world or one of another type. The pointer does not own the world, so
// it is meant for use within the call.
battle::World* worldOf(const Actor& actor) {
    return dynamic_cast<battle::World*>(actor.world().get());
}

std::shared_ptr<Actor> eventActor(const foundation::NotifyEvent& event) {
    return std::dynamic_pointer_cast<Actor>(event.target);
}

// Hears a pet's events for its boss, which it holds weakly: a pet outliving its boss changes
// nothing. With `payPerPet` each pet's arrival costs the boss a hit from itself, and the pet
// is kept out of the world's gold roll.
foundation::Delegate petDelegate(BossActor& boss, bool payPerPet) {
    std::weak_ptr<Actor> weak = boss.shared();
    return foundation::Delegate([weak, payPerPet](foundation::NotifyEvent& e) {
        auto master = std::dynamic_pointer_cast<BossActor>(weak.lock());
        auto pet = eventActor(e);
        if (!master || !master->alive() || !pet || e.name != "actor") return;
        auto& pets = master->pets;
        if (e.phase == "new") {
            pets.summonPetCountNow = pets.summonPetCountNow.value_or(0) + 1;
            // Filed under the pet's `base()`, the same key that "exit" erases, so arrival and
            // leaving stay paired.
            pets.summonPetGroup[pet->base()] = pet;
            pet->state.masterActor = master;
            if (payPerPet) {
                // Set before the boss is hit, so the pet is already out of the gold roll whatever
                // that hit leads to.
                if (pet->model) pet->model->state.feature = "none";
                if (master->isAlive() && master->model) {
                    // The king's own stats serve as the blow and he is named as the shooter. A
                    // king already dead is left alone.
                    battle::ActionEvent hit{"hit", master->model};
                    hit.shooter = master;
                    master->action(hit);
                }
            }
        } else if (e.phase == "exit") {
            // Held at zero, so an exit without a counted arrival cannot make the count negative
            // and let extra pets past the cap.
            pets.summonPetCountNow = std::max(0, pets.summonPetCountNow.value_or(0) - 1);
            pets.summonPetGroup.erase(pet->base());
        }
    });
}

constexpr std::array<double, 4> kLanes{100, 155, 210, 265};

}  // namespace

// Calls `each` with the y of three of the four lanes, in rising order, leaving out one at random.
// A draw of 3 gives 100, 155 and 265. When `each` returns false the remaining lanes are dropped.
// The earthquake and the skull volley share it.
void laneVolley(const std::function<bool(double)>& each) {
    const auto out = battle::randomInt(1, 4);
    for (std::int64_t i = 1; i <= 4; ++i) {
        if (i == out) continue;
        if (!each(kLanes[static_cast<std::size_t>(i - 1)])) return;
    }
}

namespace {

// Picks the minions by the king's name and the phase; a pair that matches no branch summons
// nothing. The loops ask `world->alive()` before each further minion, because an arrival runs
// handlers that can end the battle.
void summonMinions(const KingBranch& branch, BossActor& boss, const std::string& phase) {
    auto* world = worldOf(boss);
    if (!world || !world->alive() || !boss.group) return;
    auto& pets = boss.pets;
    // Made at the first summoning and kept with the boss, so all his pets report to the same
    // delegate. Only the Skull King pays for each arrival.
    if (pets.summonPetDelegate.empty())
        pets.summonPetDelegate = petDelegate(boss, branch.name == "ZombieSkullKing");
    // The cap is tested once, before the batch, and not for each minion: with a cap of 10 and 9
    // pets on the field, a batch still comes whole. Without a cap there is no limit.
    if (pets.summonPetCountMax && pets.summonPetCountNow.value_or(0) >= *pets.summonPetCountMax)
        return;
    // Keeps the boss in memory while his minions arrive, since those arrivals can hit him.
    auto hold = boss.shared();
    const auto delegate = pets.summonPetDelegate;
    if (branch.name == "ZombieStandardKing" && phase == "summonPet") {
        const auto n = battle::randomInt(1, 2);
        for (std::int64_t i = 0; i < n && world->alive(); ++i) {
            // Draws of 1 and 2 out of 10 make an elite, a chance of one in five for each minion.
            const bool elite = battle::randomInt(1, 10) < 3;
            world->summonBasic(ZombieKingCollection::requireActor(elite ? "zombiestandardelite"
                                                                        : "zombiestandard"),
                               std::nullopt, std::nullopt, delegate);
        }
    } else if ((branch.name == "ZombieRabbitBullKing" || branch.name == "ZombieRabbitRichKing") &&
               phase == "summonPet") {
        const auto n = battle::randomInt(1, 2);
        for (std::int64_t i = 0; i < n && world->alive(); ++i) {
            const bool elite = battle::randomInt(1, 10) < 3;
            world->summonBasic(
                ZombieKingCollection::requireActor(elite ? "zombierabbitelite" : "zombierabbit"),
                std::nullopt, std::nullopt, delegate);
        }
    } else if ((branch.name == "ZombieMushroomGasKing" ||
                branch.name == "ZombieMushroomGoldGasKing") &&
               phase == "summonPet") {
        const auto n = battle::randomInt(1, 4);
        for (std::int64_t i = 0; i < n && world->alive(); ++i) {
            const bool elite = battle::randomInt(1, 10) < 3;
            world->summonBasic(ZombieKingCollection::requireActor(elite ? "zombiestandardelite"
                                                                        : "zombiestandard"),
                               std::nullopt, std::nullopt, delegate);
        }
    } else if ((branch.name == "ZombieTurtleSobukKing" ||
                branch.name == "ZombieTurtleGoldPigKing") &&
               phase == "summonPet") {
        // Five defenders form a column at x 550, 40 apart: y 80, 120, 160, 200 and 240.
        const auto* defender = ZombieKingCollection::requireActor("zombieturtlegolddefender");
        for (int k = 1; k <= 5 && world->alive(); ++k)
            world->summonBasic(defender, 550.0, 80.0 + 40 * (k - 1), delegate);
    } else if (branch.name == "ZombieSkullKing" && phase == "summonPet") {
        const auto* skull = ZombieKingCollection::requireActor("zombieskull");
        laneVolley([&](double laneY) {
            // The king's own hits stop the volley before a skull could bring it to its end.
            if (!world->alive() || !boss.alive() || !boss.isAlive() || !boss.model) return false;
            const double health = boss.model->inner.numberOr("health", 0);
            // Stops at 98 percent damage: with a health of 1500, no further skull comes once the
            // damage reaches 1470. The test runs before each skull because the one before it has
            // just cost the king a hit.
            if (boss.model->state.health_damage >= health - health * 2 / 100) return false;
            const double x = boss.group->x + static_cast<double>(battle::randomInt(-100, 0));
            world->summonBasic(skull, x, laneY, delegate);
            return true;
        });
    } else if (branch.name == "ZombieGroundKing" && phase == "summonPet") {
        // Two draws in ten bring the rabbit rush, the others a small group of ghouls. The skulls
        // further down come in both cases.
        if (battle::randomInt(1, 10) < 3) {
            const auto* rabbit = ZombieKingCollection::requireActor("zombierabbit");
            const auto n = battle::randomInt(10, 20);
            for (std::int64_t k = 1; k <= n && world->alive(); ++k) {
                // Each step adds one rabbit to the upper and one to the lower row, at x 525, 550,
                // 575 and so on. A draw of 10 to 20 therefore means 20 to 40 rabbits.
                const double x = 500 + 25 * static_cast<double>(k);
                world->summonBasic(rabbit, x, 70.0, delegate);
                if (world->alive()) world->summonBasic(rabbit, x, 250.0, delegate);
            }
        } else {
            const auto* ghoul = ZombieKingCollection::requireActor("zombieghoul");
            const auto n = battle::randomInt(2, 4);
            for (std::int64_t i = 0; i < n && world->alive(); ++i) {
                const double x = static_cast<double>(battle::randomInt(200, 300));
                const double y = static_cast<double>(battle::randomInt(100, 250));
                world->summonBasic(ghoul, x, y, delegate);
            }
        }
        const auto* skull = ZombieKingCollection::requireActor("zombieskull");
        const auto n = battle::randomInt(1, 4);
        for (std::int64_t i = 0; i < n && world->alive(); ++i) {
            const double x = static_cast<double>(battle::randomInt(200, 300));
            const double y = static_cast<double>(battle::randomInt(100, 250));
            world->summonBasic(skull, x, y, delegate);
        }
    } else if (branch.name == "ZombieStandardKing" && phase == "summonGhoul") {
        // The king's place is read once, before the loop, so all ghouls of the batch rise around
        // the same spot even if he moves or loses his group meanwhile.
        const double bx = boss.group->x, by = boss.group->y;
        const auto n = battle::randomInt(1, 4);
        for (std::int64_t i = 0; i < n && world->alive(); ++i) {
            const double x = bx + static_cast<double>(battle::randomInt(-30, 30));
            const double y = by + static_cast<double>(battle::randomInt(10, 60));
            world->summonBasic(ZombieKingCollection::requireActor("zombieghoul"), x, y, delegate);
        }
    }
}

// The projectiles' delegate: the world files and tests them; a touch hits the heroine with the
// projectile's stats and plays her own spark. It holds the world weakly.
foundation::Delegate shotRelay(const std::weak_ptr<battle::World>& weakWorld) {
    return foundation::Delegate([weakWorld](foundation::NotifyEvent& e) {
        auto world = weakWorld.lock();
        if (!world || !world->alive() || e.name != "actor") return;
        if (e.phase == "new" || e.phase == "exit" || e.phase == "hit") {
            world->notify(e);
        } else if (e.phase == "collision") {
            auto heroine = eventActor(e);
            // In a collision event the target is the one touched, and the shot is the `sender` in
            // the battle fields. The event carries it weakly, so a shot already gone ends the
            // handling.
            const auto* fields = battle::findBattleFields(e);
            auto shot = fields ? fields->sender.lock() : nullptr;
            if (!heroine || !heroine->alive() || !shot || !shot->alive() || !shot->model) return;
            if (heroine->state.effect && heroine->base())
                world->effect(*heroine->state.effect, *heroine->base());
            // Asked again because the effect just played runs world code that may have ended her.
            if (heroine->alive()) heroine->action(battle::ActionEvent{"hit", shot->model});
            // A spore hits once: it goes at its first touch.
            if (dynamic_cast<battle::BulletSpore*>(shot.get()) && shot->alive()) shot->remove();
        }
    });
}

// The common setup of axes, earthquakes and spores: tested against the player's group, on the
// enemy side, with `attack` as the only stat the shot carries. Callers add time and scale where
// they need them.
battle::ProjectileParams enemyShot(battle::World& world, battle::ProjectilePosition position,
                                   double attack) {
    battle::ProjectileParams p;
    p.world = std::static_pointer_cast<battle::ActorWorld>(world.shared());
    p.position = position;
    p.collision = battle::ProjectileCollision::of(world.playerGroup());
    p.model = battle::StatBlock{{"attack", attack}};
    battle::ActorState state;
    state.type = "bullet";
    state.camp = "enemy";
    state.collisionType = "y";
    p.state = state;
    p.delegate = shotRelay(world.shared());
    return p;
}

// The event's carried `bullet.position`, when it holds two numeric points.
std::optional<battle::ProjectilePosition> carriedPosition(const foundation::NotifyEvent& e) {
    const auto* fields = battle::findBattleFields(e);
    if (!fields || !fields->bullet || !fields->bullet->is_object()) return std::nullopt;
    const auto& b = *fields->bullet;
    // Reads one point and gives nothing unless both x and y are there as numbers. The type is
    // tested first because `get<double>()` throws on text, and an event may carry any JSON.
    auto point = [](const nlohmann::json& record, const char* key) -> std::optional<battle::ProjectilePoint> {
        auto it = record.find(key);
        if (it == record.end() || !it->is_object()) return std::nullopt;
        auto x = it->find("x"), y = it->find("y");
        if (x == it->end() || y == it->end() || !x->is_number() || !y->is_number())
            return std::nullopt;
        return battle::ProjectilePoint{x->get<double>(), y->get<double>()};
    };
    auto pos = b.find("position");
    if (pos == b.end() || !pos->is_object()) return std::nullopt;
    auto start = point(*pos, "start"), destination = point(*pos, "destination");
    if (!start || !destination) return std::nullopt;
    return battle::ProjectilePosition{*start, *destination};
}

void throwAxe(battle::World& world, const Actor& boss, const foundation::NotifyEvent& e) {
    auto heroine = world.player();
    if (!boss.group) return;
    auto position = carriedPosition(e);
    // The Ground King sends the place he marked with his alarm, and the axe must land there. Only
    // without it is a new spot drawn near the heroine, which needs her alive; a carried position
    // is used even without her.
    if (!position) {
        if (!heroine || !heroine->alive() || !heroine->base()) return;
        const double dx = static_cast<double>(battle::randomInt(-50, 50));
        const double dy = static_cast<double>(battle::randomInt(-25, 25));
        position = battle::ProjectilePosition{{boss.group->x - 70, boss.group->y - 20},
                                              {heroine->base()->x + dx, heroine->base()->y + dy}};
    }
    if (auto axe = battle::BossProjectile::make<battle::BulletAxe>(enemyShot(world, *position, 20)))
        axe->action(battle::ActionEvent{"launch"});
}

void earthQuake(battle::World& world, const Actor& boss) {
    auto heroine = world.player();
    if (!heroine || !heroine->alive() || !heroine->base() || !boss.group) return;
    // Drawn once for the volley, so the three quakes take the same time and move as one front with
    // a gap in the lane left out.
    const double time = static_cast<double>(battle::randomInt(1000, 1500));
    const double bx = boss.group->x, by = boss.group->y, hx = heroine->base()->x;
    laneVolley([&](double laneY) {
        if (!world.alive()) return false;
        auto p = enemyShot(world, {{bx - 100, by + 50}, {hx, laneY}}, 20);
        p.time = time;
        if (auto quake = battle::BossProjectile::make<battle::BulletEarthquake>(p))
            quake->action(battle::ActionEvent{"launch"});
        return true;
    });
}

// The rabbit kings' trampling shockwave. Other enemies it touches die without a drop; the Rich
// King, touched, hits itself with itself as the shooter, so the hit pays no gold.
void shockWave(battle::World& world, BossActor& boss, double offsetY, bool hurtsBoss) {
    if (!boss.group) return;
    const double x = boss.group->x, y = boss.group->y + offsetY;
    battle::ProjectileParams p;
    p.world = std::static_pointer_cast<battle::ActorWorld>(world.shared());
    // Start and destination are the same, so the wave stays where it was set off for its 500 of
    // time and does not follow the king.
    p.position = battle::ProjectilePosition{{x, y}, {x, y}};
    p.time = 500;
    p.xScale = 1;
    p.yScale = 1;
    p.collision = battle::ProjectileCollision::of(world.enemyGroup());
    p.model = battle::StatBlock{{"attack", 1}};
    battle::ActorState state;
    state.type = "bullet";
    state.camp = "enemy";
    state.collisionType = "full";
    p.state = state;
    std::weak_ptr<battle::World> weakWorld = world.shared();
    std::weak_ptr<Actor> weakBoss = boss.shared();
    p.delegate = foundation::Delegate([weakWorld, weakBoss, hurtsBoss](foundation::NotifyEvent& e) {
        auto w = weakWorld.lock();
        if (!w || !w->alive() || e.name != "actor") return;
        if (e.phase == "new" || e.phase == "exit" || e.phase == "hit") {
            w->notify(e);
            return;
        }
        if (e.phase != "collision") return;
        auto touched = eventActor(e);
        const auto* fields = battle::findBattleFields(e);
        auto wave = fields ? fields->sender.lock() : nullptr;
        // A touch reported for an enemy that died meanwhile in the same walk does nothing.
        if (!touched || !touched->alive() || !touched->isAlive() || !wave || !wave->model) return;
        auto king = weakBoss.lock();
        // `touched` is known to be set here, so the two can only be equal while the king still
        // exists; `king` needs no null test of its own.
        if (touched == king) {
            if (!hurtsBoss) return;
            battle::ActionEvent hit{"hit", wave->model};
            hit.shooter = king;
            king->action(hit);
            return;
        }
        // Marked before any harm is done, because either the effect or the hit may already kill
        // the enemy, and the drop would then be settled without the mark.
        if (touched->model) touched->model->state.indemnity = battle::Indemnity::none();
        if (touched->state.effect && touched->base()) w->effect(*touched->state.effect, *touched->base());
        if (!touched->alive() || !touched->isAlive()) return;
        touched->action(battle::ActionEvent{"hit", wave->model});
        // The hit carries an attack of only 1, so the death is asked for outright. An enemy killed
        // by the hit itself is not sent a second one.
        if (touched->alive() && touched->isAlive()) touched->action(battle::ActionEvent{"death"});
    });
    if (auto made = battle::BossProjectile::make<battle::BulletShockWave>(p))
        made->action(battle::ActionEvent{"launch"});
}

// Sends a wave level with the boss, at his own y, towards the heroine's x. The time grows by 200
// for each full 100 of distance: from 480 to 130 it is 350, three full steps, so 200 * (1 + 3) =
// 800.
void powerWave(battle::World& world, const Actor& boss) {
    auto heroine = world.player();
    if (!heroine || !heroine->alive() || !heroine->base() || !boss.group) return;
    const double bx = boss.group->x, by = boss.group->y, hx = heroine->base()->x;
    battle::ProjectileParams p;
    p.world = std::static_pointer_cast<battle::ActorWorld>(world.shared());
    p.position = battle::ProjectilePosition{{bx, by}, {hx, by}};
    // A boss left of the heroine would get no time at all: one step is the least.
    p.time = 200 * (1 + std::max(0.0, std::floor((bx - hx) / 100)));
    p.collision = battle::ProjectileCollision::of(world.playerGroup());
    p.model = battle::StatBlock{{"attack", 20}};
    battle::ActorState state;
    state.type = "bullet";
    state.camp = "enemy";
    state.collisionType = "y";
    p.state = state;
    p.delegate = shotRelay(world.shared());
    if (auto wave = battle::BossProjectile::make<battle::BulletPowerWave>(p))
        wave->action(battle::ActionEvent{"launch"});
}

// The gas kings' smoke: filed with the world, so it pauses and goes with the battle; the
// relay keeps its "hit" for the smoke test and turns what it reports (never the king).
void smokeShot(battle::World& world, BossActor& boss, SmokeRule rule) {
    if (!boss.group) return;
    const double x = boss.group->x, y = boss.group->y;
    battle::ProjectileParams p;
    p.world = std::static_pointer_cast<battle::ActorWorld>(world.shared());
    // The smoke drifts 60 to the left, across the king's place, during its 1000 of time.
    p.position = battle::ProjectilePosition{{x + 30, y}, {x - 30, y}};
    p.xScale = 1.5;
    p.yScale = 1.5;
    p.time = 1000;
    if (rule == SmokeRule::Gold)
        p.color = platform::Color{255, static_cast<std::uint8_t>(battle::randomInt(200, 250)),
                                  static_cast<std::uint8_t>(battle::randomInt(100, 150)), 255};
    else
        p.color = platform::Color{100, static_cast<std::uint8_t>(battle::randomInt(150, 200)),
                                  static_cast<std::uint8_t>(battle::randomInt(0, 50)), 255};
    // The smoke does no damage: its effect is the change of the enemies it finds, made in the
    // delegate below.
    p.model = battle::StatBlock{{"attack", 0}};
    battle::ActorState state;
    state.type = "bullet";
    state.camp = "enemy";
    p.state = state;
    std::weak_ptr<battle::World> weakWorld = world.shared();
    std::weak_ptr<Actor> weakBoss = boss.shared();
    p.delegate = foundation::Delegate([weakWorld, weakBoss, rule](foundation::NotifyEvent& e) {
        auto w = weakWorld.lock();
        if (!w || !w->alive() || e.name != "actor") return;
        if (e.phase == "new" || e.phase == "exit") {
            w->notify(e);
            return;
        }
        // What the smoke finds matters only while its king is there.
        auto king = weakBoss.lock();
        if (!king || !king->alive()) return;
        if (e.phase == "hit") {
            auto smoke = std::dynamic_pointer_cast<Actor>(e.target);
            // The smoke test does not act on the enemies itself; what it finds comes back to this
            // delegate as "collision" events.
            if (smoke) smokeCollisions(*w, *smoke, king.get(), rule);
        } else if (e.phase == "collision") {
            auto enemy = eventActor(e);
            if (!enemy || enemy == king || !enemy->alive() || !enemy->isAlive()) return;
            // The change lasts 2500, and the rule that coloured the smoke also picks the buff:
            // gold for `SmokeRule::Gold`, mushroom otherwise.
            battle::BuffParams b;
            b.world = w;
            b.actor = enemy;
            b.time = 2500;
            if (rule == SmokeRule::Gold)
                battle::newChangeGold(b);
            else
                battle::newChangeMushroom(b);
        }
    });
    if (auto smoke = battle::BossProjectile::make<battle::BulletSmoke>(p))
        smoke->action(battle::ActionEvent{"launch"});
}

// Fires one spore from 25 left of and 25 below the given boss position, with an attack of 10 and
// twice the size. It is built by `enemyShot`, so `shotRelay` removes it at its first touch.
void sporeAt(battle::World& world, double bx, double by, double hx, double hy, double time) {
    auto p = enemyShot(world, {{bx - 25, by + 25}, {hx, hy}}, 10);
    p.time = time;
    p.xScale = 2;
    p.yScale = 2;
    if (auto spore = battle::BossProjectile::make<battle::BulletSpore>(p))
        spore->action(battle::ActionEvent{"launch"});
}

void rowShot(battle::World& world, const Actor& boss) {
    auto heroine = world.player();
    if (!heroine || !heroine->alive() || !heroine->base() || !boss.group) return;
    const double bx = boss.group->x, by = boss.group->y;
    const double hx = heroine->base()->x, hy = heroine->base()->y;
    // Aimed 40 beyond the heroine's x, with a time that grows in steps of 500: from 480 to 130 the
    // distance is 350, so 500 * (1 + 3) = 2000. The absolute value keeps the time positive when
    // she stands on the other side.
    sporeAt(world, bx, by, hx + 40, hy, 500 * (1 + std::floor(std::abs(bx - hx) / 100)));
}

void columnShot(battle::World& world, const Actor& boss) {
    auto heroine = world.player();
    if (!heroine || !heroine->alive() || !heroine->base() || !boss.group) return;
    const double bx = boss.group->x, by = boss.group->y;
    const double hx = heroine->base()->x, hy = heroine->base()->y;
    // One of the first two aims is left out. A draw of 1 fires at the heroine's y and 25 below it;
    // a draw of 2 fires 25 above and 25 below, leaving her own row free.
    const auto safe = battle::randomInt(1, 2);
    const std::array<double, 3> aims{-25, 0, 25};
    for (std::int64_t i = 1; i <= 3 && world.alive(); ++i)
        if (i != safe) sporeAt(world, bx, by, hx + 40, hy + aims[static_cast<std::size_t>(i - 1)], 1000);
}

// Kills every other enemy, walking a copy: each victim leaves the set while the walk runs.
void deathSweep(const KingBranch& branch, battle::World& world, const Actor& boss) {
    for (const auto& enemy : world.enemyGroup().snapshot()) {
        if (!enemy || enemy.get() == &boss || !enemy->alive() || !enemy->isAlive()) continue;
        // The mark that withholds the drop must be set before the death, which settles it. Rows
        // with `sweepWithoutMark` leave their victims unmarked.
        if (!branch.sweepWithoutMark && enemy->model)
            enemy->model->state.indemnity = battle::Indemnity::none();
        enemy->action(battle::ActionEvent{"death"});
    }
}

// Hears every event of a king. The caller's delegate comes first, then the health bar, then the
// world. On "new" this order matters: `commonDelegate` has already scaled the health when the
// world files the king.
void relay(const KingBranch& branch, const KingRequest& request, foundation::NotifyEvent& e) {
    if (!request.delegate.empty()) foundation::notify(request.delegate, e);
    ZombieKingCollection::commonDelegate(e);
    if (e.name != "actor") return;
    auto boss = eventActor(e);
    auto world = request.world.lock();
    // Tested only now, because the delegates called above may have ended the battle.
    if (!boss || !world || !world->alive()) return;
    const std::string& phase = e.phase;
    if (phase == "new" || phase == "exit") {
        world->notify(e);
    } else if (phase == "death") {
        // The other enemies die before the world hears of the king's death, so it finds the field
        // already swept. The sweep can end the battle, hence the test before the world is told.
        deathSweep(branch, *world, *boss);
        if (world->alive()) world->notify(e);
        if (!request.delegate.empty()) {
            // The same event goes to the caller a second time under a new phase, so a caller gets
            // "death" before the sweep and "deathKing" after it. `phase` is a reference to this
            // field and changes with it, as does the event that the sender holds.
            e.phase = "deathKing";
            foundation::notify(request.delegate, e);
        }
    } else if (phase == "attack") {
        // Rows with `Attack::World` leave the blow to the world, and `PowerWave` rows send a wave.
        // For `Attack::None` the report has no effect here.
        if (branch.attack_kind == Attack::World)
            world->notify(e);
        else if (branch.attack_kind == Attack::PowerWave)
            powerWave(*world, *boss);
    } else if (phase == "attackThrowAxe") {
        if (branch.name == "ZombieGroundKing") throwAxe(*world, *boss, e);
    } else if (phase == "attackEarthQuake") {
        if (branch.name == "ZombieGroundKing" || branch.name == "ZombieTurtleSobukKing" ||
            branch.name == "ZombieTurtleGoldPigKing")
            earthQuake(*world, *boss);
    } else if (phase == "moveAttack") {
        auto king = std::dynamic_pointer_cast<BossActor>(boss);
        if (king && branch.name == "ZombieRabbitBullKing")
            shockWave(*world, *king, -30, false);
        else if (king && branch.name == "ZombieRabbitRichKing")
            shockWave(*world, *king, 10, true);
    } else if (branch.sweepWithoutMark &&
               (phase == "attackGoldSmokeShot" || phase == "attackMushroomSmokeShot")) {
        // The phase decides the rule, not the king's name, so either gas king can shoot either
        // smoke. The phases for smoke and spores are heard only from rows with `sweepWithoutMark`.
        if (auto king = std::dynamic_pointer_cast<BossActor>(boss))
            smokeShot(*world, *king,
                      phase == "attackGoldSmokeShot" ? SmokeRule::Gold : SmokeRule::Mushroom);
    } else if (branch.sweepWithoutMark && phase == "attackRowShot") {
        rowShot(*world, *boss);
    } else if (branch.sweepWithoutMark && phase == "attackColumnShot") {
        columnShot(*world, *boss);
    } else if (phase == "summonPet" || phase == "summonGhoul") {
        if (auto king = std::dynamic_pointer_cast<BossActor>(boss))
            summonMinions(branch, *king, phase);
    }
}

}  // namespace

// The match is exact, capitals included, and null means an unknown king. The pointer leads into
// the static table and never goes stale.
const KingBranch* kingBranch(std::string_view name) {
    for (const auto& b : kBranches)
        if (b.name == name) return &b;
    return nullptr;
}

const battle::ClassData* ZombieKingCollection::requireActor(std::string_view name) {
    std::string lower(name);
    // Class names are registered in lower case, so "ZombieSkull" and "zombieskull" find the same
    // class. The lambda takes `unsigned char` because `std::tolower` is undefined for negative
    // values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return actorClass(lower);
}

std::shared_ptr<Actor> ZombieKingCollection::summonKing(battle::World& world,
                                                        const std::string& name,
                                                        foundation::Delegate delegate) {
    return createKing({world.shared(), name, std::move(delegate)});
}

// A name needs both a row in the table and a registered class, the same two things without which
// `createKing` returns null.
bool ZombieKingCollection::canSummon(const std::string& name) const {
    const KingBranch* branch = kingBranch(name);
    return branch && requireActor(branch->module);
}

// Returns null for an unknown name, a world that is gone or a class that is not registered;
// nothing has been created by then. The health set here is the plain value from the row, which
// `commonDelegate` scales when the king reports "new".
std::shared_ptr<Actor> ZombieKingCollection::createKing(const KingRequest& request) {
    const KingBranch* branch = kingBranch(request.name);
    auto world = request.world.lock();
    if (!branch || !world || !world->alive()) return nullptr;
    const battle::ClassData* cls = requireActor(branch->module);
    if (!cls) return nullptr;
    battle::ActorParams p;
    p.world = std::static_pointer_cast<battle::ActorWorld>(world);
    p.x = branch->x;
    p.y = branch->y;
    p.timeScale = 1;
    p.chase = world->player();
    battle::StatBlock model{{"health", branch->health},
                            {"attack", branch->attack},
                            {"immunity", 100},
                            {"summonPetCountMax", branch->petCap}};
    // Set only where the king's class does not bring its own value. The Ground King has
    // `anti_knockback` 100 in his class data, so his row leaves it out.
    if (!branch->antiKnockbackInClass) model.set("anti_knockback", 100);
    if (branch->knockbackForbidden) model.set("anti_knockback_chance_force", true);
    p.model = model;
    battle::ActorState state;
    state.camp = "enemy";
    state.type = "entity";
    p.state = state;
    // The request is copied into the delegate, so the caller's copy may go. Its world is a weak
    // reference, and the king therefore does not keep the battle alive.
    p.delegate = foundation::Delegate(
        [branch, request](foundation::NotifyEvent& e) { relay(*branch, request, e); });
    return Actor::create(*cls, p);
}

// Keeps the boss's health bar in step with him. A world without a UI leaves early, and then the
// scaling on "new" is skipped along with the bar.
void ZombieKingCollection::commonDelegate(foundation::NotifyEvent& event) {
    if (event.name != "actor") return;
    auto boss = eventActor(event);
    if (!boss || !boss->model) return;
    auto* world = worldOf(*boss);
    if (!world || !world->ui()) return;
    auto& ui = *world->ui();
    auto& inner = boss->model->inner;
    if (event.phase == "new") {
        // Multiplies the stored value in place, so it must run once for each king. A row value of
        // 1500 with a wave factor of 2 gives 3000; a wave without a factor counts as 1.
        inner.set("health", inner.numberOr("health", 0) * world->wave().design.health.value_or(1));
        ui.createBossHp(boss->classData().codeField());
        ui.bossHp(100);
    } else if (event.phase == "hit") {
        // The bar takes a percentage of the scaled health: 3000 with 600 damage gives 2400 / 3000
        // * 100 = 80.
        const double health = inner.numberOr("health", 0);
        // A boss without health would give the bar no number at all.
        const double p =
            health > 0 ? (health - boss->model->state.health_damage) / health * 100 : 0;
        ui.bossHp(p);
    } else if (event.phase == "death") {
        ui.bossHp(0);
        ui.bossHpRemove();
    }
}

// The classes are registered before the director is set, so a king asked for through it can be
// found by `requireActor`.
void registerBossDirector() {
    registerActorClasses();
    battle::setBossDirector(std::make_shared<ZombieKingCollection>());
}

}  // namespace enemies

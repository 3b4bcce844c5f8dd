#include "enemies/zombiekingcollection.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "battle/battleevent.h"
#include "battle/bulletpowerwave.h"
#include "battle/projectile.h"
#include "battle/services.h"
#include "enemies/actorclasses.h"
#include "enemies/bossactor.h"

namespace enemies {

using battle::Actor;

using Attack = KingBranch::Attack;

namespace {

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

battle::World* worldOf(const Actor& actor) {
    return dynamic_cast<battle::World*>(actor.world().get());
}

std::shared_ptr<Actor> eventActor(const foundation::NotifyEvent& event) {
    return std::dynamic_pointer_cast<Actor>(event.target);
}

// Hears a pet's events for its boss, which it holds weakly: a pet outliving its boss changes
// nothing.
foundation::Delegate petDelegate(BossActor& boss) {
    std::weak_ptr<Actor> weak = boss.shared();
    return foundation::Delegate([weak](foundation::NotifyEvent& e) {
        auto master = std::dynamic_pointer_cast<BossActor>(weak.lock());
        auto pet = eventActor(e);
        if (!master || !master->alive() || !pet || e.name != "actor") return;
        auto& pets = master->pets;
        if (e.phase == "new") {
            pets.summonPetCountNow = pets.summonPetCountNow.value_or(0) + 1;
            pets.summonPetGroup[pet->base()] = pet;
            pet->state.masterActor = master;
        } else if (e.phase == "exit") {
            pets.summonPetCountNow = std::max(0, pets.summonPetCountNow.value_or(0) - 1);
            pets.summonPetGroup.erase(pet->base());
        }
    });
}

void summonMinions(const KingBranch& branch, BossActor& boss, const std::string& phase) {
    auto* world = worldOf(boss);
    if (!world || !world->alive() || !boss.group) return;
    auto& pets = boss.pets;
    if (pets.summonPetDelegate.empty()) pets.summonPetDelegate = petDelegate(boss);
    if (pets.summonPetCountMax && pets.summonPetCountNow.value_or(0) >= *pets.summonPetCountMax)
        return;
    auto hold = boss.shared();
    const auto delegate = pets.summonPetDelegate;
    if (branch.name == "ZombieStandardKing" && phase == "summonPet") {
        const auto n = battle::randomInt(1, 2);
        for (std::int64_t i = 0; i < n && world->alive(); ++i) {
            const bool elite = battle::randomInt(1, 10) < 3;
            world->summonBasic(ZombieKingCollection::requireActor(elite ? "zombiestandardelite"
                                                                        : "zombiestandard"),
                               std::nullopt, std::nullopt, delegate);
        }
    } else if (branch.name == "ZombieStandardKing" && phase == "summonGhoul") {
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
            const auto* fields = battle::findBattleFields(e);
            auto shot = fields ? fields->sender.lock() : nullptr;
            if (!heroine || !heroine->alive() || !shot || !shot->model) return;
            if (heroine->state.effect && heroine->base())
                world->effect(*heroine->state.effect, *heroine->base());
            if (heroine->alive()) heroine->action(battle::ActionEvent{"hit", shot->model});
        }
    });
}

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

// Kills every other enemy, walking a copy: each victim leaves the set while the walk runs.
void deathSweep(const KingBranch& branch, battle::World& world, const Actor& boss) {
    for (const auto& enemy : world.enemyGroup().snapshot()) {
        if (!enemy || enemy.get() == &boss || !enemy->alive() || !enemy->isAlive()) continue;
        if (!branch.sweepWithoutMark && enemy->model)
            enemy->model->state.indemnity = battle::Indemnity::none();
        enemy->action(battle::ActionEvent{"death"});
    }
}

void relay(const KingBranch& branch, const KingRequest& request, foundation::NotifyEvent& e) {
    if (!request.delegate.empty()) foundation::notify(request.delegate, e);
    ZombieKingCollection::commonDelegate(e);
    if (e.name != "actor") return;
    auto boss = eventActor(e);
    auto world = request.world.lock();
    if (!boss || !world || !world->alive()) return;
    const std::string& phase = e.phase;
    if (phase == "new" || phase == "exit") {
        world->notify(e);
    } else if (phase == "death") {
        deathSweep(branch, *world, *boss);
        if (world->alive()) world->notify(e);
        if (!request.delegate.empty()) {
            e.phase = "deathKing";
            foundation::notify(request.delegate, e);
        }
    } else if (phase == "attack") {
        if (branch.attack_kind == Attack::World)
            world->notify(e);
        else if (branch.attack_kind == Attack::PowerWave)
            powerWave(*world, *boss);
    } else if (phase == "summonPet" || phase == "summonGhoul") {
        if (auto king = std::dynamic_pointer_cast<BossActor>(boss))
            summonMinions(branch, *king, phase);
    }
}

}  // namespace

const KingBranch* kingBranch(std::string_view name) {
    for (const auto& b : kBranches)
        if (b.name == name) return &b;
    return nullptr;
}

const battle::ClassData* ZombieKingCollection::requireActor(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return actorClass(lower);
}

std::shared_ptr<Actor> ZombieKingCollection::summonKing(battle::World& world,
                                                        const std::string& name,
                                                        foundation::Delegate delegate) {
    return createKing({world.shared(), name, std::move(delegate)});
}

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
    if (!branch->antiKnockbackInClass) model.set("anti_knockback", 100);
    if (branch->knockbackForbidden) model.set("anti_knockback_chance_force", true);
    p.model = model;
    battle::ActorState state;
    state.camp = "enemy";
    state.type = "entity";
    p.state = state;
    p.delegate = foundation::Delegate(
        [branch, request](foundation::NotifyEvent& e) { relay(*branch, request, e); });
    return Actor::create(*cls, p);
}

void ZombieKingCollection::commonDelegate(foundation::NotifyEvent& event) {
    if (event.name != "actor") return;
    auto boss = eventActor(event);
    if (!boss || !boss->model) return;
    auto* world = worldOf(*boss);
    if (!world || !world->ui()) return;
    auto& ui = *world->ui();
    auto& inner = boss->model->inner;
    if (event.phase == "new") {
        inner.set("health", inner.numberOr("health", 0) * world->wave().design.health.value_or(1));
        ui.createBossHp(boss->classData().codeField());
        ui.bossHp(100);
    } else if (event.phase == "hit") {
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

void registerBossDirector() {
    registerActorClasses();
    battle::setBossDirector(std::make_shared<ZombieKingCollection>());
}

}  // namespace enemies

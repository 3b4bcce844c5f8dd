// The tables of the wave enemies: standard zombies (and ghouls), mushrooms, turtles, rabbits
// and skulls.
#include "stage/defaultai_patterns.h"

namespace stage::defaultai {

namespace {

// A shot of `impact` from the enemy's own cell to `toColumns` columns beside it.
Shot ownShot(const std::string& impact, double toColumns, Value target = "playerList") {
    Shot s;
    s.impact = findImpact(impact);
    s.target = std::move(target);
    s.to.xAdd = toColumns;
    return s;
}

// Moves, then strikes when touching the heroine. Only an elite rushes, from column 15 on and
// at most once per 5000 ms.
Value standardAction() {
    Shot hit = ownShot("standardImpact", -2);
    hit.shootDelay = 500;
    const Value rushing = T{{"charge", chargeEffect(-20, 0, 0.3, 0.7)}, {"rush", rush()}};
    return aiTable(L{
        T{{"move", conditionOrder(T{{"feature", feature("elite")},
                                    {"delay", delay(5000)},
                                    {"position", column(">=", 15)}},
                                  rushing, T{{"follow", followStep()}})}},
        T{{"attack", conditionOrder(T{{"collision", collision()}}, T{{"strike", strike(hit)}})}},
    });
}

// Volley, follow step; an elite also turns the standard zombies near it into mushrooms once
// its first pass is over.
Value mushroomAction() {
    Shot transform = ownShot("changeMushroomImpact", 0, "enemyList");
    transform.moveDuration = "60~120";
    transform.shootDelay = 500;
    transform.listener = tintListener();
    Shot volley = ownShot("mushroomImpact", -50);
    volley.moveCount = 20;
    volley.moveDuration = "60~120";
    volley.shootDelay = 500;
    return aiTable(L{
        T{{"barrier", conditionOrder(T{{"feature", feature("elite")}, {"cooltime", delay(1000)}},
                                     T{{"cloud", transformCloud()}, {"shot", strike(transform)}})}},
        T{{"attack", conditionOrder(T{}, T{{"volley", strike(volley)}})}},
        T{{"move", followStep()}},
    });
}

// An elite raises a barrier every 10 s; every turtle strikes at touch and follows her.
Value turtleAction() {
    Shot hit = ownShot("turtleImpact", -2);
    hit.shootDelay = 500;
    return aiTable(L{
        T{{"barrier", conditionOrder(T{{"feature", feature("elite")}, {"cooltime", cooltime(10000)}},
                                     barrier())}},
        T{{"attack", conditionOrder(T{{"collision", collision()}}, T{{"strike", strike(hit)}})}},
        T{{"move", followStep()}},
    });
}

// Blows up on the heroine (no score, no drop), else follows her.
Value rabbitAction() {
    Shot blast = ownShot("rabbitImpact", 0);
    return aiTable(L{
        T{{"attack",
           conditionOrder(T{{"collision", collision()}},
                          T{{"selfDeternination",
                             ref({"action", "selfDeternination"},
                                 T{{"oneself", "oneself"},
                                   {"type", T{{"exception", false}}},
                                   {"bullet", bullet(blast)}})}})}},
        T{{"move", followStep()}},
    });
}

// Columns beyond her front point that a skull heads for.
constexpr double kSkullRunOn = 60;

// Dashes at the heroine and past her, striking on contact; gone past the left edge.
Value skullAction() {
    Shot hit = ownShot("skullImpact", 0);
    hit.from.yAdd = -1;
    hit.to.yAdd = -1;
    hit.shootDelay = 100;
    return aiTable(L{
        T{{"selfDeternination",
           conditionOrder(T{{"position", column("<=", -10)}},
                          T{{"selfDeternination", ref({"action", "selfDeternination"},
                                                      T{{"oneself", "oneself"}})}})}},
        T{{"attack", conditionOrder(T{{"collision", collision({"center", "vertext"})},
                                      {"cooltime", cooltime(1000)}},
                                    T{{"strike", strike(hit)}})}},
        // Aimed far beyond her front point: a follow step never passes its target point, so
        // one aimed at her would stop level with her; this one runs through her and on out of
        // the field.
        T{{"move", moveFollow("player", T{{"x", -kSkullRunOn}},
                              T{{"x", "oneself.moveDistance"},
                                {"y", "oneself.moveDistance"},
                                {"duration", 500},
                                {"initative", 5}},
                              T{{"targetPass", true}})}},
    });
}

}  // namespace

void addWaveTables(Table& into) {
    into.set(Key("standardAction"), standardAction());
    into.set(Key("mushroomAction"), mushroomAction());
    into.set(Key("turtleAction"), turtleAction());
    into.set(Key("rabbitAction"), rabbitAction());
    into.set(Key("skullAction"), skullAction());
}

}  // namespace stage::defaultai

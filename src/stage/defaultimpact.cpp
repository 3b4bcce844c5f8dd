/*
 * Turns a flat list of attack rows into nested records with a sound, a view and a model part.
 * templates() holds the rows and passes each to build(), which converts the sizes, fills in the
 * fields that are equal for all attacks and nests the hit effect inside the model. Nothing is kept
 * between calls.
 */
#include "stage/defaultimpact.h"

#include "foundation/addedlocation.h"
#include "stage/tablebuilder.h"

namespace stage::defaultimpact {

namespace {

using foundation::unitX;
using foundation::unitY;

struct Spec {
    const char* key;
    // Goes into the model and need not be unique: turtleImpact and goldpigKingImpact are both
    // named defenseImpact, and standardKingImpact is named standardImpact. Records are therefore
    // stored under `key`; storing them under the name would make these collide.
    const char* name;
    double damage;
    double delay;
    // An attack without special effects gives an empty table here, not none, so the model's type
    // is a table in every record.
    Value type;
    double xSize, ySize;  // grid units, before unitX/unitY
    const char* sheet;
    const char* motion;
    // The sheet and motion of the effect, separate from those of the shot: rabbitImpact shows
    // "die" from the rabbit sheet, while its effect shows "firedamage" from the elemental sheet.
    // The effect gets no size of its own.
    const char* hitSheet;
    const char* hitMotion;
    const char* sound;
    const char* applySound = nullptr;
};

// count, capacity and interval are the same for every attack (1, 1 and 1000). To vary one of them,
// add a field to Spec and fill it in the rows.
Value build(const Spec& s) {
    T sounds{{"action", s.sound}};
    // A row without this sound leaves "apply" out of the table, so a reader has to expect the key
    // to be absent.
    if (s.applySound) sounds.ptr()->set(Key("apply"), s.applySound);
    return T{{"sound", sounds},
             {"view", T{{"xSize", unitX(s.xSize)},
                        {"ySize", unitY(s.ySize)},
                        {"resource", s.sheet},
                        {"motion", T{{"normal", s.motion}}}}},
             {"model", T{{"name", s.name},
                         {"damage", s.damage},
                         {"delay", s.delay},
                         {"count", 1},
                         {"capacity", 1},
                         {"interval", 1000},
                         {"type", s.type},
                         {"effect", T{{"view", T{{"resource", s.hitSheet},
                                                 {"motion", T{{"normal", s.hitMotion}}}}}}}}}};
}

}  // namespace

TablePtr templates() {
    // Only the cheshire cat's bullet sounds again when it strikes; the transforming clouds
    // score nothing and fly on through what they change.
    const Spec specs[] = {
        {"standardImpact", "standardImpact", 20, 2000, T{}, 0.8, 0.5,
         "resource/sprite/entity_standard", "damage", "resource/sprite/entity_standard", "damage",
         "resource/sound/standard_attack.wav"},
        {"turtleImpact", "defenseImpact", 20, 4000, T{}, 0.8, 0.5,
         "resource/sprite/entity_standard", "damage", "resource/sprite/entity_standard", "damage",
         "resource/sound/turtle_attack.wav"},
        {"mushroomImpact", "mushroomImpact", 10, 2000, T{}, 0.2, 0.5,
         "resource/sprite/entity_mushroom", "spore", "resource/sprite/entity_mushroom", "damage",
         "resource/sound/mushroom_attack.wav"},
        {"changeMushroomImpact", "changeMushroomImpact", 1, 2000,
         T{{"changeMushroom", 100}, {"score", false}, {"paralysis", 100}}, 1.5, 1.5,
         "resource/sprite/effect_transformcloud", "transformcloud",
         "resource/sprite/entity_mushroom", "damage", "resource/sound/mushroom_attack.wav"},
        {"changeFeatureGoldImpact", "changeFeatureGoldImpact", 1, 2000,
         T{{"changeFeatureGold", 100}, {"score", false}, {"paralysis", 100}}, 1.5, 1.5,
         "resource/sprite/effect_transformcloud", "transformcloud", "resource/sprite/effect_gold",
         "gold", "resource/sound/mushroom_attack.wav"},
        {"rabbitImpact", "rabbitImpact", 30, 2000, T{}, 1.5, 1, "resource/sprite/entity_rabbit",
         "die", "resource/sprite/effect_elemental_damage", "firedamage",
         "resource/sound/rabbit_attack_dead.wav"},
        {"throwAxeImpact", "throwAxeImpact", 20, 2000, T{}, 0.5, 1,
         "resource/sprite/entity_boss_standby", "throw", "resource/sprite/entity_standard",
         "damage", "resource/sound/rabbit_dead.wav"},
        {"skullImpact", "skullImpact", 5, 2000, T{}, 1, 0.8, "resource/sprite/effect_skull", "shot",
         "resource/sprite/effect_elemental_damage", "nonedamage",
         "resource/sound/standard_attack.wav"},
        {"cheshiecatImpact", "cheshiecatImpact", 50, 2000, T{}, 1, 1,
         "resource/sprite/entity_cheshiecat", "bullet", "resource/sprite/entity_cheshiecat", "hit",
         "resource/sound/varoz_lightning_attack.wav", "resource/sound/varoz_lightning_hit.wav"},
        {"richKingImpact", "richKingImpact", 30, 2000, T{{"selfDeternination", 100}}, 2, 1,
         "resource/sprite/effect_shockwave", "shockwave", "resource/sprite/effect_elemental_damage",
         "firedamage", "resource/sound/rabbit_dead.wav"},
        {"goldpigKingImpact", "defenseImpact", 20, 4000, T{}, 0.2, 0.2,
         "resource/sprite/entity_standard", "damage", "resource/sprite/entity_standard", "damage",
         "resource/sound/turtle_attack.wav"},
        {"standardKingImpact", "standardImpact", 20, 2000, T{}, 1.5, 1.5,
         "resource/sprite/entity_standard", "damage", "resource/sprite/entity_standard", "damage",
         "resource/sound/standard_attack.wav"},
    };
    auto out = Table::make();
    // Keys have to be unique across the rows, since a repeated one would replace the earlier
    // record.
    for (const auto& s : specs) out->set(Key(s.key), build(s));
    return out;
}

}  // namespace stage::defaultimpact

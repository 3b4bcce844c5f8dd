/*
 * Builds the entity templates from two row arrays, one for the model half and one for the view
 * half, and picks spawn rows by percent roll. templates() joins the arrays by position, turns each
 * pair into a record through model() and view(), then adds one extra field and the spawn tables.
 * Those tables refer to templates by key instead of holding them, so the keys they name have to
 * match keys in the model array. spawnRowForRoll() stands apart: it reads the table it is handed
 * and keeps no state.
 */
#include "stage/defaultentity.h"

#include <string>

#include "foundation/addedlocation.h"
#include "stage/tablebuilder.h"

namespace stage::defaultentity {

namespace {

using foundation::unitX;
using foundation::unitY;

// What the model table gives per template.
struct ModelSpec {
    // Becomes the key of the finished record. It can differ from `name`: the record under
    // goldpigKingPet is named goldpigKingPet_gold and the one under skullKingPet is named
    // skullKing, so a name does not lead back to a single record.
    const char* key;
    const char* name;
    // Health may start below its maximum: standard_elite begins with 150 of 200. attackDistance
    // has already gone through unitX in templates() and is negative in the rows that use `back`.
    double health, maxHealth, defense, weight, attackDistance;
    // Held as Value because the rows mix range texts with plain numbers: initative is "2~10" for
    // turtle and 10 for groundKing. Unlike attackDistance, moveDistance goes into the record as
    // written, without unitX.
    Value moveDistance, initative, actionDuration;
    bool immediatelyRemove;
    Value quality;
};

// What the view table gives: sequences are `prefix` + word; no hit word leaves "hit" out.
struct ViewSpec {
    const char* key;
    // Already converted by unitX and unitY when the row is written, so view() stores them as they
    // are; converting there as well would scale them twice.
    double xSize, ySize;  // grid cells
    const char* resource;
    const char* prefix;
    const char* idle;
    const char* attack;
    const char* move;
    const char* hit;  // null: none
    const char* death;
    // Set by skull_elite alone. Its other sequences begin with "special", but its death is
    // "normal" + "attack", giving "normalattack".
    const char* deathPrefix = nullptr;  // when the death motion takes another prefix
};

// Makes a new table at each call, so a change to the physics of one view leaves the others alone.
Value physics() {
    return T{{"idle", T{{"y", 80}, {"dy", 40}}}, {"move", T{{"y", 80}, {"dy", 40}}}};
}

Value view(const ViewSpec& s) {
    const std::string prefix = s.prefix;
    auto motion = Table::make();
    motion->set(Key("idle"), prefix + s.idle);
    motion->set(Key("attack"), prefix + s.attack);
    motion->set(Key("move"), prefix + s.move);
    // The test also keeps a null pointer out of the string addition, which would be undefined
    // behaviour.
    if (s.hit) motion->set(Key("hit"), prefix + s.hit);
    motion->set(Key("death"), std::string(s.deathPrefix ? s.deathPrefix : s.prefix) + s.death);
    return T{{"direction", -1},        {"xSize", s.xSize},        {"ySize", s.ySize},
             {"resource", s.resource}, {"motion", Value(motion)}, {"physics", physics()}};
}

// Carries the row over field by field. actionPoint is the exception: it has no column and is 1 for
// every template, so a different value for one enemy needs a new field in ModelSpec.
Value model(const ModelSpec& s) {
    return T{{"name", s.name},
             {"health", s.health},
             {"maxHealth", s.maxHealth},
             {"defense", s.defense},
             {"weight", s.weight},
             {"actionPoint", 1},
             {"attackDistance", s.attackDistance},
             {"moveDistance", s.moveDistance},
             {"initative", s.initative},
             {"actionDuration", s.actionDuration},
             {"immediatelyRemove", s.immediatelyRemove},
             {"quality", s.quality}};
}

// A quality record: list words and named percents.
Value quality(std::initializer_list<const char*> words = {},
              std::initializer_list<std::pair<const char*, double>> percents = {}) {
    // Words land under 1, 2 and so on, percents under their own names: the skull's record holds
    // "immunity" at 1 and 15 at fixedDamagePercent. Without arguments the result is an empty
    // table, not none.
    auto q = Table::make();
    for (const char* w : words) q->append(w);
    for (const auto& [k, p] : percents) q->set(Key(k), p);
    return q;
}

// The keys are running upper bounds, not separate chances: elite takes rolls up to 5, gold those
// above 5 up to 10, normal those above 10 up to 100. An even roll from 0 to 100 thus gives about
// 5, 5 and 90 percent.
Value spawnTable(const std::string& kind) {
    auto row = [&](const char* variant, const std::string& templateKey) {
        // Gold and normal point at the same template and differ just in name and feature; elite
        // has a template of its own. For rabbit, the row rabbit_gold finds "rabbit" and the row
        // rabbit_elite finds "rabbit_elite".
        return T{{"name", kind + "_" + variant},
                 {"feature", variant},
                 {"spawnEntity", refReturn({"find", "entity"}, T{{"name", templateKey}})}};
    };
    return T{
        {5, row("elite", kind + "_elite")}, {10, row("gold", kind)}, {100, row("normal", kind)}};
}

}  // namespace

TablePtr templates() {
    const double d16 = unitX(1.6), d15 = unitX(1.5), d18 = unitX(1.8), d08 = unitX(0.8),
                 d1 = unitX(1), back = -unitX(2);
    // Rows are filled by position, so a field added in the middle of ModelSpec shifts the values
    // after it in every row.
    const ModelSpec models[] = {
        {"standard", "standard", 100, 100, 0, 60, d16, "3.0~5.0", "2~10", "1000~1400", false,
         quality()},
        {"standard_elite", "standard_elite", 150, 200, 0, 70, d16, "7.0~9.0", "2~10", "800~1200",
         false, quality()},
        {"mushroom", "mushroom", 80, 80, 0, 90, d15, "3.0~6.0", "2~10", "2800~3200", false,
         quality()},
        {"mushroom_elite", "mushroom_elite", 120, 120, 0, 100, d15, "2.0~5.0", "2~10", "2800~3200",
         false, quality()},
        {"turtle", "turtle", 300, 300, 0, 120, d18, "1.0~2.0", "2~10", "1500~1800", false,
         quality()},
        {"turtle_elite", "turtle_elite", 450, 450, 0, 120, d18, "2.0~3.0", "2~10", "1400~1600",
         false, quality()},
        {"rabbit", "rabbit", 60, 60, 0, 40, d08, "4.0~6.0", 1, "450", false, quality()},
        {"rabbit_elite", "rabbit_elite", 90, 90, 0, 40, d08, "4.0~6.0", "2~10", "300", false,
         quality()},
        {"skull", "skull", 150, 150, 0, 30, back, "3.0~6.0", -2, "100~300", true,
         quality({"immunity"}, {{"fixedDamagePercent", 15}})},
        {"skull_elite", "skull_elite", 300, 300, 0, 30, back, "4.0~7.0", -2, "200~400", true,
         quality({"immunity"}, {{"fixedDamagePercent", 12}})},
        {"groundKing", "groundKing", 2000, 2000, 90, 200, d1, 0, 10, 1000, false,
         quality({"immunity", "moveless"})},
        {"bullrabbitKing", "bullrabbitKing", 1500, 1500, 0, 200, d1, "10.0~20.0", 10, 500, false,
         quality({"immunity"}, {{"selfDeterninationless", 100}})},
        {"richKing", "richKing", 3000, 3000, 0, 200, d1, "10.0~20.0", 10, 1000, false,
         quality({"immunity"}, {{"fixedDamagePercent", 1}, {"selfDeterninationless", 100}})},
        {"sobukKing", "sobukKing", 2000, 2000, 0, 200, d1, 4, 10, 1000, false,
         quality({"immunity"})},
        {"goldpigKing", "goldpigKing", 3000, 3000, 0, 200, d1, 2, 10, 1000, false,
         quality({"immunity"}, {{"fixedDamagePercent", 1}})},
        // The pet's name holds "gold", which gives it the gold aura and drop.
        {"goldpigKingPet", "goldpigKingPet_gold", 450, 450, 10, 200, d1, 2, 1, 1000, false,
         quality()},
        {"skullKing", "skullKing", 3000, 3000, 0, 30, back, 1, 10, 250, true,
         quality({"immunity"}, {{"fixedDamagePercent", 1.2}})},
        // Named like its king; no spawner reads it.
        {"skullKingPet", "skullKing", 100, 100, 0, 30, back, 2, 10, 1000, true,
         quality({"immunity"}, {{"fixedDamagePercent", 10}})},
        {"gasKing", "gasKing", 2000, 2000, 50, 200, back, 2, 10, 1000, true, quality({"immunity"})},
        {"goldGasKing", "goldGasKing", 3000, 3000, 50, 200, back, 2, 10, 1000, true,
         quality({"immunity"}, {{"fixedDamagePercent", 1}})},
        {"standardKing", "standardKing", 2000, 2000, 50, 200, back, 10, 10, 500, true,
         quality({"immunity"})},
    };
    const double w08 = unitX(0.8), w1 = unitX(1), w15 = unitX(1.5), w2 = unitX(2), w4 = unitX(4),
                 h05 = unitY(0.5), h12 = unitY(1.2), h15 = unitY(1.5), h2 = unitY(2),
                 h25 = unitY(2.5), h5 = unitY(5);
    // Row i here gives the look of row i in `models`, and the record's key comes from the model
    // row. Insert, remove or move rows in both arrays together, or an enemy gets another one's
    // sprite.
    const ViewSpec views[] = {
        {"standard", w08, h12, "resource/sprite/entity_standard", "", "standby", "attack", "move",
         "hit", "hit"},
        {"standard_elite", w08, h12, "resource/sprite/entity_standard_sp", "", "standby", "attack",
         "move", "hit", "hit"},
        {"mushroom", w1, h12, "resource/sprite/entity_mushroom", "normal", "standby", "attack",
         "move", "hit", "hit"},
        {"mushroom_elite", w1, h12, "resource/sprite/entity_mushroom", "special", "standby",
         "attack", "move", "hit", "hit"},
        {"turtle", w1, h15, "resource/sprite/entity_turtle", "", "standby", "attack", "move", "hit",
         "hit"},
        {"turtle_elite", w1, h15, "resource/sprite/entity_turtle_sp", "", "standby", "attack",
         "move", "hit", "hit"},
        {"rabbit", w1, h15, "resource/sprite/entity_rabbit", "", "move", "body", "move", "hit",
         "hit"},
        {"rabbit_elite", w1, h15, "resource/sprite/entity_rabbit_sp", "", "move", "body", "move",
         "hit", "hit"},
        {"skull", w1, h05, "resource/sprite/effect_skull", "normal", "standby", "shot", "shot",
         nullptr, "attack"},
        {"skull_elite", w08, h12, "resource/sprite/effect_skull", "special", "standby", "shot",
         "shot", nullptr, "attack", "normal"},
        {"groundKing", w4, h5, "resource/sprite/entity_boss_standby", "", "standby", "attack1",
         "move1", nullptr, "death1"},
        {"bullrabbitKing", w15, h15, "resource/sprite/entity_rabbit_bullrabbit", "", "move", "move",
         "move", "hit", "hit"},
        // Its move plays the sheet's walking sequence, as its idle does.
        {"richKing", w15, h15, "resource/sprite/entity_richking", "", "move", "hit", "move", "hit",
         "hit"},
        {"sobukKing", w15, h25, "resource/sprite/entity_turtle_sobukking", "", "standby", "attack",
         "move", "hit", "hit"},
        {"goldpigKing", w15, h25, "resource/sprite/entity_turtle_goldpigking", "", "standby",
         "attack", "move", "hit", "hit"},
        {"goldpigKingPet", w1, h15, "resource/sprite/entity_turtle_sp", "", "standby", "attack",
         "move", "hit", "hit"},
        {"skullKing", w2, h2, "resource/sprite/effect_skull", "normal", "shot", "shot", "shot",
         nullptr, "attack"},
        {"skullKingPet", w2, h2, "resource/sprite/effect_skull", "normal", "shot", "shot", "shot",
         nullptr, "attack"},
        {"gasKing", w1, h2, "resource/sprite/entity_mushroom", "special", "standby", "attack",
         "move", "hit", "hit"},
        {"goldGasKing", w1, h2, "resource/sprite/entity_mushroom", "normal", "standby", "attack",
         "move", "hit", "hit"},
        {"standardKing", w1, h2, "resource/sprite/entity_standard_king", "", "standby", "attack",
         "move", "hit", "hit"},
    };
    // Stops the build when the arrays differ in length, which could send the loop below past the
    // end of `views`. It compares counts, not keys, so two swapped rows still compile.
    static_assert(std::size(models) == std::size(views));

    auto out = Table::make();
    for (std::size_t i = 0; i < std::size(models); ++i)
        out->set(Key(models[i].key), T{{"model", model(models[i])}, {"view", view(views[i])}});
    // ModelSpec has no column for feature, so it is written into the finished record; this has to
    // come after the loop, which creates that record.
    out->path({"gasKing", "model"}).table()->set(Key("feature"), "elite");
    // Each kind listed needs a plain and an `_elite` model row, since spawnTable() refers to both.
    for (const char* kind : {"standard", "mushroom", "turtle", "rabbit"})
        out->set(Key(std::string(kind) + "SpawnProbability"), spawnTable(kind));
    return out;
}

// With the spawn tables above, a roll of 7 passes key 5 and stops at 10, the gold row; 10 still
// takes gold, while 10.5 goes on to 100. A roll of 101 finds no key and returns none.
Value spawnRowForRoll(const Value& table, double roll) {
    const auto& t = table.table();
    if (!t) return {};
    Value row;
    t->forEach([&](const Key& k, const Value& v) {
        if (!k.isInteger() || k.integer() == 0) return true;
        if (static_cast<double>(k.integer()) >= roll) {
            row = v;
            // Ends the walk at the first match. Going on would let each larger key overwrite
            // `row`, so a roll of 3 would end up with the normal row instead of elite.
            return false;
        }
        return true;
    });
    return row;
}

}  // namespace stage::defaultentity

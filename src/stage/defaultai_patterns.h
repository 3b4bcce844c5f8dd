#pragma once
// The builders of the action patterns that recur across the AI tables (strike, follow step,
// rush, charge effect, transform cloud, ready flash, growing shot, shockwave, crash mark, row
// volley, spawn group, rush start), each taking the table's own numbers, and the three groups
// of tables that `defaultai::tables` puts together.
//
// Most builders give data: a function reference (or a listener map) to stand in a table. Its
// values may be hot-key texts ("oneself", "oneself.xUnit", "playerList" ...), which binding
// replaces, or live values, which a routine passes when it builds a pattern at run time and
// runs it at once with `run`. Crash mark, row volley and spawn group act at once: they are
// what routines do.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stage/tablebuilder.h"
#include "stage/value.h"

namespace stage {
class EnemyFactory;
}

namespace stage::defaultai {

// The tables of each group, added to `into` under their keys.
void addWaveTables(Table& into);      // standard, mushroom, turtle, rabbit, skull
void addKingTables(Table& into);      // ground, gas, standard, sobuk and bull rabbit kings
void addGoldKingTables(Table& into);  // rich, gold pig (and pet), skull (and pet), gold gas kings

// --- the form of a table and its conditions ---

// An AiTable: `actionOrder` on "oneself" walking `steps` (a list of step records) with the
// wait `millisecond` ("oneself.actionDuration" or a fixed number), `loop` 0.
Value aiTable(Value steps, Value millisecond = "oneself.actionDuration", bool oneAction = false);
// A `conditionOrder` entry: "and" (or "or") of `conditions`, with its branches (either may
// be nothing).
Value conditionOrder(Value conditions, Value success, Value fail = {}, bool isOr = false);
// `conditionItemStatus` of one model field of "oneself" by `op` ("==", ">", "<=" ...).
Value status(const std::string& field, const std::string& op, Value value);
// The `feature` "==" check.
Value feature(const std::string& value);
Value delay(double ms);
Value cooltime(double ms);
// `conditionItemPosition` of "oneself"'s column by `op` (">=", "<=", ">").
Value column(const std::string& op, double xUnit);
// `conditionItemCollision` of "oneself" with the heroine, by the probe modes given.
Value collision(std::vector<std::string> modes = {"center"});
// An impact look-up by name, resolved once when the table is bound.
Value findImpact(const std::string& name);
// A getter drawing a whole number from lo..hi at each read ("drawn at each visit").
Value randomAtVisit(double lo, double hi);
// An arithmetic offset text: "+=n" or "-=n".
std::string offset(double n);

// --- data patterns ---

// A point of a shot: a column and a row (hot keys, getters or numbers) and their offsets.
struct ShotPoint {
    Value x = "oneself.xUnit";
    Value y = "oneself.yUnit";
    double xAdd = 0, yAdd = 0;
};

// A bullet of the action library.
struct Shot {
    Value impact;                  // a template, or `findImpact` in a table
    Value target = "playerList";   // the manager it hits
    Value oneself = "oneself";     // the shooter
    ShotPoint from, to;
    Value moveCount = 1;
    Value moveDuration = 100;      // a number, or a range text drawn once at binding
    Value shootDelay = 0;
    bool animation = true;         // false: the shooter does not play "attack"
    bool shootDelayPosition = true;  // false: the path is fixed at the call
    Value listener;                // {onStart, onSprite, onCollision, onFinish} maps
};
// The bullet record of a shot (what `shoot` and `selfDeternination` take).
Value bullet(const Shot& shot);
// Strike: `shoot` of the shot by its shooter.
Value strike(const Shot& shot);

// `moveFollow` of "oneself": toward `target`'s front point (nothing: the origin) plus
// `position` {x, y}, with a `move` table or the entity's own step sizes, `type` as given.
Value moveFollow(Value target, Value position = {}, Value move = {}, Value type = {});
// Follow step: toward the heroine with the entity's own step sizes.
Value followStep();
// Rush: toward the heroine with caps of 100 columns and rows over 500 ms, rows changed only
// from column `initative` × 10 down.
Value rush(double initative = 1);

// Charge effect at an offset of the entity, scaled when drawn.
Value chargeEffect(double x, double y, double scaleX, double scaleY, Value oneself = "oneself");

// A transform cloud: its offset, its scale when drawn and the tint at each start (red, and
// the ranges of green and blue).
struct Cloud {
    double x = 0, y = 0;
    double scaleX = 1, scaleY = 1;
    int red = 100, greenLo = 150, greenHi = 200, blueLo = 0, blueHi = 50;
};
Value transformCloud(const Cloud& cloud = {}, Value oneself = "oneself");
// A shot listener tinting the shot's sprite at every start of its animation, as `cloud`
// gives (red, green range, blue range).
Value tintListener(const Cloud& cloud = {});

// Ready flash attached to the king at an offset.
Value readyFlash(Value oneself = "oneself", double x = 10, double y = -20);

// Growing shot: `listener` (a bullet listener, made when nothing) with the doubling on
// firing and at each start of the animation while the horizontal scale is below 0.8.
Value growing(Value listener = {});

// A shockwave: attached to `target` at an offset, or, without a target, at `position` in
// `displayGroup`; in front or at the back; `listener` as `view` takes it.
struct Shockwave {
    Value target;
    Value position;  // {x, y, xAdd, yAdd}
    Value displayGroup;
    double x = 0, y = 0;  // the offset from the target
    bool front = true;
    Value listener;
};
Value shockwave(const Shockwave& wave);

// Rush start: a shockwave at the sprite position plus (shockX, shockY) in the king's row
// layer, and a charge effect at (chargeX, chargeY) scaled by (scaleX, scaleY). The entries
// of a success branch, labelled "shockwave" and "charge".
Value rushStart(double shockX, double shockY, double chargeX, double chargeY, double scaleX,
                double scaleY);

// Barrier: the sprite "barrierfront" attached at (-20, 30), looping, in front, mirrored,
// removed 5000 ms after it starts, and the defense raised by 100 for 5000 ms, once; the
// entries of a success branch, labelled "view" and "status".
Value barrier();

// --- run time ---

// The registry's action of that name, or nothing.
Value action(const std::string& name);
// A function reference resolved and called now, as binding and a visit would; nothing when
// the registry lacks it.
Value run(const Value& reference);
// The live entity of a boss slot, the heroine, the stage's factory, or nothing / null.
Value bossSlot(const std::string& slot);
Value heroine();
std::shared_ptr<EnemyFactory> factory();
// The shared templates under `default` of the stage state.
Value sharedImpact(const std::string& name);
Value sharedEntity(const std::string& name);

// Crash mark at the shot's screen point, in the stage's `die` layer and the shot's layer.
void crashMark(const Value& impact);

// Row volley of `rows` rows (6, 12 ... 6 × rows, one of indices 1..4 skipped) from `king`.
struct RowVolley {
    int rows = 3;
    // The row offset of each shot's start, asked once per row in order (a draw goes there).
    std::function<double()> startRow = [] { return 0.0; };
    // Shockwaves attached to the king when a shot is fired: offsets and whether in front.
    struct Wave {
        double x, y;
        bool front;
    };
    std::vector<Wave> waves;
};
void rowVolley(const Value& king, const RowVolley& volley);

// Spawn group: `count` enemies of `name` (drawn from countLo..countHi), the interval drawn
// from msLo..msHi; `extra` entries join the factory's params (feature, ...). True when the
// stage and its factory exist, nothing otherwise.
Value spawnGroup(const std::string& name, int countLo, int countHi, int msLo, int msHi,
                 Value extra = {});
// The same with the count already drawn.
Value spawnGroupOf(const std::string& name, std::int64_t count, int msLo, int msHi,
                   Value extra = {});

// --- the gas kings' routines (the gas king's, which the gold gas king shares) ---

// Spore fan of the king in `slot`: three growing shots of the shared `mushroomImpact` at once,
// at the heroine's row and `unitY` 0.5 either side, 10 legs of 100 ms, fired 500 ms later;
// both ends read when fired. Needs the king and the heroine; gives nothing.
Value sporeFan(const std::string& slot);
// The king's summons: 3..6 standard zombies 200..300 ms apart and 1..2 mushrooms
// 800..1200 ms apart. True when the factory and the king in `slot` exist, else nothing.
Value gasKingSpawns(const std::string& slot);

}  // namespace stage::defaultai

/*
 * Supplies the model, view and control of the "minezombie" enemy as one record, built anew at each
 * call so that changing one result leaves the next untouched.
 */
#include "stage/entitystandard.h"

#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "stage/tablebuilder.h"

namespace stage::entitystandard {

TablePtr getStatus() {
    using foundation::unitX;
    using foundation::unitY;
    // Gives 1.3 to 1.7 in steps of 0.1, drawn once per call. The cast comes before the division;
    // dividing integers would cut every draw to 1.
    const double moveDistance = static_cast<double>(foundation::randomInt(13, 17)) / 10;
    // Idle and move share one motion, as do hit and death, so these states look alike on screen.
    return T{
        {"model", T{{"actionDuration", 100},
                    {"moveDistance", moveDistance},
                    {"name", "minezombie"},
                    {"weight", 140},
                    {"initative", 0},
                    {"attackDistance", unitX(0.4)}}},
        {"view",
         T{{"xSize", unitX(1)},
           {"ySize", unitY(1)},
           {"resource", "resource/sprite/entity_standard"},
           {"motion", T{{"idle", "move"},
                        {"attack", "body"},
                        {"move", "move"},
                        {"hit", "hit"},
                        {"death", "hit"}}},
           {"physics", T{{"idle", T{{"y", 80}, {"dy", 40}}}, {"move", T{{"y", 80}, {"dy", 40}}}}}}},
        {"control",
         T{{"impact",
            T{{"actionFactory",
               T{{"createSkill", T{{"condition", T{{"collision", T{{"target", "player"}}}}},
                                   {"attack", T{{"impact", Value()}}}}}}}}}}}};
}

}  // namespace stage::entitystandard

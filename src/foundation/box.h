#pragma once
// The weapon in a box, rolled on the device from the catalogue and sent to the server as the
// reward of gameend and chestitem.
#include <optional>

#include "foundation/gamedata.h"

namespace foundation {

// A weapon drawn from GAMBLE_BOX_<level>; nothing when the catalogue cannot make one (no
// such box, no weights, no definition, too few drawable options for the sockets wanted).
std::optional<PlayerWeapon> boxSeeding(int level);

namespace box {
// Module load: boxSeeding becomes the client's reward-weapon generator.
void load();
}  // namespace box

}  // namespace foundation

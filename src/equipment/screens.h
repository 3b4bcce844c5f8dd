#pragma once
// The equipment screens' factories in the scene manager's registry.
namespace equipment {

// Registers "profil", "inventory" (the overlay) and "popupweapon" (the other equipment
// screens as they land).
void registerScreens();

}  // namespace equipment

#pragma once
// The equipment screens' factories in the scene manager's registry.
namespace equipment {

// Registers "profil", "inventory" (the overlay), "popupweapon", "status", "gamble",
// "characterclass" and "special".
void registerScreens();

}  // namespace equipment

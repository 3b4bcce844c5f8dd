/*
 * Fills a test's SheetFolder from fixed tables. Three class bodies share one sequence list, with
 * the mage's copy changed in one row, and a second table then gives the effect and entity sheets.
 * Each row goes through SheetFolder::names to get frame names and through SheetFolder::add to
 * become a descriptor and a loadable image. The last picture goes straight to the harness, because
 * it is a plain image without a descriptor.
 */
#include "kit/heroinesheets.h"

namespace battle::kit {

void addHeroineSheets(platform::testing::Harness& harness, SheetFolder& folder) {
    // Row order fixes the frame numbers in the sheet: attack takes 1 and 2, damage 3, die 4 to 14,
    // and so on.
    const std::vector<std::pair<std::string, int>> body{{"attack", 2}, {"damage", 1}, {"die", 11},
                                                        {"idle", 4},   {"ready", 6},  {"active", 2},
                                                        {"after", 2}};
    for (const char* c : {"gunner", "archer"})
        folder.add(std::string("resource/sprite/entity_varoz_") + c,
                   SheetFolder::names(std::string("entity_varoz_") + c, body));
    auto mage = body;
    // Index 4 is the "ready" row, so the mage has 7 ready frames where the other two have 6. The
    // index is positional: if rows are added or moved in body, it must follow.
    mage[4].second = 7;
    folder.add("resource/sprite/entity_varoz_mage", SheetFolder::names("entity_varoz_mage", mage));
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> sheets{
        {"effect_bod", {{"bod", 11}}},
        {"effect_bullet_none",
         {{"bullet1", 2}, {"gunlight", 3}, {"archerlight", 3}, {"magelight", 3}}},
        {"effect_skill_laser",
         {{"ready", 6},
          {"active", 2},
          {"after", 2},
          {"laserready", 1},
          {"laseractive", 1},
          {"laserend", 2}}},
        {"effect_damage_elemental", {{"lightningfront", 3}}},
        {"effect_elemental_damage", {{"lightningdamage", 4}, {"firedamage", 4}, {"nonedamage", 4}}},
        {"effect_halfwave", {{"halfwave", 3}}},
        {"effect_skill_multishot", {{"ready", 6}, {"active", 3}, {"arrow", 1}}},
        {"effect_skill_meteo",
         {{"ready", 7}, {"active", 4}, {"before", 4}, {"targeting", 1}, {"bullet", 3}, {"hit", 6}}},
        {"effect_meteo_wind", {{"wind", 4}}},
        {"effect_skill_knockback", {{"knockback", 6}}},
        {"effect_item_superbomb", {{"before", 4}, {"after", 7}, {"small", 4}}},
        {"entity_boss_standby", {{"throw", 4}, {"alarm", 5}, {"hit", 4}}},
        {"effect_shockwave", {{"shockwave", 4}}},
        {"effect_boss_aura", {{"aura", 4}}},
        {"entity_standard", {{"damage", 4}}},
        {"effect_transformcloud", {{"transformcloud", 4}}},
        {"entity_mushroom", {{"spore", 3}}},
    };
    // The sheet's name is also the frame prefix, so the first row gives effect_bod_bod_1 to
    // effect_bod_bod_11.
    for (const auto& [name, seqs] : sheets)
        folder.add("resource/sprite/" + name, SheetFolder::names(name, seqs));
    harness.addImage("resource/image/effect_ground_crash.png", platform::BaseDir::Resource, 100,
                     100);
}

}  // namespace battle::kit

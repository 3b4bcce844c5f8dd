/*
 * Builds one weapon as JSON from a box level and a seed, drawing in turn the weapon, its damage,
 * the number of sockets and then each socket's option. All draws come from one generator, so
 * changing their order or number changes the result for a given seed. The weights and ranges are
 * read from the server's catalogue.
 */
#pragma once
// The device's box roll, written again from the rules the game follows, over the server's own
// catalogue: what it makes the server must accept.
#include <random>

#include "server/catalogue.h"

namespace server_test {

inline nlohmann::json roll_weapon(const server::Catalogue& cat, int box_level, unsigned seed) {
    using nlohmann::json;
    std::mt19937 rng(seed);
    auto pick = [&](const std::vector<std::pair<std::string, int64_t>>& weights) -> std::string {
        int64_t total = 0;
        for (const auto& [k, w] : weights) total += std::max<int64_t>(0, w);
        if (total == 0) return "";
        // Takes r from 1 to total and subtracts weights until it reaches 0 or less. With a=2, b=3
        // and r=3, a leaves 1 and b leaves -2, so b is picked. Weights of zero or below cannot
        // win.
        int64_t r = std::uniform_int_distribution<int64_t>(1, total)(rng);
        for (const auto& [k, w] : weights)
            if ((r -= std::max<int64_t>(0, w)) <= 0) return k;
        return "";
    };
    // Both ends are included.
    auto between = [&](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };

    const auto* box = cat.entry("GAMBLE_BOX_" + std::to_string(box_level));
    std::vector<std::pair<std::string, int64_t>> weapons;
    for (auto it = box->content["raw"]["weapon"].begin(); it != box->content["raw"]["weapon"].end();
         ++it)
        weapons.emplace_back(it.key(), it.value().get<int64_t>());
    const auto* def = cat.weapon(pick(weapons));
    const json& c = def->content;
    // Damage is a fraction around zero: a minimum of 500 and a maximum of 1000 give -0.05 to 0.1.
    json w = {{"itemCode", def->code},
              {"type1", def->type1},
              {"type2", def->type2},
              {"damage_value", between(-def->damage_min, def->damage_max) / 10000.0}};
    std::vector<std::pair<std::string, int64_t>> counts, levels;
    // Position i holds the weight for i + 1 sockets, so weights 0 and 10 mean two sockets.
    for (size_t i = 0; i < c["option_count"].size(); ++i)
        counts.emplace_back(std::to_string(i + 1), c["option_count"][i].get<int64_t>());
    for (auto it = c["option_level"].begin(); it != c["option_level"].end(); ++it)
        levels.emplace_back(it.key(), it.value().get<int64_t>());
    std::vector<std::string> drawable;
    for (const char* code :
         {"opt_absolute_attack", "opt_relative_attack", "opt_anti_relative_attack", "opt_critical",
          "opt_drain_health", "opt_drain_mana", "opt_drain_dual", "opt_skill_cost_up",
          "opt_skill_cost_down", "opt_defense", "opt_barrier", "opt_skill_attack", "opt_superbomb",
          "opt_gold"})
        drawable.push_back(code);
    // One count must have a weight above zero, since stoul throws on the empty string pick() would
    // return.
    size_t n = std::stoul(pick(counts));
    json sockets = json::array();
    size_t fixed_pos = 0;
    while (sockets.size() < n) {
        std::string level = pick(levels);
        std::string code = drawable[between(0, static_cast<int64_t>(drawable.size()) - 1)];
        // Fixed options fill the first sockets at level 1, replacing the values just drawn.
        if (fixed_pos < c["fixed_option"].size()) {
            code = c["fixed_option"][fixed_pos++];
            level = "1";
        }
        const auto* o = cat.option(code);
        const json& d = o->content["data"][level];
        json s = {{"code", code},
                  {"gap", between(-d["min"].get<int64_t>(), d["max"].get<int64_t>()) / 10000.0},
                  {"level", std::stoi(level)},
                  {"type", o->model}};
        bool repeated = false;
        for (const auto& e : sockets) repeated = repeated || e["type"] == s["type"];
        // Socket types must differ, so a repeat is dropped and the loop draws again.
        if (!repeated) sockets.push_back(s);
    }
    w["socket"] = sockets;
    static const int colours[5][3] = {
        {0, 134, 255}, {0, 255, 37}, {235, 255, 0}, {255, 72, 0}, {255, 0, 0}};
    // The colour follows the socket count, so n must be from 1 to 5.
    w["color"] = {colours[n - 1][0], colours[n - 1][1], colours[n - 1][2]};
    return w;
}

}  // namespace server_test

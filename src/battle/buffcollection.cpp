/*
 * Keeps one process-wide map from word to function, filled with the built-in catalogue at first
 * use. Registering, finding, running and clearing all work on that map, and it is filled only
 * once, so clearing drops the built-in words too.
 */
#include "battle/buffcollection.h"

#include <map>

namespace battle {
namespace {

std::map<std::string, BuffFn>& registry() {
    static std::map<std::string, BuffFn> words = buffdetail::catalogueWords();
    return words;
}

}  // namespace

void registerBuff(const std::string& word, BuffFn fn) {
    if (!fn) {
        registry().erase(word);
        return;
    }
    registry()[word] = std::move(fn);
}

// The pointer leads into the map, so it dangles once its word is erased.
const BuffFn* findBuff(const std::string& word) {
    auto it = registry().find(word);
    return it == registry().end() ? nullptr : &it->second;
}

bool callBuff(const std::string& word, BuffParams& params) {
    const BuffFn* fn = findBuff(word);
    if (!fn) return false;
    // A copy: the function may register or unregister words while it runs.
    BuffFn call = *fn;
    call(params);
    return true;
}

void clearBuffs() {
    registry().clear();
}

}  // namespace battle

/*
 * Keeps the entities in an integer-keyed table at v.list and raises version_ with each change made
 * here.
 */
#include "stage/entitymanager.h"

namespace stage {

std::shared_ptr<EntityManager> EntityManager::create(const Value&) {
    std::shared_ptr<EntityManager> m(new EntityManager());
    m->v->set(Key("list"), Table::make());
    return m;
}

TablePtr EntityManager::list() const {
    return live() ? v->get("list").table() : nullptr;
}

std::int64_t EntityManager::insert(const Value& entity) {
    auto l = list();
    if (!l || entity.isNil()) return -1;
    // With positions 1 and 3 occupied the next is 4, not the hole at 2; once 3 is erased as well,
    // the next is 2.
    const std::int64_t at = std::max<std::int64_t>(l->maxInteger().value_or(0), 0) + 1;
    l->set(Key(at), entity);
    ++version_;
    return at;
}

void EntityManager::erase(std::int64_t position) {
    if (auto l = list()) {
        l->set(Key(position), Value());
        ++version_;
    }
}

void EntityManager::deleteAll() {
    if (auto l = list()) {
        l->clear();
        ++version_;
    }
}

}  // namespace stage

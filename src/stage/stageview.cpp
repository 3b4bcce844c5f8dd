/*
 * Builds the tree of groups a stage draws into and hands it out as a table of display references.
 * The order of creation in `create` is the drawing order, later siblings lying above earlier ones.
 * `rowGroup` finds a row by its position in `layer`, so adding, removing or reordering children
 * there changes which group a row number gives.
 */
#include "stage/stageview.h"

#include "foundation/addedlocation.h"

namespace stage::stageview {

TablePtr create(const Value&) {
    auto root = platform::newGroup();
    root->name = "stage";
    auto named = [&](const char* name) {
        auto g = platform::newGroup(root.get());
        g->name = name;
        return g;
    };
    platform::newGroup(root.get());
    auto map = named("map");
    auto entity = named("entity");
    auto die = named("die");
    auto ui = named("ui");
    auto layer = platform::newGroup(entity.get());
    layer->name = "layer";
    // Each row goes on top of the one before, so row 1 is drawn lowest.
    for (int i = 1; i <= foundation::Y_MAX; ++i) platform::newGroup(layer.get())->toFront();

    auto d = Table::make();
    d->set(Key("displayGroup"), DisplayRef::wrap(root));
    d->set(Key("map"), DisplayRef::wrap(map));
    d->set(Key("entity"), DisplayRef::wrap(entity));
    d->set(Key("layer"), DisplayRef::wrap(layer));
    auto dieRef = DisplayRef::wrap(die);
    d->set(Key("die"), dieRef);
    // The same reference under two names: whatever goes into `effect` shares one group with `die`.
    d->set(Key("effect"), dieRef);
    d->set(Key("ui"), DisplayRef::wrap(ui));
    return d;
}

std::shared_ptr<platform::Group> rowGroup(const Value& display, std::int64_t row) {
    auto layer = displayAs<platform::Group>(display["layer"]);
    // Rows count from 1 and children from 0, so row 3 is child 2; refusing row 0 keeps the index
    // from wrapping.
    if (!layer || row < 1 || static_cast<std::size_t>(row) > layer->numChildren()) return nullptr;
    return std::dynamic_pointer_cast<platform::Group>(
        layer->child(static_cast<std::size_t>(row - 1)));
}

TablePtr module() {
    auto m = Table::make();
    m->set(Key("create"), Value(Function::make([](const Value& a) { return Value(create(a)); },
                                               "stageview.create")));
    return m;
}

}  // namespace stage::stageview

// Table files over any text: never crash; a table's JSON form reads back to the same form,
// and copying, phasing and hot-key substitution go through whatever the table holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "stage/tablejson.h"
#include "stage/tablephase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stage;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto table = tablejson::parseTable(text, "fuzz.json", &error);
    if (!table) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const auto once = tablejson::toJson(table);
    std::string again;
    const Value back = tablejson::fromJson(once, &again);
    if (!back.isTable() || tablejson::toJson(back) != once) __builtin_trap();

    const Value copied = tablephase::copy(table);
    if (tablejson::toJson(copied) != once) __builtin_trap();
    const Value phased = tablephase::phase(table);
    tablejson::toJson(phased);
    // The table's own first record serves as a change table.
    Value change;
    table->forEach([&](const Key&, const Value& v) {
        if (v.isTable()) change = v;
        return change.isNil();
    });
    tablephase::changeParams(copied, change.isNil() ? Value(table) : change);
    tablephase::changeKeyData(stage::Value(stage::Table::make()));
    tablejson::toJson(copied);
    return 0;
}

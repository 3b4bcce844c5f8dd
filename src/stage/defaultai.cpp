#include "stage/defaultai.h"

namespace stage::defaultai {

TablePtr tables() {
    return Table::make();
}

}  // namespace stage::defaultai

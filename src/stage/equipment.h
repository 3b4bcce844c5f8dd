#pragma once
// A record class without behaviour: it stores its construction record {type, value,
// delegate}; nothing uses it.
#include "stage/value.h"

namespace stage {

class Equipment : public Object {
  public:
    static std::shared_ptr<Equipment> create(const Value& record);
    void applyTo(const Value&) {}
    bool tap() { return false; }
    bool touch() { return false; }

  private:
    Equipment() = default;
};

}  // namespace stage

#pragma once
// The template language: copying templates, phasing them (ranges become numbers, function
// references become results, getters or deferred calls), hot-key substitution and the
// arithmetic texts ("-=2", "+=10%") that change numbers.
#include <string>

#include "stage/value.h"

namespace stage::tablephase {

// Records nested deeper than this (or containing themselves) are cut there: the entry
// becomes nothing, with one debug line naming its path.
inline constexpr int kMaxDepth = 256;

// A deep copy: nothing gives nothing; a top-level getter is called and its result copied;
// records are copied entry by entry (a record reached twice becomes two copies); functions
// and objects are shared; other values come back as they are.
Value copy(const Value& value);
// A phased copy of a template (see phaseFunction and phaseStringRandom).
Value phase(const Value& value);
// The replacement of one function reference, or nothing when `record` is none or its path
// leads to no function.
Value phaseFunction(const Value& record);
// A random number for a range text "min~max"; nothing for any other value.
Value phaseStringRandom(const Value& value);
// {value, addValue}: the current value changed by an arithmetic text.
Value phaseStringArithmetic(const Value& params);
double arithmetic(const Value& value, const Value& change);
// {inString, inPattern}: the text's pieces between separators, as a list.
Value phaseStringForTable(const Value& params);
TablePtr split(const std::string& text, const std::string& separator);
// {inOriginalTable, inChangeParamsTable}: in place, every text value equal to a key of the
// change table becomes that key's entry, at any depth. Gives the changed record.
Value changeParams(const Value& params);
Value changeParams(const Value& original, const Value& change);
// {inOriginalTable, inChangeTable}: key-wise substitution in place.
Value changeKeyData(const Value& params);
// A function is called and its result given; anything else comes back.
Value getTable(const Value& value);
// {tableOriginal, tableAdd}: every entry of tableAdd copied into tableOriginal.
Value addTable(const Value& params);
Value addTable(const Value& original, const Value& add);

// What phasing leaves in place of a deferred function reference. The argument record is
// made once, when the template is phased, and every run gets that same record, so a called
// action can keep its state in it. `v` holds `name`, `params` (a getter of the record),
// `func` and `doFunc`.
class PhasedCall : public Object, public Runnable {
  public:
    static std::shared_ptr<PhasedCall> create(FunctionPtr func, TablePtr params, std::string name);
    // The function with the phased argument record; nothing once removed.
    Value run() override;
    const std::string& name() const { return name_.text(); }
    const TablePtr& params() const { return params_; }

  protected:
    PhasedCall() = default;

  private:
    FunctionPtr func_;
    TablePtr params_;
    Value name_;  // the text `v.name` shares
};

// The module record the registry holds as `tablePhase`.
TablePtr module();

}  // namespace stage::tablephase

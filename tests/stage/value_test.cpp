/*
 * Checks the value and table types the stage's data is built on, from single keys up to whole
 * behaviour tables. The first tests work on a Table directly: which keys it takes, the order of a
 * walk, and finding names by get and by the hashed index. The later ones take tables through JSON,
 * phasing and copying, and compare the results by their JSON form because tables themselves are
 * equal only by identity. The code table test changes the shared scene globals and must put them
 * back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "foundation/defaultdata.h"
#include "foundation/sceneglobals.h"
#include "stage/tablebuilder.h"
#include "stage/tablejson.h"
#include "stage/tablephase.h"
#include "stage/value.h"
#include "stagefixture.h"

namespace stage {
namespace {

using nlohmann::json;

TEST(StageValue, KeysTruthAndErasure) {
    auto t = Table::make();
    // A number without a fraction is the same key as the whole number, so 2.0 is found again under
    // 2.
    EXPECT_TRUE(t->setValue(2.0, "two"));
    EXPECT_EQ(t->get(2), Value("two"));
    EXPECT_EQ(t->getValue(2), Value("two"));
    // A fraction, a boolean and nil are refused as keys. The false result is the only sign of it,
    // and the size of 1 below shows that nothing was stored.
    EXPECT_FALSE(t->setValue(2.5, "no"));
    EXPECT_FALSE(t->setValue(true, "no"));
    EXPECT_FALSE(t->setValue(Value(), "no"));
    EXPECT_EQ(t->size(), 1u);

    t->set(Key(1), 1);
    t->set(Key(3), 3);
    EXPECT_EQ(t->length(), 3u);
    // Setting nil erases the entry. The length counts the unbroken run from 1, so it drops from 3
    // to 1 although key 3 is still there, and filling the gap brings it back to 3.
    t->set(Key(2), Value());
    EXPECT_EQ(t->length(), 1u);
    EXPECT_EQ(t->get(3), Value(3));
    t->set(Key(2), 2);
    EXPECT_EQ(t->length(), 3u);

    // Zero counts as true, as in Lua; false and nil do not.
    EXPECT_TRUE(Value(0).truthy());
    EXPECT_TRUE(Value("").truthy());
    EXPECT_FALSE(Value(false).truthy());
    EXPECT_FALSE(Value().truthy());
    // Equality does not convert between text and number, and two tables with equal contents are
    // still different values.
    EXPECT_FALSE(Value("1") == Value(1));
    EXPECT_FALSE(Value(Table::make()) == Value(Table::make()));
}

TEST(StageValue, WalksAreOrderedAndSkipErasedKeys) {
    auto t = Table::make();
    t->set(Key("b"), 1);
    t->set(Key(3), 1);
    t->set(Key("a"), 1);
    t->set(Key(1), 1);
    t->set(Key(2), 1);
    std::vector<std::string> order;
    t->forEach([&](const Key& k, const Value&) { order.push_back(k.str()); });
    // Whole numbers come first in rising order, then names in byte order, whatever the order of
    // insertion.
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "a", "b"}));

    order.clear();
    t->forEach([&](const Key& k, const Value&) {
        order.push_back(k.str());
        // Erases a key ahead of the walk from inside the callback. The walk must go on past the
        // gap to 3 and must not visit 2 with a nil value.
        if (k == Key(1)) t->set(Key(2), Value());
    });
    EXPECT_EQ(order, (std::vector<std::string>{"1", "3", "a", "b"}));
}

// Small records are searched by a scan and large ones by halves: names that share a length or
// a first byte, and the empty name, must be told apart at either size, also after erasures.
TEST(StageValue, NamedEntriesAreFoundAtEverySize) {
    // Each size uses the first n of these, so the order matters: the first four already hold a
    // shared first byte, a prefix and the empty name.
    const std::vector<std::string> pool = {"ab", "ac", "a", "", "ba", "abc", "b", "ad\x01",
                                           "ad\x02", "zz", "aab", "Ab", "bb", "ca", "cb", "c"};
    for (std::size_t n : {1u, 4u, 8u, 9u, 16u}) {
        SCOPED_TRACE("entries: " + std::to_string(n));
        auto t = Table::make();
        // Each name is stored with its place in the pool as the value, so a look-up that lands on
        // the wrong entry shows up as a wrong number.
        std::vector<std::string> keys(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(n));
        // Out of order, so that entries go in at the front and the middle.
        for (std::size_t i = n; i-- > 0;) t->set(Key(keys[i]), static_cast<double>(i));
        // A whole-number key beside the names. The text "7" is in the absent list below because it
        // must not find this entry.
        t->set(Key(7), "seven");
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(t->get(keys[i]), Value(static_cast<double>(i))) << keys[i];
        for (const char* absent : {"ae", "abd", "d", "AB", "7"}) EXPECT_TRUE(t->get(absent).isNil()) << absent;
        EXPECT_EQ(t->get(7), Value("seven"));
        {
            // The hashed index finds what `get` finds, the empty name and near misses included.
            const Table::TextIndex index(*t);
            // The index gives a pointer to the value, or null for a name it does not hold. It
            // lives only in this block and is gone before the table is changed.
            for (std::size_t i = 0; i < n; ++i) {
                const Value* found = index.find(keys[i]);
                ASSERT_NE(found, nullptr) << keys[i];
                EXPECT_EQ(*found, Value(static_cast<double>(i))) << keys[i];
            }
            for (const char* absent : {"ae", "abd", "d", "AB", "7"}) EXPECT_EQ(index.find(absent), nullptr) << absent;
        }

        // Every other entry erased, then one written over.
        for (std::size_t i = 0; i < n; i += 2) t->set(Key(keys[i]), Value());
        // Writing over an entry must not add one. With n of 1 there is no second name, hence the
        // test.
        if (n > 1) t->set(Key(keys[1]), "again");
        // What should remain are the odd places: for n of 4, "ac" and the empty name stay while
        // "ab" and "a" are gone.
        std::vector<std::string> left;
        for (std::size_t i = 1; i < n; i += 2) left.push_back(keys[i]);
        std::sort(left.begin(), left.end());
        std::vector<std::string> walked;
        t->forEach([&](const Key& k, const Value&) {
            if (!k.isInteger()) walked.push_back(k.text());
        });
        EXPECT_EQ(walked, left);
        for (std::size_t i = 0; i < n; ++i) {
            // Even places were erased, place 1 was written over, and the other odd places keep
            // their first value.
            const Value expected = i % 2 == 0 ? Value() : i == 1 ? Value("again") : Value(static_cast<double>(i));
            EXPECT_EQ(t->get(keys[i]), expected) << keys[i];
        }
        // The one more is the entry under 7. For n of 9, four names are left and the size is 5.
        EXPECT_EQ(t->size(), left.size() + 1);

        // The erased ones back, in at the front and between the others.
        for (std::size_t i = 0; i < n; i += 2) t->set(Key(keys[i]), -static_cast<double>(i));
        std::vector<std::string> all = keys;
        std::sort(all.begin(), all.end());
        walked.clear();
        t->forEach([&](const Key& k, const Value&) {
            if (!k.isInteger()) walked.push_back(k.text());
        });
        EXPECT_EQ(walked, all);
        for (std::size_t i = 0; i < n; i += 2) EXPECT_EQ(t->get(keys[i]), Value(-static_cast<double>(i))) << keys[i];
    }
}

// Longer names are compared a word at a time: names that differ only in a middle or last
// byte, in a high or a zero byte, or by a prefix (one that the zero padding of a word makes
// look the same: "table: " and "table: \0"), must keep byte order and be told apart, at
// every length (short names sit in the entry, long ones are shared between copies).
TEST(StageValue, LongNamesKeepByteOrder) {
    std::vector<std::string> keys;
    // The stems are 4, 8, 15 and 20 bytes long, so the names fall on both sides of whole words and
    // of the limit between stored and shared names.
    for (const std::string stem : {"abcd", "table: 1", "table: 12345678", "oneself.displayGroup"}) {
        for (std::size_t at : {std::size_t{0}, stem.size() / 2, stem.size() - 1}) {
            // The bytes 0x80 and 0xff sort last only if bytes are compared as unsigned, and the
            // zero byte looks like the padding of a shorter name.
            for (char c : {'\0', '\x01', '0', '9', '\x7f', '\x80', '\xff'}) {
                std::string k = stem;
                // Three names come from each step. For "abcd" at 2 with '0' they are "ab0d", the
                // longer "ab0dx" and the prefix "ab".
                k[at] = c;
                keys.push_back(k);
                keys.push_back(k + "x");
                // At 0 the prefix would be the empty name, which the change of the last byte
                // further down could not work on.
                if (at > 0) keys.push_back(k.substr(0, at));
            }
        }
        keys.push_back(stem);
    }
    // Strings compare their bytes as unsigned, so this sort gives the order the table's walk must
    // match.
    std::sort(keys.begin(), keys.end());
    // Each prefix is made once per byte tried. The repeats must go, as the table keeps one entry
    // per name and the values stand for places in this list.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    auto t = Table::make();
    // In a shuffled order, so that entries go in at the front, middle and end.
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The fixed seed gives the same order on every run, so a failure can be repeated.
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (std::size_t at : order) t->set(Key(keys[at]), static_cast<double>(at));
    // Two names taken for one would leave the table smaller than the list. The checks after this
    // rely on the two matching.
    ASSERT_EQ(t->size(), keys.size());
    std::vector<std::string> walked;
    t->forEach([&](const Key& k, const Value&) { walked.push_back(k.text()); });
    EXPECT_EQ(walked, keys);
    const Table::TextIndex index(*t);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(t->get(keys[i]), Value(static_cast<double>(i))) << i;
        const Value* found = index.find(keys[i]);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(*found, Value(static_cast<double>(i))) << i;
        std::string miss = keys[i];
        // Makes a near miss by flipping one bit of the last byte: "abcd" becomes "abcD".
        miss.back() = static_cast<char>(miss.back() ^ 0x20);
        // The altered name may happen to be one of the list, and then finding it is right.
        if (!std::binary_search(keys.begin(), keys.end(), miss)) {
            EXPECT_TRUE(t->get(miss).isNil()) << i;
            EXPECT_EQ(index.find(miss), nullptr) << i;
        }
    }
    // A copy holds the same names and outlives its source, and the source its copy.
    Value copy = tablephase::copy(Value(t));
    // The source is let go before the copy is read, so the copy must hold its names and values
    // without it. The second copy is then tested the same way against the first.
    t.reset();
    walked.clear();
    copy.table()->forEach([&](const Key& k, const Value&) { walked.push_back(k.text()); });
    EXPECT_EQ(walked, keys);
    auto again = tablephase::copy(copy).table();
    copy = Value();
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(again->get(keys[i]), Value(static_cast<double>(i))) << i;
}

TEST(StageValue, IdentitiesNeverRepeat) {
    EXPECT_NE(identityText(Table::make()), identityText(Table::make()));
    std::set<std::string> seen;
    // Each table is gone before the next is made, so its memory may be used again. A text made
    // from the address alone could then repeat, which this many rounds would bring out.
    for (int i = 0; i < 100000; ++i) seen.insert(identityText(Table::make()));
    EXPECT_EQ(seen.size(), 100000u);
    // A search from the end that may start only at place 0 is a test for the prefix.
    EXPECT_EQ(identityText(Value(Function::constant(1))).rfind("function: ", 0), 0u);
}

TEST(StageValue, NumericReads) {
    EXPECT_EQ(Value(450).toNumber(), 450);
    EXPECT_EQ(Value("450").toNumber(), 450);
    // The whole text must be a number, so a leading 12 is not enough. A boolean is not read as 1
    // or 0 either.
    EXPECT_FALSE(Value("12abc").toNumber());
    EXPECT_FALSE(Value(true).toNumber());
    EXPECT_FALSE(Value(Table::make()).toNumber());
}

// An AI table as later issues write it: steps of conditionOrder references, a find.impact
// return reference, a range text and a mixed quality record.
Value fixtureAi() {
    // The helpers ref and refReturn build the func records spelled out in the JSON below,
    // refReturn being the one with return set in its type. Both texts must be changed together,
    // since the test compares them field by field.
    return ref(
        {"action", "actionOrder"},
        T{{"oneself", "oneself"},
          {"time", T{{"millisecond", "3.0~5.0"}}},
          {"type", T{{"loop", 0}}},
          {"items",
           L{T{{"move", ref({"action", "conditionOrder"},
                            T{{"impact", refReturn({"find", "impact"}, T{{"name", "bite"}})}})}},
             T{{"wait", ref({"action", "conditionOrder"}, T{{"x", "1~100"}})}}}},
          {"quality", T{{1, "immunity"}, {"fixedDamagePercent", 15}}}});
}

const char* kFixtureAiJson = R"({
  "func": {
    "name": ["action", "actionOrder"],
    "type": {},
    "params": {
      "oneself": "oneself",
      "time": {"millisecond": "3.0~5.0"},
      "type": {"loop": 0},
      "items": [
        {"move": {"func": {"name": ["action", "conditionOrder"], "type": {},
          "params": {"impact": {"func": {"name": ["find", "impact"], "type": {"return": true},
            "params": {"name": "bite"}}}}}}},
        {"wait": {"func": {"name": ["action", "conditionOrder"], "type": {},
          "params": {"x": "1~100"}}}}
      ],
      "quality": {"_list": ["immunity"], "fixedDamagePercent": 15}
    }
  }
})";

class TableJson : public testing::StageTest {};

TEST_F(TableJson, CppAndJsonFormsGiveTheSameTables) {
    std::string error;
    // The file name given here is used only to open the error messages.
    auto fromFile = tablejson::parseTable(kFixtureAiJson, "ai.json", &error);
    ASSERT_TRUE(fromFile) << error;
    EXPECT_EQ(tablejson::toJson(fixtureAi()), tablejson::toJson(fromFile));

    // The find reference inside the table needs a template of this name in the stage holder. Its
    // damage is itself a range text, to show whether a found template gets phased.
    stageManager().v->path({"default", "impact"}).table()->set(Key("bite"), T{{"damage", "2~9"}});
    // A reference to a registered action becomes a deferred call that holds its arguments.
    auto paramsOf = [](const Value& node) -> Value {
        // Phasing may leave a deferred call or a plain record in a field, and both keep their
        // params, so the reads below need not know which one they got.
        if (auto call = node.as<tablephase::PhasedCall>()) return Value(call->params());
        return node["func"]["params"];
    };
    auto phasedNumbers = [&](const Value& ai) {
        // Seeded afresh for each form, so both draw from the same sequence. The numbers agree only
        // if the two tables are also phased in the same order.
        foundation::seedRandom(11);
        Value params = paramsOf(tablephase::phase(T{{"ai", ai}})["ai"]);
        return std::vector<Value>{params["time"]["millisecond"],
                                  paramsOf(params["items"][2]["wait"])["x"],
                                  paramsOf(params["items"][1]["move"])["impact"]["damage"]};
    };
    auto a = phasedNumbers(fixtureAi());
    auto b = phasedNumbers(fromFile);
    EXPECT_EQ(a, b);
    // A number here shows that the range text was drawn. Equality of the two lists alone would
    // also hold if neither had been phased.
    EXPECT_TRUE(a[0].isNumber());
    EXPECT_TRUE(a[1].isNumber());
    EXPECT_EQ(a[2], Value("2~9"));  // a found template is a copy, not phased again
}

TEST(TableJsonKeys, CanonicalKeysHolesAndLists) {
    // A key becomes a whole number only when it is written just as that number would be: "5" and
    // "-3" do, while "05" and "5.0" stay names. All four entries therefore live side by side.
    Value v = tablejson::fromJson(json::parse(R"({"5": 1, "05": 2, "-3": 3, "5.0": 4})"));
    EXPECT_EQ(v.table()->get(5), Value(1));
    EXPECT_EQ(v["05"], Value(2));
    EXPECT_EQ(v.table()->get(-3), Value(3));
    EXPECT_EQ(v["5.0"], Value(4));

    // The null takes up its place without storing anything, so the third element stays at 3 and
    // the length stops at 1.
    Value list = tablejson::fromJson(json::parse("[1, null, 3]"));
    EXPECT_EQ(list.table()->length(), 1u);
    EXPECT_TRUE(list[2].isNil());
    EXPECT_EQ(list[3], Value(3));

    // The "_list" array holds the entries from 1 up of a table that also has names, and writing
    // the table out gives the same form back.
    Value mixed = tablejson::fromJson(json::parse(R"({"_list": ["immunity"], "p": 15})"));
    EXPECT_EQ(mixed[1], Value("immunity"));
    EXPECT_EQ(mixed["p"], Value(15));
    EXPECT_EQ(tablejson::toJson(mixed), json::parse(R"({"_list": ["immunity"], "p": 15})"));
}

TEST(TableJsonKeys, BadTextsGiveNoTableAndNameTheField) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The messages give the file, then the field path, then the fault. Array places count from
    // one, so the first element of items is items.1.
    const Case cases[] = {
        {R"({"items": [{"x": "3.0~x"}]})", "f.json: items.1.x: bad range \"3.0~x\""},
        {R"({"q": {"_list": 5}})", "f.json: q._list: \"_list\" is not an array"},
        {R"({"q": {"_list": [1], "2": 5}})", "f.json: q._list: \"_list\" beside whole-number keys"},
        {R"({"a": )", "f.json: not a JSON text within the size and depth limits"},
        {"7", "f.json: not a table"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(tablejson::parseTable(c.text, "f.json", &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    // The brackets are balanced, so the text is well-formed JSON and only its depth of 200 can be
    // the cause of the refusal.
    std::string deep(200, '[');
    std::string error;
    EXPECT_FALSE(tablejson::parseTable(deep + std::string(200, ']'), "f.json", &error));
}

TEST(TableJsonKeys, CopyAgreesWithTheFoundationsOnTheCodeTables) {
    auto& g = foundation::sceneGlobals();
    // The globals are shared with the other tests, so the whole set is kept here and put back
    // after the last check.
    const auto saved = g;
    g.VAROZ = {{"VAROZ_0", "gunner", 1, "resource/image/a.png", "gun"},
               {"VAROZ_1", "archer", 2, "resource/image/b.png", "bow"}};
    g.ABILITY = {{"AB_0", 1, "none", "p0"}, {"AB_1", 2, "penetrate", "p1"}};
    g.ITEM = {{"IT_0", 1, "barrier", "i0"}};
    g.SLOT = {{"slot_1", 1, "slot_1"}, {"slot_2", 2, "slot_2"}};
    g.SLOT_USE = {{"use_1", 1, "use_1"}};
    g.ELEMENTAL = {{"EL_0", 1, "none", "e0"}};
    g.GAMEMODE = {{"GM_0", "boss", 1, "mode"}};
    auto rows = [](const auto& list) {
        json out = json::array();
        for (const auto& r : list) out.push_back(json(r));
        return out;
    };
    // Takes the rows through a table, a copy of it and back to JSON, so a field lost or changed in
    // any of the three steps shows up in the comparison.
    auto same = [](const json& rowsJson) {
        return tablejson::toJson(tablephase::copy(tablejson::fromJson(rowsJson)));
    };
    EXPECT_EQ(same(rows(g.VAROZ)), foundation::defaultdata::getCharacterClass()["codeTable"]);
    EXPECT_EQ(same(rows(g.ABILITY)), foundation::defaultdata::getAbility()["codeTable"]);
    // Slots, items and slot uses all come from getSlot, each with a codeTable of its own.
    EXPECT_EQ(same(rows(g.SLOT)), foundation::defaultdata::getSlot()["slot"]["codeTable"]);
    EXPECT_EQ(same(rows(g.ITEM)), foundation::defaultdata::getSlot()["item"]["codeTable"]);
    EXPECT_EQ(same(rows(g.SLOT_USE)), foundation::defaultdata::getSlot()["slotUse"]["codeTable"]);
    g = saved;
}

}  // namespace
}  // namespace stage

// The drop and kill-score tables walked through their readers: every roll from 1 to 100
// and columns from -5 to 50, against the odds the tables are meant to give.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "stage/defaultindemnity.h"
#include "stage/viewevents.h"
#include "tablefixture.h"

namespace stage::testing {
namespace {

using DefaultIndemnity = TableTest;
namespace di = defaultindemnity;

// Replays the drop and kill-score tables through their readers and counts outcomes, so the odds
// are measured by trying every roll from 1 to 100 instead of by sampling. This helper tallies one
// drop reader, counting nil as "nothing" so that a gap in the thresholds shows up as an extra
// entry. Some values depend on the stored game mode, so those tests call setStage before they
// build a record. The last test holds the readers that take no record against the ones that do.
std::map<std::string, int> walkKinds(const Value& drop, bool items) {
    std::map<std::string, int> counts;
    for (int roll = 1; roll <= 100; ++roll) {
        const Value v = items ? di::dropItemForRoll(drop, roll) : di::dropKindForRoll(drop, roll);
        ++counts[v.isNil() ? "nothing" : v.text()];
    }
    return counts;
}

TEST_F(DefaultIndemnity, DropKindAndItemOdds) {
    const Value drop = Value(di::getDrop());
    // Equality of the maps also rules out a "nothing" entry: the kinds cover 98 + 2 rolls and the
    // items 5 + 25 + 25 + 25 + 20, both exactly 100.
    EXPECT_EQ(walkKinds(drop, false), (std::map<std::string, int>{{"money", 98}, {"items", 2}}));
    EXPECT_EQ(walkKinds(drop, true), (std::map<std::string, int>{{"hppotion", 5},
                                                                 {"magicrune", 25},
                                                                 {"berserktotem", 25},
                                                                 {"barrier", 25},
                                                                 {"superbomb", 20}}));
    // The threshold belongs to the lower kind: 98 is the last roll that pays money and 99 the
    // first that drops an item.
    EXPECT_EQ(di::dropKindForRoll(drop, 98), Value("money"));
    EXPECT_EQ(di::dropKindForRoll(drop, 99), Value("items"));
    EXPECT_EQ(drop["items"]["params"]["hppotion"]["addpercent"], Value(100));
    EXPECT_EQ(drop["items"]["params"]["barrier"]["soundStart"],
              Value("resource/sound/barrier.wav"));
    EXPECT_EQ(drop["items"]["params"]["berserktotem"]["delayPercent"], Value(0));
}

TEST_F(DefaultIndemnity, EveryMoneyRowReproducesItsOdds) {
    // Each count is the number of rolls out of 100 that pay 2, 20, 100 or nothing, so a row adds
    // up to 100. For hell and normal that is 30 + 19 + 5 + 46.
    struct Odds {
        const char* mode;
        const char* kind;
        int two, twenty, hundred, nothing;
    };
    const Odds table[] = {
        {"underworld", "gold", 0, 99, 0, 1},   {"nightmare", "gold", 0, 99, 0, 1},
        {"hell", "gold", 0, 99, 0, 1},         {"underworld", "normal", 40, 0, 0, 60},
        {"underworld", "elite", 40, 0, 0, 60}, {"nightmare", "normal", 30, 9, 2, 59},
        {"nightmare", "elite", 30, 9, 0, 61},  {"hell", "normal", 30, 19, 5, 46},
        {"hell", "elite", 30, 19, 5, 46},      {"underworld", "boss", 0, 0, 99, 1},
        {"nightmare", "boss", 0, 0, 99, 1},    {"hell", "boss", 0, 0, 99, 1},
    };
    const Value money = Value(di::getDrop())["money"];
    for (const auto& o : table) {
        std::map<double, int> paid;
        for (int roll = 1; roll <= 100; ++roll)
            ++paid[di::moneyForRoll(money[o.mode][o.kind], roll)];
        // Amounts with a count of 0 are left out, because paid has entries only for amounts that
        // came up and an extra zero entry would make the maps unequal.
        std::map<double, int> expected;
        for (auto [amount, n] : {std::pair{2.0, o.two}, std::pair{20.0, o.twenty},
                                 std::pair{100.0, o.hundred}, std::pair{0.0, o.nothing}})
            if (n > 0) expected[amount] = n;
        EXPECT_EQ(paid, expected) << o.mode << " " << o.kind;
    }
    // The amounts given with the row are the ones paid.
    EXPECT_EQ(di::moneyForRoll(L{10, 0, 0, 0}, 3, L{7, 8, 9, 0}), 7);
    // An absent row pays 0, so a kind without odds needs no check by the caller.
    EXPECT_EQ(di::moneyForRoll(Value(), 3), 0);
    // No rows for the later modes: the caller falls back.
    EXPECT_TRUE(money["inferno"].isNil());
}

TEST_F(DefaultIndemnity, SuperbombDamageFollowsTheStoredGameMode) {
    // The damages equal 2000 times the cube of the stage's number: 2000, 16000 (times 8), 54000
    // (times 27) and 128000 (times 64). An absent or unknown code gives the first mode's 2000.
    const struct {
        const char* code;
        double damage;
    } cases[] = {{nullptr, 2000},
                 {"STAGE_ZOMBIEHILL_01", 2000},
                 {"STAGE_ZOMBIEHILL_02", 16000},
                 {"STAGE_ZOMBIEHILL_03", 54000},
                 {"STAGE_ZOMBIEHILL_04", 128000},
                 {"STAGE_NOWHERE", 2000}};
    for (const auto& c : cases) {
        // The null case has to stay first in the list: once a code has been stored, it remains for
        // the cases that follow. The drop record is built after this call because the damage is
        // set from the mode at that moment.
        if (c.code) setStage(c.code);
        EXPECT_EQ(Value(di::getDrop())["items"]["params"]["superbomb"]["damage"], Value(c.damage))
            << (c.code ? c.code : "absent");
    }
}

TEST_F(DefaultIndemnity, EachCallBuildsADistinctRecord) {
    const TablePtr a = di::getDrop(), b = di::getDrop();
    EXPECT_NE(a, b);
    // Setting a nil value removes the row from one record; both an earlier and a later record must
    // still have it.
    a->path({"money", "hell"}).table()->set(Key("normal"), Value());
    EXPECT_TRUE(b->path({"money", "hell", "normal"}).isTable());
    EXPECT_TRUE(di::getDrop()->path({"money", "hell", "normal"}).isTable());
    const TablePtr s = di::getScore(), t = di::getScore();
    EXPECT_NE(s, t);
    s->get("xUnitScoreMutiple").table()->set(Key(1), 99);
    EXPECT_EQ(t->path({"xUnitScoreMutiple", 1}), Value(3));
}

TEST_F(DefaultIndemnity, ScoreBandsByColumn) {
    const Value score = Value(di::getScore());
    struct Case {
        double column;
        double multiple;
        const char* label;
    };
    for (const Case& c :
         {Case{-3, 3, "x3"}, Case{0, 3, "x3"}, Case{14, 3, "x3"}, Case{14.9, 3, "x3"},
          Case{15, 2, "x2"}, Case{29, 2, "x2"}, Case{30, 1, ""}, Case{47, 1, ""}}) {
        // Columns up to 14 score triple, 15 to 29 double, and 30 onwards single with an empty
        // label. The fraction 14.9 still counts as 14, and negative columns share the first band's
        // multiple.
        const int band = di::scoreBandForColumn(c.column);
        EXPECT_EQ(score["xUnitScoreMutiple"][band], Value(c.multiple)) << c.column;
        EXPECT_EQ(score["displayScoreMutiple"][band], Value(c.label)) << c.column;
    }
    for (int column = -5; column <= 50; ++column) {
        const int band = di::scoreBandForColumn(column);
        // The band is used directly as an index into 1-based lists, so columns off either end have
        // to be held within 1 to 8.
        EXPECT_GE(band, 1);
        EXPECT_LE(band, 8);
        // The stored text must agree with the numeric list: a multiple of 2 has to read "*= 2".
        EXPECT_EQ(score["xUnitScore"][band].text(),
                  "*= " + numberText(score["xUnitScoreMutiple"][band].number()));
    }
    // Converting NaN to an integer is undefined in C++, so the reader has to settle on a band
    // without doing so.
    EXPECT_EQ(di::scoreBandForColumn(std::nan("")), 1);
}

TEST_F(DefaultIndemnity, NowScoreByGameMode) {
    for (int mode = 1; mode <= 6; ++mode) {
        setStage("STAGE_ZOMBIEHILL_0" + std::to_string(mode));
        const Value score = Value(di::getScore());
        // Modes 4 to 6 are known and have an index, yet have no nowScore; an unknown stage has
        // neither. A reader cannot infer one from the other.
        EXPECT_EQ(score["nowGameMode"]["index"], Value(mode));
        if (mode <= 3)
            EXPECT_EQ(score["nowScore"], Value(1)) << mode;
        else
            EXPECT_TRUE(score["nowScore"].isNil()) << mode;
    }
    EXPECT_EQ(Value(di::getScore())["gameModeList"][3], Value("hell"));
    EXPECT_EQ(Value(di::getScore())["gameModeTable"][6]["name"], Value("nirvana"));
    setStage("STAGE_NOWHERE");
    const Value none = Value(di::getScore());
    EXPECT_TRUE(none["nowGameMode"].isNil());
    EXPECT_TRUE(none["nowScore"].isNil());
}

// The lean reads give what the records hold, for every roll, band and game mode.
TEST_F(DefaultIndemnity, LeanReadsMatchTheRecords) {
    for (const char* code : {"STAGE_ZOMBIEHILL_01", "STAGE_ZOMBIEHILL_02", "STAGE_ZOMBIEHILL_03",
                             "STAGE_ZOMBIEHILL_04", "STAGE_NOWHERE"}) {
        setStage(code);
        const Value drop = Value(di::getDrop()), score = Value(di::getScore());
        // Rolls 0 and 101 lie just outside the valid range and make sure both forms also agree on
        // what they do there.
        for (int roll = 0; roll <= 101; ++roll) {
            EXPECT_EQ(di::dropKindForRoll(roll), di::dropKindForRoll(drop, roll)) << roll;
            EXPECT_EQ(di::dropItemForRoll(roll), di::dropItemForRoll(drop, roll)) << roll;
            for (const Value& mode : {Value("underworld"), Value("nightmare"), Value("hell"),
                                      Value("inferno"), Value()}) {
                // Repeats the caller's fallback by hand: a mode without money rows, such as
                // inferno, or no mode at all, uses the hell rows. The isText check comes first so
                // that nil is never used as a name.
                const Value rows = mode.isText() && drop["money"][mode.text()].isTable()
                                       ? drop["money"][mode.text()]
                                       : drop["money"]["hell"];
                // "other" has no row in the tables, which exercises the payment of 0 in both
                // forms.
                for (const char* kind : {"gold", "normal", "elite", "boss", "other"})
                    EXPECT_EQ(di::moneyForModeRoll(mode, kind, roll),
                              di::moneyForRoll(rows[kind], roll, drop["money"]["list"]))
                        << mode.text() << " " << kind << " " << roll;
            }
        }
        for (int band = 0; band <= 5; ++band)
            EXPECT_EQ(Value(di::moneyAmount(band)), Value(drop["money"]["list"][band].number()));
        // Bands 0 and 9 fall outside 1 to 8, so the defaults are compared as well: a multiple of 1
        // where the record has no number.
        for (int band = 0; band <= 9; ++band) {
            EXPECT_EQ(di::scoreMultipleForBand(band), numberOr(score["xUnitScoreMutiple"][band], 1));
            EXPECT_EQ(di::scoreLabelForBand(band), score["displayScoreMutiple"][band].text());
        }
        // Presence needs its own check. nowScore is 1 where it exists, and the fallback is also 1,
        // so the value comparison below cannot tell a stored score from an absent one.
        EXPECT_EQ(di::nowScore().has_value(), !score["nowScore"].isNil()) << code;
        EXPECT_EQ(di::nowScore().value_or(1), numberOr(score["nowScore"], 1)) << code;
    }
}

}  // namespace
}  // namespace stage::testing

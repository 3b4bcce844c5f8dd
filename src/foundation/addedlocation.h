#pragma once
// The grid over the 480×320 content: 48 columns and 32 rows of 10-point cells, columns
// counted from the left edge and rows from the bottom. unitX and unitY size things at 6
// points per unit, not the 10 of a cell.
#include "platform/geometry.h"

namespace foundation {

inline constexpr double X_UNIT = 10;
inline constexpr double Y_UNIT = 10;
inline constexpr double X_UNIT_SCALE = 6;
inline constexpr double Y_UNIT_SCALE = 6;
inline constexpr double X_SCREEN = 480;
inline constexpr double Y_SCREEN = 320;
inline constexpr double X_MARGIN = 0;
inline constexpr double Y_MARGIN = 140;
inline constexpr int X_MAX = 48;
inline constexpr int Y_MAX = 32;

inline constexpr double unitX(double u) {
    return u * X_UNIT_SCALE;
}
inline constexpr double unitY(double u) {
    return u * Y_UNIT_SCALE;
}

struct UnitCell {
    int column = 0;
    int row = 0;
    friend bool operator==(const UnitCell&, const UnitCell&) = default;
};

// The cell of a point: x in (10c, 10c + 10] is column c (x = 0 gives -1), y in
// (10m - 5, 10m + 5] is row 32 - m. Counts are remembered per coordinate value for the life
// of the process, so repeated conversions are look-ups.
UnitCell locationToUnit(double x, double y);

// The centre of the block of w columns and h rows whose bottom-left cell is (ux, uy). Not the
// inverse of locationToUnit: the centre of cell (c, r) converts back to (c, r + 1).
platform::Point unitToLocation(double ux = 0, double uy = 0, double w = 0, double h = 0);

}  // namespace foundation

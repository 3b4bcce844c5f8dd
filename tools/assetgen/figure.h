#pragma once
// The figures on sprite-sheet frames: the heroine, the zombies and their kings, and the things
// the battle throws around, each drawn from a few simple parts in its own colours, posed by
// the frame's motion and its place in it.
#include <string>

#include "assetgen/manifest.h"
#include "assetgen/raster.h"
#include "assetgen/sheet.h"

namespace assetgen {

// What a sheet shows, read from its file name.
enum class FigureKind {
    Heroine,
    Standard,
    Mushroom,
    Rabbit,
    Turtle,
    Skull,
    Butcher,  // the ground king and the shared boss motions
    Effect,
};

struct SheetLook {
    FigureKind kind = FigureKind::Effect;
    bool king = false;   // larger, with a crown
    bool elite = false;  // the "_sp" twins: darker
    bool gold = false;   // the gold kings
    bool ghoul = false;  // the king's risen dead: a standard zombie, darker
    std::string weapon;  // heroine: "gunner", "archer" or "mage"
};
SheetLook sheetLook(const SheetEntry& sheet);

// A motion's pose over its frames.
enum class Motion { Idle, Walk, Attack, Ready, Hit, Die, Rise, Head, Blood };
Motion motionOf(const std::string& sequence);

struct Pose {
    double lean = 0;        // degrees, forward
    double arm = 0;         // degrees above the horizontal, forward
    double legs = 0;        // degrees between the legs' swing and the vertical
    double fall = 0;        // degrees the whole body has tipped backward
    double dx = 0, dy = 0;  // in units of the figure's height
    double sink = 0;        // share of the figure below the ground (rising from it)
};
Pose poseOf(Motion m, int number, int count);

// The thing a picture stands for, drawn across its middle, for the pictures that show one (an
// item, a coin, a chest, a heart, a weapon, a king's face). False when the name names none.
bool drawPicture(Raster& r, const std::string& base, Size size, int scale);

class Figures {
  public:
    Figures(Raster& r, int scale) : r_(r), s_(scale) {}
    void draw(const SheetEntry& sheet, const FrameSpec& frame);

  private:
    void person(const SheetLook& look, const FrameSpec& f);
    void effect(const SheetEntry& sheet, const FrameSpec& f);
    Raster& r_;
    int s_;
};

}  // namespace assetgen

#pragma once
// A number drawn with digit images from a sprite sheet, left- or right-aligned at a point.
// Its eleven places are made once; `draw` only switches their sequences and visibility.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/lifecycle.h"
#include "platform/sprite.h"

namespace battle {

struct ImageNumberParams {
    double x = 0, y = 0;
    std::string align = "left";             // "left" or "right"
    std::string filepath;                   // the sheet
    std::map<char, std::string> imageName;  // character -> sequence; default "0".."9" -> same
    platform::Group* parent = nullptr;
    foundation::Delegate delegate;
};

class ImageNumber : public Lifecycle {
  public:
    static constexpr int kPlaces = 11;

    static std::shared_ptr<ImageNumber> create(const ImageNumberParams& params);
    virtual void onNew(const ImageNumberParams& params);

    // Shows the number; at most eleven characters, an unmapped one leaves its place hidden.
    void draw(double number);
    void setColor(platform::Color color);

    std::optional<double> value() const { return value_; }
    platform::Group* display() const { return display_.get(); }
    // Place 0 is at the anchor; null without a sheet.
    platform::Sprite* place(int index) const;

  protected:
    void onRemove() override;

  private:
    bool right_ = false;
    std::map<char, std::string> imageName_;
    std::shared_ptr<platform::Group> display_;
    std::vector<std::shared_ptr<platform::Sprite>> places_;
    std::optional<double> value_;
};

}  // namespace battle

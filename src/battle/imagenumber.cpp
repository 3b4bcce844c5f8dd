/*
 * Shows a number by giving each of its characters a sequence on a fixed row of sprites. onNew lays
 * the row out from the anchor, leftwards or rightwards by alignment, and draw fills it from place
 * 0 outwards. Without a sheet the row stays empty, and draw then only stores the value.
 */
#include "battle/imagenumber.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/spritecache.h"
#include "platform/runtime.h"

namespace battle {

std::shared_ptr<ImageNumber> ImageNumber::create(const ImageNumberParams& params) {
    return start(std::make_shared<ImageNumber>(), params);
}

void ImageNumber::onNew(const ImageNumberParams& params) {
    right_ = params.align == "right";
    imageName_ = params.imageName;
    // A map from the caller replaces the digits entirely, so it has to name them as well as any
    // extra characters.
    if (imageName_.empty())
        for (char c = '0'; c <= '9'; ++c) imageName_[c] = std::string(1, c);

    display_ = platform::newGroup(params.parent);
    display_->x = params.x;
    display_->y = params.y;
    auto sheet = SpriteCache::imageSheetFromFilePath(params.filepath);
    if (!sheet) return;
    const bool twin = sheet->sheet->file().find("@2x") != std::string::npos;
    double offset = 0;
    double height = 0;
    for (int i = 0; i < kPlaces; ++i) {
        auto sprite = platform::newSprite(sheet->sheet, sheet->sequences, display_.get());
        sprite->anchorX = right_ ? 1 : 0;
        sprite->anchorY = 0.5;
        sprite->x = offset;
        if (twin) sprite->xScale = sprite->yScale = 0.5;
        const double shown = sprite->width() * std::fabs(sprite->xScale);
        // Sprites are anchored at mid-height; the last one's height later shifts the group down by
        // half, which makes params.y the top edge of the digits.
        height = sprite->height() * std::fabs(sprite->yScale);
        // Neighbouring digits overlap by 3 points.
        offset += (right_ ? -1 : 1) * (shown - 3);
        sprite->isVisible = false;
        places_.push_back(std::move(sprite));
    }
    display_->y += height / 2;
}

platform::Sprite* ImageNumber::place(int index) const {
    if (index < 0 || index >= static_cast<int>(places_.size())) return nullptr;
    return places_[static_cast<std::size_t>(index)].get();
}

void ImageNumber::draw(double number) {
    if (!alive()) return;
    value_ = number;
    char buffer[64];
    if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", number);
    else
        std::snprintf(buffer, sizeof buffer, "%.14g", number);
    std::string text = buffer;
    // The loop below reads from the end of the text. Right-aligned "120" puts 0 at place 0;
    // left-aligned it is reversed to "021", so place 0 gets 1. Past eleven characters, right
    // alignment keeps the last ones and left alignment the first.
    if (!right_) std::reverse(text.begin(), text.end());
    for (auto& p : places_) p->isVisible = false;
    const int length = static_cast<int>(text.size());
    for (int i = 0; i < std::min(length, static_cast<int>(places_.size())); ++i) {
        const char c = text[static_cast<std::size_t>(length - 1 - i)];
        auto it = imageName_.find(c);
        if (it == imageName_.end()) continue;
        auto& sprite = places_[static_cast<std::size_t>(i)];
        sprite->setSequence(it->second);
        // If the sprite did not take the sequence, its place stays hidden instead of showing an
        // older digit.
        if (sprite->sequence() != it->second) continue;
        sprite->isVisible = true;
        sprite->play();
    }
}

void ImageNumber::setColor(platform::Color color) {
    if (!alive()) return;
    for (auto& p : places_) p->tint = color;
}

void ImageNumber::onRemove() {
    places_.clear();
    if (display_) display_->removeSelf();
    display_.reset();
    Lifecycle::onRemove();
}

}  // namespace battle

#pragma once
// The one modal dialog: a dark veil over the content, a board, a message and one or two
// image buttons in one of seven layouts. A button's release goes to the delegate as
// {name "popup", phase = the button, target = the dialog[, price]}; the dialog never closes
// itself, the receiver calls remove().
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/addedvalidation.h"
#include "foundation/custombutton.h"
#include "platform/display.h"

namespace foundation {

struct PopUpParams {
    std::string name;                 // "default1", "default2", "wakeup", "nogold", "noheart",
                                      // "tutorial" or "unlock"
    std::optional<std::string> msg;   // already localized
    std::optional<std::string> type;  // "tutorial" only: "main" keeps start, else ok
    Delegate delegate;
};

// "unlock" shows the name and price of the catalogue's PROP_USER_ITEMSLOT record; without
// the record they are left out and the event carries no price. A lookup set here answers
// instead of the catalogue ({name, price}; null restores the catalogue).
using CatalogueLookup = std::function<std::optional<nlohmann::json>(const std::string& code)>;
void setPopUpCatalogue(CatalogueLookup lookup);

class PopUpDialog : public EventTarget {
  public:
    // Builds and shows the dialog; an open one is closed first without an event. A kind
    // outside the seven is a programming error (std::logic_error); nothing opens then.
    void init(PopUpParams params);
    // The second half of init: buttons, texts, pictures, raising.
    void show();
    // Closes the dialog; does nothing when closed.
    void remove();

    bool isOpen() const { return group_ != nullptr; }
    const std::string& kind() const { return params_.name; }
    const std::shared_ptr<platform::Group>& group() const { return group_; }
    const std::shared_ptr<platform::Rect>& veil() const { return veil_; }
    const std::shared_ptr<platform::Image>& board() const { return board_; }
    std::shared_ptr<CustomButton> button(const std::string& name) const;
    std::shared_ptr<platform::Text> text(const std::string& name) const;  // "msg", "name", "price"
    const std::shared_ptr<platform::Image>& picture() const { return picture_; }

  private:
    void release(const std::string& button, const nlohmann::json& price);

    PopUpParams params_;
    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<platform::Rect> veil_;
    std::shared_ptr<platform::Image> board_, picture_;
    std::map<std::string, std::shared_ptr<CustomButton>> buttons_;
    std::map<std::string, std::shared_ptr<platform::Text>> texts_;
};

// The process-wide dialog module.
PopUpDialog& PopUp();

}  // namespace foundation

#pragma once
// The placeholder colour interface files set on any text field.
#include "Platform/UI/Color.h"
#include "Platform/UI/TextField.h"

#include <optional>

// Sets the field's attributed placeholder to its placeholder text (the empty text when it has
// none) with `color` as the foreground colour and no other attribute. No colour changes nothing.
void setPlaceHolderColor(UI::TextField& field, std::optional<UI::Color> color);

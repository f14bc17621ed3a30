/*
 * Rebuilds the field's attributed placeholder from its plain placeholder text with one foreground
 * colour.
 */
#include "Toolkit/ExtensionsTextField.h"

#include "Platform/UI/AttributedString.h"

void setPlaceHolderColor(UI::TextField& field, std::optional<UI::Color> color)
{
    if (!color) return;
    field.setAttributedPlaceholder(
        UI::AttributedString(field.placeholder().value_or(""), UI::TextAttributes().withForegroundColor(*color)));
}

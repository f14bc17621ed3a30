// The look's text colours stay legible on every surface they are drawn on: the page, the cards and
// the raised sheets (4.5:1 for body text), and the system pages and sheets share the same greys.
#include "Platform/UI/SheetTheme.h"
#include "Platform/UI/SystemPageStyle.h"
#include "Toolkit/Theme.h"
#include "Contrast.h"

#include <gtest/gtest.h>



TEST(ThemeContrast, EveryTextColourReadsOnThePageTheCardsAndTheSheets)
{
    const struct {
        const char* name;
        UI::Color color;
    } texts[] = {{"primary", Theme::textPrimary()},
                 {"secondary", Theme::textSecondary()},
                 {"tertiary", Theme::textTertiary()},
                 {"destructive", Theme::destructive()}};
    const struct {
        const char* name;
        UI::Color color;
    } behind[] = {{"page", Theme::background()}, {"card", Theme::surface()}, {"sheet", Theme::raisedSurface()}};
    for (const auto& text : texts) {
        for (const auto& surface : behind) {
            EXPECT_GE(contrastRatio(text.color, surface.color), 4.5) << text.name << " text on the " << surface.name;
        }
    }
    EXPECT_GE(contrastRatio(Theme::outline(), Theme::background()), 3.0) << "control outlines on the page";
}

TEST(ThemeContrast, TheSystemPagesAndSheetsUseTheAppsTertiaryGrey)
{
    const UI::Color tertiary = Theme::textTertiary();
    for (const UI::Color& other : {UI::SheetTheme::tertiary(), UI::SystemPageStyle::tertiaryText()}) {
        EXPECT_EQ(other.red(), tertiary.red());
        EXPECT_EQ(other.green(), tertiary.green());
        EXPECT_EQ(other.blue(), tertiary.blue());
    }
}

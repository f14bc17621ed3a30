/*
 * Builds the options screen in code. makeOptionsViewControllerScene creates the controller and an
 * OptionsSceneView root holding a back button, a title, the options grid and a version footer. It
 * then hands the grid, the button and the root to the controller. The controller adopts the root
 * in loadView and replaces the grid's flow layout with its sectioned layout in viewDidLoad.
 * OptionsSceneView places every subview by hand in layoutSubviews, from the bounds, the safe-area
 * insets and the device idiom.
 */
#include "AppShell/Options/OptionsViewControllerScene.h"

#include "AppShell/Options/OptionsViewController.h"
#include "AppShell/Options/optionCell.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionViewLayout.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Screen.h"
#include "Toolkit/Theme.h"

#include <algorithm>

namespace {

// These are the fixed heights of the title bar and the footer strip, in points.
constexpr double kTitleBarHeight = 56;
constexpr double kFooterHeight = 40;

// The scene's root: title bar below the safe area's top, the grid under it (no wider than the
// tablet content width, centred), the version line at the foot above the safe area's bottom.
class OptionsSceneView : public UI::View {
public:
    std::shared_ptr<UI::Button> back;
    std::shared_ptr<UI::Label> title;
    std::shared_ptr<UI::CollectionView> grid;
    std::shared_ptr<UI::Label> footer;

    void layoutSubviews() override
    {
        UI::View::layoutSubviews();
        const UI::Rect b = bounds();
        const UI::EdgeInsets safe = safeAreaInsets();
        const bool tablet = UI::Screen::main().profile().idiom == UI::DeviceIdiom::Pad;
        const double side = tablet ? Theme::kSideMarginTablet : Theme::kSideMarginPhone;
        const double button = Theme::kMinTouchTarget;
        // The back button lines up with the content column (centred on a tablet).
        double column = std::max(0.0, b.width() - 2 * side);
        if (tablet) column = std::min(column, Theme::kMaxContentWidthTablet);
        const double columnLeft = (b.width() - column) / 2;
        // The button sits 10 points left of the column and is centred vertically in the title bar.
        back->setFrame({columnLeft - 10, safe.top + (kTitleBarHeight - button) / 2, button, button});
        const double titleInset = columnLeft + button;
        // Equal insets on both sides keep the centred title centred on the whole screen, not just
        // in the space beside the button.
        title->setFrame({titleInset, safe.top, std::max(0.0, b.width() - 2 * titleInset), kTitleBarHeight});
        // The cards sit 10 points inside the grid, so the grid reaches 10 points past the margin.
        const double cardInset = optionCell::kCardInset;
        // The grid is widened by the card inset on each side, so the card edges, not the grid
        // edges, line up with the margin.
        double width = std::max(0.0, b.width() - 2 * (side - cardInset));
        if (tablet) width = std::min(width, Theme::kMaxContentWidthTablet + 2 * cardInset);
        const double top = safe.top + kTitleBarHeight + Theme::kSpace8;
        // The grid runs from below the title bar plus a gap down to the footer's top. On a very
        // short view its height clamps to 0.
        const double footerTop = b.height() - safe.bottom - kFooterHeight;
        grid->setFrame({(b.width() - width) / 2, top, width, std::max(0.0, footerTop - top)});
        // The footer uses the plain side margins, without the tablet cap.
        footer->setFrame({side, footerTop, std::max(0.0, b.width() - 2 * side), kFooterHeight});
    }
};

} // namespace

std::shared_ptr<UI::ViewController> makeOptionsViewControllerScene()
{
    auto vc = std::make_shared<OptionsViewController>();
    auto root = std::make_shared<OptionsSceneView>();
    root->setBackgroundColor(Theme::background());
    root->setAccessibilityIdentifier("OptionsViewController");

    root->back = std::make_shared<UI::Button>();
    root->back->setImage(UI::Image::named("nav_back"));
    root->back->setAccessibilityIdentifier("backButton");

    root->title = std::make_shared<UI::Label>();
    root->title->setText("Settings");
    root->title->setFont(Theme::title());
    root->title->setTextColor(Theme::textPrimary());
    root->title->setTextAlignment(UI::TextAlignment::Center);
    root->title->setAccessibilityIdentifier("optionsTitle");

    // viewDidLoad later replaces this flow layout with the controller's sectioned layout.
    root->grid = std::make_shared<UI::CollectionView>(std::make_shared<UI::CollectionViewFlowLayout>());
    // With no background colour, the root's background shows behind the cards.
    root->grid->setBackgroundColor(std::nullopt);
    // The cell class is registered under the identifier that cellForItemAt dequeues with.
    root->grid->registerClass<optionCell>(optionCell::kReuseIdentifier);
    root->grid->setAccessibilityIdentifier("optionsCollectionView");

    root->footer = std::make_shared<UI::Label>();
    const auto& bundle = Foundation::Bundle::main();
    // This shows the name, a space and the version. A missing bundle name uses the built-in name,
    // and a missing version leaves a trailing space.
    root->footer->setText(bundle.infoValue("CFBundleName").value_or("Thrumbelt") + " " +
                          bundle.infoValue("CFBundleShortVersionString").value_or(""));
    root->footer->setFont(Theme::caption());
    root->footer->setTextColor(Theme::textTertiary());
    root->footer->setTextAlignment(UI::TextAlignment::Center);
    root->footer->setAccessibilityIdentifier("optionsVersion");

    // Views are added in this order so the back button ends up on top and receives its own
    // touches.
    for (const auto& v : std::vector<std::shared_ptr<UI::View>>{root->grid, root->footer, root->title, root->back}) {
        root->addSubview(v);
    }
    // The action holds the controller weakly. The controller owns the root through sceneView, so a
    // strong capture would tie the two together in a cycle.
    std::weak_ptr<OptionsViewController> weak = vc;
    root->back->addAction([weak](UI::Control& sender, const UI::Event*) {
        if (auto self = weak.lock()) self->back(sender);
    }, UI::ControlEvent::TouchUpInside);

    // These must be set before the view loads, because loadView reads sceneView and viewDidLoad
    // reads optionsCollectionView.
    vc->optionsCollectionView = root->grid;
    vc->backButton = root->back;
    vc->sceneView = root;
    return vc;
}

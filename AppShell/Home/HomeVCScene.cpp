/*
 * Builds the home screen in code. makeHomeVCScene creates the controller and a HomeSceneView root
 * holding the labels, the options button, four HomeCardButtons and the native-ad area. It wires
 * each button to a HomeVC action and hands the views and the area's height constraint to the
 * controller. Only the native-ad area is placed by constraints; HomeSceneView::layoutSubviews sets
 * every other frame on each pass, fitting the cards into the room above that area.
 * HomeVC::viewDidLoad later swaps the height constraint's multiplier, and the next layout pass
 * reads the area's new frame.
 */
#include "AppShell/Home/HomeVCScene.h"

#include "AppShell/Home/HomeCardButton.h"
#include "AppShell/Home/HomeVC.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/LayoutAnchor.h"
#include "Platform/UI/Screen.h"
#include "Toolkit/Theme.h"

#include <algorithm>

namespace {

// The native-ad area's height as a share of the root view's, as the scene starts.
constexpr double kNativeAdMultiplier = 0.2;

// Called on every layout pass, so the layout always follows the screen's current idiom.
bool isTablet()
{
    return UI::Screen::main().profile().idiom == UI::DeviceIdiom::Pad;
}

// The root: the native-ad area is placed by its constraints; everything else is laid out here in
// the room above it (or above the safe area's bottom when the area is hidden or collapsed).
class HomeSceneView : public UI::View {
public:
    std::shared_ptr<UI::Label> appTitle;
    std::shared_ptr<UI::Label> tagline;
    std::shared_ptr<UI::Label> sectionTitle;
    std::shared_ptr<UI::Button> more;
    std::shared_ptr<HomeCardButton> boost;
    std::shared_ptr<HomeCardButton> audio3D;
    std::shared_ptr<HomeCardButton> music;
    std::shared_ptr<HomeCardButton> creations;
    std::shared_ptr<UI::View> nativeAd;

    void layoutSubviews() override
    {
        UI::View::layoutSubviews();
        const UI::Rect b = bounds();
        const UI::EdgeInsets safe = safeAreaInsets();
        const bool tablet = isTablet();
        const double side = tablet ? Theme::kSideMarginTablet : Theme::kSideMarginPhone;
        double width = b.width() - 2 * side;
        if (tablet) width = std::min(width, Theme::kMaxContentWidthTablet);
        const double left = (b.width() - width) / 2;
        const double gap = tablet ? Theme::kSpace24 : Theme::kSpace16;

        // What the cards need and what the screen offers them.
        const double button = Theme::kMinTouchTarget;
        // The header is a 41-point title line, a 20-point tagline and one gap.
        const double headerHeight = 41 + 20 + gap;
        const double sectionHeight = 22 + Theme::kSpace8;
        const double rowHeight = tablet ? 88 : 72;
        double top = safe.top + (tablet ? Theme::kSpace24 : Theme::kSpace12);
        double bottom = b.height() - safe.bottom - Theme::kSpace8;
        // An area collapsed by HomeVC's near-zero multiplier is under 1 point tall, so it counts
        // as not shown and the cards use the space down to the safe area.
        const bool adShown = nativeAd && !nativeAd->isHidden() && nativeAd->frame().height() > 1;
        if (adShown) bottom = nativeAd->frame().minY() - gap;
        // Never negative, so a screen shorter than the header leaves the cards at their minimum
        // sizes.
        const double room = std::max(0.0, bottom - top - headerHeight);
        const double fixed = sectionHeight + rowHeight + 2 * gap;
        // Tiles take 30% of the room within fixed bounds. On a phone, a room of 400 gives 120,
        // which rises to 136; a room of 700 gives 210, which falls to 180.
        const double tileHeight = std::clamp(room * 0.3, tablet ? 170.0 : 136.0, tablet ? 230.0 : 180.0);
        // The hero gets whatever is left after the tiles and the fixed parts, clamped. When room
        // is short the minimums win, so the block can reach below bottom.
        const double heroHeight = std::clamp(room - tileHeight - fixed, tablet ? 220.0 : 160.0, tablet ? 360.0 : 340.0);
        // A tall screen (a tablet) centres the whole block instead of leaving the foot empty.
        const double used = headerHeight + heroHeight + tileHeight + fixed;
        // For example, on a tablet where room plus header exceeds used by 200, top moves down by
        // 100, which centres the block.
        if (tablet && room + headerHeight > used) top += (room + headerHeight - used) / 2;

        // Header: the name and a line under it, the options button at the right.
        double y = top;
        // Leaves room for the options button and a small spacing, and never goes below zero width.
        appTitle->setFrame({left, y, std::max(0.0, width - button - Theme::kSpace8), 41});
        // Centres the button vertically on the 41-point title line, raised by 1 point.
        more->setFrame({left + width - button, y - 1 + (41 - button) / 2, button, button});
        y += 41;
        tagline->setFrame({left, y, width, 20});
        y += 20 + gap;

        boost->setFrame({left, y, width, heroHeight});
        y += heroHeight + gap;
        sectionTitle->setFrame({left, y, width, 22});
        y += sectionHeight;
        // Two tiles and one gap fill the content width exactly.
        const double tileWidth = (width - gap) / 2;
        audio3D->setFrame({left, y, tileWidth, tileHeight});
        music->setFrame({left + tileWidth + gap, y, tileWidth, tileHeight});
        y += tileHeight + gap;
        creations->setFrame({left, y, width, rowHeight});
        // The attached native-ad card fills its area, whatever size the area has now.
        if (nativeAd) {
            // Each subview of the area, such as the attached native-ad card, gets the area's full
            // bounds.
            for (const auto& card : nativeAd->subviews()) card->setFrame(nativeAd->bounds());
        }
    }
};

} // namespace

// Returns the controller with sceneView set, so its loadView installs this root.
std::shared_ptr<UI::ViewController> makeHomeVCScene()
{
    auto vc = std::make_shared<HomeVC>();
    auto root = std::make_shared<HomeSceneView>();
    root->setBackgroundColor(Theme::background());
    root->setAccessibilityIdentifier("HomeVC");
    // The idiom is read once here to choose the hero's text; layout reads it again on each pass.
    const bool tablet = isTablet();

    root->appTitle = std::make_shared<UI::Label>();
    root->appTitle->setText("Thrumbelt");
    root->appTitle->setFont(Theme::largeTitle());
    root->appTitle->setTextColor(Theme::textPrimary());
    root->appTitle->setAccessibilityIdentifier("homeTitle");

    root->tagline = std::make_shared<UI::Label>();
    root->tagline->setText("Louder songs, sound all around you");
    root->tagline->setFont(Theme::subtitle());
    root->tagline->setTextColor(Theme::textSecondary());
    root->tagline->setAccessibilityIdentifier("homeTagline");

    root->sectionTitle = std::make_shared<UI::Label>();
    root->sectionTitle->setText("More ways to listen");
    root->sectionTitle->setFont(Theme::bodyEmphasis());
    root->sectionTitle->setTextColor(Theme::textSecondary());
    root->sectionTitle->setAccessibilityIdentifier("homeSectionTitle");

    root->more = std::make_shared<UI::Button>();
    root->more->setImage(UI::Image::named("homeMore"));
    root->more->setBackgroundColor(Theme::surface());
    root->more->layer().setCornerRadius(Theme::kMinTouchTarget / 2);
    root->more->layer().setBorderWidth(1);
    root->more->layer().setBorderColor(Theme::hairline());
    root->more->setAccessibilityIdentifier("moreButton");

    // A tablet gets the longer subtitle.
    root->boost = std::make_shared<HomeCardButton>(HomeCardButton::Style::Hero, "Volume Boost",
                                                   tablet ? "Make any song up to 10\u00D7 louder and save it as a new file."
                                                          : "Up to 10\u00D7 louder, saved as a new file.",
                                                   "homeBoostArt");
    root->boost->setAccessibilityIdentifier("boostVolumeButton");
    root->audio3D = std::make_shared<HomeCardButton>(HomeCardButton::Style::Tile, "3D Audio",
                                                     "Place the sound around your head", "home3DAudio");
    root->audio3D->setAccessibilityIdentifier("dAudioButton");
    root->music = std::make_shared<HomeCardButton>(HomeCardButton::Style::Tile, "Pick a Song",
                                                   "Boost one song from your library", "homeMusic");
    root->music->setAccessibilityIdentifier("musicButton");
    root->creations = std::make_shared<HomeCardButton>(HomeCardButton::Style::Row, "My Creation",
                                                       "Play and share your boosted songs", "homeCreation");
    root->creations->setAccessibilityIdentifier("myCreationButton");

    root->nativeAd = std::make_shared<UI::View>();
    root->nativeAd->setBackgroundColor(Theme::surface());
    root->nativeAd->layer().setCornerRadius(Theme::kRadiusCard);
    root->nativeAd->setClipsToBounds(true);
    root->nativeAd->setAccessibilityIdentifier("nativeAdPlaceholder");

    // Added in this order, so later views draw above earlier ones where their frames overlap.
    for (const auto& v : std::vector<std::shared_ptr<UI::View>>{root->appTitle, root->tagline, root->sectionTitle, root->more, root->boost,
                                                                root->audio3D, root->music, root->creations,
                                                                root->nativeAd}) {
        root->addSubview(v);
    }

    // The native-ad area: full content width at the foot of the safe area, its height a share
    // of the root view's.
    const double side = tablet ? Theme::kSideMarginTablet : Theme::kSideMarginPhone;
    // Only this view follows constraints; the others keep the frames that layoutSubviews sets.
    root->nativeAd->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Kept as vc->nativeAdViewHeight; HomeVC::viewDidLoad replaces it with a copy using a 0.2 or
    // near-zero multiplier.
    auto height = root->nativeAd->heightAnchor().constraintEqualTo(root->heightAnchor(), kNativeAdMultiplier, 0);
    std::vector<std::shared_ptr<UI::LayoutConstraint>> constraints{
        root->nativeAd->centerXAnchor().constraintEqualTo(root->centerXAnchor()),
        root->nativeAd->bottomAnchor().constraintEqualTo(root->safeAreaLayoutGuide().bottomAnchor(), -Theme::kSpace8),
        height,
    };
    if (tablet) {
        constraints.push_back(root->nativeAd->widthAnchor().constraintEqualToConstant(Theme::kMaxContentWidthTablet));
    } else {
        // On a phone the area is the root width minus both side margins, the same width
        // layoutSubviews gives the cards.
        constraints.push_back(root->nativeAd->widthAnchor().constraintEqualTo(root->widthAnchor(), -2 * side));
    }
    UI::LayoutConstraint::activate(constraints);

    std::weak_ptr<HomeVC> weak = vc;
    // weak is captured by reference only while wire runs; each action keeps its own copy. The
    // controller owns the root through sceneView and the root owns the buttons, so a strong
    // capture here would keep all of them alive together.
    auto wire = [&weak](const std::shared_ptr<UI::Button>& button, void (HomeVC::*action)(UI::Control&)) {
        button->addAction([weak, action](UI::Control& sender, const UI::Event*) {
            if (auto self = weak.lock()) ((*self).*action)(sender);
        }, UI::ControlEvent::TouchUpInside);
    };
    wire(root->more, &HomeVC::moreClick);
    wire(root->creations, &HomeVC::myCreationClick);
    wire(root->boost, &HomeVC::boostVolumeClick);
    wire(root->audio3D, &HomeVC::DAudioClick);
    // Wired separately because musicClick takes no sender.
    root->music->addAction([weak](UI::Control&, const UI::Event*) {
        if (auto self = weak.lock()) self->musicClick();
    }, UI::ControlEvent::TouchUpInside);

    // The outlets are set before the controller's view loads, so viewDidLoad finds the native-ad
    // area and its height constraint.
    vc->nativeAdPlaceholder = root->nativeAd;
    vc->nativeAdViewHeight = height;
    vc->moreButton = root->more;
    vc->myCreationButton = root->creations;
    vc->boostVolumeButton = root->boost;
    vc->dAudioButton = root->audio3D;
    vc->musicButton = root->music;
    vc->sceneView = root;
    return vc;
}

// The scene "OnboardViewController": the app's name and Skip along the top; three pages in the
// pager, each an illustration above a text panel; under the pager a bar with the page indicator
// and Next; and at the bottom the native-ad area. The panels and the bar share one surface, so the
// lower part reads as one sheet that the pages slide across. On a tablet the texts and controls
// keep to a centred column.
#include "AppShell/Onboarding/OnboardViewController.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Toolkit/GradientPillButton.h"
#include "Toolkit/Theme.h"

#include <array>

namespace {

// The pager starts this far below the safe-area top, and the app's name is centred at half this
// height.
constexpr double kHeaderHeight = 52;
// A fixed panel height, filled by the eyebrow (16), the title (30) and the body (60), plus the
// gaps and top padding.
constexpr double kPanelHeight = 160;
// The bar that holds the indicator and Next.
constexpr double kControlsHeight = 76;
// Used as the panel column's side margin and as the eyebrow's top gap.
constexpr double kPanelPadding = 24;
// Next's fixed size; its right edge sits on the controls column's trailing edge.
constexpr double kNextWidth = 148;
constexpr double kNextHeight = 52;
// The illustrations grow no larger than this (a tablet has room to spare).
constexpr double kMaxArtSide = 560;
// The native-ad area's height as a share of its width (the card needs about 196 points), and
// its widest (on a tablet the card keeps a phone card's proportions).
constexpr double kNativeAdAspect = 0.58;
// For example, a 420-point-wide area gets a height of 0.58 × 420 = 243.6 points.
constexpr double kNativeAdMaxWidth = 420;

// One page's texts and the name of its illustration image.
struct PageText {
    const char* eyebrow;
    const char* title;
    const char* body;
    const char* art;
};

// Loading the views builds one page per entry and fills three panel and width slots. totalPage,
// which Next and the page indicator use, is set separately to 3.
constexpr std::array<PageText, 3> kPages{{
    {"BOOST", "Up to ten times louder",
     "Raise any song from your library up to 10x and save it as a new file, ready to play anywhere.",
     "intro_page1"},
    {"3D AUDIO", "Music all around you",
     "Place the sound around your head: left or right, near or far, above or behind you.", "intro_page2"},
    {"MY CREATION", "Keep what you make",
     "Every boosted song waits in My Creation, to replay, share or clear away whenever you like.",
     "intro_page3"},
}};

// Opts a view into Auto Layout by turning off its autoresizing-mask constraints.
void pin(const std::shared_ptr<UI::View>& view) { view->setTranslatesAutoresizingMaskIntoConstraints(false); }

std::shared_ptr<UI::Label> label(const std::string& text, const UI::Font& font, const UI::Color& colour, int lines)
{
    // Every label is already opted into Auto Layout when returned.
    auto l = std::make_shared<UI::Label>();
    l->setText(text);
    l->setFont(font);
    l->setTextColor(colour);
    l->setNumberOfLines(lines);
    pin(l);
    return l;
}

// A column no wider than the tablet content width, centred in `outer` with the side margin.
std::shared_ptr<UI::View> centredColumn(const std::shared_ptr<UI::View>& outer, double margin)
{
    auto column = std::make_shared<UI::View>();
    pin(column);
    outer->addSubview(column);
    // The full inset width, at high priority, so the required tablet cap wins. For example, 390 −
    // 2 × 24 = 342 on a phone.
    auto wide = column->widthAnchor().constraintEqualTo(outer->widthAnchor(), -2 * margin);
    wide->setPriority(UI::LayoutPriority::DefaultHigh);
    // The column spans the outer view's full height and adds no height of its own.
    UI::LayoutConstraint::activate({
        column->topAnchor().constraintEqualTo(outer->topAnchor()),
        column->bottomAnchor().constraintEqualTo(outer->bottomAnchor()),
        column->centerXAnchor().constraintEqualTo(outer->centerXAnchor()),
        column->widthAnchor().constraintLessThanOrEqualToConstant(Theme::kMaxContentWidthTablet),
        wide,
    });
    return column;
}

} // namespace

// Builds the whole scene and fills every outlet before viewDidLoad reads them.
void OnboardViewController::loadView()
{
    ViewController::loadView();
    auto root = view();
    root->setBackgroundColor(Theme::background());
    root->setAccessibilityIdentifier("OnboardViewController");
    const auto safe = root->safeAreaLayoutGuide();
    // The strong reference is passed to addTarget for both buttons.
    auto self = std::static_pointer_cast<OnboardViewController>(shared_from_this());

    // ---- The lower sheet: the controls bar and the native-ad area on the surface ----
    auto sheet = std::make_shared<UI::View>();
    sheet->setBackgroundColor(Theme::surface());
    pin(sheet);
    // The sheet's top is tied to the controls' top and its bottom to the root's, so it runs under
    // the home indicator as well.
    root->addSubview(sheet);

    auto controls = std::make_shared<UI::View>();
    pin(controls);
    sheet->addSubview(controls);
    // The indicator and Next keep to a centred column.
    auto controlsColumn = centredColumn(controls, Theme::kSpace24);

    auto indicator = std::make_shared<UI::ImageView>();
    // Starts on the first page's image, before any scroll callback updates it.
    indicator->setImage(UI::Image::named("intro_1_sc1"));
    indicator->setContentMode(UI::ContentMode::ScaleAspectFit);
    indicator->setAccessibilityIdentifier("onboardPageIndicator");
    pin(indicator);
    controlsColumn->addSubview(indicator);

    auto next = std::make_shared<GradientPillButton>();
    next->setTitle(std::string("Next"));
    next->titleLabel()->setFont(Theme::bodyEmphasis());
    next->setAccessibilityIdentifier("onboardNextButton");
    pin(next);
    controlsColumn->addSubview(next);

    auto placeholder = std::make_shared<UI::View>();
    placeholder->setAccessibilityIdentifier("onboardNativeAdPlaceholder");
    // Clipping keeps the card inside the rounded corners.
    placeholder->setClipsToBounds(true);
    placeholder->layer().setCornerRadius(Theme::kRadiusCard);
    pin(placeholder);
    sheet->addSubview(placeholder);

    // This is the constraint the outlet nativeHeight later holds; viewDidLoad replaces it when ads
    // are off.
    auto adHeight = placeholder->heightAnchor().constraintEqualTo(placeholder->widthAnchor(), kNativeAdAspect, 0);
    auto adWide = placeholder->widthAnchor().constraintEqualTo(sheet->widthAnchor(), -2 * Theme::kSideMarginPhone);
    // The full inset width is preferred, but the required 420-point cap wins on wide screens.
    adWide->setPriority(UI::LayoutPriority::DefaultHigh);
    // From the bottom up: the ad area sits 8 points above the safe bottom, the 76-point controls
    // sit on its top, and the sheet starts at the controls.
    UI::LayoutConstraint::activate({
        sheet->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        sheet->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        sheet->bottomAnchor().constraintEqualTo(root->bottomAnchor()),
        sheet->topAnchor().constraintEqualTo(controls->topAnchor()),

        controls->leadingAnchor().constraintEqualTo(sheet->leadingAnchor()),
        controls->trailingAnchor().constraintEqualTo(sheet->trailingAnchor()),
        controls->heightAnchor().constraintEqualToConstant(kControlsHeight),
        controls->bottomAnchor().constraintEqualTo(placeholder->topAnchor()),

        indicator->leadingAnchor().constraintEqualTo(controlsColumn->leadingAnchor()),
        indicator->centerYAnchor().constraintEqualTo(controlsColumn->centerYAnchor()),
        indicator->widthAnchor().constraintEqualToConstant(56),
        indicator->heightAnchor().constraintEqualToConstant(8),

        next->trailingAnchor().constraintEqualTo(controlsColumn->trailingAnchor()),
        next->centerYAnchor().constraintEqualTo(controlsColumn->centerYAnchor()),
        next->widthAnchor().constraintEqualToConstant(kNextWidth),
        next->heightAnchor().constraintEqualToConstant(kNextHeight),

        placeholder->bottomAnchor().constraintEqualTo(safe.bottomAnchor(), -Theme::kSpace8),
        placeholder->centerXAnchor().constraintEqualTo(sheet->centerXAnchor()),
        placeholder->widthAnchor().constraintLessThanOrEqualToConstant(kNativeAdMaxWidth),
        adWide,
        adHeight,
    });

    // ---- Header: the app's name and Skip ----
    auto name = label("Thrumbelt", Theme::bodyEmphasis(), Theme::textPrimary(), 1);
    root->addSubview(name);
    auto skip = UI::Button::make();
    skip->setTitle(std::string("Skip"));
    skip->setTitleColor(Theme::textSecondary());
    skip->setTitleColor(Theme::textTertiary(), UI::ControlState::Highlighted);
    skip->titleLabel()->setFont(Theme::body());
    skip->setAccessibilityIdentifier("onboardSkipButton");
    pin(skip);
    root->addSubview(skip);
    // Skip is kept at the minimum touch height and stays level with the name.
    UI::LayoutConstraint::activate({
        name->leadingAnchor().constraintEqualTo(safe.leadingAnchor(), Theme::kSpace24),
        name->centerYAnchor().constraintEqualTo(safe.topAnchor(), kHeaderHeight / 2),
        skip->trailingAnchor().constraintEqualTo(safe.trailingAnchor(), -Theme::kSpace8),
        skip->centerYAnchor().constraintEqualTo(name->centerYAnchor()),
        skip->widthAnchor().constraintEqualToConstant(72),
        skip->heightAnchor().constraintEqualToConstant(Theme::kMinTouchTarget),
    });

    // ---- The pager ----
    auto pager = std::make_shared<UI::ScrollView>();
    // Paging shows no scroll bars.
    pager->showsHorizontalScrollIndicator = false;
    pager->showsVerticalScrollIndicator = false;
    pager->setBounces(true);
    pager->setAccessibilityIdentifier("onboardScrollView");
    pin(pager);
    root->addSubview(pager);
    // The pager fills the space between the header band and the controls bar.
    UI::LayoutConstraint::activate({
        pager->topAnchor().constraintEqualTo(safe.topAnchor(), kHeaderHeight),
        pager->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        pager->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        pager->bottomAnchor().constraintEqualTo(controls->topAnchor()),
    });

    // Collected in page order for the outlets after the loop.
    std::array<std::shared_ptr<UI::View>, 3> panels;
    std::array<std::shared_ptr<UI::LayoutConstraint>, 3> widths;
    for (std::size_t i = 0; i < kPages.size(); ++i) {
        const PageText& text = kPages[i];
        auto page = std::make_shared<UI::View>();
        page->setAccessibilityIdentifier("onboardPage" + std::to_string(i + 1));
        // The page is not pinned. viewDidLayoutSubviews sets its frame, and pages keeps it at
        // index i.
        pager->addSubview(page);
        pages.push_back(page);

        auto art = std::make_shared<UI::View>();
        pin(art);
        page->addSubview(art);
        auto image = std::make_shared<UI::ImageView>();
        image->setImage(UI::Image::named(text.art));
        image->setContentMode(UI::ContentMode::ScaleAspectFit);
        image->setAccessibilityIdentifier("onboardImage" + std::to_string(i + 1));
        pin(image);
        art->addSubview(image);

        auto panel = std::make_shared<UI::View>();
        panel->setBackgroundColor(Theme::surface());
        panel->setAccessibilityIdentifier("onboardTextPanel" + std::to_string(i + 1));
        pin(panel);
        page->addSubview(panel);
        auto column = centredColumn(panel, kPanelPadding);
        auto eyebrow = label(text.eyebrow, Theme::caption(), Theme::accentStart(), 1);
        auto title = label(text.title, Theme::title(), Theme::textPrimary(), 1);
        auto body = label(text.body, Theme::subtitle(), Theme::textSecondary(), 3);
        for (const auto& l : {eyebrow, title, body}) column->addSubview(l);

        // The image: a square as wide as the multiplier allows of the room above the panel.
        auto width = image->widthAnchor().constraintEqualTo(art->heightAnchor(), 1.0, -Theme::kSpace24);
        // Above the image's own size, below the limits that keep it inside its page.
        width->setPriority(999);
        // The art view takes everything above the panel. The panel is pinned to the page's bottom
        // at a fixed height.
        UI::LayoutConstraint::activate({
            art->topAnchor().constraintEqualTo(page->topAnchor()),
            art->leadingAnchor().constraintEqualTo(page->leadingAnchor()),
            art->trailingAnchor().constraintEqualTo(page->trailingAnchor()),
            art->bottomAnchor().constraintEqualTo(panel->topAnchor()),
            image->centerXAnchor().constraintEqualTo(art->centerXAnchor()),
            image->centerYAnchor().constraintEqualTo(art->centerYAnchor()),
            image->heightAnchor().constraintEqualTo(image->widthAnchor()),
            image->widthAnchor().constraintLessThanOrEqualTo(art->widthAnchor(), -2 * Theme::kSpace32),
            image->widthAnchor().constraintLessThanOrEqualToConstant(kMaxArtSide),
            width,

            panel->leadingAnchor().constraintEqualTo(page->leadingAnchor()),
            panel->trailingAnchor().constraintEqualTo(page->trailingAnchor()),
            panel->bottomAnchor().constraintEqualTo(page->bottomAnchor()),
            panel->heightAnchor().constraintEqualToConstant(kPanelHeight),

            eyebrow->topAnchor().constraintEqualTo(column->topAnchor(), kPanelPadding),
            eyebrow->leadingAnchor().constraintEqualTo(column->leadingAnchor()),
            eyebrow->trailingAnchor().constraintEqualTo(column->trailingAnchor()),
            eyebrow->heightAnchor().constraintEqualToConstant(16),
            title->topAnchor().constraintEqualTo(eyebrow->bottomAnchor(), Theme::kSpace8),
            title->leadingAnchor().constraintEqualTo(column->leadingAnchor()),
            title->trailingAnchor().constraintEqualTo(column->trailingAnchor()),
            title->heightAnchor().constraintEqualToConstant(30),
            body->topAnchor().constraintEqualTo(title->bottomAnchor(), Theme::kSpace8),
            body->leadingAnchor().constraintEqualTo(column->leadingAnchor()),
            body->trailingAnchor().constraintEqualTo(column->trailingAnchor()),
            body->heightAnchor().constraintEqualToConstant(60),
        });
        // Kept for the text-panel outlets, which viewDidLoad rounds.
        panels[i] = panel;
        // Kept for the image-width outlets, whose multiplier viewDidLoad replaces.
        widths[i] = width;
    }

    // ---- Outlets and actions ----
    scrollView = pager;
    // setupOnboardingNativeAd needs this set; placeInPlaceholder fails while it is null.
    nativeAdPlaceholder = placeholder;
    text1ContainView = panels[0];
    text2ContainView = panels[1];
    text3ContainView = panels[2];
    image1Width = widths[0];
    image2Width = widths[1];
    image3Width = widths[2];
    // viewDidLoad collapses the native-ad area through this outlet when ads are off.
    nativeHeight = adHeight;
    currentPageImgView = indicator;
    nextBtn = next;
    // Both actions run on touch-up inside.
    skip->addTarget(self, &OnboardViewController::btnSkipClick, UI::ControlEvent::TouchUpInside);
    next->addTarget(self, &OnboardViewController::nextBtnAction, UI::ControlEvent::TouchUpInside);
}

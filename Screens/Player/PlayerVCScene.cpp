// The scene "PlayerVC": a header with back and share, the artwork, the file's name, the seek
// slider with the elapsed and total times, and the play/pause button. The content sits above a
// strip kept free for the banner (bottomConstain); on a tablet it keeps to a centred column.
#include "Screens/Player/PlayerVC.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/View.h"
#include "Toolkit/Theme.h"

namespace {

// Height of the header band; the content column starts this far below the top of the safe area.
constexpr double kHeaderHeight = 52;
// Inset of the texts, slider and time labels from the column's sides.
constexpr double kSideMargin = 24;
constexpr double kPlayButtonSide = 72;

// Time labels read 00:00 until the player's first periodic tick writes the real times.
std::shared_ptr<UI::Label> timeLabel(UI::TextAlignment alignment, const std::string& id)
{
    auto label = std::make_shared<UI::Label>();
    label->setFont(Theme::captionDigits());
    label->setTextColor(Theme::textSecondary());
    label->setTextAlignment(alignment);
    label->setText("00:00");
    label->setAccessibilityIdentifier(id);
    return label;
}

std::shared_ptr<UI::Button> iconButton(const std::string& image, const std::string& id)
{
    auto button = UI::Button::make();
    button->setImage(UI::Image::named(image));
    button->setAccessibilityIdentifier(id);
    return button;
}

void pin(const std::shared_ptr<UI::View>& view) { view->setTranslatesAutoresizingMaskIntoConstraints(false); }

} // namespace

void PlayerVC::loadView()
{
    ViewController::loadView();
    auto root = view();
    root->setBackgroundColor(Theme::background());
    root->setAccessibilityIdentifier("PlayerVC");
    const auto safe = root->safeAreaLayoutGuide();
    // The screen as a shared pointer, for the action targets attached at the end.
    auto self = std::static_pointer_cast<PlayerVC>(shared_from_this());

    // ---- Header ----
    auto back = iconButton("nav_back", "playerBackButton");
    auto share = iconButton("player_share", "playerShareButton");
    auto heading = std::make_shared<UI::Label>();
    heading->setText("Now Playing");
    heading->setFont(Theme::bodyEmphasis());
    heading->setTextColor(Theme::textPrimary());
    heading->setTextAlignment(UI::TextAlignment::Center);
    for (const auto& v : {std::static_pointer_cast<UI::View>(back), std::static_pointer_cast<UI::View>(share),
                          std::static_pointer_cast<UI::View>(heading)}) {
        pin(v);
        root->addSubview(v);
    }
    // Back and share are square touch targets centred vertically in the header band, with a top
    // offset of (header − target) / 2. A 44-point target gives (52 − 44) / 2 = 4 points. The
    // heading centres on the same line.
    const double target = Theme::kMinTouchTarget;
    UI::LayoutConstraint::activate({
        back->leadingAnchor().constraintEqualTo(safe.leadingAnchor(), Theme::kSpace8),
        back->topAnchor().constraintEqualTo(safe.topAnchor(), (kHeaderHeight - target) / 2),
        back->widthAnchor().constraintEqualToConstant(target),
        back->heightAnchor().constraintEqualToConstant(target),
        share->trailingAnchor().constraintEqualTo(safe.trailingAnchor(), -Theme::kSpace8),
        share->centerYAnchor().constraintEqualTo(back->centerYAnchor()),
        share->widthAnchor().constraintEqualToConstant(target),
        share->heightAnchor().constraintEqualToConstant(target),
        heading->centerXAnchor().constraintEqualTo(root->centerXAnchor()),
        heading->centerYAnchor().constraintEqualTo(back->centerYAnchor()),
    });

    // ---- Content column, above the banner strip ----
    auto column = std::make_shared<UI::View>();
    pin(column);
    root->addSubview(column);
    // This reads as safe bottom = column bottom + kBannerReserve, so the content ends
    // kBannerReserve points above the safe area and leaves the banner strip free from the start.
    auto bottom = safe.bottomAnchor().constraintEqualTo(column->bottomAnchor(), kBannerReserve);
    auto fullWidth = column->widthAnchor().constraintEqualTo(root->widthAnchor(), 0);
    // Full width is only preferred (priority 750), while the width cap below is required. On a
    // phone the column spans the screen. On a screen wider than kMaxContentWidthTablet it stops at
    // that width, and the centring keeps equal margins: a 1024-point root with a 600-point cap
    // leaves 212 on each side.
    fullWidth->setPriority(750);
    UI::LayoutConstraint::activate({
        column->topAnchor().constraintEqualTo(safe.topAnchor(), kHeaderHeight),
        bottom,
        column->centerXAnchor().constraintEqualTo(root->centerXAnchor()),
        fullWidth,
        column->widthAnchor().constraintLessThanOrEqualToConstant(Theme::kMaxContentWidthTablet),
    });

    auto artwork = std::make_shared<UI::ImageView>();
    artwork->setImage(UI::Image::named("player_artwork"));
    artwork->setContentMode(UI::ContentMode::ScaleAspectFit);
    // Clipping is what lets the corner radius cut the image.
    artwork->layer().setCornerRadius(Theme::kRadiusCard + 8);
    artwork->setClipsToBounds(true);
    artwork->setAccessibilityIdentifier("playerArtwork");

    auto name = std::make_shared<UI::Label>();
    name->setFont(Theme::title());
    name->setTextColor(Theme::textPrimary());
    name->setTextAlignment(UI::TextAlignment::Center);
    // At most two lines; the height constraints below keep the name between 28 and 60 points.
    name->setNumberOfLines(2);
    name->setAccessibilityIdentifier("playerMusicName");

    auto caption = std::make_shared<UI::Label>();
    caption->setText("Saved in Thrumbelt");
    caption->setFont(Theme::subtitle());
    caption->setTextColor(Theme::textSecondary());
    caption->setTextAlignment(UI::TextAlignment::Center);

    auto slider = std::make_shared<UI::Slider>();
    slider->setMinimumTrackTintColor(Theme::accentStart());
    slider->setMaximumTrackTintColor(Theme::hairline());
    slider->setThumbTintColor(Theme::textPrimary());
    // The slider has no range until the first tick sets it from the item's duration.
    slider->setMaximumValue(0);
    slider->setAccessibilityIdentifier("playerSlider");

    auto elapsed = timeLabel(UI::TextAlignment::Left, "playerElapsed");
    auto total = timeLabel(UI::TextAlignment::Right, "playerDuration");

    auto play = UI::Button::make();
    play->setImage(UI::Image::named("player_play"), UI::ControlState::Normal);
    // Selected means playing, so the selected state shows pause. Selected with Highlighted is set
    // too, so a press while playing also shows pause.
    play->setImage(UI::Image::named("player_pause"), UI::ControlState::Selected);
    play->setImage(UI::Image::named("player_pause"), UI::ControlState::Selected | UI::ControlState::Highlighted);
    play->setAccessibilityIdentifier("playerPlayPause");

    // All content lives in the column, so the tablet width cap and the banner strip apply to it.
    for (const auto& v : {std::static_pointer_cast<UI::View>(artwork), std::static_pointer_cast<UI::View>(name),
                          std::static_pointer_cast<UI::View>(caption), std::static_pointer_cast<UI::View>(slider),
                          std::static_pointer_cast<UI::View>(elapsed), std::static_pointer_cast<UI::View>(total),
                          std::static_pointer_cast<UI::View>(play)}) {
        pin(v);
        column->addSubview(v);
    }

    // The artwork takes what is left above the texts, as a square no wider than the column allows.
    auto artworkWide = artwork->widthAnchor().constraintEqualTo(column->widthAnchor(), -2 * kSideMargin - 16);
    artworkWide->setPriority(750);
    // The layout is stacked from the bottom up, with each element hanging from the one below it.
    // The play button's place therefore fixes everything above, and the artwork takes what is
    // left. The slider's bottom sits 2 points below the time labels' top, and its sides reach 2
    // points past the text margins.
    UI::LayoutConstraint::activate({
        play->bottomAnchor().constraintEqualTo(column->bottomAnchor(), -Theme::kSpace24),
        play->centerXAnchor().constraintEqualTo(column->centerXAnchor()),
        play->widthAnchor().constraintEqualToConstant(kPlayButtonSide),
        play->heightAnchor().constraintEqualToConstant(kPlayButtonSide),

        elapsed->bottomAnchor().constraintEqualTo(play->topAnchor(), -Theme::kSpace16),
        elapsed->leadingAnchor().constraintEqualTo(column->leadingAnchor(), kSideMargin),
        elapsed->widthAnchor().constraintEqualToConstant(80),
        elapsed->heightAnchor().constraintEqualToConstant(16),
        total->bottomAnchor().constraintEqualTo(elapsed->bottomAnchor()),
        total->trailingAnchor().constraintEqualTo(column->trailingAnchor(), -kSideMargin),
        total->widthAnchor().constraintEqualToConstant(80),
        total->heightAnchor().constraintEqualToConstant(16),

        slider->bottomAnchor().constraintEqualTo(elapsed->topAnchor(), 2),
        slider->leadingAnchor().constraintEqualTo(column->leadingAnchor(), kSideMargin - 2),
        slider->trailingAnchor().constraintEqualTo(column->trailingAnchor(), -kSideMargin + 2),
        slider->heightAnchor().constraintEqualToConstant(Theme::kMinTouchTarget),

        caption->bottomAnchor().constraintEqualTo(slider->topAnchor(), -Theme::kSpace24),
        caption->leadingAnchor().constraintEqualTo(column->leadingAnchor(), kSideMargin),
        caption->trailingAnchor().constraintEqualTo(column->trailingAnchor(), -kSideMargin),
        caption->heightAnchor().constraintEqualToConstant(20),

        name->bottomAnchor().constraintEqualTo(caption->topAnchor(), -Theme::kSpace4),
        name->leadingAnchor().constraintEqualTo(column->leadingAnchor(), kSideMargin),
        name->trailingAnchor().constraintEqualTo(column->trailingAnchor(), -kSideMargin),
        name->heightAnchor().constraintGreaterThanOrEqualToConstant(28),
        name->heightAnchor().constraintLessThanOrEqualToConstant(60),

        artwork->topAnchor().constraintGreaterThanOrEqualTo(column->topAnchor(), Theme::kSpace24),
        artwork->bottomAnchor().constraintEqualTo(name->topAnchor(), -Theme::kSpace32),
        artwork->centerXAnchor().constraintEqualTo(column->centerXAnchor()),
        artwork->heightAnchor().constraintEqualTo(artwork->widthAnchor()),
        artworkWide,
    });

    // ---- Outlets and actions ----
    bottomConstain = bottom;
    // The outlets are filled only here, after layout. viewDidLoad and the periodic observer read
    // them, and bottomConstain also feeds bannerBottomConstraint.
    audiSlider = slider;
    maxLbl = total;
    minLbl = elapsed;
    playpauseBtn = play;
    musicName = name;
    musicImage = artwork;
    // The slider reports ValueChanged, and its handler reads the touch phase to pause while the
    // thumb moves and seek on release.
    slider->addTarget(self, &PlayerVC::musicSliderVelueChange, UI::ControlEvent::ValueChanged);
    play->addTarget(self, &PlayerVC::playpauseBtnClick, UI::ControlEvent::TouchUpInside);
    share->addTarget(self, &PlayerVC::shareClick, UI::ControlEvent::TouchUpInside);
    back->addTarget(self, &PlayerVC::backClick, UI::ControlEvent::TouchUpInside);
}

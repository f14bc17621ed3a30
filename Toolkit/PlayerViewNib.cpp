// The nib "PlayerView": a dark card with the video area on top (the artwork centred in it for
// audio), the seek slider, the elapsed and total times under it and the play/pause button between
// them. Frames follow the card's size through autoresizing.
#include "PlayerView.h"

#include "Platform/UI/Color.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/Image.h"

namespace {

// The app's palette (dark appearance).
UI::Color surface() { return *UI::Color::fromHex("16161B"); }
UI::Color videoBackground() { return UI::Color::blackColor(); }
UI::Color accent() { return *UI::Color::fromHex("27DAFB"); }
UI::Color hairline() { return *UI::Color::fromHex("2A2A31"); }
UI::Color secondaryText() { return *UI::Color::fromHex("A1A1AA"); }

constexpr double kMargin = 16;
// Below the video the slider sits at +8 and is 32 high, the times are at +44 and the button runs
// from +50 to +98, leaving 14 points at the bottom.
constexpr double kControlsHeight = 112; // slider, times and button under the video area
constexpr double kArtworkSide = 160;
constexpr double kButtonSide = 48;

// Each time label starts as 00:00 in 13-point secondary text. The mask keeps the left label pinned
// left and the right one pinned right as the card widens.
std::shared_ptr<UI::Label> timeLabel(const UI::Rect& frame, UI::TextAlignment alignment, unsigned mask)
{
    auto label = std::make_shared<UI::Label>(frame);
    label->setFont(UI::Font::systemFont(13));
    label->setTextColor(secondaryText());
    label->setTextAlignment(alignment);
    label->setText("00:00");
    label->setAutoresizingMask(mask);
    return label;
}

} // namespace

void PlayerView::defineNib()
{
    using namespace UI::Autoresizing;
    // The block builds a new view tree on each instantiation. `owner` supplies the view that
    // outlets and actions are tied to.
    UI::Nib::define("PlayerView", [](const UI::NibOwner& owner) {
        const double width = 362;
        const double height = 560;
        auto root = std::make_shared<UI::View>(UI::Rect(0, 0, width, height));
        root->setBackgroundColor(surface());
        root->layer().setCornerRadius(16);
        root->setClipsToBounds(true);

        // 560 − 112 = 448 for the video area, which stretches with the card while the controls
        // keep fixed offsets below it.
        const double videoHeight = height - kControlsHeight;
        auto video = std::make_shared<UI::View>(UI::Rect(0, 0, width, videoHeight));
        video->setBackgroundColor(videoBackground());
        video->setClipsToBounds(true);
        video->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        root->addSubview(video);

        auto artwork = std::make_shared<UI::ImageView>(
            UI::Rect((width - kArtworkSide) / 2, (videoHeight - kArtworkSide) / 2, kArtworkSide, kArtworkSide));
        artwork->setImage(UI::Image::named("PlayerViewArtwork"));
        artwork->setContentMode(UI::ContentMode::ScaleAspectFit);
        artwork->layer().setCornerRadius(16);
        artwork->setClipsToBounds(true);
        artwork->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
        root->addSubview(artwork);

        // Inset by 16 on each side: 330 wide at y = 456, so its right edge is at 346.
        auto slider = std::make_shared<CustomUISlider>(UI::Rect(kMargin, videoHeight + 8, width - 2 * kMargin, 32));
        slider->setTrackWidth(4);
        slider->setMinimumTrackTintColor(accent());
        slider->setMaximumTrackTintColor(hairline());
        slider->setThumbTintColor(UI::Color::whiteColor());
        slider->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
        root->addSubview(slider);

        auto start = timeLabel(UI::Rect(kMargin, videoHeight + 44, 64, 16), UI::TextAlignment::Left, FlexibleTopMargin | FlexibleRightMargin);
        // x = 362 − 16 − 64 = 282, so the label's right edge lines up with the slider's at 346.
        auto end = timeLabel(UI::Rect(width - kMargin - 64, videoHeight + 44, 64, 16), UI::TextAlignment::Right,
                             FlexibleTopMargin | FlexibleLeftMargin);
        root->addSubview(start);
        root->addSubview(end);

        auto button = UI::Button::make();
        // (362 − 48) / 2 = 157 across and y = 498, centred between the two time labels, which span
        // y 492 to 508.
        button->setFrame(UI::Rect((width - kButtonSide) / 2, videoHeight + 50, kButtonSide, kButtonSide));
        button->setImage(UI::Image::named("PlayerViewPlay"), UI::ControlState::Normal);
        // Selected shows the pause image, matching PlayerView's rule that selected means playing.
        button->setImage(UI::Image::named("PlayerViewPause"), UI::ControlState::Selected);
        button->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin);
        root->addSubview(button);

        // Outlets and actions are set only when the owner is a PlayerView; any other owner gets
        // the views with nothing wired.
        if (auto view = owner.viewAs<PlayerView>()) {
            view->audioThumbImage = artwork;
            view->buttonPlayPause = button;
            view->playerSeekSlider = slider;
            view->viewAVPlayer = video;
            view->labelStartTime = start;
            view->labelEndTime = end;
            button->addTarget(view, &PlayerView::buttonPlayPauseAction, UI::ControlEvent::TouchUpInside);
            // The button acts on a finished tap inside it; the slider acts on every value change
            // while it is dragged.
            slider->addTarget(view, &PlayerView::playerSeekSliderValueChangedAction, UI::ControlEvent::ValueChanged);
        }
        return std::vector<std::shared_ptr<UI::View>>{root};
    });
}

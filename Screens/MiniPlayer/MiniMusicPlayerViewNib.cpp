// The nib "MiniMusicPlayerView": a rounded bar with the artwork on the left, title and artist,
// the speaker and next buttons and play/pause on the right, and a thin progress bar along its
// bottom edge. Frames follow the bar's width through autoresizing.
#include "Screens/MiniPlayer/MiniMusicPlayerViewController.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/Layer.h"
#include "Toolkit/Theme.h"

namespace {
// The bar's design size in points. The frames below are laid out for 358 × 76, and autoresizing
// adapts them to the host's width.
constexpr double kWidth = 358;
constexpr double kHeight = 76;
constexpr double kIcon = 52;
constexpr double kPlay = 44;
} // namespace

void MiniMusicPlayerViewController::defineNib()
{
    using namespace UI::Autoresizing;
    // The builder makes a fresh view tree on each instantiate and receives the owner that
    // instantiate was given.
    UI::Nib::define(kNibName, [](const UI::NibOwner& owner) {
        auto root = std::make_shared<UI::View>(UI::Rect(0, 0, kWidth, kHeight));
        root->setAccessibilityIdentifier("miniMusicPlayer");
        root->setBackgroundColor(Theme::raisedSurface());
        root->layer().setCornerRadius(Theme::kRadiusCard);
        root->layer().setBorderWidth(1);
        root->layer().setBorderColor(Theme::hairline());
        // Clipping keeps the content view and the progress bar inside the rounded corners.
        root->setClipsToBounds(true);

        // The content view fills the root and holds everything except the progress bar; it becomes
        // the viewCurrentPlayingMusic outlet.
        auto content = std::make_shared<UI::View>(root->bounds());
        content->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        root->addSubview(content);

        const double pad = Theme::kSpace12;
        // The artwork is vertically centred and lifted by 1 point: (76 − 52) / 2 − 1 = 11.
        auto icon = std::make_shared<UI::ImageView>(UI::Rect(pad, (kHeight - kIcon) / 2 - 1, kIcon, kIcon));
        icon->setClipsToBounds(true);
        icon->layer().setCornerRadius(Theme::kRadiusSmall);
        icon->setBackgroundColor(Theme::surface());
        icon->setAccessibilityIdentifier("imageViewSongIcon");
        content->addSubview(icon);

        // Buttons are packed right to left from here: play at playX, next at playX − 44 and the
        // speaker button at playX − 88, each 44 wide. FlexibleLeftMargin keeps all three on the
        // right edge as the bar widens.
        const double playX = kWidth - pad - kPlay;
        auto play = std::make_shared<UI::Button>(UI::ButtonType::Custom, UI::Rect(playX, (kHeight - kPlay) / 2 - 1, kPlay, kPlay));
        play->setImage(UI::Image::named("road_play"));
        // Pause is set for both Selected and Selected with Highlighted, so a selected button keeps
        // the pause glyph while it is pressed.
        play->setImage(UI::Image::named("road_pause"), UI::ControlState::Selected);
        play->setImage(UI::Image::named("road_pause"), UI::ControlState::Selected | UI::ControlState::Highlighted);
        play->titleLabel()->setHidden(true); // the glyph says it; the title is for assistive reading
        play->setAutoresizingMask(FlexibleLeftMargin);
        play->setAccessibilityIdentifier("buttonPlayPauseMusic");
        content->addSubview(play);

        auto next = std::make_shared<UI::Button>(UI::ButtonType::Custom, UI::Rect(playX - 44, (kHeight - 44) / 2 - 1, 44, 44));
        next->setImage(UI::Image::named("road_next"));
        next->setAutoresizingMask(FlexibleLeftMargin);
        next->setAccessibilityIdentifier("buttonPlayNextMusic");
        content->addSubview(next);

        auto boom = std::make_shared<UI::Button>(UI::ButtonType::Custom, UI::Rect(playX - 88, (kHeight - 44) / 2 - 1, 44, 44));
        boom->setImage(UI::Image::named("road_panel"));
        boom->setAutoresizingMask(FlexibleLeftMargin);
        boom->setAccessibilityIdentifier("buttonOpenBoomArea");
        content->addSubview(boom);

        // The text runs from one pad after the artwork to kSpace4 before the speaker button.
        // FlexibleWidth hands any extra bar width to the labels.
        const double textX = pad + kIcon + pad;
        const double textWidth = playX - 88 - Theme::kSpace4 - textX;
        // With kHeight / 2 = 38, the title spans 15 to 37 and the artist below it spans 39 to 59.
        auto title = std::make_shared<UI::Label>(UI::Rect(textX, kHeight / 2 - 23, textWidth, 22));
        title->setFont(Theme::bodyEmphasis());
        title->setTextColor(Theme::textPrimary());
        title->setAutoresizingMask(FlexibleWidth);
        title->setAccessibilityIdentifier("labelSongTitle");
        content->addSubview(title);
        auto artist = std::make_shared<UI::Label>(UI::Rect(textX, kHeight / 2 + 1, textWidth, 20));
        artist->setFont(Theme::subtitle());
        artist->setTextColor(Theme::textSecondary());
        artist->setAutoresizingMask(FlexibleWidth);
        artist->setAccessibilityIdentifier("labelSongDescription");
        content->addSubview(artist);

        // The progress bar goes on the root rather than the content view, along the bottom 3
        // points. FlexibleTopMargin keeps it on the bottom edge if the height changes.
        auto progress = std::make_shared<UI::ProgressView>(UI::Rect(0, kHeight - 3, kWidth, 3));
        progress->setProgressTintColor(Theme::accentStart());
        progress->setTrackTintColor(Theme::hairline());
        progress->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
        progress->setAccessibilityIdentifier("progressBarCurrentMusic");
        root->addSubview(progress);

        // Outlets and button targets are wired only when the owner is a
        // MiniMusicPlayerViewController; any other owner gets an unwired view tree.
        if (auto vc = owner.controllerAs<MiniMusicPlayerViewController>()) {
            vc->viewCurrentPlayingMusic = content;
            vc->progressBarCurrentMusic = progress;
            vc->imageViewSongIcon = icon;
            vc->buttonPlayPauseMusic = play;
            vc->labelSongTitle = title;
            vc->labelSongDescription = artist;
            vc->buttonPlayNextMusic = next;
            vc->buttonOpenBoomArea = boom;
            play->addTarget(vc, &MiniMusicPlayerViewController::buttonPlayPauseMusicAction, UI::ControlEvent::TouchUpInside);
            next->addTarget(vc, &MiniMusicPlayerViewController::buttonPlayNextMusicAction, UI::ControlEvent::TouchUpInside);
            boom->addTarget(vc, &MiniMusicPlayerViewController::buttonOpenBoomAreaAction, UI::ControlEvent::TouchUpInside);
        }
        // The single root is what loadView takes as the controller's view (views.front()).
        return std::vector<std::shared_ptr<UI::View>>{root};
    });
}

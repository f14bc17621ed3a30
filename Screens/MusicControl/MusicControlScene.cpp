// The scene "MusicControlVC": the picked-song boost screen's views, constraints, outlets and actions.
#include "Screens/MusicControl/MusicControlVC.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/LayoutAnchor.h"
#include "Screens/Common/BoostControls.h"
#include "Screens/Common/BoostSceneViews.h"
#include "Toolkit/Theme.h"

// The content view fills the safe area except at its lowered bottom, and everything inside it is
// placed by hand in onLayout rather than by constraints. Outlets go onto the screen as they are
// made, so the layout closure and the shared playback code can reach them.
void buildMusicControlScene(MusicControlVC& screen)
{
    using namespace BoostScene;
    auto root = screen.view();
    root->setBackgroundColor(Theme::background());
    root->setAccessibilityIdentifier("MusicControlVC");
    // Closures and actions hold the screen weakly and return once it is gone, so views owned
    // through the screen's view never keep it alive.
    const std::weak_ptr<MusicControlVC> weak = std::static_pointer_cast<MusicControlVC>(screen.shared_from_this());

    auto content = std::make_shared<LayoutView>();
    content->setAccessibilityIdentifier("musicControl.content");
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(content);

    auto back = make<UI::Button>(*content, "musicControl.back");
    back->setImage(UI::Image::named("boost_back"));
    auto heading = label(*content, "musicControl.heading", Theme::title(), Theme::textPrimary());
    heading->setText("Boost");
    heading->setTextAlignment(UI::TextAlignment::Center);

    screen.songImage = make<UI::ImageView>(*content, "songImage");
    screen.songImage->setImage(UI::Image::named("Default"));
    screen.songImage->setContentMode(UI::ContentMode::ScaleAspectFill);
    screen.songImage->setClipsToBounds(true);
    screen.songImage->layer().setCornerRadius(Theme::kRadiusCard);

    screen.songNameLbl = label(*content, "songNameLbl", Theme::title(), Theme::textPrimary());
    screen.songNameLbl->setText("Now playing");
    screen.songNameLbl->setTextAlignment(UI::TextAlignment::Center);

    addPositionSlider(*content, screen);
    // addPositionSlider stores the slider in musicSlider, so it must be read back only after that
    // call.
    auto slider = screen.musicSlider;

    auto play = playPauseButton(*content, "playbtn", 72);
    screen.playbtn = play;

    // The level pill: opens the level picker.
    auto level = make<UI::Button>(*content, "speedBtn");
    level->setTitle("Boost level");
    level->setTitleColor(Theme::textPrimary());
    if (auto* l = level->titleLabel()) l->setFont(Theme::bodyEmphasis());
    level->setImage(UI::Image::named("boost_level"));
    level->setImageEdgeInsets({0, -6, 0, 6});
    level->setBackgroundColor(Theme::surface());
    level->layer().setBorderWidth(1.5);
    level->layer().setBorderColor(Theme::accentStart());
    level->layer().setCornerRadius(22);
    screen.speedBtn = level;

    auto save = std::make_shared<AccentButton>();
    save->setAccessibilityIdentifier("saveBtn");
    save->setTitle("Save boosted song");
    content->addSubview(save);

    const auto safe = root->safeAreaLayoutGuide();
    // Kept on the screen so viewDidLoad can set the banner reserve as its constant, raising the
    // content's bottom above the safe area.
    screen.bottomConstaion = safe.bottomAnchor().constraintEqualTo(content->bottomAnchor(), 0);
    UI::LayoutConstraint::activate({
        content->topAnchor().constraintEqualTo(safe.topAnchor()),
        content->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        content->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        screen.bottomConstaion,
    });

    content->onLayout = [weak, back, heading, play, level, save, slider](UI::View& v) {
        auto s = weak.lock();
        if (!s) return;
        const double w = v.bounds().width();
        const double h = v.bounds().height();
        // Wider than 700 points, content is centred within kMaxContentWidthTablet but never given
        // less than the tablet margin. Narrower screens use the phone margin plus 8.
        const double side = w > 700 ? std::max(Theme::kSideMarginTablet, (w - Theme::kMaxContentWidthTablet) / 2)
                                    : Theme::kSideMarginPhone + 8;
        back->setFrame({4, 6, 44, 44});
        heading->setFrame({56, 13, w - 112, 30});

        // The layout stacks upward from the bottom: save, play, times, slider track, level pill
        // and name. The artwork takes whatever room is left above.
        const double bottom = h - Theme::kSpace16;
        save->setFrame({side, bottom - 52, w - 2 * side, 52});
        const double controls = bottom - 52 - Theme::kSpace32 - 72;
        play->setFrame({w / 2 - 36, controls, 72, 72});
        const double times = controls - Theme::kSpace24 - 16;
        s->minLbl->setFrame({side, times, 80, 16});
        s->maxLbl->setFrame({w - side - 80, times, 80, 16});
        const UI::Rect track{side, times - 32, w - 2 * side, 28};
        slider->setFrame(track);
        level->setFrame({w / 2 - 84, track.minY() - Theme::kSpace24 - 44, 168, 44});
        s->songNameLbl->setFrame({side, level->frame().minY() - Theme::kSpace16 - 30, w - 2 * side, 30});
        const double artTop = 56 + Theme::kSpace24;
        // The art is the smaller of the content width and the height free above the name, and
        // never under 80 points.
        const double artSize = std::max(80.0, std::min(w - 2 * side, s->songNameLbl->frame().minY() - Theme::kSpace24 - artTop));
        s->songImage->setFrame({w / 2 - artSize / 2, artTop, artSize, artSize});
    };

    pressAnimated(back, weak, &MusicControlVC::backBtnClick);
    pressAnimated(save, weak, &MusicControlVC::saveBtnClick);
    pressAnimated(level, weak, &MusicControlVC::speedBtnClick);
    // Play has no press animation and calls playPauseLbl directly.
    play->addAction([weak](UI::Control&, const UI::Event*) {
        if (auto s = weak.lock()) s->playPauseLbl();
    }, UI::ControlEvent::TouchUpInside);
    // The event is passed along so the handler can read the touch phase and pause on touch-down
    // and seek on release.
    slider->addAction([weak](UI::Control& sender, const UI::Event* event) {
        if (auto s = weak.lock()) s->musicSliderValueChange(sender, event);
    }, UI::ControlEvent::ValueChanged);
}

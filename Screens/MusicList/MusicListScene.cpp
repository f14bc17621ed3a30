// The scene of the 3D-audio song list, built in code: header (back, title, import, speaker panel
// toggle), the song table, the now-playing bar that rises from the bottom once a song plays, the
// dimming layer and the speaker panel. Content ends `bootomConst` points above the safe area (room
// for the banner).
#include "Screens/MusicList/MusicListVC.h"
#include "Screens/Speaker3D/SpeakerSceneViews.h"

#include "AppShell/TableViewCellSongListDetail.h"

#include "Platform/UI/Layer.h"
#include "Platform/UI/LayoutAnchor.h"
#include "Toolkit/Theme.h"

using SpeakerScene::make;
using UI::LayoutConstraint;

namespace {
// The bar asks for 30% of the screen height, but never more than this.
constexpr double kBarMaxHeight = 140;
constexpr double kIconSide = 56;
} // namespace

// Subviews are added in stacking order. The table goes to the back, then the now-playing bar, and
// the dimming layer and speaker panel are added last so they cover both. Each made view is stored
// in its outlet for the screen's other methods.
void MusicListVC::buildScene()
{
    auto root = view();
    root->setBackgroundColor(Theme::background());
    root->setAccessibilityIdentifier("MusicListVC");
    // shared_from_this requires the screen to already be owned by a shared_ptr when this runs;
    // otherwise it throws.
    auto self = std::static_pointer_cast<MusicListVC>(shared_from_this());
    const double margin = Theme::kSideMarginPhone;

    auto import = SpeakerScene::iconButton("road_import", "importButton");
    import->addTarget(self, &MusicListVC::importFromFilesClick, UI::ControlEvent::TouchUpInside);
    auto toggle = SpeakerScene::iconButton("road_panel_open", "buttonOpenBoomArea");
    // Once the toggle is selected, it shows the panel glyph in both normal and pressed states.
    toggle->setImage(UI::Image::named("road_panel"), UI::ControlState::Selected);
    toggle->setImage(UI::Image::named("road_panel"), UI::ControlState::Selected | UI::ControlState::Highlighted);
    toggle->addTarget(self, &MusicListVC::buttonOpenBoomAreaAction, UI::ControlEvent::TouchUpInside);
    buttonOpenBoomArea = toggle;
    auto header = SpeakerScene::addHeader(*root, root, "3D Audio", {toggle, import});
    header.back->addTarget(self, &MusicListVC::backClick, UI::ControlEvent::TouchUpInside);

    // The song list.
    auto table = std::make_shared<UI::TableView>();
    table->setTranslatesAutoresizingMaskIntoConstraints(false);
    table->setBackgroundColor(Theme::background());
    // The rows are rounded cards that part themselves; no lines between them.
    table->setSeparatorStyle(UI::TableViewSeparatorStyle::None);
    // Registered here so that cells can later be dequeued under kReuseIdentifier.
    table->registerClass<TableViewCellSongListDetail>(TableViewCellSongListDetail::kReuseIdentifier);
    table->setAccessibilityIdentifier("tableViewSongsList");
    // Inserting at index 0 puts the table behind every view added afterwards, including the bar.
    root->insertSubview(table, 0);
    tableViewSongsList = table;

    // The now-playing bar: artwork, title and artist, next and play/pause; the progress slider
    // with the elapsed and total times under them.
    auto bar = make<UI::View>();
    bar->setBackgroundColor(Theme::raisedSurface());
    bar->layer().setCornerRadius(Theme::kRadiusCard);
    bar->setClipsToBounds(true);
    bar->setAccessibilityIdentifier("viewCurrentPlayingMusic");
    root->addSubview(bar);
    viewCurrentPlayingMusic = bar;
    auto icon = make<UI::ImageView>();
    icon->setClipsToBounds(true);
    icon->layer().setCornerRadius(Theme::kRadiusSmall);
    icon->setBackgroundColor(Theme::surface());
    icon->setAccessibilityIdentifier("imageViewSongIcon");
    bar->addSubview(icon);
    imageViewSongIcon = icon;
    auto title = make<UI::Label>();
    title->setFont(Theme::bodyEmphasis());
    title->setTextColor(Theme::textPrimary());
    title->setAccessibilityIdentifier("labelSongTitle");
    bar->addSubview(title);
    labelSongTitle = title;
    auto artist = make<UI::Label>();
    artist->setFont(Theme::subtitle());
    artist->setTextColor(Theme::textSecondary());
    artist->setAccessibilityIdentifier("labelSongDescription");
    bar->addSubview(artist);
    labelSongDescription = artist;
    auto play = make<UI::Button>();
    play->setImage(UI::Image::named("road_play"));
    play->setImage(UI::Image::named("road_pause"), UI::ControlState::Selected);
    play->setImage(UI::Image::named("road_pause"), UI::ControlState::Selected | UI::ControlState::Highlighted);
    play->setTitleColor(UI::Color::clearColor()); // the glyph says it; the title is for assistive reading
    play->setTitleColor(UI::Color::clearColor(), UI::ControlState::Selected);
    // The title stays set for assistive reading but is not drawn.
    play->titleLabel()->setHidden(true);
    play->setAccessibilityIdentifier("buttonPlayPauseMusic");
    play->addTarget(self, &MusicListVC::buttonPlayPauseMusicAction, UI::ControlEvent::TouchUpInside);
    bar->addSubview(play);
    buttonPlayPauseMusic = play;
    auto next = SpeakerScene::iconButton("road_next", "buttonPlayNextMusic");
    next->addTarget(self, &MusicListVC::buttonPlayNextMusicAction, UI::ControlEvent::TouchUpInside);
    bar->addSubview(next);
    auto slider = make<UI::Slider>();
    SpeakerScene::styleProgressSlider(*slider);
    slider->setAccessibilityIdentifier("musicSlider");
    // Dragging the progress slider calls slidersArrayFor3DSpeakerControlsAction on each value
    // change.
    slider->addTarget(self, &MusicListVC::slidersArrayFor3DSpeakerControlsAction, UI::ControlEvent::ValueChanged);
    bar->addSubview(slider);
    musicSlider = slider;
    auto progress = make<UI::ProgressView>();
    progress->setHidden(true); // the slider shows the progress
    bar->addSubview(progress);
    // Kept as an outlet even though hidden, so the screen's code can still update it.
    progressBarCurrentMusic = progress;
    auto elapsed = SpeakerScene::timeLabel("minLbl", UI::TextAlignment::Left);
    auto total = SpeakerScene::timeLabel("maxLbl", UI::TextAlignment::Right);
    bar->addSubview(elapsed);
    bar->addSubview(total);
    minLbl = elapsed;
    maxLbl = total;

    // The constant is the gap between the bar's bottom and the safe area, 65 points here. It is
    // stored in bootomConst so the bar can later be moved by changing it.
    auto bottom = root->safeAreaLayoutGuide().bottomAnchor().constraintEqualTo(bar->bottomAnchor(), 65);
    bootomConst = bottom;
    // The height is asked at priority 999, so the required 140-point cap wins. On an 800-point
    // screen, 0.3 gives 240, which is cut to 140. On a 400-point screen, 0.3 gives 120, which
    // stands.
    auto barHeight = bar->heightAnchor().constraintEqualTo(root->heightAnchor(), 0.3, 0);
    barHeight->setPriority(999);
    viewCurrentPlayingMusicHeightConstraint = barHeight;
    LayoutConstraint::activate({
        table->topAnchor().constraintEqualTo(header.bar->bottomAnchor()),
        table->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        table->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        table->bottomAnchor().constraintEqualTo(bar->topAnchor(), -Theme::kSpace8),
        bar->leadingAnchor().constraintEqualTo(root->leadingAnchor(), Theme::kSpace8),
        bar->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -Theme::kSpace8),
        bottom,
        barHeight,
        bar->heightAnchor().constraintLessThanOrEqualToConstant(kBarMaxHeight),
        icon->topAnchor().constraintEqualTo(bar->topAnchor(), Theme::kSpace12),
        icon->leadingAnchor().constraintEqualTo(bar->leadingAnchor(), Theme::kSpace12),
        icon->widthAnchor().constraintEqualToConstant(kIconSide),
        icon->heightAnchor().constraintEqualToConstant(kIconSide),
        play->centerYAnchor().constraintEqualTo(icon->centerYAnchor()),
        play->trailingAnchor().constraintEqualTo(bar->trailingAnchor(), -Theme::kSpace12),
        play->widthAnchor().constraintEqualToConstant(48),
        play->heightAnchor().constraintEqualToConstant(48),
        next->centerYAnchor().constraintEqualTo(icon->centerYAnchor()),
        next->trailingAnchor().constraintEqualTo(play->leadingAnchor(), -Theme::kSpace4),
        next->widthAnchor().constraintEqualToConstant(Theme::kMinTouchTarget),
        title->topAnchor().constraintEqualTo(icon->topAnchor(), Theme::kSpace4),
        title->leadingAnchor().constraintEqualTo(icon->trailingAnchor(), Theme::kSpace12),
        title->trailingAnchor().constraintEqualTo(next->leadingAnchor(), -Theme::kSpace8),
        title->heightAnchor().constraintEqualToConstant(24),
        artist->topAnchor().constraintEqualTo(title->bottomAnchor(), Theme::kSpace4),
        artist->leadingAnchor().constraintEqualTo(title->leadingAnchor()),
        artist->trailingAnchor().constraintEqualTo(title->trailingAnchor()),
        artist->heightAnchor().constraintEqualToConstant(20),
        slider->topAnchor().constraintEqualTo(icon->bottomAnchor(), Theme::kSpace8),
        slider->leadingAnchor().constraintEqualTo(bar->leadingAnchor(), Theme::kSpace12),
        slider->trailingAnchor().constraintEqualTo(bar->trailingAnchor(), -Theme::kSpace12),
        slider->heightAnchor().constraintEqualToConstant(28),
        progress->topAnchor().constraintEqualTo(slider->bottomAnchor()),
        progress->leadingAnchor().constraintEqualTo(slider->leadingAnchor()),
        progress->trailingAnchor().constraintEqualTo(slider->trailingAnchor()),
        progress->heightAnchor().constraintEqualToConstant(2),
        elapsed->topAnchor().constraintEqualTo(slider->bottomAnchor()),
        elapsed->leadingAnchor().constraintEqualTo(slider->leadingAnchor()),
        elapsed->widthAnchor().constraintEqualToConstant(80),
        elapsed->heightAnchor().constraintEqualToConstant(18),
        total->topAnchor().constraintEqualTo(slider->bottomAnchor()),
        total->trailingAnchor().constraintEqualTo(slider->trailingAnchor()),
        total->widthAnchor().constraintEqualToConstant(80),
        total->heightAnchor().constraintEqualToConstant(18),
    });

    // The dimming layer and the speaker panel over everything but the header, whose panel toggle
    // and back button stay within reach while the panel is open.
    auto dim = make<UI::View>();
    // The layer is 60% black and dims what lies under the speaker panel.
    dim->setBackgroundColor(UI::Color::blackColor().withAlpha(0.6));
    dim->setAccessibilityIdentifier("bgTrsView");
    root->addSubview(dim);
    bgTrsView = dim;
    // Added after the dimming layer so the panel is drawn above it.
    auto speakers = SpeakerScene::addSpeakerPanel(*root, margin);
    musicView = speakers.panel;
    // Wires the panel's pad to this screen's actions.
    connectSpeakerPad(self, speakers.pad);
    // Kept so the panel's height can be changed when it opens or closes.
    view3DHeight = speakers.height;
    LayoutConstraint::activate({
        dim->topAnchor().constraintEqualTo(header.bar->bottomAnchor()),
        dim->bottomAnchor().constraintEqualTo(root->bottomAnchor()),
        dim->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        dim->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
    });
}

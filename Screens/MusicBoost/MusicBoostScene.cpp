// The scene "MusicBoostVC": the boost screen's views, constraints, outlets and actions.
#include "Screens/MusicBoost/MusicBoostVC.h"

#include "AppShell/TableViewCellSongListDetail.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/LayoutAnchor.h"
#include "Platform/UI/Screen.h"
#include "Screens/Common/BoostControls.h"
#include "Screens/Common/BoostSceneViews.h"
#include "Screens/MusicBoost/BoostViews.h"
#include "Toolkit/Extensions.h"
#include "Toolkit/Theme.h"

namespace {

using namespace BoostScene;

// Makes an image-only button with the given identifier inside parent; the caller sets its frame or
// layout.
std::shared_ptr<UI::Button> iconButton(UI::View& parent, const std::string& id, const std::string& image)
{
    auto b = make<UI::Button>(parent, id);
    b->setImage(UI::Image::named(image));
    return b;
}

// Wires a control's events, touch-up inside unless others are given, to a no-argument screen
// method; the handler holds only a weak pointer, so wired controls never keep the screen alive.
void plain(const std::shared_ptr<UI::Control>& control, const std::weak_ptr<MusicBoostVC>& weak,
           void (MusicBoostVC::*action)(), unsigned events = UI::ControlEvent::TouchUpInside)
{
    control->addAction(
        [weak, action](UI::Control&, const UI::Event*) {
            // Calls the method through the member pointer only while the screen still exists; once
            // it is gone the event is dropped.
            if (auto s = weak.lock()) ((*s).*action)();
        },
        events);
}

} // namespace

// Builds every view of the boost screen under its root, hands the screen the outlets its methods
// use, activates the constraints and wires each control to a screen method. It runs from loadView,
// so viewDidLoad finds the outlets set. The backdrop, panel and waiting view are added after the
// card and table, so they sit above them.
void buildMusicBoostScene(MusicBoostVC& screen)
{
    auto root = screen.view();
    root->setBackgroundColor(Theme::background());
    root->setAccessibilityIdentifier("MusicBoostVC");
    // shared_from_this needs the screen to be owned by a shared_ptr already; every closure below
    // captures this weak pointer, not the screen.
    const std::weak_ptr<MusicBoostVC> weak = std::static_pointer_cast<MusicBoostVC>(screen.shared_from_this());
    const double side = Theme::kSideMarginPhone;

    // ---- Header ----
    auto header = pinned<LayoutView>(*root, "boost.header");
    auto back = iconButton(*header, "boost.back", "boost_back");
    back->setFrame({4, 6, 44, 44});
    auto title = label(*header, "boost.heading", Theme::title(), Theme::textPrimary());
    title->setText("Music Boost");
    title->setTextAlignment(UI::TextAlignment::Center);
    auto files = iconButton(*header, "boost.files", "boost_files");

    // ---- Now playing ----
    auto card = pinned<LayoutView>(*root, "viewCurrentPlayingMusic");
    card->setBackgroundColor(Theme::surface());
    card->setClipsToBounds(true);
    card->layer().setCornerRadius(Theme::kRadiusCard);
    screen.viewCurrentPlayingMusic = card;

    screen.imageViewSongIcon = make<UI::ImageView>(*card, "imageViewSongIcon");
    screen.imageViewSongIcon->setContentMode(UI::ContentMode::ScaleAspectFill);
    screen.imageViewSongIcon->setClipsToBounds(true);
    screen.imageViewSongIcon->layer().setCornerRadius(Theme::kRadiusSmall);
    screen.labelSongTitle = label(*card, "labelSongTitle", Theme::bodyEmphasis(), Theme::textPrimary());
    screen.labelSongDescription = label(*card, "labelSongDescription", Theme::subtitle(), Theme::textSecondary());

    // The next line reads screen.musicSlider after this call, and the card's layout later uses
    // screen.minLbl and screen.maxLbl, which this function never sets itself.
    addPositionSlider(*card, screen);
    auto slider = screen.musicSlider;

    auto play = playPauseButton(*card, "buttonPlayPauseMusic", 52);
    screen.buttonPlayPauseMusic = play;
    auto next = iconButton(*card, "buttonPlayNextMusic", "boost_next");

    auto boost = std::make_shared<AccentButton>();
    boost->setAccessibilityIdentifier("buttonBoostArea");
    boost->setTitle("Boost");
    boost->setImage(UI::Image::named("boost_bolt"));
    // Insets are top, left, bottom, right: the icon moves 4 points left, away from the title.
    boost->setImageEdgeInsets({0, -4, 0, 4});
    card->addSubview(boost);
    screen.buttonBoostArea = boost;

    // ---- Library ----
    auto libraryTitle = pinned<UI::Label>(*root, "boost.libraryTitle");
    libraryTitle->setFont(Theme::title());
    libraryTitle->setTextColor(Theme::textPrimary());
    libraryTitle->setText("Your music");
    auto table = pinned<UI::TableView>(*root, "tableViewSongsList");
    table->setBackgroundColor(Theme::background());
    table->setSeparatorStyle(UI::TableViewSeparatorStyle::None);
    // The reuse identifier registered here is the one cellForRowAt dequeues with.
    table->registerClass<TableViewCellSongListDetail>(TableViewCellSongListDetail::kReuseIdentifier);
    screen.tableViewSongsList = table;

    // ---- Backdrop and panel ----
    auto backdrop = pinned<UI::View>(*root, "bgTrsView");
    // A 60% black dimming behind the panel; viewDidLoad starts it at alpha 0 and toggleBoostPanel
    // fades it in and out.
    backdrop->setBackgroundColor(UI::Color(0, 0, 0, 0.6));
    screen.bgTrsView = backdrop;

    auto panel = pinned<UI::View>(*root, "boost.panel");
    panel->setBackgroundColor(Theme::background());
    panel->setClipsToBounds(true);
    panel->layer().setCornerRadius(Theme::kRadiusCard);
    // Only the two top corners are rounded, because the panel is pinned to the root's bottom edge.
    panel->layer().setMaskedCorners(UI::Corner::MinXMinY | UI::Corner::MaxXMinY);
    panel->layer().setBorderWidth(1);
    panel->layer().setBorderColor(Theme::hairline());

    auto content = pinned<BoostPanelContentView>(*panel, "boosterView");
    // One third of the screen height, the same height the screen gives its VolumeSlider, so the
    // bars placed in layoutSubviews line up with the slider's fill.
    content->sliderHeight = UI::Screen::main().bounds().height() / 3;
    screen.boosterView = content;
    content->grabber = make<UI::View>(*content, "boost.grabber");
    content->grabber->setBackgroundColor(Theme::hairline());
    content->grabber->layer().setCornerRadius(2.5);
    content->heading = label(*content, "boost.panelHeading", Theme::title(), Theme::textPrimary());
    content->heading->setText("Boost level");
    content->caption = label(*content, "boost.panelCaption", Theme::caption(), Theme::textSecondary());
    content->caption->setText("Drag the column up to make the song louder");
    content->doneButton = make<UI::Button>(*content, "boost.done");
    content->doneButton->setTitle("Done");
    content->doneButton->setTitleColor(Theme::accentStart());
    if (auto* l = content->doneButton->titleLabel()) l->setFont(Theme::bodyEmphasis());
    content->containerView = make<UI::View>(*content, "containerView");
    screen.containerView = content->containerView;
    // Two bars per level, one each side, with identifiers view1L, view1R up to view7L, view7R.
    for (std::size_t bar = 0; bar < content->bars.size(); ++bar) {
        for (const char* sideName : {"L", "R"}) {
            auto v = make<UI::View>(*content, "view" + std::to_string(bar + 1) + sideName);
            v->setBackgroundColor(UI::Color(1, 1, 1, 0.15));
            v->layer().setCornerRadius(5);
            // Lit bars glow in the accent, cyan at the lowest level to green at the highest.
            const double t = static_cast<double>(bar) / 6.0;
            const UI::Color a = Theme::accentStart(), b = Theme::accentEnd();
            // Each colour channel is blended linearly between the two accent colours by t.
            v->layer().setShadowColor(UI::Color::rgb(a.red() + (b.red() - a.red()) * t, a.green() + (b.green() - a.green()) * t,
                                                     a.blue() + (b.blue() - a.blue()) * t));
            v->layer().setShadowRadius(10);
            v->layer().setShadowOffset({0, 0});
            // The glow starts off; lightBars raises this opacity to 0.9 for lit bars and sets it
            // back to 0.
            v->layer().setShadowOpacity(0);
            content->bars[bar].push_back(v);
        }
    }
    // Each level's pair of bars, left then right, becomes the screen's outlet for that level,
    // which lightBars walks in order from view1.
    screen.view1 = content->bars[0];
    screen.view2 = content->bars[1];
    screen.view3 = content->bars[2];
    screen.view4 = content->bars[3];
    screen.view5 = content->bars[4];
    screen.view6 = content->bars[5];
    screen.view7 = content->bars[6];
    auto save = std::make_shared<AccentButton>();
    save->setAccessibilityIdentifier("saveButton");
    save->setTitle("Save boosted song");
    content->addSubview(save);
    content->saveButton = save;

    // ---- Waiting view ----
    auto waiting = pinned<UI::View>(*root, "loaderBgView");
    waiting->setBackgroundColor(UI::Color(0, 0, 0, 0.72));
    screen.loaderBgView = waiting;
    auto spinner = pinned<UI::ImageView>(*waiting, "loader");
    spinner->setContentMode(UI::ContentMode::ScaleAspectFit);
    screen.loader = spinner;
    auto saving = pinned<UI::Label>(*waiting, "boost.saving");
    saving->setFont(Theme::body());
    saving->setTextColor(Theme::textPrimary());
    saving->setText("Saving your boosted song…");

    // ---- Constraints ----
    const auto safe = root->safeAreaLayoutGuide();
    // The card is 0.3 of the root's height here, but viewDidLoad swaps in a near-zero multiplier,
    // so the card stays collapsed until a song or file is chosen.
    screen.viewCurrentPlayingMusicHeightConstraint = card->heightAnchor().constraintEqualTo(root->heightAnchor(), 0.3, 0);
    // The safe-area bottom equals the table's bottom plus this constant, so the constant
    // viewDidLoad sets keeps that much room free below the table.
    screen.bottomConst = safe.bottomAnchor().constraintEqualTo(table->bottomAnchor(), 0);
    // 0.00001 of the root's height leaves the panel practically closed at start; toggleBoostPanel
    // swaps this constraint for one with multiplier 0.7 and back.
    screen.viewHeight = panel->heightAnchor().constraintEqualTo(root->heightAnchor(), 0.00001, 0);
    // The content's height is fixed at 0.7 of the root and pinned to the panel's top, so while the
    // panel grows from the bottom it clips the content rather than squeezing it.
    UI::LayoutConstraint::activate({
        header->topAnchor().constraintEqualTo(safe.topAnchor()),
        header->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        header->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        header->heightAnchor().constraintEqualToConstant(56),

        card->topAnchor().constraintEqualTo(header->bottomAnchor(), 4),
        card->leadingAnchor().constraintEqualTo(root->leadingAnchor(), side),
        card->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -side),
        screen.viewCurrentPlayingMusicHeightConstraint,

        libraryTitle->topAnchor().constraintEqualTo(card->bottomAnchor(), Theme::kSpace16),
        libraryTitle->leadingAnchor().constraintEqualTo(root->leadingAnchor(), side),
        libraryTitle->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -side),
        libraryTitle->heightAnchor().constraintEqualToConstant(30),

        table->topAnchor().constraintEqualTo(libraryTitle->bottomAnchor(), Theme::kSpace8),
        table->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        table->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        screen.bottomConst,

        backdrop->topAnchor().constraintEqualTo(root->topAnchor()),
        backdrop->bottomAnchor().constraintEqualTo(root->bottomAnchor()),
        backdrop->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        backdrop->trailingAnchor().constraintEqualTo(root->trailingAnchor()),

        panel->bottomAnchor().constraintEqualTo(root->bottomAnchor()),
        panel->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        panel->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        screen.viewHeight,
        content->topAnchor().constraintEqualTo(panel->topAnchor()),
        content->leadingAnchor().constraintEqualTo(panel->leadingAnchor()),
        content->trailingAnchor().constraintEqualTo(panel->trailingAnchor()),
        content->heightAnchor().constraintEqualTo(root->heightAnchor(), 0.7, 0),

        waiting->topAnchor().constraintEqualTo(root->topAnchor()),
        waiting->bottomAnchor().constraintEqualTo(root->bottomAnchor()),
        waiting->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        waiting->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        spinner->centerXAnchor().constraintEqualTo(waiting->centerXAnchor()),
        spinner->centerYAnchor().constraintEqualTo(waiting->centerYAnchor(), -20),
        spinner->widthAnchor().constraintEqualToConstant(88),
        spinner->heightAnchor().constraintEqualToConstant(88),
        saving->topAnchor().constraintEqualTo(spinner->bottomAnchor(), Theme::kSpace16),
        saving->centerXAnchor().constraintEqualTo(waiting->centerXAnchor()),
    });

    // Frames inside the header and the card follow their sizes.
    header->onLayout = [title, files](UI::View& v) {
        // The title is inset 56 points on each side, clearing the back button at 4 to 48 and the
        // files button at w minus 48 to w minus 4.
        const double w = v.bounds().width();
        title->setFrame({56, 13, w - 112, 30});
        files->setFrame({w - 48, 6, 44, 44});
    };
    // Laid out for the open height (0.3 of the screen), so the card only clips while it opens.
    const double cardHeight = std::max(UI::Screen::main().bounds().height() * 0.3, 230.0);
    // Reads the screen's outlets through the weak pointer and does nothing once the screen is
    // gone.
    card->onLayout = [weak, next, boost, cardHeight](UI::View& v) {
        auto s = weak.lock();
        if (!s) return;
        auto& screen = *s;
        const double w = v.bounds().width();
        const double p = Theme::kSpace16;
        // Layout runs bottom-up from the fixed cardHeight, not the card's live height: a screen
        // 800 points tall gives cardHeight 240, the 52-point controls end p above that, the time
        // labels sit 28 points (12 gap, 16 label) above the controls and the slider 30 points
        // above the labels.
        const double controls = cardHeight - p - 52;
        const double times = controls - 12 - 16;
        const double track = times - 30;
        screen.imageViewSongIcon->setFrame({p, p, 80, 80});
        screen.labelSongTitle->setFrame({p + 80 + 16, p + 16, w - 2 * p - 96, 24});
        screen.labelSongDescription->setFrame({p + 80 + 16, p + 44, w - 2 * p - 96, 20});
        const UI::Rect sliderFrame{p, track, w - 2 * p, 28};
        screen.musicSlider->setFrame(sliderFrame);
        screen.minLbl->setFrame({p, times, 80, 16});
        screen.maxLbl->setFrame({w - p - 80, times, 80, 16});
        screen.buttonPlayPauseMusic->setFrame({p, controls, 52, 52});
        next->setFrame({p + 52 + 12, controls + 4, 44, 44});
        // The Boost button is right-aligned and 128 points wide; the 4-point offset centres it on
        // the 52-point play button's row.
        boost->setFrame({w - p - 128, controls + 4, 128, 44});
    };

    // ---- Actions ----
    pressAnimated(back, weak, &MusicBoostVC::backClick);
    pressAnimated(save, weak, &MusicBoostVC::saveBtnClick);
    plain(files, weak, &MusicBoostVC::importFromFilesClick);
    plain(play, weak, &MusicBoostVC::buttonPlayPauseMusicAction);
    plain(next, weak, &MusicBoostVC::buttonPlayNextMusicAction);
    plain(boost, weak, &MusicBoostVC::buttonOpenBoomAreaAction);
    // Done and Boost share one action, so Done closes the panel that Boost opened.
    plain(content->doneButton, weak, &MusicBoostVC::buttonOpenBoomAreaAction);
    // The position slider reports every value change; the screen method updates the elapsed label
    // each time but seeks only when the slider is not being dragged.
    plain(slider, weak, &MusicBoostVC::slidersArrayFor3DSpeakerControlsAction, UI::ControlEvent::ValueChanged);

    auto tap = std::make_shared<UI::TapGestureRecognizer>([weak](UI::GestureRecognizer& g) {
        if (g.state() != UI::GestureState::Ended) return;
        auto s = weak.lock();
        if (!s) return;
        // x is taken in the card's coordinates, the space the card's layout sets the slider's
        // frame in, so the screen can map it onto the slider.
        s->sliderCurrentPlayingSongProgressChangedOnTap(g.locationIn(s->viewCurrentPlayingMusic.get()).x);
    });
    card->addGestureRecognizer(tap);
}

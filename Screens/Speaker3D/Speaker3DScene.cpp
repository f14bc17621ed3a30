// The scene of the 3D speaker screen, built in code: header (back, title, panel toggle), the
// artwork and file name, the progress slider with its times and play/pause, the stage where the
// ball mirrors the three position sliders, the sliders, and the speaker panel that rises from the
// bottom. Content ends `bottomConstraint` points above the safe area (room for the banner).
#include "Screens/Speaker3D/Speaker3DVC.h"
#include "Screens/Speaker3D/SpeakerSceneViews.h"

#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/LayoutAnchor.h"
#include "Toolkit/Theme.h"

using SpeakerScene::make;
using UI::LayoutConstraint;

namespace {

// The ball: an accent gradient disc whose radius follows its width.
class StageBall : public UI::View {
public:
    // Clipping plus a corner radius of half the width turns the square gradient layer into a
    // bordered disc.
    StageBall()
    {
        gradient_ = UI::GradientLayer::make();
        gradient_->setColors(Theme::accentGradient());
        gradient_->setStartPoint({0, 0});
        gradient_->setEndPoint({1, 1});
        layer().addSublayer(gradient_);
        setClipsToBounds(true);
        layer().setBorderWidth(2);
        layer().setBorderColor(UI::Color::white(1, 0.85));
    }
    // Runs on each layout pass because positionBallFromSliders changes the width; for example a
    // width of 60 gives a gradient frame of 60 by 60 and a corner radius of 30.
    void layoutSubviews() override
    {
        UI::View::layoutSubviews();
        gradient_->setFrame(bounds());
        layer().setCornerRadius(bounds().width() / 2);
    }

private:
    std::shared_ptr<UI::GradientLayer> gradient_;
};

// The caption shown to the left of each position slider, holding the axis letter.
std::shared_ptr<UI::Label> axisLabel(const std::string& text)
{
    auto l = make<UI::Label>();
    l->setText(text);
    l->setFont(Theme::caption());
    l->setTextColor(Theme::textSecondary());
    l->setTextAlignment(UI::TextAlignment::Center);
    return l;
}

// A grey line for the stage's cross; it ignores touches so they fall through to the stage.
std::shared_ptr<UI::View> hairline()
{
    auto v = make<UI::View>();
    v->setBackgroundColor(Theme::hairline());
    v->setUserInteractionEnabled(false);
    return v;
}

} // namespace

// Runs from loadView, before viewDidLoad reads the outlets set here.
void Speaker3DVC::buildScene()
{
    auto root = view();
    root->setBackgroundColor(Theme::background());
    root->setAccessibilityIdentifier("Speaker3DVC");
    // A shared pointer to this controller, used as the target of each action; it needs the
    // controller to be owned by a shared pointer already.
    auto self = std::static_pointer_cast<Speaker3DVC>(shared_from_this());

    auto toggle = SpeakerScene::iconButton("road_panel_open", "boomBtna");
    // The selected image is set for the highlighted state as well, so pressing a selected button
    // does not show the normal image.
    toggle->setImage(UI::Image::named("road_panel"), UI::ControlState::Selected);
    toggle->setImage(UI::Image::named("road_panel"), UI::ControlState::Selected | UI::ControlState::Highlighted);
    auto header = SpeakerScene::addHeader(*root, root, "3D Speaker", {toggle});
    header.back->addTarget(self, &Speaker3DVC::backclick, UI::ControlEvent::TouchUpInside);
    toggle->addTarget(self, &Speaker3DVC::boomMusicClic, UI::ControlEvent::TouchUpInside);
    // boomMusicClic reads this button's selected state to decide whether to open or close the
    // panel.
    boomBtna = toggle;

    auto content = make<UI::View>();
    // Index 0 puts the content under the header, so the header bar draws on top.
    root->insertSubview(content, 0);
    // The safe-area bottom sits 65 points below the content's bottom; viewDidLoad later sets the
    // banner reserve as the constant.
    auto bottom = root->safeAreaLayoutGuide().bottomAnchor().constraintEqualTo(content->bottomAnchor(), 65);
    bottomConstraint = bottom;
    const double margin = Theme::kSideMarginPhone;

    // Artwork and name.
    auto art = make<UI::ImageView>();
    // Aspect fill with clipping crops the artwork to the 132-point rounded square.
    art->setContentMode(UI::ContentMode::ScaleAspectFill);
    art->setClipsToBounds(true);
    art->layer().setCornerRadius(Theme::kRadiusCard);
    art->setAccessibilityIdentifier("musicImage");
    content->addSubview(art);
    musicImage = art;
    auto name = make<UI::Label>();
    name->setFont(Theme::bodyEmphasis());
    name->setTextColor(Theme::textPrimary());
    name->setTextAlignment(UI::TextAlignment::Center);
    name->setAccessibilityIdentifier("songNameLbl");
    content->addSubview(name);
    songNameLbl = name;

    // Progress, times and play/pause.
    auto controls = make<UI::View>();
    controls->setAccessibilityIdentifier("viewMusicPlayerControls");
    content->addSubview(controls);
    viewMusicPlayerControls = controls;
    auto progress = make<UI::Slider>();
    SpeakerScene::styleProgressSlider(*progress);
    progress->setAccessibilityIdentifier("musicSlider");
    // Each change goes to musicSliderValueChange, which updates the elapsed label and seeks once
    // dragging ends.
    progress->addTarget(self, &Speaker3DVC::musicSliderValueChange, UI::ControlEvent::ValueChanged);
    controls->addSubview(progress);
    musicSlider = progress;
    auto elapsed = SpeakerScene::timeLabel("minLbl", UI::TextAlignment::Left);
    auto total = SpeakerScene::timeLabel("maxLbl", UI::TextAlignment::Right);
    controls->addSubview(elapsed);
    controls->addSubview(total);
    minLbl = elapsed;
    maxLbl = total;
    auto play = make<UI::Button>();
    play->setImage(UI::Image::named("road_play"));
    // Selected stands for playing and shows pause; playPauseAction flips the state.
    play->setImage(UI::Image::named("road_pause"), UI::ControlState::Selected);
    play->setImage(UI::Image::named("road_pause"), UI::ControlState::Selected | UI::ControlState::Highlighted);
    play->setAccessibilityIdentifier("buttonPlayPauseMusic");
    play->addTarget(self, &Speaker3DVC::playPauseAction, UI::ControlEvent::TouchUpInside);
    controls->addSubview(play);
    buttonPlayPauseMusic = play;

    // The stage: the listener at the centre of a cross, the ball over it.
    auto stage = make<UI::View>();
    stage->setBackgroundColor(Theme::surface());
    stage->layer().setCornerRadius(Theme::kRadiusCard);
    // Near the ends of the sliders the ball reaches past the stage; it is drawn whole, over the
    // stage's edge, rather than cut.
    stage->setClipsToBounds(false);
    stage->setAccessibilityIdentifier("speakerControlsEnvArea");
    content->addSubview(stage);
    speakerControlsEnvArea = stage;
    auto across = hairline();
    auto down = hairline();
    stage->addSubview(across);
    stage->addSubview(down);
    auto ball = std::make_shared<StageBall>();
    ball->setTranslatesAutoresizingMaskIntoConstraints(false);
    ball->setAccessibilityIdentifier("view3DSpeakerControlsBall");
    // The ball ignores touches, so it never blocks the stage or the controls.
    ball->setUserInteractionEnabled(false);
    stage->addSubview(ball);
    view3DSpeakerControlsBall = ball;
    // The constant of each centre constraint is an offset from the stage's centre, set by
    // positionBallFromSliders.
    auto ballX = ball->centerXAnchor().constraintEqualTo(stage->centerXAnchor());
    auto ballY = ball->centerYAnchor().constraintEqualTo(stage->centerYAnchor());
    // The width is the base size (a third of the stage's height) plus the constant z sets; it
    // never goes below 0.
    auto ballWidth = ball->widthAnchor().constraintEqualTo(stage->heightAnchor(), 1.0 / 3, 0);
    // Below required, so when z pushes the width negative the required width of at least 0 wins
    // instead of conflicting; for example a stage height of 240 gives 80, and a constant of -120
    // would give -40, so the width becomes 0.
    ballWidth->setPriority(999);
    ballCenterXConstraint = ballX;
    ballCenterYConstraint = ballY;
    ballWidthConstraint = ballWidth;

    // Position sliders x, y, z.
    auto sliders = make<UI::View>();
    content->addSubview(sliders);
    std::vector<std::shared_ptr<UI::Slider>> positions;
    LayoutConstraint::activate({
        sliders->leadingAnchor().constraintEqualTo(content->leadingAnchor(), margin),
        sliders->trailingAnchor().constraintEqualTo(content->trailingAnchor(), -margin),
        sliders->bottomAnchor().constraintEqualTo(content->bottomAnchor(), -Theme::kSpace8),
        sliders->heightAnchor().constraintEqualToConstant(3 * 36),
    });
    // The label of the previous row; each row's label is placed under it.
    std::shared_ptr<UI::View> above;
    for (const char* axis : {"X", "Y", "Z"}) {
        auto label = axisLabel(axis);
        auto slider = SpeakerScene::positionSlider(std::string("positionSlider") + axis);
        // All three sliders share one action, which reads all three values at once.
        slider->addTarget(self, &Speaker3DVC::slidersArrayFor3DSpeakerControlsAction, UI::ControlEvent::ValueChanged);
        sliders->addSubview(label);
        sliders->addSubview(slider);
        LayoutConstraint::activate({
            label->leadingAnchor().constraintEqualTo(sliders->leadingAnchor()),
            label->widthAnchor().constraintEqualToConstant(24),
            label->heightAnchor().constraintEqualToConstant(36),
            above ? label->topAnchor().constraintEqualTo(above->bottomAnchor())
                  : label->topAnchor().constraintEqualTo(sliders->topAnchor()),
            slider->leadingAnchor().constraintEqualTo(label->trailingAnchor(), Theme::kSpace8),
            slider->trailingAnchor().constraintEqualTo(sliders->trailingAnchor()),
            slider->centerYAnchor().constraintEqualTo(label->centerYAnchor()),
            slider->heightAnchor().constraintEqualToConstant(32),
        });
        // Rows are added in X, Y, Z order, so index 0, 1, 2 of the collection give x, y, z.
        above = label;
        positions.push_back(slider);
    }
    slidersArrayFor3DSpeakerControls = positions;
    // The ball passes over the stage's edge but under the controls above and the sliders below.
    content->bringSubviewToFront(stage.get());
    content->bringSubviewToFront(controls.get());
    content->bringSubviewToFront(sliders.get());

    // The vertical chain runs header, art, name, controls, stage, sliders; the stage takes
    // whatever height is left, and a third of that height is the ball's base size.
    LayoutConstraint::activate({
        content->topAnchor().constraintEqualTo(header.bar->bottomAnchor()),
        content->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        content->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        bottom,
        art->topAnchor().constraintEqualTo(content->topAnchor(), Theme::kSpace8),
        art->centerXAnchor().constraintEqualTo(content->centerXAnchor()),
        art->widthAnchor().constraintEqualToConstant(132),
        art->heightAnchor().constraintEqualTo(art->widthAnchor()),
        name->topAnchor().constraintEqualTo(art->bottomAnchor(), Theme::kSpace12),
        name->leadingAnchor().constraintEqualTo(content->leadingAnchor(), margin),
        name->trailingAnchor().constraintEqualTo(content->trailingAnchor(), -margin),
        name->heightAnchor().constraintEqualToConstant(24),
        controls->topAnchor().constraintEqualTo(name->bottomAnchor(), Theme::kSpace8),
        controls->leadingAnchor().constraintEqualTo(content->leadingAnchor(), margin),
        controls->trailingAnchor().constraintEqualTo(content->trailingAnchor(), -margin),
        controls->heightAnchor().constraintEqualToConstant(92),
        progress->topAnchor().constraintEqualTo(controls->topAnchor()),
        progress->leadingAnchor().constraintEqualTo(controls->leadingAnchor()),
        progress->trailingAnchor().constraintEqualTo(controls->trailingAnchor()),
        progress->heightAnchor().constraintEqualToConstant(32),
        elapsed->topAnchor().constraintEqualTo(progress->bottomAnchor()),
        elapsed->leadingAnchor().constraintEqualTo(controls->leadingAnchor()),
        elapsed->widthAnchor().constraintEqualToConstant(80),
        elapsed->heightAnchor().constraintEqualToConstant(18),
        total->topAnchor().constraintEqualTo(progress->bottomAnchor()),
        total->trailingAnchor().constraintEqualTo(controls->trailingAnchor()),
        total->widthAnchor().constraintEqualToConstant(80),
        total->heightAnchor().constraintEqualToConstant(18),
        play->topAnchor().constraintEqualTo(progress->bottomAnchor(), Theme::kSpace4),
        play->centerXAnchor().constraintEqualTo(controls->centerXAnchor()),
        play->widthAnchor().constraintEqualToConstant(56),
        play->heightAnchor().constraintEqualToConstant(56),
        stage->topAnchor().constraintEqualTo(controls->bottomAnchor(), Theme::kSpace12),
        stage->leadingAnchor().constraintEqualTo(content->leadingAnchor(), margin),
        stage->trailingAnchor().constraintEqualTo(content->trailingAnchor(), -margin),
        stage->bottomAnchor().constraintEqualTo(sliders->topAnchor(), -Theme::kSpace12),
        across->leadingAnchor().constraintEqualTo(stage->leadingAnchor(), Theme::kSpace16),
        across->trailingAnchor().constraintEqualTo(stage->trailingAnchor(), -Theme::kSpace16),
        across->centerYAnchor().constraintEqualTo(stage->centerYAnchor()),
        across->heightAnchor().constraintEqualToConstant(1),
        down->topAnchor().constraintEqualTo(stage->topAnchor(), Theme::kSpace16),
        down->bottomAnchor().constraintEqualTo(stage->bottomAnchor(), -Theme::kSpace16),
        down->centerXAnchor().constraintEqualTo(stage->centerXAnchor()),
        down->widthAnchor().constraintEqualToConstant(1),
        ballX,
        ballY,
        ballWidth,
        ball->widthAnchor().constraintGreaterThanOrEqualToConstant(0),
        ball->heightAnchor().constraintEqualTo(ball->widthAnchor()),
    });

    // The speaker panel: a sheet from the bottom edge, hidden until the toggle opens it.
    auto speakers = SpeakerScene::addSpeakerPanel(*root, margin);
    // The panel, its pad and its height constraint come from the helper; connectSpeakerPad wires
    // the pad's buttons to this controller.
    musicView = speakers.panel;
    connectSpeakerPad(self, speakers.pad);
    // boomMusicClic swaps this constraint's multiplier to open or close the panel.
    viewGeight = speakers.height;
}

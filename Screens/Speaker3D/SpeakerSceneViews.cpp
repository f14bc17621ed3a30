/*
 * Builds the shared 3D-audio views in code, each through make so that it takes part in constraint
 * layout: icon buttons, the header bar, time labels, the position slider, and the speaker pad
 * inside a card panel. makePad places seven speaker buttons on a circle around a listener image,
 * with a radius of 0.4 of the pad's side. It uses hidden guide views to turn fractions of the
 * pad's size into positions. addSpeakerPanel wraps that pad in a clipped card and hands back its
 * height constraint so the caller can open and close it.
 */
#include "Screens/Speaker3D/SpeakerSceneViews.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/LayoutAnchor.h"
#include "Toolkit/Theme.h"

#include <cmath>

namespace SpeakerScene {

using UI::LayoutConstraint;

std::shared_ptr<UI::Button> iconButton(const std::string& image, const std::string& identifier)
{
    auto b = make<UI::Button>();
    b->setImage(UI::Image::named(image));
    b->setAccessibilityIdentifier(identifier);
    // The width may grow for a wider image but never drops below the touch target, while the
    // height is pinned to it.
    LayoutConstraint::activate({b->widthAnchor().constraintGreaterThanOrEqualToConstant(Theme::kMinTouchTarget),
                                b->heightAnchor().constraintEqualToConstant(Theme::kMinTouchTarget)});
    return b;
}

Header addHeader(UI::View& root, const std::shared_ptr<UI::View>& rootPtr, const std::string& title,
                 const std::vector<std::shared_ptr<UI::Button>>& trailing)
{
    Header h;
    h.bar = make<UI::View>();
    h.bar->setAccessibilityIdentifier("headerBar");
    root.addSubview(h.bar);
    h.back = iconButton("road_back", "backButton");
    h.bar->addSubview(h.back);
    h.title = make<UI::Label>();
    h.title->setText(title);
    h.title->setFont(Theme::title());
    h.title->setTextColor(Theme::textPrimary());
    h.title->setTextAlignment(UI::TextAlignment::Center);
    h.title->setAccessibilityIdentifier("headerTitle");
    h.bar->addSubview(h.title);
    const auto guide = rootPtr->safeAreaLayoutGuide();
    // The title is centred in the bar and narrowed by 2 × (2 × kMinTouchTarget + 16), which leaves
    // room for two icon buttons and spacing on each side; with a 44-point target the title is 208
    // points narrower than the bar. The back button gets only a width here, because its height
    // comes from iconButton.
    Constraints c{
        h.bar->topAnchor().constraintEqualTo(guide.topAnchor()),
        h.bar->leadingAnchor().constraintEqualTo(rootPtr->leadingAnchor()),
        h.bar->trailingAnchor().constraintEqualTo(rootPtr->trailingAnchor()),
        h.bar->heightAnchor().constraintEqualToConstant(kHeaderHeight),
        h.back->leadingAnchor().constraintEqualTo(h.bar->leadingAnchor(), Theme::kSpace8),
        h.back->centerYAnchor().constraintEqualTo(h.bar->centerYAnchor()),
        h.back->widthAnchor().constraintEqualToConstant(Theme::kMinTouchTarget),
        h.title->centerXAnchor().constraintEqualTo(h.bar->centerXAnchor()),
        h.title->centerYAnchor().constraintEqualTo(h.bar->centerYAnchor()),
        h.title->widthAnchor().constraintEqualTo(h.bar->widthAnchor(), 1, -2 * (Theme::kMinTouchTarget * 2 + 16)),
        h.title->heightAnchor().constraintEqualToConstant(28),
    };
    // Trailing buttons are chained from right to left: the first sits kSpace8 in from the bar's
    // trailing edge, and each later one sits kSpace4 before the previous one's leading edge.
    std::shared_ptr<UI::View> previous;
    for (const auto& b : trailing) {
        h.bar->addSubview(b);
        c.push_back(b->centerYAnchor().constraintEqualTo(h.bar->centerYAnchor()));
        c.push_back(b->widthAnchor().constraintEqualToConstant(Theme::kMinTouchTarget));
        c.push_back(previous ? b->trailingAnchor().constraintEqualTo(previous->leadingAnchor(), -Theme::kSpace4)
                             : b->trailingAnchor().constraintEqualTo(h.bar->trailingAnchor(), -Theme::kSpace8));
        previous = b;
    }
    LayoutConstraint::activate(c);
    return h;
}

std::shared_ptr<UI::Label> timeLabel(const std::string& identifier, UI::TextAlignment alignment)
{
    auto l = make<UI::Label>();
    l->setFont(Theme::captionDigits());
    l->setTextColor(Theme::textSecondary());
    l->setTextAlignment(alignment);
    l->setText("00:00");
    l->setAccessibilityIdentifier(identifier);
    return l;
}

void styleProgressSlider(UI::Slider& slider)
{
    slider.setMinimumTrackTintColor(Theme::accentStart());
    slider.setMaximumTrackTintColor(Theme::hairline());
    slider.setThumbTintColor(Theme::textPrimary());
}

std::shared_ptr<UI::Slider> positionSlider(const std::string& identifier)
{
    auto s = make<UI::Slider>();
    s->setMinimumValue(-10);
    s->setMaximumValue(10);
    s->setValue(0);
    // The slider is styled first and then given accentEnd as its left track colour, so the order
    // of these two calls decides which accent shows.
    styleProgressSlider(*s);
    s->setMinimumTrackTintColor(Theme::accentEnd());
    s->setAccessibilityIdentifier(identifier);
    return s;
}

namespace {

// A circle whose radius follows its width.
class RoundView : public UI::View {
public:
    void layoutSubviews() override
    {
        UI::View::layoutSubviews();
        // The radius is recomputed on every layout pass so it stays half the current width; since
        // the height is tied to the width, the view stays a circle as the pad resizes.
        layer().setCornerRadius(bounds().width() / 2);
    }
};

// The speakers' circle radius as a fraction of the pad's side; the outer ring's diameter is twice
// this (0.8 of the side) and the inner ring's diameter equals it (0.4).
constexpr double kRingRadius = 0.4; // of the pad's side
constexpr double kSpeakerSide = 56;

std::shared_ptr<UI::Button> speakerButton(const std::string& identifier)
{
    auto b = make<UI::Button>();
    b->setImage(UI::Image::named("road_speaker_off"));
    // Both Selected and Selected plus Highlighted get the lit image, so a speaker that is on keeps
    // its lit look while being touched.
    b->setImage(UI::Image::named("road_speaker_on"), UI::ControlState::Selected);
    b->setImage(UI::Image::named("road_speaker_on"), UI::ControlState::Selected | UI::ControlState::Highlighted);
    b->setAccessibilityIdentifier(identifier);
    return b;
}

} // namespace

Pad makePad()
{
    Pad p;
    p.view = make<UI::View>();
    p.view->setAccessibilityIdentifier("speakerPad");

    // Two faint rings around the listener: the room the speakers stand in.
    std::vector<std::shared_ptr<UI::View>> rings;
    // The outer ring comes first at 0.8 of the pad's width across, then the inner ring at 0.4;
    // both are kept square by height = width, and neither takes touches.
    for (double fraction : {2 * kRingRadius, kRingRadius}) {
        auto ring = make<RoundView>();
        ring->layer().setBorderWidth(1);
        ring->layer().setBorderColor(Theme::hairline());
        ring->setUserInteractionEnabled(false);
        p.view->addSubview(ring);
        rings.push_back(ring);
        LayoutConstraint::activate({
            ring->centerXAnchor().constraintEqualTo(p.view->centerXAnchor()),
            ring->centerYAnchor().constraintEqualTo(p.view->centerYAnchor()),
            ring->widthAnchor().constraintEqualTo(p.view->widthAnchor(), fraction, 0),
            ring->heightAnchor().constraintEqualTo(ring->widthAnchor()),
        });
    }
    // The listener is a fixed 48-point image at the pad's centre, added after the rings so it
    // draws above them.
    auto listener = make<UI::ImageView>();
    listener->setImage(UI::Image::named("road_listener"));
    listener->setContentMode(UI::ContentMode::ScaleAspectFit);
    listener->setAccessibilityIdentifier("listener");
    p.view->addSubview(listener);
    LayoutConstraint::activate({
        listener->centerXAnchor().constraintEqualTo(p.view->centerXAnchor()),
        listener->centerYAnchor().constraintEqualTo(p.view->centerYAnchor()),
        listener->widthAnchor().constraintEqualToConstant(48),
        listener->heightAnchor().constraintEqualToConstant(48),
    });

    p.frontLeft = speakerButton("topLeftBtn");
    p.frontRight = speakerButton("topRightBtn");
    p.left = speakerButton("leftBtn");
    p.right = speakerButton("rightBtn");
    p.rearLeft = speakerButton("bottomLeft");
    p.rearRight = speakerButton("bottomRight");
    p.rear = speakerButton("backSliide");
    // Directions on the outer ring, clockwise from the front: (x, y) as fractions of the radius.
    const double d = std::sqrt(0.5);
    const std::vector<std::pair<std::shared_ptr<UI::Button>, std::pair<double, double>>> places{
        {p.frontLeft, {-d, -d}}, {p.frontRight, {d, -d}}, {p.left, {-1, 0}}, {p.right, {1, 0}},
        {p.rearLeft, {-d, d}},   {p.rearRight, {d, d}},   {p.rear, {0, 1}},
    };
    // Example on a 340-point pad: front-left is at (-0.7071, -0.7071), so the across guide is (0.5
    // - 0.2828) × 340 ≈ 73.8 wide and the down guide is as tall, which centres the button at
    // (73.8, 73.8). Rear at (0, 1) gives 170 across and 0.9 × 340 = 306 down.
    for (const auto& [button, at] : places) {
        p.view->addSubview(button);
        // Two invisible guides from the pad's top-left corner end where the button's centre is:
        // the pad's centre moved by the direction times the ring's radius (0.4 of the side).
        auto across = make<UI::View>();
        auto down = make<UI::View>();
        // The guides are hidden and ignore touches, so they neither draw nor block taps on the
        // speakers.
        for (const auto& guide : {across, down}) {
            guide->setHidden(true);
            guide->setUserInteractionEnabled(false);
            p.view->addSubview(guide);
        }
        LayoutConstraint::activate({
            across->leadingAnchor().constraintEqualTo(p.view->leadingAnchor()),
            across->topAnchor().constraintEqualTo(p.view->topAnchor()),
            across->heightAnchor().constraintEqualToConstant(1),
            across->widthAnchor().constraintEqualTo(p.view->widthAnchor(), 0.5 + at.first * kRingRadius, 0),
            down->leadingAnchor().constraintEqualTo(p.view->leadingAnchor()),
            down->topAnchor().constraintEqualTo(p.view->topAnchor()),
            down->widthAnchor().constraintEqualToConstant(1),
            down->heightAnchor().constraintEqualTo(p.view->heightAnchor(), 0.5 + at.second * kRingRadius, 0),
            button->widthAnchor().constraintEqualToConstant(kSpeakerSide),
            button->heightAnchor().constraintEqualToConstant(kSpeakerSide),
            button->centerXAnchor().constraintEqualTo(across->trailingAnchor()),
            button->centerYAnchor().constraintEqualTo(down->bottomAnchor()),
        });
    }
    // Keeps the pad square so the same fractions trace a true circle along both axes; callers only
    // need to fix its width.
    LayoutConstraint::activate({p.view->heightAnchor().constraintEqualTo(p.view->widthAnchor())});
    return p;
}

SpeakerPanel addSpeakerPanel(UI::View& root, double margin)
{
    SpeakerPanel p;
    auto panel = make<UI::View>();
    panel->setBackgroundColor(Theme::raisedSurface());
    panel->layer().setCornerRadius(Theme::kRadiusCard);
    panel->layer().setBorderWidth(1);
    panel->layer().setBorderColor(Theme::hairline());
    panel->setClipsToBounds(true);
    panel->setAccessibilityIdentifier("musicView");
    root.addSubview(panel);
    auto panelTitle = make<UI::Label>();
    panelTitle->setText("Speakers");
    panelTitle->setFont(Theme::title());
    panelTitle->setTextColor(Theme::textPrimary());
    panelTitle->setTextAlignment(UI::TextAlignment::Center);
    panel->addSubview(panelTitle);
    auto hint = make<UI::Label>();
    hint->setText("Tap a speaker to switch it on or off");
    hint->setFont(Theme::caption());
    hint->setTextColor(Theme::textSecondary());
    hint->setTextAlignment(UI::TextAlignment::Center);
    panel->addSubview(hint);
    // The pad is fixed at 340 points wide below, and so is 340 tall. It is centred kSpace16 under
    // the hint and added to the panel, not to root.
    p.pad = makePad();
    panel->addSubview(p.pad.view);
    // The height starts at 0.001 of root's height, so the panel is nearly flat, and clipsToBounds
    // hides its title, hint and pad until the caller changes this constraint.
    p.height = panel->heightAnchor().constraintEqualTo(root.heightAnchor(), 0.001, 0);
    // The bottom edge sits kRadiusCard below root's bottom, which pushes the lower rounded corners
    // out of view so only the top corners show.
    LayoutConstraint::activate({
        panel->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
        panel->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
        panel->bottomAnchor().constraintEqualTo(root.bottomAnchor(), Theme::kRadiusCard),
        p.height,
        panelTitle->topAnchor().constraintEqualTo(panel->topAnchor(), Theme::kSpace24),
        panelTitle->leadingAnchor().constraintEqualTo(panel->leadingAnchor(), margin),
        panelTitle->trailingAnchor().constraintEqualTo(panel->trailingAnchor(), -margin),
        panelTitle->heightAnchor().constraintEqualToConstant(28),
        hint->topAnchor().constraintEqualTo(panelTitle->bottomAnchor(), Theme::kSpace4),
        hint->leadingAnchor().constraintEqualTo(panel->leadingAnchor(), margin),
        hint->trailingAnchor().constraintEqualTo(panel->trailingAnchor(), -margin),
        hint->heightAnchor().constraintEqualToConstant(18),
        p.pad.view->topAnchor().constraintEqualTo(hint->bottomAnchor(), Theme::kSpace16),
        p.pad.view->centerXAnchor().constraintEqualTo(panel->centerXAnchor()),
        p.pad.view->widthAnchor().constraintEqualToConstant(340),
    });
    p.panel = panel;
    return p;
}

} // namespace SpeakerScene

/*
 * Builds a settings page in code: a back button, then a scroll view holding a heading, a card with
 * the app's icon, name and version, and one row per permission with a status label and a switch.
 * Each switch writes its permission through PlatformPermissions and rewrites its status, and
 * refresh re-reads them all. loadView fills rows_ in rowInfos order. switchChanged uses one index
 * for both lists, so they must stay in step. showOver slides the page in from a window's right
 * edge and hide slides it back out, each inside an appearance transition.
 */
#include "Platform/UI/SettingsPage.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Switch.h"
#include "Platform/UI/SystemPageStyle.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cctype>

namespace UI {
namespace {

namespace S = SystemPageStyle;
using PlatformPermissions::Permission;

// id goes into the accessibility identifiers and the log line; icon is an image name; tile colours
// the square behind it.
struct RowInfo {
    Permission permission;
    const char* id;
    const char* title;
    const char* icon;
    Color tile;
};

const std::vector<RowInfo>& rowInfos()
{
    // Built once; its order is the on-screen row order and the index switchChanged receives.
    static const std::vector<RowInfo> rows = {
        {Permission::MusicLibrary, "music", "Media & Music Library", "settings_music", Color::rgb(0.98, 0.18, 0.33)},
        {Permission::Notifications, "notifications", "Notifications", "settings_bell", Color::rgb(0.92, 0.23, 0.2)},
        {Permission::Tracking, "tracking", "Allow Tracking", "settings_tracking", Color::rgb(0.37, 0.36, 0.9)},
        {Permission::Photos, "photos", "Photos", "settings_photos", Color::rgb(0.85, 0.5, 0.05)},
    };
    return rows;
}

std::string statusText(Permission permission)
{
    // A grant wins; a permission decided but not granted reads "Not allowed", an undecided one
    // "Not asked yet".
    if (PlatformPermissions::isGranted(permission)) return "Allowed";
    if (PlatformPermissions::isDetermined(permission)) return "Not allowed";
    return "Not asked yet";
}

} // namespace

SettingsPage::SettingsPage()
{
    setTitle("Settings");
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::loadView()
{
    // Without a key window the page assumes a 390 x 844 point screen and no safe area.
    const Rect screen = Window::keyWindow() ? Window::keyWindow()->bounds() : Rect{0, 0, 390, 844};
    const EdgeInsets safe = Window::keyWindow() ? Window::keyWindow()->safeAreaInsets() : EdgeInsets{};
    auto root = std::make_shared<View>(screen);
    root->setAccessibilityIdentifier("settingsPage");
    root->setBackgroundColor(S::background());
    setView(root);

    // Content no wider than 600 points, centred (tablets).
    const double contentWidth = std::min(screen.width() - 2 * S::kMargin, 600.0);
    // Wide screens centre the column: where the margins leave more than 600 points, an 820-point
    // screen gives left = (820 - 600) / 2 = 110.
    const double left = (screen.width() - contentWidth) / 2;
    // Starts 4 points below the top safe area.
    double y = safe.top + 4;

    auto back = Button::make(ButtonType::Custom);
    back->setAccessibilityIdentifier("settingsBackButton");
    back->setFrame({left - 8, y, 150, 44});
    back->setImage(Image::named("chevron_left"));
    back->setTitle("Thrumbelt");
    back->setTitleColor(S::accent());
    back->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    // Captured weakly by the actions: the button lives in the page's view, so a strong capture
    // would keep the page alive through its own view.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    back->addAction(
        [weakSelf](Control&, const Event*) {
            // weak_from_this yields a ViewController; this page is a SettingsPage.
            auto self = std::static_pointer_cast<SettingsPage>(weakSelf.lock());
            if (self && self->onClose) self->onClose();
        },
        ControlEvent::TouchUpInside);
    root->addSubview(back);
    // The 44-point button plus 4 points of gap.
    y += 48;

    // The scroll view fills the screen below the button; cy then counts in its content coordinates
    // from 0.
    auto scroll = std::make_shared<ScrollView>(Rect{0, y, screen.width(), screen.height() - y});
    root->addSubview(scroll);
    double cy = 0;

    auto heading = S::label("Settings", S::largeTitle(), S::primaryText());
    heading->setFrame({left, cy, contentWidth, 41});
    scroll->addSubview(heading);
    cy += 41 + 16;

    // The app's own card: icon, name, version.
    auto appCard = std::make_shared<View>(Rect{left, cy, contentWidth, 84});
    appCard->setBackgroundColor(S::surface());
    appCard->layer().setCornerRadius(S::kCardRadius);
    auto icon = std::make_shared<ImageView>(SystemPageStyle::appIcon());
    icon->setFrame({12, 12, 60, 60});
    appCard->addSubview(icon);
    // The bundle's display name, or a fixed fallback, is reused in the section header and the
    // footer.
    const std::string name = Foundation::Bundle::main().infoValue("CFBundleDisplayName").value_or("Thrumbelt");
    auto appName = S::label(name, S::title(), S::primaryText());
    appName->setFrame({84, 16, contentWidth - 96, 28});
    appCard->addSubview(appName);
    const std::string version = Foundation::Bundle::main().infoValue("CFBundleShortVersionString").value_or("");
    // With no version string the subtitle shows a tagline instead of a version.
    auto appVersion = S::label(version.empty() ? "Music booster" : "Version " + version, S::subtitle(),
                                S::secondaryText());
    appVersion->setFrame({84, 46, contentWidth - 96, 20});
    appCard->addSubview(appVersion);
    scroll->addSubview(appCard);
    cy += 84 + 24;

    // Upper case, as a phone's section headers are.
    std::string upperName;
    // Each char goes through unsigned char because std::toupper is undefined for negative values
    // other than EOF.
    for (char c : name) upperName += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto section = S::label("ALLOW " + upperName + " TO ACCESS", S::caption(), S::secondaryText());
    section->setFrame({left + 16, cy, contentWidth - 32, 18});
    scroll->addSubview(section);
    cy += 18 + 8;

    constexpr double kRowHeight = 64;
    const auto& infos = rowInfos();
    // One card holds every row at 64 points each; clipping lets the corner radius cut the first
    // and last rows.
    auto card = std::make_shared<View>(Rect{left, cy, contentWidth, kRowHeight * infos.size()});
    card->setBackgroundColor(S::surface());
    card->layer().setCornerRadius(S::kCardRadius);
    card->setClipsToBounds(true);
    // Cleared so that loading the view again does not keep rows from the old view.
    rows_.clear();
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const auto& info = infos[i];
        const double ry = kRowHeight * static_cast<double>(i);
        // A 32-point tile 16 points from the row's top is centred in the 64-point row.
        auto tile = std::make_shared<View>(Rect{16, ry + 16, 32, 32});
        tile->setBackgroundColor(info.tile);
        tile->layer().setCornerRadius(8);
        auto glyph = std::make_shared<ImageView>(Image::named(info.icon));
        glyph->setFrame({6, 6, 20, 20});
        tile->addSubview(glyph);
        card->addSubview(tile);

        auto title = S::label(info.title, S::body(), S::primaryText());
        // 80 points on the right are kept clear for the switch.
        title->setFrame({62, ry + 12, contentWidth - 62 - 80, 22});
        card->addSubview(title);
        auto status = S::label(statusText(info.permission), S::caption(), S::secondaryText());
        status->setAccessibilityIdentifier(std::string("settingsStatus.") + info.id);
        status->setFrame({62, ry + 36, contentWidth - 62 - 80, 16});
        card->addSubview(status);

        auto toggle = std::make_shared<Switch>();
        toggle->setAccessibilityIdentifier(std::string("settingsSwitch.") + info.id);
        // The 51 x 31 switch sits 16 points from the right edge and (64 - 31) / 2 = 16.5 points
        // from the row's top.
        toggle->setFrame({contentWidth - 16 - 51, ry + (kRowHeight - 31) / 2, 51, 31});
        toggle->setOnTintColor(S::accent());
        // Shows the grant at build time; changes made elsewhere appear only after refresh.
        toggle->setOn(PlatformPermissions::isGranted(info.permission));
        toggle->addAction(
            [weakSelf, i](Control&, const Event*) {
                if (auto self = std::static_pointer_cast<SettingsPage>(weakSelf.lock())) self->switchChanged(i);
            },
            ControlEvent::ValueChanged);
        card->addSubview(toggle);
        rows_.push_back({info.permission, toggle, status});

        // Separators go between rows only, starting at x = 62 to line up with the text.
        if (i + 1 < infos.size()) {
            auto line = std::make_shared<View>(Rect{62, ry + kRowHeight - 1, contentWidth - 62, 1});
            line->setBackgroundColor(S::hairline());
            card->addSubview(line);
        }
    }
    scroll->addSubview(card);
    cy += card->frame().height() + 8;

    auto footer = S::label("Changes take effect when you return to " + name + ".", S::caption(), S::secondaryText());
    footer->setNumberOfLines(0);
    footer->setFrame({left + 16, cy, contentWidth - 32, 36});
    scroll->addSubview(footer);
    cy += 36 + 24;
    // The height is the accumulated cy; the width equals the scroll view's own, so nothing scrolls
    // sideways.
    scroll->setContentSize({screen.width(), cy});
}

void SettingsPage::refresh()
{
    for (auto& row : rows_) {
        // Re-reads every permission, for changes made outside this page.
        row.toggle->setOn(PlatformPermissions::isGranted(row.permission));
        row.status->setText(statusText(row.permission));
    }
}

void SettingsPage::switchChanged(std::size_t index)
{
    // Ignores an index outside the rows loadView built.
    if (index >= rows_.size()) return;
    auto& row = rows_[index];
    const bool on = row.toggle->isOn();
    PlatformPermissions::setGranted(row.permission, on);
    // rowInfos and rows_ share the index, so this names the same row.
    Foundation::platformLog("settings", std::string(rowInfos()[index].id) + (on ? " allowed" : " not allowed"));
    row.status->setText(statusText(row.permission));
}

void SettingsPage::showOver(Window& window)
{
    auto root = view();
    const Rect bounds = window.bounds();
    // Starts one window width to the right, off screen, and slides to fill the window.
    root->setFrame({bounds.width(), 0, bounds.width(), bounds.height()});
    window.addSubview(root);
    // The transition begins before the slide and ends in its completion, which holds the page
    // weakly.
    beginAppearanceTransition(true, true);
    View::animate(0.35, [root, bounds] { root->setFrame(bounds); },
                  [weak = weak_from_this()](bool) {
                      if (auto self = weak.lock()) self->endAppearanceTransition();
                  });
}

void SettingsPage::hide(std::function<void()> hidden)
{
    auto root = viewIfLoaded();
    // Nothing to slide when the view is not loaded or not shown; hidden still runs, later on the
    // main queue, not inside this call.
    if (!root || !root->superview()) {
        if (hidden) Foundation::DispatchQueue::main().async(std::move(hidden));
        return;
    }
    // The slide ends at x = width, where showOver starts.
    const Rect frame = root->frame();
    beginAppearanceTransition(false, true);
    // The slide's completion is held by the animation on the page's own view: it holds the page
    // and its view weakly, or the three would keep each other alive whenever the slide never ends.
    View::animate(0.35, [root, frame] { root->setFrame({frame.width(), 0, frame.width(), frame.height()}); },
                  [weak = weak_from_this(), weakRoot = std::weak_ptr<View>(root), hidden = std::move(hidden)](bool) {
                      // The view leaves its superview only after the slide; then the transition
                      // ends and the caller's callback runs.
                      if (auto view = weakRoot.lock()) view->removeFromSuperview();
                      if (auto self = weak.lock()) self->endAppearanceTransition();
                      if (hidden) hidden();
                  });
}

} // namespace UI

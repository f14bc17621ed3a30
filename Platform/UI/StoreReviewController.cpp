#include "Platform/UI/StoreReviewController.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Foundation/WallClock.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/SystemPageStyle.h"
#include "Platform/UI/Window.h"

#include <QJsonArray>
#include <QJsonObject>

#include <filesystem>
#include <memory>
#include <vector>

namespace UI {
namespace {
namespace S = SystemPageStyle;

std::weak_ptr<View> gCard;
int gLastRating = 0;

Foundation::SettingsFile& reviewFile()
{
    return Foundation::SettingsFile::at(StoreReviewController::filePath());
}

std::vector<double> readShownTimes()
{
    std::vector<double> times;
    for (const auto& v : reviewFile().read().value("shown").toArray()) {
        if (v.isDouble()) times.push_back(v.toDouble());
    }
    return times;
}

// Records the times the card was shown; the file's other members are kept.
void writeShownTimes(const std::vector<double>& times)
{
    QJsonArray list;
    for (double t : times) list.append(t);
    reviewFile().update([&](QJsonObject& root) { root.insert("shown", list); });
}

// Times within the last 365 days (times in the future, from a clock set back, count as well).
std::vector<double> recentTimes()
{
    const double now = Foundation::WallClock::secondsSinceEpoch();
    std::vector<double> recent;
    for (double t : readShownTimes()) {
        if (now - t < StoreReviewController::kQuotaWindowSeconds) recent.push_back(t);
    }
    return recent;
}

// A centred label of as many lines as the text needs.
std::shared_ptr<Label> makeLabel(const std::string& text, const Font& font, const Color& color)
{
    auto label = S::label(text, font, color);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    return label;
}

void closeCard(int rating)
{
    auto overlay = gCard.lock();
    if (!overlay) return;
    gCard.reset();
    if (rating > 0) {
        gLastRating = rating;
        Foundation::platformLog("review", "rated " + std::to_string(rating));
    } else {
        Foundation::platformLog("review", "not now");
    }
    View::animate(0.2, [overlay] { overlay->setAlpha(0); }, [overlay](bool) { overlay->removeFromSuperview(); });
}

std::shared_ptr<View> buildCard(const Rect& bounds)
{
    auto overlay = std::make_shared<View>(bounds);
    overlay->setBackgroundColor(Color::rgb(0, 0, 0, 0.55));

    const double width = 280, height = 268;
    auto card = std::make_shared<View>(Rect{(bounds.width() - width) / 2, (bounds.height() - height) / 2, width, height});
    card->setAccessibilityIdentifier("reviewCard");
    card->setBackgroundColor(S::raised());
    card->layer().setCornerRadius(S::kCardRadius);
    card->setClipsToBounds(true);
    overlay->addSubview(card);

    auto icon = std::make_shared<ImageView>(Image::named("platform_app_icon"));
    icon->setFrame({(width - 56) / 2, 20, 56, 56});
    card->addSubview(icon);
    const std::string name = Foundation::Bundle::main().infoValue("CFBundleDisplayName").value_or("Thrumbelt");
    auto title = makeLabel("Enjoying " + name + "?", S::bodyBold(), S::primaryText());
    title->setFrame({16, 86, width - 32, 22});
    card->addSubview(title);
    auto message = makeLabel("Tap a star to rate it on the App Store.", S::caption(), S::secondaryText());
    message->setFrame({16, 110, width - 32, 18});
    card->addSubview(message);

    // Held weakly: each star's action holds the list, so strong entries would keep the card alive.
    auto stars = std::make_shared<std::vector<std::weak_ptr<Button>>>();
    auto rating = std::make_shared<int>(0);
    auto notNow = Button::make(ButtonType::Custom);
    auto submit = Button::make(ButtonType::Custom);
    const double starSize = 44, starsLeft = (width - 5 * starSize) / 2;
    for (int i = 1; i <= 5; ++i) {
        auto star = Button::make(ButtonType::Custom);
        star->setAccessibilityIdentifier("reviewStar" + std::to_string(i));
        star->setImage(Image::named("star_empty"));
        star->setFrame({starsLeft + (i - 1) * starSize, 142, starSize, starSize});
        std::weak_ptr<Button> weakSubmit = submit;
        star->addAction([stars, rating, i, weakSubmit](Control&, const Event*) {
            *rating = i;
            for (int k = 0; k < static_cast<int>(stars->size()); ++k) {
                if (auto star = (*stars)[static_cast<std::size_t>(k)].lock()) {
                    star->setImage(Image::named(k < i ? "star_filled" : "star_empty"));
                }
            }
            if (auto s = weakSubmit.lock()) s->setEnabled(true);
        }, ControlEvent::TouchUpInside);
        stars->push_back(star);
        card->addSubview(star);
    }

    auto line = std::make_shared<View>(Rect{0, 202, width, 1});
    line->setBackgroundColor(S::hairline());
    card->addSubview(line);
    auto divider = std::make_shared<View>(Rect{width / 2, 203, 1, 65});
    divider->setBackgroundColor(S::hairline());
    card->addSubview(divider);

    notNow->setAccessibilityIdentifier("reviewNotNow");
    notNow->setTitle("Not Now");
    notNow->setTitleColor(S::accent());
    notNow->setFrame({0, 203, width / 2, 65});
    notNow->addAction([](Control&, const Event*) { closeCard(0); }, ControlEvent::TouchUpInside);
    card->addSubview(notNow);

    submit->setAccessibilityIdentifier("reviewSubmit");
    submit->setTitle("Submit");
    submit->setTitleColor(S::accent());
    submit->setTitleColor(S::tertiaryText(), ControlState::Disabled);
    if (submit->titleLabel()) submit->titleLabel()->setFont(S::bodyBold());
    submit->setEnabled(false);
    submit->setFrame({width / 2 + 1, 203, width / 2 - 1, 65});
    submit->addAction([rating](Control&, const Event*) { closeCard(*rating); }, ControlEvent::TouchUpInside);
    card->addSubview(submit);
    return overlay;
}

} // namespace

std::string StoreReviewController::filePath()
{
    return Foundation::AppDirectories::library() + "/Preferences/platform-review.json";
}

void StoreReviewController::requestReview()
{
    if (isShowing()) {
        Foundation::platformLog("review", "a card is showing; ignored");
        return;
    }
    auto recent = recentTimes();
    if (static_cast<int>(recent.size()) >= kMaxPromptsPerYear) {
        Foundation::platformLog("review", "quota reached; ignored");
        return;
    }
    Window* window = Window::keyWindow();
    if (!window) {
        Foundation::platformLog("review", "no window; ignored");
        return;
    }
    recent.push_back(Foundation::WallClock::secondsSinceEpoch());
    writeShownTimes(recent);
    auto overlay = buildCard(window->bounds());
    overlay->setAlpha(0);
    window->addSubview(overlay);
    gCard = overlay;
    Foundation::platformLog("review", "card shown");
    View::animate(0.2, [overlay] { overlay->setAlpha(1); });
}

bool StoreReviewController::isShowing()
{
    return !gCard.expired();
}

int StoreReviewController::promptsInLastYear()
{
    return static_cast<int>(recentTimes().size());
}

int StoreReviewController::lastRating()
{
    return gLastRating;
}

void StoreReviewController::resetForTesting()
{
    if (auto card = gCard.lock()) card->removeFromSuperview();
    gCard.reset();
    gLastRating = 0;
    std::error_code ec;
    std::filesystem::remove(filePath(), ec);
}

} // namespace UI

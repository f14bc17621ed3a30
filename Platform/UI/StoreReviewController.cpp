/*
 * Shows an in-app rating card at most once per app version and within a yearly quota, keeping its
 * history in a JSON settings file. requestReview checks the file and a key window, then queues the
 * card behind other system dialogs. When its turn comes, the show time is recorded and a dimmed
 * overlay with five stars, Not Now and Submit fades into the key window. closeCard records the
 * rated version, fades the overlay out and ends its turn in the queue. File-scope globals hold the
 * showing card, the last rating, whether a card waits, and a generation that resetForTesting bumps
 * to drop a queued card.
 */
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
#include "Platform/UI/SystemDialogQueue.h"
#include "Platform/UI/SystemPageStyle.h"
#include "Platform/UI/Window.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace UI {
namespace {
namespace S = SystemPageStyle;

// Held weakly, so the window's view tree owns the overlay; an expired pointer means no card is
// showing.
std::weak_ptr<View> gCard;
int gLastRating = 0;
bool gWaiting = false;         // a card waits for its turn behind another system dialog
std::uint64_t gGeneration = 0; // a reset drops the card waiting

// Every read and write goes to the one settings file at filePath().
Foundation::SettingsFile& reviewFile()
{
    return Foundation::SettingsFile::at(StoreReviewController::filePath());
}

// What the settings file keeps: when the card was shown, and the version the person rated.
struct Record {
    std::vector<double> shown;
    std::string ratedVersion;
};

Record readRecord()
{
    Record record;
    const QJsonObject root = reviewFile().read();
    // Entries in "shown" that are not numbers are skipped, and a missing member gives an empty
    // list or an empty version.
    for (const auto& v : root.value("shown").toArray()) {
        if (v.isDouble()) record.shown.push_back(v.toDouble());
    }
    record.ratedVersion = root.value("ratedVersion").toString().toStdString();
    return record;
}

// Records the card's times and the rated version; the file's other members are kept.
void writeRecord(const Record& record)
{
    QJsonArray list;
    for (double t : record.shown) list.append(t);
    reviewFile().update([&](QJsonObject& root) {
        root.insert("shown", list);
        // An empty version leaves any stored ratedVersion in place, so writing the shown times
        // never erases a rating. It also means an empty current version is never stored as rated.
        if (!record.ratedVersion.empty()) root.insert("ratedVersion", QString::fromStdString(record.ratedVersion));
    });
}

std::string currentVersion()
{
    return Foundation::Bundle::main().infoValue("CFBundleShortVersionString").value_or("");
}

// Times within the last 365 days (times in the future, from a clock set back, count as well).
std::vector<double> recentTimes(const Record& record)
{
    const double now = Foundation::WallClock::secondsSinceEpoch();
    std::vector<double> recent;
    for (double t : record.shown) {
        // The test is strict, so a time exactly one window old is dropped.
        if (now - t < StoreReviewController::kQuotaWindowSeconds) recent.push_back(t);
    }
    return recent;
}

// The dimmed overlay that holds the card. It ends the card's turn among the system dialogs when
// it closes, and at the latest when it goes (a window closed under it), so no dialog waits for ever.
class CardOverlay : public View {
public:
    CardOverlay(const Rect& frame, SystemDialogQueue::Finish finishTurn) : View(frame), finishTurn_(std::move(finishTurn)) {}
    // Destruction also ends the turn, for an overlay that goes away without closeCard.
    ~CardOverlay() override { endTurn(); }
    void endTurn()
    {
        if (finishTurn_) finishTurn_();
    }

private:
    SystemDialogQueue::Finish finishTurn_;
};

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
    auto overlay = std::dynamic_pointer_cast<CardOverlay>(gCard.lock());
    // Only the card still held in gCard can close. Once gCard is reset, a further tap returns
    // here, so a rating is recorded once.
    if (!overlay) return;
    gCard.reset();
    // A positive rating stores the current version as rated, which stops later requests for that
    // version. 0, from Not Now, writes nothing.
    if (rating > 0) {
        gLastRating = rating;
        Foundation::platformLog("review", "rated " + std::to_string(rating));
        Record record = readRecord();
        record.ratedVersion = currentVersion();
        writeRecord(record);
    } else {
        Foundation::platformLog("review", "not now");
    }
    // The overlay is captured strongly, so it lives through the 0.2 s fade. Its turn ends only
    // after it has left its superview.
    View::animate(0.2, [overlay] { overlay->setAlpha(0); }, [overlay](bool) {
        overlay->removeFromSuperview();
        overlay->endTurn();
    });
}

std::shared_ptr<View> buildCard(const Rect& bounds, SystemDialogQueue::Finish finishTurn)
{
    auto overlay = std::make_shared<CardOverlay>(bounds, std::move(finishTurn));
    overlay->setBackgroundColor(Color::rgb(0, 0, 0, 0.55));

    const double width = 280, height = 268;
    // The 280 × 268 card is centred in the window's bounds.
    auto card = std::make_shared<View>(Rect{(bounds.width() - width) / 2, (bounds.height() - height) / 2, width, height});
    card->setAccessibilityIdentifier("reviewCard");
    card->setBackgroundColor(S::raised());
    card->layer().setCornerRadius(S::kCardRadius);
    card->setClipsToBounds(true);
    overlay->addSubview(card);

    auto icon = std::make_shared<ImageView>(S::appIcon());
    icon->setAccessibilityIdentifier("reviewIcon");
    icon->setFrame({(width - 56) / 2, 20, 56, 56});
    card->addSubview(icon);
    const std::string name = Foundation::Bundle::main().infoValue("CFBundleDisplayName").value_or("Thrumbelt");
    auto title = makeLabel("Enjoying " + name + "?", S::bodyBold(), S::primaryText());
    title->setFrame({16, 86, width - 32, 22});
    card->addSubview(title);
    auto message = makeLabel("Tap a star to rate it on the Store.", S::caption(), S::secondaryText());
    message->setFrame({16, 110, width - 32, 18});
    card->addSubview(message);

    // Held weakly: each star's action holds the list, so strong entries would keep the card alive.
    auto stars = std::make_shared<std::vector<std::weak_ptr<Button>>>();
    // The chosen star, shared by the star actions and Submit; it stays 0 until a star is tapped.
    auto rating = std::make_shared<int>(0);
    auto notNow = Button::make(ButtonType::Custom);
    auto submit = Button::make(ButtonType::Custom);
    // Five 44-point stars are centred: (280 − 220) / 2 = 30, so star i starts at x = 30 + 44 (i −
    // 1).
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
                    // Tapping star i fills stars 1 to i and empties the rest: tapping star 3 fills
                    // indices 0, 1 and 2.
                    star->setImage(Image::named(k < i ? "star_filled" : "star_empty"));
                }
            }
            // Submit is enabled only after a star is tapped, so it can only send a rating from 1
            // to 5.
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
    // Not Now closes the card with rating 0.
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
    // Only one card at a time, whether it is showing or still queued.
    if (isShowing() || gWaiting) {
        Foundation::platformLog("review", "a card is showing; ignored");
        return;
    }
    const Record record = readRecord();
    // Ignored only when this exact version was rated, so a new version can be asked again.
    if (!record.ratedVersion.empty() && record.ratedVersion == currentVersion()) {
        Foundation::platformLog("review", "this version is rated; ignored");
        return;
    }
    // Once kMaxPromptsPerYear show times fall inside the window, no further card is queued.
    if (static_cast<int>(recentTimes(record).size()) >= kMaxPromptsPerYear) {
        Foundation::platformLog("review", "quota reached; ignored");
        return;
    }
    // Checked here and again when the turn comes, because the key window can change while the card
    // is queued.
    if (!Window::keyWindow()) {
        Foundation::platformLog("review", "no window; ignored");
        return;
    }
    gWaiting = true;
    // The generation is captured when the card is queued. A reset in between makes the turn end at
    // once without showing anything.
    SystemDialogQueue::enqueue("rating card", [generation = gGeneration](SystemDialogQueue::Finish finishTurn) {
        if (generation != gGeneration) return finishTurn();
        gWaiting = false;
        Window* window = Window::keyWindow();
        if (!window) {
            Foundation::platformLog("review", "no window; ignored");
            return finishTurn();
        }
        Record now = readRecord();
        // Old times are dropped as the new one is added, so the file keeps only times inside the
        // window.
        now.shown = recentTimes(now);
        now.shown.push_back(Foundation::WallClock::secondsSinceEpoch());
        writeRecord(now);
        // The overlay takes finishTurn, so the next queued dialog waits until this card closes or
        // its overlay is destroyed.
        auto overlay = buildCard(window->bounds(), std::move(finishTurn));
        overlay->setAlpha(0);
        window->addSubview(overlay);
        // gCard is set before the fade-in, so isShowing is true at once.
        gCard = overlay;
        Foundation::platformLog("review", "card shown");
        View::animate(0.2, [overlay] { overlay->setAlpha(1); });
    });
}

bool StoreReviewController::isShowing()
{
    return !gCard.expired();
}

int StoreReviewController::promptsInLastYear()
{
    return static_cast<int>(recentTimes(readRecord()).size());
}

int StoreReviewController::lastRating()
{
    return gLastRating;
}

void StoreReviewController::resetForTesting()
{
    // Removes a showing card without a fade and ends its turn. A queued card is dropped by the
    // generation bump below.
    if (auto card = std::dynamic_pointer_cast<CardOverlay>(gCard.lock())) {
        card->removeFromSuperview();
        card->endTurn();
    }
    gCard.reset();
    gWaiting = false;
    ++gGeneration;
    gLastRating = 0;
    std::error_code ec;
    // Errors from the removal, such as a missing file, are caught in ec and ignored.
    std::filesystem::remove(filePath(), ec);
}

} // namespace UI

/*
 * Builds the picker sheet in loadView, reads the authorized songs once into all_, and on each
 * search change derives visible_ from all_ through matches. reloadRows rebuilds every row from
 * visible_ and ticked_, so both searching and ticking end there. Picking or cancelling sets
 * finished_ and posts the delegate call to the main queue. The controller must be owned by a
 * std::shared_ptr (make), because its actions and posted calls hold weak references obtained from
 * shared_from_this.
 */
#include "Platform/Media/MediaPickerController.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Media/MediaQuery.h"
#include "Platform/UI/AttributedString.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/SheetTheme.h"
#include "Platform/UI/SheetViews.h"
#include "Platform/UI/TextField.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Media {

namespace {

namespace ST = UI::SheetTheme;

// Truncates to whole seconds and prints minutes:seconds, so 125.7 gives 2:05 and 3725 gives 62:05.
// There is no hour field. Zero, negative, NaN and infinite durations give an empty string, which
// reloadRows leaves out of the subtitle.
std::string durationText(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds)) return {};
    int total = static_cast<int>(seconds);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d:%02d", total / 60, total % 60);
    return buffer;
}

} // namespace

MediaPickerController::MediaPickerController(MediaType mediaTypes) : mediaTypes_(mediaTypes)
{
    setModalPresentationStyle(UI::ModalPresentationStyle::PageSheet);
}

MediaPickerController::~MediaPickerController() = default;

void MediaPickerController::setPrompt(std::string prompt)
{
    prompt_ = std::move(prompt);
    // Before the view loads, only prompt_ is kept; loadView copies it into the label.
    if (promptLabel_) {
        promptLabel_->setText(prompt_);
        if (auto v = viewIfLoaded()) v->setNeedsLayout();
    }
}

bool MediaPickerController::matches(const MediaItem& item, const std::string& query)
{
    // The newline stops a word from matching across the join of title and artist: title Blue with
    // artist Sky does not match esky. An empty query has no words, so it matches every item.
    QString haystack = QString::fromStdString(item.title().value_or("") + "\n" + item.artist().value_or(""));
    const QStringList words = QString::fromStdString(query).split(' ', Qt::SkipEmptyParts);
    for (const auto& word : words) {
        if (!haystack.contains(word, Qt::CaseInsensitive)) return false;
    }
    return true;
}

void MediaPickerController::loadView()
{
    // The default root view reports its layout passes (viewDidLayoutSubviews).
    ViewController::loadView();
    auto root = viewIfLoaded();
    root->setBackgroundColor(ST::sheet());
    // Actions hold only a weak reference, so subviews owned by the controller do not keep it
    // alive.
    std::weak_ptr<MediaPickerController> weak = std::static_pointer_cast<MediaPickerController>(shared_from_this());

    // The Done button exists only if multiple selection was on when the view loaded.
    header_ = std::make_shared<UI::SheetHeader>("musicPicker", "Songs", "Cancel",
                                                multiple_ ? std::optional<std::string>("Done") : std::nullopt);
    header_->cancelButton().addAction([weak](UI::Control&, const UI::Event*) {
        if (auto self = weak.lock()) self->cancel();
    }, UI::ControlEvent::TouchUpInside);
    if (auto* done = header_->actionButton()) {
        done->addAction([weak](UI::Control&, const UI::Event*) {
            if (auto self = weak.lock()) self->done();
        }, UI::ControlEvent::TouchUpInside);
    }
    root->addSubview(header_);

    promptLabel_ = std::make_shared<UI::Label>();
    promptLabel_->setFont(ST::subtitle());
    promptLabel_->setTextColor(ST::secondaryText());
    promptLabel_->setTextAlignment(UI::TextAlignment::Center);
    promptLabel_->setText(prompt_);
    promptLabel_->setAccessibilityIdentifier("musicPicker.prompt");
    root->addSubview(promptLabel_);

    searchField_ = std::make_shared<UI::TextField>();
    searchField_->setAccessibilityIdentifier("musicPicker.search");
    searchField_->setBackgroundColor(ST::card());
    searchField_->layer().setCornerRadius(ST::kControlRadius);
    searchField_->setFont(ST::body());
    searchField_->setTextColor(ST::primaryText());
    searchField_->setTintColor(ST::accentText());
    searchField_->setAttributedPlaceholder(
        UI::AttributedString("Search by title or artist", UI::TextAttributes().withForegroundColor(ST::secondaryText())));
    auto glass = std::make_shared<UI::ImageView>(
        UI::Image::named("sheet-search") ? UI::Image::named("sheet-search")->withRenderingMode(UI::ImageRenderingMode::AlwaysTemplate)
                                         : nullptr);
    glass->setTintColor(ST::secondaryText());
    glass->setContentMode(UI::ContentMode::Center);
    glass->setFrame({0, 0, 40, 20});
    searchField_->setLeftView(glass);
    searchField_->setLeftViewMode(UI::TextFieldViewMode::Always);
    searchField_->addAction([weak](UI::Control& c, const UI::Event*) {
        auto self = weak.lock();
        auto* field = dynamic_cast<UI::TextField*>(&c);
        if (self && field) self->setSearchText(field->text());
    }, UI::ControlEvent::EditingChanged);
    root->addSubview(searchField_);

    list_ = std::make_shared<UI::SheetList>();
    list_->setAccessibilityIdentifier("musicPicker.list");
    root->addSubview(list_);

    // The songs are read only here, so later library changes do not reach a picker that is already
    // loaded.
    all_ = MediaQuery::songs().items();
    // This message stays in place, because reloadRows replaces the empty message only when access
    // is granted.
    if (LibraryAuthorization::status() != AuthorizationStatus::Authorized) {
        list_->setEmptyMessage("Allow access to your music library in Settings to pick a song.");
    }
    Foundation::platformLog("Media.Picker", "songs " + std::to_string(all_.size()));
    reloadRows();
}

void MediaPickerController::viewDidLayoutSubviews()
{
    auto root = viewIfLoaded();
    if (!root || !header_) return;
    UI::Rect b = root->bounds();
    double y = UI::SheetHeader::kHeight;
    header_->setFrame({0, 0, b.width(), y});
    double m = ST::kMargin;
    // The prompt and search field are centred and capped at 600 wide. On an 800-wide sheet whose
    // margins leave more than 600, width is 600 and x is 100.
    double width = std::min(b.width() - 2 * m, 600.0);
    double x = (b.width() - width) / 2;
    promptLabel_->setHidden(prompt_.empty());
    if (!prompt_.empty()) {
        promptLabel_->setFrame({x, y + 8, width, 20});
        // The prompt takes 20 for the label plus 8 above and 4 below. The search field takes 40
        // plus 8 above and 8 below.
        y += 32;
    }
    searchField_->setFrame({x, y + 8, width, 40});
    y += 56;
    list_->setFrame({0, y, b.width(), std::max(0.0, b.height() - y)});
}

void MediaPickerController::setSearchText(const std::string& text)
{
    search_ = text;
    // Writes the field only when the text differs, so a call that comes from the field's own edit
    // action does not set the same text back into it.
    if (searchField_ && searchField_->text() != text) searchField_->setText(text);
    reloadRows();
}

void MediaPickerController::reloadRows()
{
    // visible_ is refiltered even before the view loads, so searchText and visibleItems work with
    // no list shown.
    visible_.clear();
    for (const auto& item : all_) {
        if (matches(*item, search_)) visible_.push_back(item);
    }
    if (!list_) return;
    if (LibraryAuthorization::status() == AuthorizationStatus::Authorized) {
        list_->setEmptyMessage(all_.empty() ? "No songs in your music library." : "No songs match your search.");
    }
    std::weak_ptr<MediaPickerController> weak = std::static_pointer_cast<MediaPickerController>(shared_from_this());
    std::vector<std::shared_ptr<UI::SheetRow>> rows;
    for (const auto& item : visible_) {
        std::string subtitle = item->artist().value_or("Unknown Artist");
        std::string length = durationText(item->playbackDuration());
        if (!length.empty()) subtitle += "  ·  " + length;
        auto row = std::make_shared<UI::SheetRow>("musicPicker.song." + std::to_string(item->persistentID()), "sheet-note",
                                                  item->title().value_or("Unknown"), subtitle);
        // Ticks are matched by pointer, so an item keeps its tick while the search hides it and
        // shows it again.
        row->setChecked(std::find(ticked_.begin(), ticked_.end(), item) != ticked_.end());
        std::weak_ptr<const MediaItem> weakItem = item;
        row->addAction([weak, weakItem](UI::Control&, const UI::Event*) {
            auto self = weak.lock();
            auto picked = weakItem.lock();
            if (self && picked) self->select(picked);
        }, UI::ControlEvent::TouchUpInside);
        rows.push_back(row);
    }
    // Matches are counted only while searching: 1 gives "1 Song" and 3 gives "3 Songs". With no
    // rows the section title is empty.
    std::string title = search_.empty() ? "All Songs" : std::to_string(visible_.size()) + (visible_.size() == 1 ? " Song" : " Songs");
    list_->setSections({{rows.empty() ? "" : title, rows}});
}

void MediaPickerController::select(const MediaItemPtr& item)
{
    if (finished_ || !item) return;
    // Single selection finishes on the first tap. With multiple selection a tap toggles the tick,
    // and Done hands over ticked_ in tapping order, not library order.
    if (!multiple_) {
        finishPicking({item});
        return;
    }
    auto it = std::find(ticked_.begin(), ticked_.end(), item);
    if (it == ticked_.end()) {
        ticked_.push_back(item);
    } else {
        ticked_.erase(it);
    }
    reloadRows();
}

void MediaPickerController::done()
{
    if (finished_) return;
    finishPicking(ticked_);
}

void MediaPickerController::finishPicking(std::vector<MediaItemPtr> items)
{
    // Set before the delegate is told, so taps, Done or Cancel in between are ignored and the
    // picker finishes only once.
    finished_ = true;
    Foundation::platformLog("Media.Picker", "picked " + std::to_string(items.size()));
    std::weak_ptr<MediaPickerController> weak = std::static_pointer_cast<MediaPickerController>(shared_from_this());
    // The collection is moved into the posted block. If the controller or its delegate is gone
    // when the block runs, the pick is dropped.
    Foundation::DispatchQueue::main().async([weak, collection = MediaItemCollection(std::move(items))] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->mediaPickerDidPickItems(*self, collection);
    });
}

void MediaPickerController::cancel()
{
    if (finished_) return;
    finished_ = true;
    Foundation::platformLog("Media.Picker", "cancelled");
    std::weak_ptr<MediaPickerController> weak = std::static_pointer_cast<MediaPickerController>(shared_from_this());
    // Delivered like a pick: dropped if the controller or its delegate no longer exists when the
    // block runs.
    Foundation::DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->mediaPickerDidCancel(*self);
    });
}

} // namespace Media

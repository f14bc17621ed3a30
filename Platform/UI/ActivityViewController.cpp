/*
 * Builds and runs the share sheet. The constructor picks a popover on a tablet and a page sheet
 * elsewhere, and activities() derives the offered actions from the items. loadView turns those
 * actions into a preview card plus one tappable row each, under a header whose Cancel button
 * closes the sheet. A row tap or Cancel goes through perform or cancel to runCopy, runSave or
 * runOpen and then finish, which records outcome_ and delivers the result. outcome_ is the shared
 * guard: once it is set, later taps, cancels and the disappear callback deliver nothing further.
 */
#include "Platform/UI/ActivityViewController.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/UI/Clipboard.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/SheetPresentation.h"
#include "Platform/UI/SheetTheme.h"
#include "Platform/UI/SheetViews.h"
#include "Platform/UI/UserFolders.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace UI {

namespace {

// Error domain for the failures the run methods return: code 1 when a source file is missing, 2
// when a copy fails, 3 when an open fails.
constexpr const char* kErrorDomain = "ThrumbeltShareErrorDomain";

bool isPad() { return Screen::main().profile().idiom == DeviceIdiom::Pad; }

// Gives the preview title for a single text item: "a\nb" gives "a". Text without a newline,
// including empty text, comes back whole.
std::string firstLine(const std::string& text)
{
    auto nl = text.find('\n');
    return nl == std::string::npos ? text : text.substr(0, nl);
}

} // namespace

// The names also build the row identifiers ("share.copy", "share.save-to-folder", "share.open").
// The empty fallback only covers values outside the enum.
std::string activityTypeName(ActivityType type)
{
    switch (type) {
    case ActivityType::Copy: return "copy";
    case ActivityType::SaveToFolder: return "save-to-folder";
    case ActivityType::Open: return "open";
    }
    return "";
}

ActivityViewController::ActivityViewController(std::vector<ActivityItem> items) : items_(std::move(items))
{
    // A tablet gets a 360-point-wide popover; a phone gets a page sheet with width 0, so only the
    // 340-point height is given.
    setModalPresentationStyle(isPad() ? ModalPresentationStyle::Popover : ModalPresentationStyle::PageSheet);
    setPreferredContentSize({isPad() ? kPopoverWidth : 0, kSheetHeight});
}

ActivityViewController::~ActivityViewController() = default;

// Copy is always offered. Save to Folder is offered when any item is a file URL, and Open when any
// item has a URL of either kind. For example, a text plus a web address gives Copy, Open. The
// order here is the row order.
std::vector<ActivityType> ActivityViewController::activities() const
{
    bool file = false, openable = false;
    for (const auto& item : items_) {
        file = file || item.isFile();
        openable = openable || item.url().has_value();
    }
    std::vector<ActivityType> out{ActivityType::Copy};
    if (file) out.push_back(ActivityType::SaveToFolder);
    if (openable) out.push_back(ActivityType::Open);
    return out;
}

std::shared_ptr<PresentationController> ActivityViewController::makePresentationController(
    const std::shared_ptr<ViewController>& presenting)
{
    return std::make_shared<BottomCardPresentationController>(shared_from_this(), presenting);
}

void ActivityViewController::loadView()
{
    // The default root view reports its layout passes (viewDidLayoutSubviews).
    ViewController::loadView();
    auto root = viewIfLoaded();
    root->setBackgroundColor(SheetTheme::sheet());

    header_ = std::make_shared<SheetHeader>("share", "Share", "Cancel", std::nullopt);
    // The grabber shows only on a phone, where the sheet is a bottom card.
    header_->setShowsGrabber(!isPad());
    // Row and button closures hold the controller weakly, so the views it owns do not keep it
    // alive.
    std::weak_ptr<ActivityViewController> weak = std::static_pointer_cast<ActivityViewController>(shared_from_this());
    header_->cancelButton().addAction([weak](Control&, const Event*) {
        if (auto self = weak.lock()) self->cancel();
    }, ControlEvent::TouchUpInside);
    root->addSubview(header_);

    // What is shared, as the first card.
    std::string icon = "sheet-text", title, subtitle;
    // Several items show a count. A single file shows its name over its folder, an address shows
    // its host (or the whole address when the host is empty), and text shows its first line. With
    // no items the card keeps the text icon and an empty title.
    if (items_.size() > 1) {
        icon = "sheet-doc";
        title = std::to_string(items_.size()) + " items";
        subtitle = "Ready to share";
    } else if (!items_.empty()) {
        const auto& item = items_.front();
        if (item.isFile()) {
            icon = "sheet-file";
            title = item.url()->lastPathComponent();
            subtitle = item.url()->deletingLastPathComponent();
        } else if (item.isAddress()) {
            icon = "sheet-globe";
            title = item.url()->host().empty() ? item.url()->absoluteString() : item.url()->host();
            subtitle = item.url()->absoluteString();
        } else {
            title = firstLine(item.text());
            subtitle = "Text";
        }
    }
    auto preview = std::make_shared<SheetRow>("share.preview", icon, title, subtitle);
    preview->setUserInteractionEnabled(false);
    preview->setIconColor(SheetTheme::accentEnd());

    std::vector<std::shared_ptr<SheetRow>> rows;
    for (ActivityType type : activities()) {
        std::string id = "share." + activityTypeName(type);
        std::shared_ptr<SheetRow> row;
        switch (type) {
        case ActivityType::Copy: row = std::make_shared<SheetRow>(id, "sheet-copy", "Copy"); break;
        case ActivityType::SaveToFolder:
            row = std::make_shared<SheetRow>(id, "sheet-download", "Save to Folder", "Downloads");
            break;
        case ActivityType::Open:
            // "Open in Browser" appears only when the sole item is a web address; files and mixed
            // items read "Open".
            row = std::make_shared<SheetRow>(id, "sheet-open", items_.size() == 1 && items_[0].isAddress()
                                                                  ? "Open in Browser"
                                                                  : "Open");
            break;
        }
        row->addAction([weak, type](Control&, const Event*) {
            if (auto self = weak.lock()) self->perform(type);
        }, ControlEvent::TouchUpInside);
        rows.push_back(row);
    }
    list_ = std::make_shared<SheetList>();
    // Two untitled sections: the non-interactive preview card, then the activity rows.
    list_->setSections({{"", {preview}}, {"", rows}});
    list_->setTopInset(16);
    list_->setAccessibilityIdentifier("share.list");
    root->addSubview(list_);
}

void ActivityViewController::viewDidLayoutSubviews()
{
    auto root = viewIfLoaded();
    // Returns until loadView has built the header, which is also when list_ exists.
    if (!root || !header_) return;
    Rect b = root->bounds();
    header_->setFrame({0, 0, b.width(), SheetHeader::kHeight});
    // The list fills the space under the header; its height is clamped to 0 when the root is
    // shorter than the header.
    list_->setFrame({0, SheetHeader::kHeight, b.width(), std::max(0.0, b.height() - SheetHeader::kHeight)});
}

void ActivityViewController::cancel()
{
    if (outcome_) return;
    // An empty Outcome (no type, not completed) is the cancel result the handler receives.
    finish({});
}

void ActivityViewController::perform(ActivityType type)
{
    // Ignored once an outcome exists, so a second tap during dismissal runs nothing.
    if (outcome_) return;
    Outcome outcome;
    switch (type) {
    case ActivityType::Copy: outcome = runCopy(); break;
    case ActivityType::SaveToFolder: outcome = runSave(); break;
    case ActivityType::Open: outcome = runOpen(); break;
    }
    Foundation::platformLog("UI.Share", activityTypeName(type) + (outcome.completed ? " completed" : " failed"));
    finish(std::move(outcome));
}

// Joins items with newlines. A file adds its path to the text and its URL to the list, an address
// adds its string to both, and text adds only itself. For example, file /a/b.txt plus text "hi"
// gives "/a/b.txt\nhi" with one URL. This run always reports completed.
ActivityViewController::Outcome ActivityViewController::runCopy()
{
    std::string text;
    std::vector<std::string> urls;
    for (const auto& item : items_) {
        if (!text.empty()) text += "\n";
        if (item.isFile()) {
            text += item.url()->path();
            urls.push_back(item.url()->absoluteString());
        } else if (item.isAddress()) {
            text += item.url()->absoluteString();
            urls.push_back(item.url()->absoluteString());
        } else {
            text += item.text();
        }
    }
    Clipboard::set(text, urls);
    return {ActivityType::Copy, true, std::nullopt};
}

ActivityViewController::Outcome ActivityViewController::runSave()
{
    std::string folder = UserFolders::downloads();
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto& item : items_) {
        // Non-file items are skipped; each file is copied in turn.
        if (!item.isFile()) continue;
        const std::string& source = item.url()->path();
        // The run stops at the first missing file; files already copied stay listed in saved_.
        if (!fs::is_regular_file(source, ec)) {
            return {ActivityType::SaveToFolder, false,
                    Foundation::Error(kErrorDomain, 1, "The file \"" + item.url()->lastPathComponent() +
                                                           "\" couldn't be opened because there is no such file.")};
        }
        std::string why;
        // On failure, why holds the reason, which goes into the error message.
        auto dest = UserFolders::copyToFreeName(source, folder, &why);
        if (!dest) {
            return {ActivityType::SaveToFolder, false,
                    Foundation::Error(kErrorDomain, 2, "The file couldn't be saved in the folder \"" + folder +
                                                           "\": " + why)};
        }
        saved_.push_back(*dest);
    }
    return {ActivityType::SaveToFolder, true, std::nullopt};
}

ActivityViewController::Outcome ActivityViewController::runOpen()
{
    bool all = true;
    for (const auto& item : items_) {
        if (!item.url()) continue;
        // openUrl is called before && all, so every item is still opened after an earlier one
        // fails. Items without a URL are skipped.
        all = DesktopServices::openUrl(item.url()->absoluteString()) && all;
    }
    if (all) return {ActivityType::Open, true, std::nullopt};
    return {ActivityType::Open, false, Foundation::Error(kErrorDomain, 3, "No application could open the item.")};
}

void ActivityViewController::finish(Outcome outcome)
{
    // outcome_ is set before dismissing so that viewDidDisappear, reached during dismissal,
    // returns early.
    outcome_ = outcome;
    // The handler and the outcome travel by value: the sheet itself may be gone by then.
    auto deliver = [handler = completionWithItemsHandler, outcome] {
        if (handler) handler(outcome.type, outcome.completed, outcome.error);
    };
    // While presented, the handler runs in dismiss's completion; otherwise it runs on a later
    // main-queue pass.
    if (presentingViewController()) {
        dismiss(true, deliver);
    } else {
        Foundation::DispatchQueue::main().async(deliver);
    }
}

void ActivityViewController::viewDidDisappear(bool)
{
    // Closed from outside (a tap beside the popover): a cancel.
    if (outcome_) return;
    // Marks the sheet done so a later perform or cancel is ignored, then reports none and not
    // completed.
    outcome_ = Outcome{};
    Foundation::DispatchQueue::main().async([handler = completionWithItemsHandler] {
        if (handler) handler(std::nullopt, false, std::nullopt);
    });
}

} // namespace UI

#pragma once
// The share sheet: what can be done with a few items (file URLs, web addresses, text) without
// leaving the app. It lists
//   Copy            the clipboard gets the items: a file's path (with its URL beside it), an
//                   address, or the text;
//   Save to Folder  (when there is a file) copies each file into the user's downloads folder,
//                   never over an existing file: "song.m4a" becomes "song 2.m4a" and so on;
//   Open            (when there is a file or an address) hands it to the desktop (the default
//                   application for a file, the browser for an address);
// and Cancel in its header. On a phone it is a card from the bottom; on a tablet a popover
// (popoverPresentationController() is then set; anchor it before presenting). The sheet closes
// itself after an activity, and the completion handler hears which one ran -- after the sheet has
// gone, on a later pass of the main loop; none and not completed when it was cancelled.
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class SheetHeader;
class SheetList;
class SheetRow;

class ActivityItem {
public:
    // A file URL or a web address.
    explicit ActivityItem(Foundation::URL url) : url_(std::move(url)) {}
    // Plain text.
    explicit ActivityItem(std::string text) : text_(std::move(text)) {}

    const std::optional<Foundation::URL>& url() const { return url_; }
    const std::string& text() const { return text_; }
    bool isFile() const { return url_ && url_->isFileURL(); }
    bool isAddress() const { return url_ && !url_->isFileURL(); }

private:
    std::optional<Foundation::URL> url_;
    std::string text_;
};

enum class ActivityType { Copy, SaveToFolder, Open };
// "copy", "save-to-folder", "open" (for console lines and tests).
std::string activityTypeName(ActivityType type);

class ActivityViewController : public ViewController {
public:
    // Application activities are not offered on this platform; the sheet lists its own.
    explicit ActivityViewController(std::vector<ActivityItem> items);
    static std::shared_ptr<ActivityViewController> make(std::vector<ActivityItem> items)
    {
        return std::make_shared<ActivityViewController>(std::move(items));
    }
    ~ActivityViewController() override;

    const std::vector<ActivityItem>& items() const { return items_; }
    // The activities this sheet offers for its items, in the order shown.
    std::vector<ActivityType> activities() const;

    // (activity or none when cancelled, completed, error when the activity failed)
    using CompletionWithItemsHandler =
        std::function<void(std::optional<ActivityType>, bool completed, std::optional<Foundation::Error>)>;
    CompletionWithItemsHandler completionWithItemsHandler;

    // Runs an activity as a tap on its row does.
    void perform(ActivityType type);
    void cancel();

    // The path a file saved by Save to Folder went to (empty before).
    const std::vector<std::string>& savedPaths() const { return saved_; }

    static constexpr double kSheetHeight = 340;
    static constexpr double kPopoverWidth = 360;

protected:
    void loadView() override;
    void viewDidLayoutSubviews() override;
    void viewDidDisappear(bool animated) override;
    std::shared_ptr<PresentationController> makePresentationController(
        const std::shared_ptr<ViewController>& presenting) override;

private:
    struct Outcome {
        std::optional<ActivityType> type;
        bool completed = false;
        std::optional<Foundation::Error> error;
    };
    Outcome runCopy();
    Outcome runSave();
    Outcome runOpen();
    void finish(Outcome outcome);

    std::vector<ActivityItem> items_;
    std::vector<std::string> saved_;
    std::shared_ptr<SheetHeader> header_;
    std::shared_ptr<View> preview_;
    std::shared_ptr<SheetList> list_;
    std::optional<Outcome> outcome_;
};

} // namespace UI

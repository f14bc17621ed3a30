#pragma once
// The music picker: a sheet over the music library's songs (MediaQuery::songs(), so only with
// library access) with a search field that narrows the list by title and artist. A tap on a song
// picks it (single selection); with multiple selection songs are ticked and Done picks them.
// The delegate hears the picked collection or the cancel on a later pass of the main loop; as on
// the phone, dismissing the picker is the delegate's job.
#include "Platform/Media/MediaItem.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace UI {
class SheetHeader;
class SheetList;
class TextField;
class Label;
} // namespace UI

namespace Media {

enum class MediaType { Music };

class MediaItemCollection {
public:
    explicit MediaItemCollection(std::vector<MediaItemPtr> items) : items_(std::move(items)) {}
    const std::vector<MediaItemPtr>& items() const { return items_; }
    std::size_t count() const { return items_.size(); }
    // The first item (null when empty).
    MediaItemPtr representativeItem() const { return items_.empty() ? nullptr : items_.front(); }

private:
    std::vector<MediaItemPtr> items_;
};

class MediaPickerController;

class MediaPickerControllerDelegate {
public:
    virtual ~MediaPickerControllerDelegate() = default;
    virtual void mediaPickerDidPickItems(MediaPickerController& /*picker*/, const MediaItemCollection& /*collection*/) {}
    virtual void mediaPickerDidCancel(MediaPickerController& /*picker*/) {}
};

class MediaPickerController : public UI::ViewController {
public:
    explicit MediaPickerController(MediaType mediaTypes = MediaType::Music);
    static std::shared_ptr<MediaPickerController> make(MediaType mediaTypes = MediaType::Music)
    {
        return std::make_shared<MediaPickerController>(mediaTypes);
    }
    ~MediaPickerController() override;

    MediaType mediaTypes() const { return mediaTypes_; }
    // A line of text above the list ("Select a song").
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string prompt);
    bool allowsPickingMultipleItems() const { return multiple_; }
    void setAllowsPickingMultipleItems(bool allows) { multiple_ = allows; }
    void setDelegate(std::weak_ptr<MediaPickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<MediaPickerControllerDelegate> delegate() const { return delegate_.lock(); }

    // The search text, as typed in the field; the list shows the songs whose title or artist
    // contain every word of it (case and accents as typed, case ignored).
    void setSearchText(const std::string& text);
    const std::string& searchText() const { return search_; }
    // The songs listed now, in library order.
    const std::vector<MediaItemPtr>& visibleItems() const { return visible_; }
    // Whether `item` matches `query` (the search rule above).
    static bool matches(const MediaItem& item, const std::string& query);

    // What a tap on the row of `item` does; Cancel and Done.
    void select(const MediaItemPtr& item);
    void cancel();
    void done();

protected:
    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void reloadRows();
    void finishPicking(std::vector<MediaItemPtr> items);

    MediaType mediaTypes_;
    std::string prompt_;
    bool multiple_ = false;
    std::weak_ptr<MediaPickerControllerDelegate> delegate_;
    std::string search_;
    std::vector<MediaItemPtr> all_;
    std::vector<MediaItemPtr> visible_;
    std::vector<MediaItemPtr> ticked_;
    bool finished_ = false;
    std::shared_ptr<UI::SheetHeader> header_;
    std::shared_ptr<UI::Label> promptLabel_;
    std::shared_ptr<UI::TextField> searchField_;
    std::shared_ptr<UI::SheetList> list_;
};

} // namespace Media

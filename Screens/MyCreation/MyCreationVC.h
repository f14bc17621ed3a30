#pragma once
// The creations list: the audio files saved in the output folder, newest first, each with the
// date it came into the folder and its length. A tap opens the file in the saved-file player; a
// swipe offers "Delete", which removes the file and its row. A bottom banner shows once the
// folder holds anything. Its scene is "MyCreationVC" in "Main".
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"
#include "Screens/BannerPlacement.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One listed file.
struct MyCreationFile {
    // The file's last path component, extension included.
    std::string name;
    // The text of the companion file (same name, extension "m4a`"), when there is one.
    std::optional<std::string> content;
    // When the file came into the folder.
    Foundation::Date creationDate;
    // creationDate as "EEE, dd/MM/yy h:mm a".
    std::string formattedDate;
    // The audio's length as minutes and seconds ("03:05"), when known.
    std::optional<std::string> duration;
    // The absolute string of the file's URL.
    std::optional<std::string> audioFileParth;
};

class MyCreationVC : public UI::ViewController,
                     public UI::TableViewDataSource,
                     public UI::TableViewDelegate,
                     public BannerAdHost {
public:
    MyCreationVC();
    ~MyCreationVC() override;

    // ---- Outlets (the scene connects them) ----
    UI::Outlet<UI::TableView> audiosTV{"audiosTV"};
    // Room kept free under the list for the bottom banner.
    UI::Outlet<UI::LayoutConstraint> bottomConstraint{"bottomConstraint"};

    // The rows, in display order.
    std::vector<MyCreationFile> files;

    // Kept from the original layout; nothing reads them.
    std::shared_ptr<UI::View> waterfallLayout;
    std::vector<Foundation::URL> videos;
    std::vector<std::shared_ptr<UI::Image>> thublinImages;

    // Lists the output folder into `files`; the sort and the first reload follow on the main queue.
    void loadCreations();
    // Removes the file of the row from disk and the row from the list.
    void deleteCreation(UI::TableView& tableView, const UI::IndexPath& indexPath);
    void backBtnClick(UI::Control& sender);

    // ---- Table ----
    int numberOfRowsInSection(UI::TableView& tableView, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath) override;
    std::optional<double> heightForRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath) override;
    void didSelectRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath) override;
    std::vector<UI::SwipeAction> trailingSwipeActionsForRowAt(UI::TableView& tableView,
                                                              const UI::IndexPath& indexPath) override;

    void loadView() override;
    void viewDidLoad() override;

    // The height of every row on the current device.
    static double rowHeightForCurrentDevice();

protected:
    std::shared_ptr<UI::LayoutConstraint> bannerBottomConstraint() const override
    {
        return bottomConstraint.isConnected() ? bottomConstraint.ptr() : nullptr;
    }

private:
    void updateEmptyState();
    std::shared_ptr<UI::View> emptyState_;
};

#pragma once
// The store's page for an address in the store's own scheme (Application::storeScheme), shown by
// Application::open as a sheet inside the app (there is no store on this machine). Titled
// "Store". What it shows follows the address's path:
//   /app/<name>        the app's page: its icon, name and subtitle;
//   /developer/<name>  the developer's page: a heading over a list of the developer's apps (this app);
//   anything else      a neutral "not found" page.
// Below: the address as a detail line, the notice "Requires a network connection" while the
// network is reported offline (looked at again every second), a Copy Link button (the address goes
// to the clipboard) and Done.
//
// Accessibility identifiers: "storePage", "storePageIcon", "storePageName", "storePageSubtitle",
// "storePageHeading", "storePageAddress", "storePageNotice", "storePageCopyLink", "storePageDone".
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace Foundation {
class Timer;
}

namespace UI {

class Button;
class Label;
class ImageView;
class View;

class StorePageSheet : public ViewController {
public:
    enum class Kind { AppPage, DeveloperPage, NotFound };
    static Kind kindOf(const std::string& address);

    // Whether the network is offline now. The platform's network kit sets it; without one the
    // sheet takes the network as up.
    static void setOfflineProbe(std::function<bool()> probe);

    static std::shared_ptr<StorePageSheet> make(std::string address);
    explicit StorePageSheet(std::string address);
    ~StorePageSheet() override;

    const std::string& address() const { return address_; }
    Kind kind() const { return kind_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void copyLink();
    void updateNotice();
    std::string address_;
    Kind kind_;
    std::shared_ptr<Button> done_, copy_;
    std::shared_ptr<Label> heading_, name_, subtitle_, address_label_, notice_;
    std::shared_ptr<ImageView> icon_, noticeIcon_;
    std::shared_ptr<View> grabber_;
    std::shared_ptr<Foundation::Timer> networkCheck_;
};

} // namespace UI

#pragma once
// The store's page for an address in the store's own scheme, shown by Application::open as a
// sheet inside the app (there is no store on this machine): the app's icon and name, the address,
// the notice "Requires a network connection", a Copy Link button (the address goes to the
// clipboard) and Done.
//
// Accessibility identifiers: "storePage", "storePageAddress", "storePageNotice",
// "storePageCopyLink", "storePageDone".
#include "Platform/UI/ViewController.h"

#include <memory>
#include <string>

namespace UI {

class Button;
class Label;
class ImageView;
class View;

class StorePageSheet : public ViewController {
public:
    static std::shared_ptr<StorePageSheet> make(std::string address);
    explicit StorePageSheet(std::string address);

    const std::string& address() const { return address_; }

    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void copyLink();
    std::string address_;
    std::shared_ptr<Button> done_, copy_;
    std::shared_ptr<Label> name_, subtitle_, address_label_, notice_;
    std::shared_ptr<ImageView> icon_, noticeIcon_;
    std::shared_ptr<View> addressBox_, grabber_;
};

} // namespace UI

#pragma once
// The options screen: the app's secondary actions in section cards -- the saved files, feedback
// by mail, rating, a written review, sharing the app, the maker's other apps and, where the
// consent rules require it, the privacy-options form. Pushed by the home screen's more button
// (scene "OptionsViewController" of "Main").
//
// Sections: four while the consent kit says the privacy options are required, otherwise three
// (the "GDPR Consent" section is left off); asked anew on every reload. Each row shows its image
// and title; every row but the last of its section shows a divider. Rows are 70 points high on a
// phone and 120 on a tablet.
#include "Platform/Services/MailComposeViewController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ViewController.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class OptionsViewController : public UI::ViewController,
                              public UI::CollectionViewDataSource,
                              public UI::CollectionViewDelegate,
                              public Services::MailComposeViewControllerDelegate {
public:
    // The fixed addresses the rows use.
    static constexpr const char* kFeedbackAddress = "feedback@thrumbelt.example";
    static constexpr const char* kStorePageAddress = "https://apps.thrumbelt.example/app/thrumbelt";
    // In the store's own scheme, which the platform defines.
    static inline const std::string kWriteReviewAddress =
        std::string(UI::Application::storeScheme) + "://apps.thrumbelt.example/app/thrumbelt?action=write-review";
    static inline const std::string kDeveloperPageAddress =
        std::string(UI::Application::storeScheme) + "://apps.thrumbelt.example/developer/thrumbelt";

    // Row height on a phone and on every other kind of device.
    static constexpr double kPhoneRowHeight = 70;
    static constexpr double kTabletRowHeight = 120;

    OptionsViewController();

    // Outlets.
    std::shared_ptr<UI::CollectionView> optionsCollectionView;
    std::shared_ptr<UI::Button> backButton;

    // Row titles and image names by section.
    std::map<int, std::vector<std::string>> optionsNameArray;
    std::map<int, std::vector<std::string>> optionsNameArrayImgs;

    void viewDidLoad() override;

    // The back button's action: pops this screen after the press animation.
    void back(UI::Control& sender);
    // The back action's body.
    virtual void popScreen();
    // Opens the mail composer with the feedback address, subject and body; nothing when this
    // device cannot send mail.
    virtual void sendFeedbackMail();

    // The layout every section uses: full-width rows of the idiom's height, one card behind each
    // section inset 5 / 10 / 5 / 10.
    static UI::CollectionLayoutSection sectionLayout();
    // The feedback mail's subject and body.
    static std::string feedbackSubject();
    static std::string feedbackBody();

    // Data source and delegate.
    int numberOfSections(UI::CollectionView& collectionView) override;
    int numberOfItemsInSection(UI::CollectionView& collectionView, int section) override;
    std::shared_ptr<UI::CollectionViewCell> cellForItemAt(UI::CollectionView& collectionView,
                                                          const UI::IndexPath& indexPath) override;
    void didSelectItemAt(UI::CollectionView& collectionView, const UI::IndexPath& indexPath) override;
    void mailComposeControllerDidFinish(Services::MailComposeViewController& controller,
                                        Services::MailComposeResult result,
                                        const std::optional<Foundation::Error>& error) override;

    // Set by the scene builder: the root view with its title bar and grid.
    std::shared_ptr<UI::View> sceneView;

protected:
    void loadView() override;

private:
    void pushMyCreation();
    void requestReview();
    void openAddress(const std::string& address);
    void shareApp();
    void presentPrivacyOptions();
};

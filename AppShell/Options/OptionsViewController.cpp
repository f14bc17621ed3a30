/*
 * Implements the options screen, acting as its own collection-view data source, delegate and
 * mail-compose delegate. The constructor fills two maps, keyed by section, with row titles and
 * image names, and the data source reads them by section and row. numberOfSections asks the
 * consent kit on every call whether the fourth section appears. didSelectItemAt maps each section
 * and row pair to one action: push a storyboard screen, compose the feedback mail, ask for a
 * review, open a fixed address, share the store page or show the privacy form. viewDidLoad wires
 * the grid and installs the sectioned layout, so the collection-view outlet must be set before
 * then.
 */
#include "AppShell/Options/OptionsViewController.h"

#include "AppShell/Options/OptionSectionDecorationView.h"
#include "AppShell/Options/optionCell.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Services/Consent.h"
#include "Platform/UI/ActivityViewController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/StoreReviewController.h"
#include "Platform/UI/Storyboard.h"
#include "Toolkit/DeviceModel.h"
#include "Toolkit/Extensions.h"

namespace {

bool isPhone()
{
    return UI::Screen::main().profile().idiom == UI::DeviceIdiom::Phone;
}

} // namespace

// Titles and images are matched by position, and a shorter list leaves that row with an empty
// title or no image. didSelectItemAt depends on exactly this row order.
OptionsViewController::OptionsViewController()
{
    optionsNameArray = {
        {0, {"My Creation"}},
        {1, {"Feedback", "Rate us", "Review"}},
        {2, {"Share App", "More Apps"}},
        {3, {"GDPR Consent"}},
    };
    optionsNameArrayImgs = {
        {0, {"my creation"}},
        {1, {"feedback_sc18", "rate us_sc18", "review_sc18"}},
        {2, {"Share App_sc18", "More App_sc18"}},
        {3, {"Consent From_sc18"}},
    };
}

void OptionsViewController::loadView()
{
    // A root view built by the scene is adopted when set; otherwise the base class loads the view
    // the usual way.
    if (sceneView) {
        setView(sceneView);
    } else {
        UI::ViewController::loadView();
    }
}

UI::CollectionLayoutSection OptionsViewController::sectionLayout()
{
    using namespace UI;
    auto item = CollectionLayoutItem::make({CollectionLayoutDimension::fractionalWidth(1.0),
                                            CollectionLayoutDimension::fractionalHeight(1.0)});
    // Row height follows the idiom: 70 on a phone and 120 on every other device.
    const double height = isPhone() ? kPhoneRowHeight : kTabletRowHeight;
    // There is one full-width item per horizontal group, so each row holds a single option.
    auto group = CollectionLayoutGroup::horizontal(
        {CollectionLayoutDimension::fractionalWidth(1.0), CollectionLayoutDimension::absolute(height)}, {item});
    CollectionLayoutSection section;
    section.group = group;
    section.orthogonalScrolling = false;
    // The background decoration draws one card behind each whole section, inset 5 points at top
    // and bottom and 10 at the sides.
    auto card = CollectionLayoutDecorationItem::background(OptionSectionDecorationView::kind);
    card.contentInsets = EdgeInsets{5, 10, 5, 10};
    section.decorationItems = {card};
    return section;
}

void OptionsViewController::viewDidLoad()
{
    UI::ViewController::viewDidLoad();
    // Without the outlet nothing is wired, and the screen stays a plain view.
    if (!optionsCollectionView) return;
    // shared_from_this requires the controller to be owned by a shared_ptr already, as
    // makeOptionsViewControllerScene does.
    auto self = std::static_pointer_cast<OptionsViewController>(shared_from_this());
    optionsCollectionView->setDataSource(std::static_pointer_cast<UI::CollectionViewDataSource>(self));
    optionsCollectionView->setDelegate(std::static_pointer_cast<UI::CollectionViewDelegate>(self));
    auto layout = std::make_shared<UI::CollectionViewCompositionalLayout>(sectionLayout());
    // The class is registered under the same kind string that sectionLayout's background item
    // names, so the layout can make the card views.
    layout->registerDecorationClass<OptionSectionDecorationView>(OptionSectionDecorationView::kind);
    optionsCollectionView->setCollectionViewLayout(layout, true);
}

void OptionsViewController::back(UI::Control& sender)
{
    // The completion holds the screen weakly and skips the pop if the screen is gone by then.
    std::weak_ptr<OptionsViewController> weak = std::static_pointer_cast<OptionsViewController>(shared_from_this());
    animateButtonPress(sender, [weak] {
        if (auto self = weak.lock()) self->popScreen();
    });
}

void OptionsViewController::popScreen()
{
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// ---- Data source ----

int OptionsViewController::numberOfSections(UI::CollectionView&)
{
    // This is asked on every call, so a change in consent status shows on the next reload. Section
    // 3 stays in the maps and is only left out of the count.
    const bool required = Services::ConsentInformation::shared().privacyOptionsRequirementStatus() ==
                          Services::PrivacyOptionsRequirementStatus::Required;
    return required ? 4 : 3;
}

int OptionsViewController::numberOfItemsInSection(UI::CollectionView&, int section)
{
    // Sections without an entry, such as any index past 3, count as 0 rows.
    auto it = optionsNameArray.find(section);
    return it == optionsNameArray.end() ? 0 : static_cast<int>(it->second.size());
}

std::shared_ptr<UI::CollectionViewCell> OptionsViewController::cellForItemAt(UI::CollectionView& collectionView,
                                                                           const UI::IndexPath& indexPath)
{
    auto cell = collectionView.dequeueReusableCell<optionCell>(optionCell::kReuseIdentifier, indexPath);
    // A failed dequeue yields a blank cell rather than null.
    if (!cell) return std::make_shared<UI::CollectionViewCell>();
    const int rows = numberOfItemsInSection(collectionView, indexPath.section);
    // The divider is reset first because cells are reused. For example, section 1 has 3 rows: rows
    // 0 and 1 show the divider and row 2 hides it. A one-row section shows none.
    cell->dividerView->setHidden(true);
    if (indexPath.item() < rows - 1) cell->dividerView->setHidden(false);
    const auto& titles = optionsNameArray[indexPath.section];
    const auto& images = optionsNameArrayImgs[indexPath.section];
    const auto row = static_cast<std::size_t>(indexPath.item());
    // A row past the end of either list falls back to an empty title or no image.
    cell->optionTypeName->setText(row < titles.size() ? titles[row] : "");
    cell->optionImage->setImage(row < images.size() ? UI::Image::named(images[row]) : nullptr);
    return cell;
}

// ---- Delegate ----

void OptionsViewController::didSelectItemAt(UI::CollectionView& collectionView, const UI::IndexPath& indexPath)
{
    // The row is deselected straight away, with animation, so no row stays selected.
    collectionView.deselectItemAt(indexPath, true);
    const int section = indexPath.section;
    const int row = indexPath.item();
    // Each pair follows the constructor's row order. For example, section 1 row 2 is "Review",
    // which opens the write-review address. Any pair not listed does nothing.
    if (section == 0 && row == 0) {
        pushMyCreation();
    } else if (section == 1 && row == 0) {
        sendFeedbackMail();
    } else if (section == 1 && row == 1) {
        requestReview();
    } else if (section == 1 && row == 2) {
        openAddress(kWriteReviewAddress);
    } else if (section == 2 && row == 0) {
        shareApp();
    } else if (section == 2 && row == 1) {
        openAddress(kDeveloperPageAddress);
    } else if (section == 3 && row == 0) {
        presentPrivacyOptions();
    }
}

// ---- Actions ----

void OptionsViewController::pushMyCreation()
{
    auto board = storyboard();
    // A missing storyboard, an unknown identifier or no navigation controller each end the call
    // without a push.
    auto next = board ? board->instantiateViewController("MyCreationVC") : nullptr;
    auto* nav = navigationController();
    if (!next || !nav) return;
    nav->pushViewController(next, true);
}

void OptionsViewController::requestReview()
{
    UI::StoreReviewController::requestReview();
}

void OptionsViewController::openAddress(const std::string& address)
{
    // An address that does not parse, or one the system reports it cannot open, is dropped
    // silently.
    auto url = Foundation::URL::parse(address);
    if (!url) return;
    auto& application = UI::Application::shared();
    if (application.canOpenURL(*url)) application.open(*url);
}

void OptionsViewController::shareApp()
{
    auto url = Foundation::URL::parse(kStorePageAddress);
    // An empty absolute string also stops the share.
    if (!url || url->absoluteString().empty()) return;
    auto sheet = UI::ActivityViewController::make({UI::ActivityItem(*url)});
    // On a tablet the sheet appears as a popover anchored to a zero-size rect at the root view's
    // bottom centre. For example, bounds of 768 by 1024 give the point (384, 1024).
    if (UI::Screen::main().profile().idiom == UI::DeviceIdiom::Pad) {
        if (auto* popover = sheet->popoverPresentationController()) {
            auto root = view();
            popover->setSourceView(root);
            const UI::Rect b = root->bounds();
            popover->sourceRect = UI::Rect(b.midX(), b.maxY(), 0, 0);
        }
    }
    present(sheet, true);
}

void OptionsViewController::presentPrivacyOptions()
{
    // Failures are only logged; nothing is shown to the user and nothing is retried.
    Services::ConsentForm::presentPrivacyOptionsForm(shared_from_this(), [](std::optional<Foundation::Error> error) {
        if (error) Foundation::log(error->localizedDescription());
    });
}

std::string OptionsViewController::feedbackSubject()
{
    // For example, a display name of "Notes" gives "Review & Feedback for Notes". An empty name
    // leaves the subject ending after "for ".
    return "Review & Feedback for " + appDisplayName();
}

std::string OptionsViewController::feedbackBody()
{
    const std::string version = Foundation::Bundle::main().infoValue("CFBundleShortVersionString").value_or("");
    return "I'm using " + deviceModelName() + " (" +
           UI::Screen::main().profile().systemVersion + "). App version " + version;
}

void OptionsViewController::sendFeedbackMail()
{
    // When mail cannot be sent, the tap does nothing and shows no message.
    if (!Services::MailComposeViewController::canSendMail()) return;
    auto composer = Services::MailComposeViewController::make();
    // Setting the delegate lets mailComposeControllerDidFinish close the composer whatever the
    // outcome.
    composer->setMailComposeDelegate(std::static_pointer_cast<OptionsViewController>(shared_from_this()));
    composer->setToRecipients({kFeedbackAddress});
    composer->setSubject(feedbackSubject());
    // false means the body is sent as plain text.
    composer->setMessageBody(feedbackBody(), false);
    present(composer, true);
}

void OptionsViewController::mailComposeControllerDidFinish(Services::MailComposeViewController& controller,
                                                           Services::MailComposeResult,
                                                           const std::optional<Foundation::Error>&)
{
    // The result and error are ignored; every outcome just dismisses the composer.
    controller.dismiss(true);
}

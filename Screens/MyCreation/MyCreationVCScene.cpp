// The scene "MyCreationVC": a header with the back button and the title, the list of saved files
// (rows registered as "MyCreationTVC") down to a strip kept for the banner (bottomConstraint),
// and a quiet note in place of the list while the folder holds no creations.
#include "Screens/Common/ScreenHeader.h"
#include "Screens/MyCreation/MyCreationTVC.h"
#include "Screens/MyCreation/MyCreationVC.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Toolkit/Theme.h"

namespace {

// Turns off autoresizing-mask translation so that only the constraints activated below place the
// view.
void pin(const std::shared_ptr<UI::View>& view) { view->setTranslatesAutoresizingMaskIntoConstraints(false); }

// Builds a centred label with no line limit, used for both lines of the empty note.
std::shared_ptr<UI::Label> label(const std::string& text, const UI::Font& font, const UI::Color& color)
{
    auto l = std::make_shared<UI::Label>();
    l->setText(text);
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(UI::TextAlignment::Center);
    l->setNumberOfLines(0);
    return l;
}

} // namespace

void MyCreationVC::loadView()
{
    ViewController::loadView();
    auto root = view();
    root->setBackgroundColor(Theme::background());
    root->setAccessibilityIdentifier("MyCreationVC");
    const auto safe = root->safeAreaLayoutGuide();
    // A shared pointer to the screen, needed as the target of the back button's action.
    auto self = std::static_pointer_cast<MyCreationVC>(shared_from_this());

    // The header supplies the back button. Its action is attached at the end, after the outlets
    // are set.
    auto back = addScreenHeader(*root, "My Creation", Theme::title(), "creationsBackButton").back;
    auto table = std::make_shared<UI::TableView>();
    table->setBackgroundColor(Theme::background());
    table->setSeparatorStyle(UI::TableViewSeparatorStyle::None);
    // This identifier must match the one cellForRowAt dequeues with; otherwise the dequeue yields
    // nothing and a blank cell is shown.
    table->registerClass<MyCreationTVC>(MyCreationTVC::kReuseIdentifier);
    table->setAccessibilityIdentifier("creationsTable");
    table->setAlpha(0); // shown once the view has loaded

    pin(table);
    root->addSubview(table);
    // This reads as safe bottom = table bottom + constant. A constant c, which loadCreations later
    // sets, lifts the table's bottom c points above the safe area. It starts at 0, so the table
    // runs the full height.
    auto bottom = safe.bottomAnchor().constraintEqualTo(table->bottomAnchor(), 0);
    UI::LayoutConstraint::activate({
        table->topAnchor().constraintEqualTo(safe.topAnchor(), kScreenHeaderHeight + Theme::kSpace8),
        table->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        table->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        bottom,
    });

    // While there is nothing to list.
    auto empty = std::make_shared<UI::View>();
    pin(empty);
    // Hidden until updateEmptyState finds files empty.
    empty->setHidden(true);
    empty->setAccessibilityIdentifier("creationsEmpty");
    auto icon = std::make_shared<UI::ImageView>();
    icon->setImage(UI::Image::named("creation_row_icon"));
    icon->setAlpha(0.6);
    auto title = label("No creations yet", Theme::bodyEmphasis(), Theme::textPrimary());
    auto note = label("Songs you boost and save appear here.", Theme::subtitle(), Theme::textSecondary());
    for (const auto& v : {std::static_pointer_cast<UI::View>(icon), std::static_pointer_cast<UI::View>(title),
                          std::static_pointer_cast<UI::View>(note)}) {
        pin(v);
        empty->addSubview(v);
    }
    root->addSubview(empty);
    // A fixed 300 by 120 box, centred horizontally and raised by Theme::kSpace32 from the table's
    // centre, with the icon, title and note stacked from its top.
    UI::LayoutConstraint::activate({
        empty->centerXAnchor().constraintEqualTo(root->centerXAnchor()),
        empty->centerYAnchor().constraintEqualTo(table->centerYAnchor(), -Theme::kSpace32),
        empty->widthAnchor().constraintEqualToConstant(300),
        empty->heightAnchor().constraintEqualToConstant(120),
        icon->topAnchor().constraintEqualTo(empty->topAnchor()),
        icon->centerXAnchor().constraintEqualTo(empty->centerXAnchor()),
        icon->widthAnchor().constraintEqualToConstant(48),
        icon->heightAnchor().constraintEqualToConstant(48),
        title->topAnchor().constraintEqualTo(icon->bottomAnchor(), Theme::kSpace16),
        title->leadingAnchor().constraintEqualTo(empty->leadingAnchor()),
        title->trailingAnchor().constraintEqualTo(empty->trailingAnchor()),
        title->heightAnchor().constraintEqualToConstant(22),
        note->topAnchor().constraintEqualTo(title->bottomAnchor(), Theme::kSpace4),
        note->leadingAnchor().constraintEqualTo(empty->leadingAnchor()),
        note->trailingAnchor().constraintEqualTo(empty->trailingAnchor()),
        note->heightAnchor().constraintEqualToConstant(20),
    });
    // Kept so updateEmptyState can toggle the note; before loadView has run, that method does
    // nothing.
    emptyState_ = empty;

    // The outlets are filled last. bottomConstraint also feeds bannerBottomConstraint for the
    // banner.
    audiosTV = table;
    bottomConstraint = bottom;
    back->addTarget(self, &MyCreationVC::backBtnClick, UI::ControlEvent::TouchUpInside);
}

void MyCreationVC::updateEmptyState()
{
    // Hidden whenever any row exists, shown when files is empty.
    if (emptyState_) emptyState_->setHidden(!files.empty());
}

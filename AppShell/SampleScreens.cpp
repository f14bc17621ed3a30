/*
 * Defines a "Samples" storyboard of demo screens and returns its initial scene, a navigation
 * controller whose root is SampleHome. SampleHome lays out a column of buttons that push or
 * present either the sample screens here or scenes of the "Main" storyboard. Every sample derives
 * from SampleScreen, which draws a header with a back button, and builds its content below it from
 * contentFrame after calling the base viewDidLoad. Button, gesture and alert callbacks reach their
 * controller through weak pointers and do nothing once it is gone. defineStoryboard also defines
 * "Main", so it runs before any scene is looked up by name.
 */
#include "AppShell/SampleScreens.h"

#include "AppShell/MainStoryboard.h"
#include "AppShell/WebPage/WebViewController.h"
#include "Platform/Foundation/Bundle.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/HostingController.h"
#include "Platform/UI/KeyboardManager.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/TextView.h"
#include "Platform/UI/Toast.h"
#include "Platform/UI/TransitionContext.h"
#include "AudioEngine/SongQuery.h"
#include "Screens/MusicControl/MusicControlVC.h"
#include "Toolkit/ExtensionsControllers.h"
#include "Toolkit/ScreenTransitions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace UI;

namespace {

const char* kStoryboard = "Samples";

// Each color is looked up by name and falls back to a system color when no color by that name
// exists.
Color ink() { return Color::named("0C0C0F").value_or(Color::blackColor()); }
Color cyan() { return Color::named("27DAFB").value_or(Color::blueColor()); }
Color mint() { return Color::named("54FF94").value_or(Color::greenColor()); }

// Gives every sample button the same look. The title doubles as the accessibility identifier, and
// the action is copied into the handler and runs on touch-up-inside.
std::shared_ptr<Button> makeButton(const std::string& title, std::function<void()> action)
{
    auto b = std::make_shared<Button>(ButtonType::Custom);
    b->setTitle(title);
    b->setTitleColor(Color::whiteColor());
    b->setBackgroundColor(Color::white(1, 0.16));
    b->layer().setCornerRadius(12);
    b->setAccessibilityIdentifier(title);
    b->addAction([action](Control&, const Event*) { action(); }, ControlEvent::TouchUpInside);
    return b;
}

void toast(View& view, const std::string& message)
{
    // Shows the message centered for 1.5 seconds in the shared toast style.
    Toast::show(view, message, 1.5, ToastPosition::Center, std::nullopt, nullptr, sharedToastStyle());
}

// A sample screen: dark background and a header with a back button (the screens draw their own
// headers; the navigation bar stays hidden).
class SampleScreen : public ViewController {
public:
    explicit SampleScreen(std::string heading) : heading_(std::move(heading)) {}

    void viewDidLoad() override
    {
        auto v = view();
        v->setBackgroundColor(ink());
        double top = Screen::main().profile().safeAreaInsets.top;
        // The header covers the safe-area top plus a 52-point bar, so a top inset of 47 makes it
        // 99 tall. It stretches with the view's width.
        header_ = std::make_shared<View>(Rect(0, 0, v->bounds().width(), top + 52));
        header_->setAutoresizingMask(Autoresizing::FlexibleWidth);
        header_->setBackgroundColor(Color::white(1, 0.06));
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Pops when this screen sits above another on a navigation stack, otherwise dismisses it
        // if it was presented, and otherwise does nothing. The weak capture keeps the button's
        // handler from holding its own controller alive.
        auto back = makeButton("‹ Back", [weak] {
            auto self = weak.lock();
            if (!self) return;
            if (auto* nav = self->navigationController(); nav && nav->viewControllers().size() > 1) {
                nav->popViewController(true);
            } else if (self->presentingViewController()) {
                self->dismiss(true);
            }
        });
        back->setBackgroundColor(std::nullopt);
        back->setFrame(Rect(8, top + 4, 90, 44));
        header_->addSubview(back);
        // The title leaves 100 points on each side, enough room for the back button at x 8 with
        // width 90.
        auto title = std::make_shared<Label>(Rect(100, top + 4, v->bounds().width() - 200, 44));
        title->setText(heading_);
        title->setTextColor(Color::whiteColor());
        title->setFont(Font::systemFont(18, FontWeight::Semibold));
        title->setTextAlignment(TextAlignment::Center);
        title->setAutoresizingMask(Autoresizing::FlexibleWidth);
        header_->addSubview(title);
        v->addSubview(header_);
    }

protected:
    // The area below the header.
    Rect contentFrame()
    {
        // Before viewDidLoad has built the header this returns the whole bounds; afterwards the
        // area starts at the header's bottom edge.
        Rect b = view()->bounds();
        double top = header_ ? header_->frame().maxY() : 0;
        return {0, top, b.width(), b.height() - top};
    }
    std::shared_ptr<View> header_;

private:
    std::string heading_;
};

// ---- Songs: a table with reuse, selection and swipe to delete ----

class SongCell : public TableViewCell {
public:
    explicit SongCell(std::string id) : TableViewCell(std::move(id))
    {
        setBackgroundColor(ink());
        title = std::make_shared<Label>();
        title->setTextColor(Color::whiteColor());
        title->setFont(Font::systemFont(17, FontWeight::Medium));
        artist = std::make_shared<Label>();
        artist->setTextColor(Color::white(1, 0.6));
        artist->setFont(Font::systemFont(14));
        contentView()->addSubview(title);
        contentView()->addSubview(artist);
    }
    void layoutSubviews() override
    {
        TableViewCell::layoutSubviews();
        Rect b = contentView()->bounds();
        title->setFrame(Rect(20, 14, b.width() - 40, 24));
        artist->setFrame(Rect(20, 42, b.width() - 40, 20));
    }
    void prepareForReuse() override
    {
        TableViewCell::prepareForReuse();
        title->setText("");
        artist->setText("");
    }
    std::shared_ptr<Label> title;
    std::shared_ptr<Label> artist;
};

class SongsSample : public SampleScreen, public TableViewDataSource, public TableViewDelegate {
public:
    SongsSample() : SampleScreen("Songs")
    {
        // Forty rows. Artist numbers cycle from 1 to 7 through 1 + i % 7, so Song 1 is by Artist 2
        // and Song 7 by Artist 1.
        for (int i = 1; i <= 40; ++i) songs_.push_back({"Song " + std::to_string(i), "Artist " + std::to_string(1 + i % 7)});
    }
    void viewDidLoad() override
    {
        SampleScreen::viewDidLoad();
        // Built from contentFrame, so it must come after the base viewDidLoad. Inserting it at
        // index 0 keeps the header drawn above the table.
        table_ = std::make_shared<TableView>(contentFrame());
        table_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        table_->setBackgroundColor(ink());
        table_->registerClass<SongCell>("idSongListCell");
        // shared_from_this needs this controller to be owned by a shared_ptr. The same object is
        // registered as both data source and delegate.
        auto self = std::static_pointer_cast<SongsSample>(shared_from_this());
        table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
        table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
        table_->setBounces(false);
        table_->setTableFooterView(std::make_shared<View>());
        view()->insertSubview(table_, 0);
    }
    int numberOfRowsInSection(TableView&, int) override { return int(songs_.size()); }
    std::shared_ptr<TableViewCell> cellForRowAt(TableView& t, const IndexPath& ip) override
    {
        auto cell = t.dequeueReusableCell<SongCell>("idSongListCell", ip);
        // A failed dequeue is passed back as a null cell.
        if (!cell) return nullptr;
        cell->title->setText(songs_[std::size_t(ip.row)].first);
        cell->artist->setText(songs_[std::size_t(ip.row)].second);
        return cell;
    }
    std::optional<double> heightForRowAt(TableView&, const IndexPath&) override
    {
        // SongCell places its labels at fixed offsets 14 and 42, so the extra height on a tablet
        // is blank space under them.
        return Screen::main().profile().idiom == DeviceIdiom::Pad ? 160 : 80;
    }
    void didSelectRowAt(TableView& t, const IndexPath& ip) override
    {
        // The row is deselected at once, so the selection only flashes and the toast names the
        // song.
        t.deselectRowAt(ip, true);
        toast(*view(), "Playing " + songs_[std::size_t(ip.row)].first);
    }
    std::vector<SwipeAction> trailingSwipeActionsForRowAt(TableView&, const IndexPath&) override
    {
        SwipeAction remove;
        remove.title = "Delete";
        remove.backgroundColor = Color::rgb(27 / 255.0, 28 / 255.0, 33 / 255.0);
        std::weak_ptr<ViewController> weak = weak_from_this();
        // The row is checked against songs_ because the list may have shrunk since the action was
        // made. The model entry is removed first, so numberOfRowsInSection already reports one row
        // fewer when the table deletes it.
        remove.handler = [weak](const IndexPath& ip) {
            auto self = std::static_pointer_cast<SongsSample>(weak.lock());
            if (!self || ip.row >= int(self->songs_.size())) return;
            self->songs_.erase(self->songs_.begin() + ip.row);
            self->table_->deleteRowsAt({ip}, TableViewRowAnimation::Fade);
        };
        return {remove};
    }

private:
    std::vector<std::pair<std::string, std::string>> songs_;
    std::shared_ptr<TableView> table_;
};

// ---- Options: a compositional grid of cards ----

class OptionCell : public CollectionViewCell {
public:
    OptionCell()
    {
        name = std::make_shared<Label>();
        name->setTextColor(Color::whiteColor());
        name->setFont(Font::systemFont(17));
        divider = std::make_shared<View>();
        divider->setBackgroundColor(Color::white(1, 0.12));
        contentView()->addSubview(name);
        contentView()->addSubview(divider);
    }
    void layoutSubviews() override
    {
        CollectionViewCell::layoutSubviews();
        Rect b = contentView()->bounds();
        // Text and divider share a 32-point inset on both sides, and the divider sits on the
        // cell's bottom point row.
        name->setFrame(Rect(32, 0, b.width() - 64, b.height()));
        divider->setFrame(Rect(32, b.height() - 1, b.width() - 64, 1));
    }
    void setHighlighted(bool on) override
    {
        CollectionViewCell::setHighlighted(on);
        // Pressing dims the whole content to half opacity instead of drawing a backdrop.
        contentView()->setAlpha(on ? 0.5 : 1);
    }
    std::shared_ptr<Label> name;
    std::shared_ptr<View> divider;
};

class SectionCard : public CollectionReusableView {
public:
    SectionCard()
    {
        // Drawn behind each section as its card: rounded by 20, with a thin light border, and
        // clipped to that rounding.
        layer().setCornerRadius(20);
        setBackgroundColor(Color::rgb(12 / 255.0, 12 / 255.0, 15 / 255.0));
        layer().setBorderWidth(1);
        layer().setBorderColor(Color::white(1, 0.1));
        setClipsToBounds(true);
    }
};

class OptionsSample : public SampleScreen, public CollectionViewDataSource, public CollectionViewDelegate {
public:
    OptionsSample() : SampleScreen("Options") {}
    void viewDidLoad() override
    {
        SampleScreen::viewDidLoad();
        view()->setBackgroundColor(Color::rgb(0.03, 0.03, 0.04));
        // Each item fills its group, and each group is one full-width row of fixed height, 70 on a
        // phone and 120 elsewhere, so every row holds a single option.
        auto item = CollectionLayoutItem::make(
            {CollectionLayoutDimension::fractionalWidth(1), CollectionLayoutDimension::fractionalHeight(1)});
        double height = Screen::main().profile().idiom == DeviceIdiom::Phone ? 70 : 120;
        CollectionLayoutSection section;
        section.group = CollectionLayoutGroup::horizontal(
            {CollectionLayoutDimension::fractionalWidth(1), CollectionLayoutDimension::absolute(height)}, {item});
        // One background decoration per section draws the card behind all of its rows. Its kind
        // string must match the one registered on the layout below.
        auto card = CollectionLayoutDecorationItem::background("SectionCard");
        card.contentInsets = {5, 10, 5, 10};
        section.decorationItems.push_back(card);
        auto layout = std::make_shared<CollectionViewCompositionalLayout>(section);
        layout->registerDecorationClass<SectionCard>("SectionCard");
        grid_ = std::make_shared<CollectionView>(contentFrame(), layout);
        grid_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        grid_->setBackgroundColor(std::nullopt);
        grid_->registerClass<OptionCell>("optionCell");
        auto self = std::static_pointer_cast<OptionsSample>(shared_from_this());
        grid_->setDataSource(std::static_pointer_cast<CollectionViewDataSource>(self));
        grid_->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(self));
        view()->insertSubview(grid_, 0);
    }
    int numberOfSections(CollectionView&) override { return int(rows_.size()); }
    int numberOfItemsInSection(CollectionView&, int s) override { return int(rows_[std::size_t(s)].size()); }
    std::shared_ptr<CollectionViewCell> cellForItemAt(CollectionView& cv, const IndexPath& ip) override
    {
        auto cell = cv.dequeueReusableCell<OptionCell>("optionCell", ip);
        if (!cell) return nullptr;
        const auto& section = rows_[std::size_t(ip.section)];
        cell->name->setText(section[std::size_t(ip.item())]);
        // Set on every fill, in both directions, so a reused cell keeps no old state. In
        // {"Feedback", "Rate us", "Review"}, item 2 gives 2 + 1 == 3 and hides the divider, while
        // items 0 and 1 show it.
        cell->divider->setHidden(ip.item() + 1 == int(section.size()));
        return cell;
    }
    void didSelectItemAt(CollectionView& cv, const IndexPath& ip) override
    {
        // Deselects first, then shows an alert titled with the chosen option's text.
        cv.deselectItemAt(ip, true);
        const std::string& name = rows_[std::size_t(ip.section)][std::size_t(ip.item())];
        auto alert = AlertController::make(name, "This sample has nothing behind \"" + name + "\".");
        alert->addAction(AlertAction::make("OK", AlertActionStyle::Default));
        present(alert, true);
    }

private:
    // Four sections with 1, 3, 2 and 1 options; the outer index is the section and the inner one
    // the item.
    std::vector<std::vector<std::string>> rows_{
        {"My Creation"}, {"Feedback", "Rate us", "Review"}, {"Share App", "More Apps"}, {"GDPR Consent"}};
    std::shared_ptr<CollectionView> grid_;
};

// ---- Pager: a paging scroll view driven by a Next button ----

class SampleHome;

class PagerSample : public SampleScreen, public ScrollViewDelegate {
public:
    PagerSample() : SampleScreen("Pager") {}
    void viewDidLoad() override
    {
        SampleScreen::viewDidLoad();
        Rect area = contentFrame();
        // The pager stops 100 points above the content bottom, leaving room for the page label and
        // the Next button at area.maxY() - 80.
        pager_ = std::make_shared<ScrollView>(Rect(0, area.y(), area.width(), area.height() - 100));
        pager_->setPagingEnabled(true);
        // With paging on, the content is three page-widths wide, one label per page.
        pager_->setContentSize({area.width() * 3, pager_->bounds().height()});
        pager_->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(std::static_pointer_cast<PagerSample>(shared_from_this())));
        std::vector<Color> colors{cyan(), mint(), Color::named("AccentPink").value_or(Color::redColor())};
        for (int i = 0; i < 3; ++i) {
            // Each page label sits 20 points inside its own slot; page i starts at i times the
            // width.
            auto page = std::make_shared<Label>(Rect(area.width() * i + 20, 20, area.width() - 40, pager_->bounds().height() - 40));
            page->setText("Page " + std::to_string(i + 1));
            page->setTextAlignment(TextAlignment::Center);
            page->setFont(Font::systemFont(40, FontWeight::Bold));
            page->setTextColor(ink());
            page->setBackgroundColor(colors[std::size_t(i)]);
            page->layer().setCornerRadius(16);
            page->setClipsToBounds(true);
            pager_->addSubview(page);
        }
        view()->addSubview(pager_);
        indicator_ = std::make_shared<Label>(Rect(20, area.maxY() - 80, 120, 44));
        indicator_->setTextColor(Color::whiteColor());
        view()->addSubview(indicator_);
        std::weak_ptr<ViewController> weak = weak_from_this();
        next_ = makeButton("Next", [weak] {
            if (auto self = std::static_pointer_cast<PagerSample>(weak.lock())) self->showNextPage();
        });
        next_->setFrame(Rect(area.width() - 140, area.maxY() - 80, 120, 44));
        view()->addSubview(next_);
        updateIndicator();
    }
    // Moves one page right from the current offset; on the third page it pops back to the first
    // SampleHome on the stack instead. With a width of 390 and an offset of 390, p is 1 and the
    // target is floor(390 * 2) = 780. The button stays disabled until the scroll animation ends,
    // so repeated taps cannot start from a mid-animation offset.
    void showNextPage()
    {
        double width = pager_->bounds().width();
        double p = pager_->contentOffset().x / width;
        if (p >= 2) {
            if (auto* nav = navigationController()) nav->popToFirstOfClass(home(), true);
            return;
        }
        pager_->setContentOffset({std::floor(width * (p + 1)), 0}, true);
        next_->setUserInteractionEnabled(false);
    }
    void scrollViewDidScroll(ScrollView&) override { updateIndicator(); }
    // Re-enables the Next button that showNextPage disabled and refreshes the label for the final
    // offset.
    void scrollViewDidEndScrollingAnimation(ScrollView&) override
    {
        next_->setUserInteractionEnabled(true);
        updateIndicator();
    }
    // Defined after SampleHome, which is only declared at this point.
    static ViewControllerClass home();

private:
    void updateIndicator()
    {
        // The page number is the truncated offset ratio plus one: an offset of 585 in a 390-wide
        // pager gives 1.5, so the label reads "Page 2". The max keeps a zero width from dividing
        // by zero.
        int page = int(pager_->contentOffset().x / std::max(1.0, pager_->bounds().width())) + 1;
        indicator_->setText("Page " + std::to_string(page) + " of 3");
    }
    std::shared_ptr<ScrollView> pager_;
    std::shared_ptr<Label> indicator_;
    std::shared_ptr<Button> next_;
};

// ---- Text input ----

class TextSample : public SampleScreen {
public:
    TextSample() : SampleScreen("Text input") {}
    void viewDidLoad() override
    {
        SampleScreen::viewDidLoad();
        Rect area = contentFrame();
        auto field = std::make_shared<TextField>(Rect(20, area.y() + 20, area.width() - 40, 44));
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setPlaceholder("Song name");
        // A 36 by 20 left view holding a round 12-point dot centered across it, so the placeholder
        // starts clear of the field's edge.
        auto icon = std::make_shared<View>(Rect(0, 0, 36, 20));
        auto dot = std::make_shared<View>(Rect(12, 4, 12, 12));
        dot->setBackgroundColor(cyan());
        dot->layer().setCornerRadius(6);
        icon->addSubview(dot);
        field->setLeftView(icon);
        field->setLeftViewMode(TextFieldViewMode::Always);
        view()->addSubview(field);
        auto notes = std::make_shared<TextView>(Rect(20, area.y() + 84, area.width() - 40, 220));
        notes->setFont(Font::systemFont(16));
        notes->setText("Notes: type here, select with the mouse or Shift and the arrows, and copy or paste with "
                       "Ctrl+C and Ctrl+V.");
        notes->layer().setCornerRadius(8);
        view()->addSubview(notes);
        status_ = std::make_shared<Label>(Rect(20, area.y() + 314, area.width() - 40, 24));
        status_->setTextColor(Color::white(1, 0.7));
        status_->setText("Edits: 0");
        view()->addSubview(status_);
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Fires on each edit of the field's text, and each one adds one to the count.
        field->addAction(
            [weak](Control&, const Event*) {
                if (auto self = std::static_pointer_cast<TextSample>(weak.lock())) self->counted();
            },
            ControlEvent::EditingChanged);
        auto done = makeButton("Done", [weak] {
            if (auto self = weak.lock()) self->dismissKeyboard();
        });
        done->setFrame(Rect(area.width() - 140, area.y() + 350, 120, 44));
        view()->addSubview(done);
    }

private:
    // Pre-increment, so the first edit reads "Edits: 1".
    void counted() { status_->setText("Edits: " + std::to_string(++edits_)); }
    std::shared_ptr<Label> status_;
    int edits_ = 0;
};

// ---- Alerts and toasts ----

class AlertsSample : public SampleScreen {
public:
    AlertsSample() : SampleScreen("Alerts and toasts") {}
    void viewDidLoad() override
    {
        SampleScreen::viewDidLoad();
        Rect area = contentFrame();
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Returns the screen, or null once it is gone. Every button closure goes through it
        // instead of capturing the screen.
        auto self = [weak] { return std::static_pointer_cast<AlertsSample>(weak.lock()); };
        // The app's own screens, from the "Main" storyboard.
        auto openMain = [weak](std::string scene, bool modal = false) {
            return [weak, scene, modal] {
                auto self = weak.lock();
                auto main = Storyboard::named("Main");
                auto next = main ? main->instantiateViewController(scene) : nullptr;
                if (!self || !next) return;
                if (modal) {
                    next->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
                    self->present(next, true);
                } else if (auto* nav = self->navigationController()) {
                    nav->pushViewController(next, true);
                }
            };
        };
        std::vector<std::pair<std::string, std::function<void()>>> items{
            {"Error alert", [self] { if (auto s = self()) s->errorAlert(); }},
            {"Action sheet", [self] { if (auto s = self()) s->actionSheet(); }},
            {"Please wait", [self] { if (auto s = self()) s->pleaseWait(); }},
            {"Three toasts", [self] {
                 if (auto s = self()) {
                     // All three toasts are posted in the same pass, one after another.
                     for (const char* m : {"One", "Two", "Three"}) toast(*s->view(), m);
                 }
             }},
        };
        // Buttons start 30 points below the header and step down by 64: 48 for the button and 16
        // for the gap.
        double y = area.y() + 30;
        for (auto& [title, action] : items) {
            auto b = makeButton(title, action);
            b->setFrame(Rect(40, y, area.width() - 80, 48));
            view()->addSubview(b);
            y += 64;
        }
    }

private:
    // The OK action pops back to the first SampleHome on the navigation stack; outside a
    // navigation controller it does nothing more.
    void errorAlert()
    {
        auto alert = AlertController::make("Smothing went wrong", "Please try again after some time");
        std::weak_ptr<ViewController> weak = weak_from_this();
        alert->addAction(AlertAction::make("OK", AlertActionStyle::Default, [weak](AlertAction&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto* nav = self->navigationController()) nav->popToFirstOfClass(PagerSample::home(), true);
        }));
        present(alert, true);
    }
    void actionSheet()
    {
        auto sheet = AlertController::make("Song", std::nullopt, AlertControllerStyle::ActionSheet);
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Share and Delete both toast the tapped action's title; Cancel has no handler.
        auto say = [weak](AlertAction& a) {
            if (auto self = weak.lock()) toast(*self->view(), a.title());
        };
        sheet->addAction(AlertAction::make("Share", AlertActionStyle::Default, say));
        sheet->addAction(AlertAction::make("Delete", AlertActionStyle::Destructive, say));
        sheet->addAction(AlertAction::make("Cancel", AlertActionStyle::Cancel));
        // When the sheet has a popover controller, it is anchored to a zero-size point at the
        // bottom center of this view.
        if (auto* pop = sheet->popoverPresentationController()) {
            pop->setSourceView(view());
            Rect b = view()->bounds();
            pop->sourceRect = Rect(b.midX(), b.maxY(), 0, 0);
        }
        present(sheet, true);
    }
    // Shows a spinner alert and closes it 2 seconds after it has finished appearing. Because of
    // the weak pointer, nothing happens if the alert was already dismissed.
    void pleaseWait()
    {
        auto alert = AlertController::make(std::nullopt, "Please wait...");
        auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Medium);
        spinner->setFrame(Rect(10, 5, 50, 50));
        spinner->startAnimating();
        alert->view()->addSubview(spinner);
        std::weak_ptr<AlertController> weakAlert = alert;
        present(alert, true, [weakAlert] {
            Foundation::MainLoop::instance().schedule(2, [weakAlert] {
                if (auto a = weakAlert.lock()) a->dismiss(true);
            });
        });
    }
};

// ---- Level picker: a declarative-style column in a hosting controller, shown modally ----

class LevelColumn : public DeclarativeView {
public:
    LevelColumn()
    {
        auto drag = std::make_shared<PanGestureRecognizer>();
        // A zero minimum distance makes the gesture begin on touch-down rather than after some
        // movement.
        drag->minimumDistance = 0;
        drag->addTarget([this](GestureRecognizer& g) { dragged(static_cast<PanGestureRecognizer&>(g)); });
        addGestureRecognizer(drag);
    }
    // Height of the fill in points, from 0 to maxHeight(); lastDrag holds its value from when the
    // previous drag ended.
    State<double> filled{*this, 0};
    double lastDrag = 0;
    void draw(const Rect&, GraphicsContext& ctx) override
    {
        Rect b = bounds();
        // A 100-point-wide column, half the view's height, centered in the view; the fill grows up
        // from its bottom edge.
        Rect column(b.midX() - 50, b.midY() - maxHeight() / 2, 100, maxHeight());
        ctx.save();
        Path rounded = Path::roundedRect(column, 35);
        ctx.clipTo(rounded);
        ctx.setFillColor(Color::grayColor().withAlpha(0.15));
        ctx.fill(column);
        Rect fill(column.x(), column.maxY() - filled.get(), column.width(), filled.get());
        ctx.fillLinearGradient(fill, {cyan(), mint()}, {}, fill.origin, {fill.maxX(), fill.maxY()});
        ctx.restore();
        int percent = int(filled.get() / maxHeight() * 10 * 100);
        ctx.drawText(std::to_string(percent) + "%", Rect(column.x(), column.maxY() - filled.get() - 30, 100, 24),
                     Font::systemFont(17, FontWeight::Semibold), Color::whiteColor(), TextAlignment::Center);
    }

private:
    // Half the view's height and never below 1, so the clamp range stays valid and draw never
    // divides by zero.
    double maxHeight() const { return std::max(1.0, bounds().height() / 2); }
    void dragged(PanGestureRecognizer& g)
    {
        // Dragging up gives a negative y translation and raises the fill from where the last drag
        // ended. With lastDrag 100, a 40-point upward drag gives 140, clamped to between 0 and
        // maxHeight(). Only an ended or cancelled drag stores the new base, because the
        // translation is measured from the start of each gesture.
        double h = std::clamp(lastDrag - g.translationIn(this).y, 0.0, maxHeight());
        filled = h;
        if (g.state() == GestureState::Ended || g.state() == GestureState::Cancelled) lastDrag = h;
    }
};

class LevelSample : public SampleScreen {
public:
    LevelSample() : SampleScreen("Level") {}
    void viewDidLoad() override
    {
        SampleScreen::viewDidLoad();
        Rect area = contentFrame();
        // The hosted column fills everything except the last 100 points, where the Done button
        // sits.
        auto container = std::make_shared<View>(Rect(0, area.y(), area.width(), area.height() - 100));
        container->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        view()->addSubview(container);
        auto host = std::make_shared<HostingController>(std::make_shared<LevelColumn>());
        // Child containment order: add the child, put its view in place, then report the move.
        addChild(host);
        host->view()->setFrame(container->bounds());
        host->view()->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        container->addSubview(host->view());
        host->didMove(this);
        std::weak_ptr<ViewController> weak = weak_from_this();
        auto done = makeButton("Done", [weak] {
            // Dismisses, because the home screen presents this scene modally.
            if (auto self = weak.lock()) self->dismiss(true);
        });
        done->setFrame(Rect(area.width() / 2 - 60, area.maxY() - 80, 120, 44));
        view()->addSubview(done);
    }
};

// ---- Home ----

class SampleHome : public ViewController, public NavigationControllerDelegate {
public:
    // The optional background view is stretched behind the home buttons.
    explicit SampleHome(std::shared_ptr<View> background) : background_(std::move(background)) {}
    void viewDidLoad() override
    {
        auto v = view();
        v->setBackgroundColor(ink());
        if (background_) {
            background_->setFrame(v->bounds());
            background_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
            v->addSubview(background_);
        }
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Builds a button action for a scene of this controller's own storyboard. It presents full
        // screen when asked to be modal, and otherwise pushes, which needs a navigation
        // controller.
        auto open = [weak](std::string scene, bool modal) {
            return [weak, scene, modal] {
                auto self = weak.lock();
                if (!self) return;
                auto sb = self->storyboard();
                auto next = sb ? sb->instantiateViewController(scene) : nullptr;
                if (!next) return; // a missing scene skips silently
                if (modal) {
                    next->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
                    self->present(next, true);
                } else if (auto* nav = self->navigationController()) {
                    nav->pushViewController(next, true);
                }
            };
        };
        // The app's own screens, from the "Main" storyboard.
        auto openMain = [weak](std::string scene, bool modal = false) {
            return [weak, scene, modal] {
                auto self = weak.lock();
                auto main = Storyboard::named("Main");
                auto next = main ? main->instantiateViewController(scene) : nullptr;
                if (!self || !next) return;
                if (modal) {
                    next->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
                    self->present(next, true);
                } else if (auto* nav = self->navigationController()) {
                    nav->pushViewController(next, true);
                }
            };
        };
        std::vector<std::pair<std::string, std::function<void()>>> items{
            {"3D audio", openMain("MusicListVC")},
            {"Songs", open("SongsSample", false)},       {"Options", open("OptionsSample", false)},
            {"Pager", open("PagerSample", false)},       {"Text input", open("TextSample", false)},
            {"Alerts and toasts", open("AlertsSample", false)}, {"Level picker", open("LevelSample", true)},
            {"My creations", openMain("MyCreationVC")}, {"Onboarding", openMain("OnboardViewController")}, {"Boost level", openMain("VolumeBoostVC", true)},
            {"Home screen", openMain("HomeVC")},         {"Web page", [weak] {
                 // The in-app page, as a caller opens it: title and address set, then presented.
                 auto self = weak.lock();
                 // Sets the title and address before presenting; without a bundled help.html the
                 // address is left empty.
                 auto main = Storyboard::named("Main");
                 auto page = main ? main->instantiate<WebViewController>("WebViewController") : nullptr;
                 if (!self || !page) return;
                 page->topText = "Help";
                 auto help = Foundation::Bundle::main().pathForResource("help", "html");
                 page->urlString = help ? Foundation::URL::fileURL(*help).absoluteString() : "";
                 self->present(page, true);
             }},
            {"Music boost", openMain("MusicBoostVC")},
            {"Picked-song boost", [weak] {
                 // The first song of the library, as the music picker would hand it over.
                 auto self = weak.lock();
                 auto main = Storyboard::named("Main");
                 auto next = main ? main->instantiate<MusicControlVC>("MusicControlVC") : nullptr;
                 // Takes the library's first song. An empty library, a missing item or an item
                 // without an asset URL leaves the button doing nothing.
                 const auto songs = SongQuery().getAllSongs();
                 auto item = songs.empty() ? nullptr : SongQuery().getSongItem(songs.front().songID);
                 if (!self || !next || !item || !item->assetURL()) return;
                 next->songUrl = item->assetURL();
                 next->nameMusic = item->title().value_or("Unknown");
                 next->fromMusic = true;
                 if (auto* nav = self->navigationController()) nav->pushViewController(next, true);
             }},
        };
        Rect b = v->bounds();
        // Buttons start 48 points below the middle and share the height left above a 60-point
        // bottom margin, at most 44 each, with an 8-point gap. With a height of 844 and these 14
        // items, y = 470 and (844 - 470 - 60) / 14 - 8 ≈ 14.4, so rows are about 14 points tall.
        double y = b.height() / 2 + 48;
        double rowHeight = std::min(44.0, (b.height() - y - 60) / double(items.size()) - 8);
        for (auto& [title, action] : items) {
            auto button = makeButton(title, action);
            button->setFrame(Rect(60, y, b.width() - 120, rowHeight));
            button->setAutoresizingMask(Autoresizing::FlexibleWidth);
            v->addSubview(button);
            y += rowHeight + 8;
        }
        // The screen becomes the delegate only inside a navigation controller, which is what
        // routes pushes and pops to animationControllerFor.
        if (auto* nav = navigationController()) {
            auto self = std::static_pointer_cast<SampleHome>(shared_from_this());
            nav->setDelegate(std::static_pointer_cast<NavigationControllerDelegate>(self));
        }
        KeyboardManager::shared().setEnabled(true);
    }
    // Returns nullptr for every other push or pop, so only the options grid gets these animators.
    std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerFor(NavigationController&,
                                                                                NavigationOperation op,
                                                                                ViewController& from,
                                                                                ViewController& to) override
    {
        // The options grid comes in from the left and leaves the same way.
        if (op == NavigationOperation::Push && to.isKindOf<OptionsSample>()) return std::make_shared<LeftToRightTransition>();
        if (op == NavigationOperation::Pop && from.isKindOf<OptionsSample>()) return std::make_shared<RightToLeftTransition>();
        return nullptr;
    }

private:
    std::shared_ptr<View> background_;
};

ViewControllerClass PagerSample::home() { return ViewControllerClass::of<SampleHome>(); }

// Defines "Main" first so that openMain lookups find it, then the "Samples" scenes. The initial
// scene, "Navigation", instantiates "Home" through the same storyboard and wraps it, so Home is
// the root of the navigation stack. The background view is captured once and handed to each new
// Home.
void defineStoryboard(std::shared_ptr<View> background)
{
    defineMainStoryboard();
    Storyboard::define(kStoryboard)
        .scene("Home", [background](Storyboard&) { return std::make_shared<SampleHome>(background); })
        .scene("Navigation",
               [](Storyboard& sb) {
                   auto nav = NavigationController::make(sb.instantiateViewController("Home"));
                   return std::static_pointer_cast<ViewController>(nav);
               })
        .scene("SongsSample", [](Storyboard&) { return std::make_shared<SongsSample>(); })
        .scene("OptionsSample", [](Storyboard&) { return std::make_shared<OptionsSample>(); })
        .scene("PagerSample", [](Storyboard&) { return std::make_shared<PagerSample>(); })
        .scene("TextSample", [](Storyboard&) { return std::make_shared<TextSample>(); })
        .scene("AlertsSample", [](Storyboard&) { return std::make_shared<AlertsSample>(); })
        .scene("LevelSample", [](Storyboard&) { return std::make_shared<LevelSample>(); })
        .initial("Navigation");
}

} // namespace

// Returns nullptr if the "Samples" storyboard cannot be found after it has been defined.
std::shared_ptr<ViewController> makeSampleScreens(std::shared_ptr<View> background)
{
    defineStoryboard(std::move(background));
    auto sb = Storyboard::named(kStoryboard);
    return sb ? sb->instantiateInitialViewController() : nullptr;
}

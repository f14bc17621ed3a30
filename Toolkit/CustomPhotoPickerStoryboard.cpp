/*
 * Defines the picker's storyboard in code. It has two content scenes, the album list and the grid,
 * each built on a PickerSceneView whose header holds a back button, a title and a hairline above a
 * content view. Each scene's views are handed to its controller's outlets and its buttons call the
 * controller's actions. A third scene wraps the album list in a CustomLibraryPickerController and
 * is the initial scene, which instantiateFromStoryboard reads after calling
 * defineCustomPhotoPickerStoryboard.
 */
#include "CustomPhotoPickerStoryboard.h"

#include "Toolkit/AlbumListViewController.h"
#include "Toolkit/AssetsInAlbumViewController.h"
#include "Toolkit/CustomLibraryPickerController.h"
#include "Toolkit/Theme.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionViewLayout.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/TableView.h"

#include <functional>
#include <mutex>

namespace {

constexpr double kHeaderHeight = 56;

// A scene's root view: lays out its header and content below the safe area's top.
class PickerSceneView : public UI::View {
public:
    std::function<void(PickerSceneView&, const UI::Rect& header, const UI::Rect& content)> layout;

    void layoutSubviews() override
    {
        UI::View::layoutSubviews();
        const UI::Rect b = bounds();
        const double top = safeAreaInsets().top;
        const UI::Rect header{0, top, b.width(), kHeaderHeight};
        // For example, with a bounds height of 800 and a top inset of 47, the header spans y 47 to
        // 103 and the content starts at 103 with a height of 697; the content height never goes
        // below 0.
        const UI::Rect content{0, top + kHeaderHeight, b.width(), std::max(0.0, b.height() - top - kHeaderHeight)};
        if (layout) layout(*this, header, content);
    }
};

std::shared_ptr<UI::Button> makeBackButton()
{
    auto back = std::make_shared<UI::Button>();
    back->setImage(UI::Image::named("pickerBack"));
    back->setAccessibilityIdentifier("backBtn");
    return back;
}

std::shared_ptr<UI::Label> makeTitle()
{
    auto title = std::make_shared<UI::Label>();
    title->setFont(Theme::title());
    title->setTextColor(Theme::textPrimary());
    title->setTextAlignment(UI::TextAlignment::Center);
    title->setAccessibilityIdentifier("titleLbl");
    return title;
}

std::shared_ptr<UI::View> makeHairline()
{
    auto line = std::make_shared<UI::View>();
    line->setBackgroundColor(Theme::hairline());
    return line;
}

std::shared_ptr<UI::ViewController> buildAlbumList()
{
    auto vc = std::make_shared<AlbumListViewController>();
    auto root = std::make_shared<PickerSceneView>();
    root->setBackgroundColor(Theme::background());
    auto back = makeBackButton();
    auto title = makeTitle();
    auto line = makeHairline();
    auto table = std::make_shared<UI::TableView>();
    table->setBackgroundColor(Theme::background());
    table->setSeparatorStyle(UI::TableViewSeparatorStyle::SingleLine);
    table->separatorColor = Theme::hairline();
    table->registerClass<tableCellAlbumList>(tableCellAlbumList::kReuseIdentifier);
    table->setAccessibilityIdentifier("tableViewAlbumList");
    // Views are added in this order so that the header controls sit above the table and the line.
    for (const auto& v : std::vector<std::shared_ptr<UI::View>>{table, line, title, back}) root->addSubview(v);
    root->layout = [back, title, line, table](PickerSceneView&, const UI::Rect& header, const UI::Rect& content) {
        // The 44-point button is centered in the 56-point header, 6 points below its top, and sits
        // 4 points from the left edge.
        back->setFrame({4, header.y() + (header.height() - 44) / 2, 44, 44});
        // The title is inset 56 points on each side so it clears the back button and stays
        // centered.
        title->setFrame({56, header.y(), std::max(0.0, header.width() - 112), header.height()});
        line->setFrame({0, header.maxY() - 1, header.width(), 1});
        table->setFrame(content);
    };
    // The action holds the controller weakly because the controller owns this view through
    // sceneView; a strong capture would keep the controller alive through its own button.
    std::weak_ptr<AlbumListViewController> weak = vc;
    back->addAction([weak](UI::Control&, const UI::Event*) {
        if (auto self = weak.lock()) self->back();
    }, UI::ControlEvent::TouchUpInside);
    // The outlets and sceneView are filled before the controller loads its view, so loadView
    // adopts this root.
    vc->tableViewAlbumList = table;
    vc->titleLbl = title;
    vc->backBtn = back;
    vc->sceneView = root;
    return vc;
}

std::shared_ptr<UI::ViewController> buildGrid()
{
    auto vc = std::make_shared<AssetsInAlbumViewController>();
    auto root = std::make_shared<PickerSceneView>();
    root->setBackgroundColor(Theme::background());
    auto back = makeBackButton();
    auto title = makeTitle();
    auto line = makeHairline();
    auto done = std::make_shared<UI::Button>();
    done->setTitle("Done");
    done->setTitleColor(Theme::accentStart(), UI::ControlState::Normal);
    done->setTitleColor(Theme::textTertiary(), UI::ControlState::Disabled);
    done->setAccessibilityIdentifier("doneBtn");
    auto grid = std::make_shared<UI::CollectionView>(std::make_shared<UI::CollectionViewFlowLayout>());
    grid->setBackgroundColor(Theme::background());
    grid->registerClass<collectionCellAssetsInAlbum>(collectionCellAssetsInAlbum::kReuseIdentifier);
    grid->setAccessibilityIdentifier("collectionViewAssetsInAlbum");
    for (const auto& v : std::vector<std::shared_ptr<UI::View>>{grid, line, title, back, done}) root->addSubview(v);
    root->layout = [back, title, line, done, grid](PickerSceneView&, const UI::Rect& header, const UI::Rect& content) {
        back->setFrame({4, header.y() + (header.height() - 44) / 2, 44, 44});
        // The title is inset 72 points on each side here, to clear the done button on the right.
        title->setFrame({72, header.y(), std::max(0.0, header.width() - 144), header.height()});
        // The done button is 64 points wide, starts 72 points from the right edge and leaves an
        // 8-point margin.
        done->setFrame({header.width() - 72, header.y() + (header.height() - 44) / 2, 64, 44});
        line->setFrame({0, header.maxY() - 1, header.width(), 1});
        grid->setFrame(content);
    };
    std::weak_ptr<AssetsInAlbumViewController> weak = vc;
    back->addAction([weak](UI::Control&, const UI::Event*) {
        if (auto self = weak.lock()) self->back();
    }, UI::ControlEvent::TouchUpInside);
    done->addAction([weak](UI::Control&, const UI::Event*) {
        if (auto self = weak.lock()) self->doneAction();
    }, UI::ControlEvent::TouchUpInside);
    vc->titleLbl = title;
    vc->collectionViewAssetsInAlbum = grid;
    vc->doneBtn = done;
    vc->backBtn = back;
    vc->sceneView = root;
    return vc;
}

} // namespace

void defineCustomPhotoPickerStoryboard()
{
    // call_once defines the storyboard a single time, even when calls repeat or overlap.
    static std::once_flag once;
    std::call_once(once, [] {
        UI::Storyboard::define(kCustomPhotoPickerStoryboard)
            .scene("AlbumListViewController", [](UI::Storyboard&) { return buildAlbumList(); })
            .scene("AssetsInAlbumViewController", [](UI::Storyboard&) { return buildGrid(); })
            .scene("CustomLibraryPickerController",
                   [](UI::Storyboard& sb) -> std::shared_ptr<UI::ViewController> {
                       // The root is built through the storyboard's own album-list scene, so it
                       // gets the same wiring as any other instance of that scene.
                       return std::make_shared<CustomLibraryPickerController>(sb.instantiateViewController("AlbumListViewController"));
                   })
            .initial("CustomLibraryPickerController");
    });
}

#pragma once
// The picker's first screen: the albums that hold the picker's kind of asset, each with a
// thumbnail and a count. Tapping one opens its grid; the back button closes the picker. Asks for
// photo-library permission when it has not been asked yet.
#include "Toolkit/CustomLibraryPickerController.h"
#include "Toolkit/tableCellAlbumList.h"

#include "Platform/Photos/AssetCollection.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <optional>
#include <vector>

class AlbumListViewController : public UI::ViewController,
                                public UI::TableViewDataSource,
                                public UI::TableViewDelegate,
                                public UI::InteractivePopGestureDelegate {
public:
    UI::Outlet<UI::TableView> tableViewAlbumList{"tableViewAlbumList"};
    UI::Outlet<UI::Label> titleLbl{"titleLbl"};
    UI::Outlet<UI::Button> backBtn{"backBtn"};
    std::optional<std::vector<Photos::AssetCollectionPtr>> albumCollections;

    // The enclosing picker, looked up on first use and kept (weakly: the picker holds this screen).
    std::shared_ptr<CustomLibraryPickerController> nav();

    // The storyboard builds the views; the controller's root view comes from it.
    std::shared_ptr<UI::View> sceneView;
    void loadView() override;
    void viewDidLoad() override;

    // Actions.
    void back();

    // Table answers.
    int numberOfRowsInSection(UI::TableView& tableView, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath) override;
    void didSelectRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath) override;

private:
    void loadAlbums();
    std::weak_ptr<CustomLibraryPickerController> nav_;
};

#pragma once
// The picker's second screen: one album's photos or videos, newest first, in a grid. A single
// pick hands the tapped asset back at once; a multiple pick gathers up to the picker's maximum
// and hands them back with the done button.
//
// Video frames are kept by asset and asked for only while missing; a frame, or a thumbnail, that
// arrives after its tile was reused for another asset is kept but not shown there.
#include "Toolkit/CustomLibraryPickerController.h"
#include "Toolkit/collectionCellAssetsInAlbum.h"

#include "Platform/Foundation/URL.h"
#include "Platform/Photos/Asset.h"
#include "Platform/Photos/AssetCollection.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/ViewController.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace UI {
class Image;
}

class AssetsInAlbumViewController : public UI::ViewController, public UI::CollectionViewDataSource,
                                    public UI::CollectionViewDelegateFlowLayout {
public:
    UI::Outlet<UI::Label> titleLbl{"titleLbl"};
    UI::Outlet<UI::CollectionView> collectionViewAssetsInAlbum{"collectionViewAssetsInAlbum"};
    UI::Outlet<UI::Button> doneBtn{"doneBtn"};
    UI::Outlet<UI::Button> backBtn{"backBtn"};
    Photos::AssetCollectionPtr albumCollection;
    std::vector<std::shared_ptr<UI::Image>> selectedImages;
    std::vector<Foundation::URL> selectedVideos;
    std::optional<Photos::FetchResult<Photos::AssetPtr>> fetchResult;
    // Video frames by asset identifier (what the tile showed: the frame or the placeholder).
    std::map<std::string, std::shared_ptr<UI::Image>> images;

    std::shared_ptr<CustomLibraryPickerController> nav();

    std::shared_ptr<UI::View> sceneView;
    void loadView() override;
    void viewDidLoad() override;

    // Actions.
    void back();
    void doneAction();

    // Grid geometry: the side of an item for a grid `width` points wide with `columns` columns
    // (width / columns - 10, never negative; fewer than one column counts as one).
    static double itemSide(double width, int columns);

    // Collection answers.
    int numberOfItemsInSection(UI::CollectionView& collectionView, int section) override;
    std::shared_ptr<UI::CollectionViewCell> cellForItemAt(UI::CollectionView& collectionView,
                                                          const UI::IndexPath& indexPath) override;
    std::optional<UI::Size> sizeForItemAt(UI::CollectionView& collectionView, const UI::IndexPath& indexPath) override;
    std::optional<UI::EdgeInsets> insetForSectionAt(UI::CollectionView& collectionView, int section) override;
    std::optional<double> minimumLineSpacingForSectionAt(UI::CollectionView& collectionView, int section) override;
    std::optional<double> minimumInteritemSpacingForSectionAt(UI::CollectionView& collectionView, int section) override;
    bool shouldSelectItemAt(UI::CollectionView& collectionView, const UI::IndexPath& indexPath) override;
    void didSelectItemAt(UI::CollectionView& collectionView, const UI::IndexPath& indexPath) override;
    void didDeselectItemAt(UI::CollectionView& collectionView, const UI::IndexPath& indexPath) override;

    // Frame requests made so far (each asset is asked for once while its frame is missing).
    int frameRequestCount() const { return frameRequests_; }

private:
    void requestFrame(const Photos::AssetPtr& asset);
    void showOnTiles(const std::string& identifier, const std::shared_ptr<UI::Image>& image);
    std::weak_ptr<CustomLibraryPickerController> nav_;
    std::set<std::string> framesInFlight_;
    int frameRequests_ = 0;
};

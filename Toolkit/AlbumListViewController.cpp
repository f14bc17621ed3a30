/*
 * Lists the photo library's albums for the custom picker and opens an album's asset grid when a
 * row is selected. viewDidLoad only does its work inside a CustomLibraryPickerController. There it
 * may jump straight to the Recents album, sets the title from the picker's media type and
 * selection limit, and loads albums once library access allows reading. loadAlbums fills
 * albumCollections and only then attaches the table's delegate and data source. Cells fetch
 * thumbnails asynchronously and drop answers that arrive for a row which has since been reused.
 */
#include "AlbumListViewController.h"

#include "Toolkit/AssetsInAlbumViewController.h"
#include "Toolkit/CustomPhotoPickerStoryboard.h"
#include "Toolkit/Extensions.h"
#include "Toolkit/PhotoLibrarySupportFile.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Photos/Authorization.h"
#include "Platform/Photos/FetchOptions.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Storyboard.h"

namespace {

std::shared_ptr<AssetsInAlbumViewController> makeGrid()
{
    // Registers the picker storyboard before looking it up; if the storyboard is missing there is
    // no grid, and callers then do nothing.
    defineCustomPhotoPickerStoryboard();
    auto storyboard = UI::Storyboard::named(kCustomPhotoPickerStoryboard);
    return storyboard ? storyboard->instantiate<AssetsInAlbumViewController>("AssetsInAlbumViewController") : nullptr;
}

} // namespace

std::shared_ptr<CustomLibraryPickerController> AlbumListViewController::nav()
{
    // The picker is held weakly and looked up again once it is gone; a navigation controller of
    // another type gives null.
    if (auto kept = nav_.lock()) return kept;
    auto picker = std::dynamic_pointer_cast<CustomLibraryPickerController>(navigationControllerPtr());
    nav_ = picker;
    return picker;
}

void AlbumListViewController::loadView()
{
    if (sceneView) {
        setView(sceneView);
    } else {
        UI::ViewController::loadView();
    }
}

void AlbumListViewController::viewDidLoad()
{
    UI::ViewController::viewDidLoad();
    auto picker = nav();
    if (!picker) return; // shown only inside a picker
    auto weakSelf = std::weak_ptr<AlbumListViewController>(std::static_pointer_cast<AlbumListViewController>(shared_from_this()));
    auto& helper = PhotoLibrarySupportFile::shared();

    // In Recents mode the albums are fetched and the grid for the album titled Recents is pushed
    // without animation on top of this list; if no such album exists, the list stays.
    if (picker->isRecentFolder) {
        auto grid = makeGrid();
        // The albums are filtered by the picker's own media type (a video picker opens its Recents
        // even when the library holds no photo).
        helper.mediaType = picker->mediaType;
        helper.fetchAlbums([weakSelf, grid](std::vector<Photos::AssetCollectionPtr> albums) {
            auto self = weakSelf.lock();
            if (!self || !grid) return;
            for (const auto& album : albums) {
                if (album->localizedTitle() == "Recents") {
                    grid->albumCollection = album;
                    if (auto navigation = self->nav()) navigation->pushViewController(grid, false);
                    return;
                }
            }
        });
    }

    picker->setInteractivePopGestureDelegate(std::static_pointer_cast<UI::InteractivePopGestureDelegate>(weakSelf.lock()));
    // Set again for the album list, because loadAlbums fetches through the same shared helper.
    helper.mediaType = picker->mediaType;

    // Media type 2 is video, and a selection limit below 2 gives the singular title.
    if (picker->mediaType == 2) {
        titleLbl->setText(picker->maxSelectedAssets < 2 ? "Select Video" : "Select Videos");
    } else {
        titleLbl->setText(picker->maxSelectedAssets < 2 ? "Select Photo" : "Select Photos");
    }

    switch (Photos::PhotoLibraryAuthorization::status()) {
    case Photos::AuthorizationStatus::NotDetermined:
        // The answer is logged and then handled on the main queue; albums load only if the status
        // allows reading, so a refusal leaves the list empty.
        Photos::PhotoLibraryAuthorization::requestAuthorization([weakSelf](Photos::AuthorizationStatus status) {
            Foundation::log(Photos::toString(status));
            Foundation::DispatchQueue::main().async([weakSelf, status] {
                if (!Photos::PhotoLibraryAuthorization::allowsReading(status)) return;
                if (auto self = weakSelf.lock()) self->loadAlbums();
            });
        });
        break;
    case Photos::AuthorizationStatus::Authorized:
    case Photos::AuthorizationStatus::Limited:
    case Photos::AuthorizationStatus::Restricted:
        Foundation::DispatchQueue::main().async([weakSelf] {
            if (auto self = weakSelf.lock()) self->loadAlbums();
        });
        break;
    // With access denied nothing loads, and numberOfRowsInSection reports 0.
    case Photos::AuthorizationStatus::Denied: break;
    }
}

void AlbumListViewController::loadAlbums()
{
    auto weakSelf = std::weak_ptr<AlbumListViewController>(std::static_pointer_cast<AlbumListViewController>(shared_from_this()));
    PhotoLibrarySupportFile::shared().fetchAlbums([weakSelf](std::vector<Photos::AssetCollectionPtr> albums) {
        auto self = weakSelf.lock();
        if (!self) return;
        self->albumCollections = std::move(albums);
        // The delegate and data source are attached only after the albums arrive, so the table
        // asks for no rows before then. An estimate of 20 combined with automaticDimension lets
        // the cells size themselves.
        self->tableViewAlbumList->setDelegate(std::static_pointer_cast<UI::TableViewDelegate>(self));
        self->tableViewAlbumList->setDataSource(std::static_pointer_cast<UI::TableViewDataSource>(self));
        self->tableViewAlbumList->setEstimatedRowHeight(20);
        self->tableViewAlbumList->setRowHeight(UI::TableView::automaticDimension);
        self->tableViewAlbumList->reloadData();
    });
}

void AlbumListViewController::back()
{
    auto weakSelf = std::weak_ptr<AlbumListViewController>(std::static_pointer_cast<AlbumListViewController>(shared_from_this()));
    animateButtonPress(*backBtn, [weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Dismisses the whole picker, not just this list.
        if (auto picker = self->nav()) picker->dismiss(true);
    });
}

int AlbumListViewController::numberOfRowsInSection(UI::TableView& /*tableView*/, int /*section*/)
{
    return albumCollections ? static_cast<int>(albumCollections->size()) : 0;
}

std::shared_ptr<UI::TableViewCell> AlbumListViewController::cellForRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCell<tableCellAlbumList>(tableCellAlbumList::kReuseIdentifier, indexPath);
    // A missing cell or a row outside the loaded albums gets a plain cell, so the code never
    // indexes past albumCollections.
    if (!cell || !albumCollections || indexPath.row < 0 || indexPath.row >= static_cast<int>(albumCollections->size())) {
        return cell ? cell : std::make_shared<UI::TableViewCell>();
    }
    auto picker = nav();
    // Without a picker the row is treated as photos (type 1) with no placeholder.
    const int mediaType = picker ? picker->mediaType : 1;
    auto placeholder = picker ? picker->placeHolderImage : nullptr;
    const auto& album = (*albumCollections)[static_cast<std::size_t>(indexPath.row)];
    const Photos::FetchOptions options = newestFirstOptions(mediaType);
    auto assets = Photos::Asset::fetchAssets(*album, &options);
    cell->albumNameLbl->setText(album->localizedTitle().value_or(""));
    // The row records which album it shows and apply compares against it. If the cell is reused
    // for album B before album A's thumbnail arrives, A's image is dropped.
    cell->representedAlbumIdentifier = album->localIdentifier();

    std::weak_ptr<tableCellAlbumList> weakCell = cell;
    const std::string albumID = album->localIdentifier();
    // Shows an answer only while the row still shows this album.
    auto apply = [weakCell, albumID, placeholder](std::shared_ptr<UI::Image> image) {
        auto row = weakCell.lock();
        if (!row || row->representedAlbumIdentifier != albumID) return;
        row->thumbImgView->setImage(image ? image : placeholder);
        setCornerRadius(*row->thumbImgView, 10);
    };

    // Each branch shows the placeholder first and replaces it only when the request answers,
    // moving to the main queue before it touches the view.
    if (mediaType == 2) {
        cell->thumbImgView->setImage(placeholder);
        if (auto first = assets.firstObject()) {
            requestVideoAsset(*first, [apply](std::shared_ptr<UI::Image> frame) {
                Foundation::DispatchQueue::main().async([apply, frame] { apply(frame); });
            });
        }
        cell->assetsCountLbl->setText(std::to_string(assets.count()) + " Videos");
    } else if (mediaType == 1) {
        cell->thumbImgView->setImage(placeholder);
        if (auto first = assets.firstObject()) {
            requestThumbnailImage(*first, {200, 200}, [apply](std::shared_ptr<UI::Image> image, const Photos::RequestInfo&) {
                Foundation::DispatchQueue::main().async([apply, image] { apply(image); });
            });
        } else {
            // An empty photo album still goes through apply, which shows the placeholder with
            // rounded corners.
            Foundation::DispatchQueue::main().async([apply] { apply(nullptr); });
        }
        cell->assetsCountLbl->setText(std::to_string(assets.count()) + " Images");
    } else {
        // Any other media type shows no image and no count.
        cell->thumbImgView->setImage(nullptr);
        cell->assetsCountLbl->setText("");
    }
    return cell;
}

void AlbumListViewController::didSelectRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath)
{
    // The row is deselected even when its index is out of range and nothing opens.
    tableView.deselectRowAt(indexPath, true);
    if (!albumCollections || indexPath.row < 0 || indexPath.row >= static_cast<int>(albumCollections->size())) return;
    auto grid = makeGrid();
    auto picker = nav();
    if (!grid || !picker) return;
    // The grid gets the tapped album before it is pushed, this time with animation.
    grid->albumCollection = (*albumCollections)[static_cast<std::size_t>(indexPath.row)];
    picker->pushViewController(grid, true);
}

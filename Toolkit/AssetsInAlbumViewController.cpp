/*
 * Fills a grid from a fetch of one album's assets, using options from newestFirstOptions with the
 * picker's media type, answers the collection view's data-source and flow-layout calls, and
 * returns picks to the picker's delegate. Settings come from the enclosing picker through nav();
 * with no picker it falls back to photos, single pick and three columns. Video tiles show frames
 * cached in `images`, each requested once through framesInFlight_, while photo tiles ask for a
 * thumbnail every time a cell is configured; both async paths check representedAssetIdentifier
 * before setting an image. A single pick dismisses and answers on the first tap, while a multiple
 * pick collects selections until doneAction hands them over.
 */
#include "AssetsInAlbumViewController.h"

#include "Toolkit/Extensions.h"
#include "Toolkit/PhotoLibrarySupportFile.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Photos/FetchOptions.h"
#include "Platform/Photos/ImageManager.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Image.h"

#include <algorithm>

namespace {

// Joins the URLs' absolute strings as "[a, b]" for the log line in doneAction; an empty list gives
// "[]".
std::string describe(const std::vector<Foundation::URL>& urls)
{
    std::string text = "[";
    for (std::size_t i = 0; i < urls.size(); ++i) text += (i ? ", " : "") + urls[i].absoluteString();
    return text + "]";
}

// Describes each image by its pixel size truncated to int, so a 1024.7 by 768 image gives "<image
// 1024x768>".
std::string describe(const std::vector<std::shared_ptr<UI::Image>>& images)
{
    std::string text = "[";
    for (std::size_t i = 0; i < images.size(); ++i) {
        const UI::Size size = images[i]->pixelSize();
        text += (i ? ", " : "") + std::string("<image ") + std::to_string(static_cast<int>(size.width)) + "x" +
                std::to_string(static_cast<int>(size.height)) + ">";
    }
    return text + "]";
}

// The full-pixel-size image of a photo (synchronous, high quality, fast resize).
std::shared_ptr<UI::Image> fullSizeImage(const Photos::AssetPtr& asset)
{
    // The handler captures `result` by reference and the function returns it right after
    // requestImage, which relies on isSynchronous; if no image is delivered the result stays null.
    Photos::ImageRequestOptions options;
    options.isSynchronous = true;
    options.deliveryMode = Photos::ImageRequestDeliveryMode::HighQualityFormat;
    options.resizeMode = Photos::ImageRequestResizeMode::Fast;
    std::shared_ptr<UI::Image> result;
    // The target size is the asset's own pixel width and height, so with AspectFit the image is
    // asked for at full size.
    Photos::ImageManager::defaultManager()->requestImage(
        asset, {static_cast<double>(asset->pixelWidth()), static_cast<double>(asset->pixelHeight())},
        Photos::ImageContentMode::AspectFit, &options,
        [&result](std::shared_ptr<UI::Image> image, const Photos::RequestInfo&) { result = std::move(image); });
    return result;
}

} // namespace

std::shared_ptr<CustomLibraryPickerController> AssetsInAlbumViewController::nav()
{
    // The cached weak pointer answers while the picker is alive; otherwise the navigation
    // controller is looked up again.
    if (auto kept = nav_.lock()) return kept;
    // The cast gives null when the navigation controller is not a picker; storing that null means
    // the next call looks it up again, because locking an empty weak pointer fails.
    auto picker = std::dynamic_pointer_cast<CustomLibraryPickerController>(navigationControllerPtr());
    nav_ = picker;
    return picker;
}

void AssetsInAlbumViewController::loadView()
{
    // sceneView is set by the storyboard builder; a controller made without it gets the base
    // class's default view.
    if (sceneView) {
        setView(sceneView);
    } else {
        UI::ViewController::loadView();
    }
}

void AssetsInAlbumViewController::viewDidLoad()
{
    UI::ViewController::viewDidLoad();
    auto picker = nav();
    const int mediaType = picker ? picker->mediaType : 1;
    const int maxSelected = picker ? picker->maxSelectedAssets : 1;
    const Photos::FetchOptions options = newestFirstOptions(mediaType);
    // With no album the fetch result is empty, so the count is 0 and the title reads "Album(0)";
    // an album titled "Recents" with 42 assets reads "Recents(42)".
    fetchResult = albumCollection ? Photos::Asset::fetchAssets(*albumCollection, &options) : Photos::FetchResult<Photos::AssetPtr>();
    const std::string title = albumCollection && albumCollection->localizedTitle() ? *albumCollection->localizedTitle() : "Album";
    titleLbl->setText(title + "(" + std::to_string(fetchResult->count()) + ")");
    // shared_from_this needs the controller to be owned by a shared_ptr, as buildGrid makes it
    // with make_shared.
    auto self = std::static_pointer_cast<AssetsInAlbumViewController>(shared_from_this());
    collectionViewAssetsInAlbum->setDelegate(std::static_pointer_cast<UI::CollectionViewDelegate>(self));
    collectionViewAssetsInAlbum->setDataSource(std::static_pointer_cast<UI::CollectionViewDataSource>(self));
    // A single pick turns off multiple selection and hides done; a multiple pick shows done but
    // leaves it disabled until didSelectItemAt enables it on the first selection.
    if (maxSelected < 2) {
        collectionViewAssetsInAlbum->setAllowsMultipleSelection(false);
        doneBtn->setHidden(true);
    } else {
        collectionViewAssetsInAlbum->setAllowsMultipleSelection(true);
        doneBtn->setHidden(false);
        doneBtn->setEnabled(false);
    }
}

void AssetsInAlbumViewController::back()
{
    // The closure holds the controller weakly, so if the controller is gone when the closure runs,
    // nothing is popped.
    std::weak_ptr<AssetsInAlbumViewController> weakSelf = std::static_pointer_cast<AssetsInAlbumViewController>(shared_from_this());
    animateButtonPress(*backBtn, [weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto navigation = self->navigationControllerPtr()) navigation->popViewController(true);
    });
}

double AssetsInAlbumViewController::itemSide(double width, int columns)
{
    // For example, a width of 375 with 3 columns gives 375 / 3 - 10 = 115; a width of 20 with 3
    // columns gives a negative value, which is clamped to 0.
    if (columns < 1) columns = 1;
    return std::max(0.0, width / columns - 10);
}

int AssetsInAlbumViewController::numberOfItemsInSection(UI::CollectionView& /*collectionView*/, int /*section*/)
{
    // This returns 0 until viewDidLoad has set fetchResult.
    return fetchResult ? fetchResult->count() : 0;
}

std::shared_ptr<UI::CollectionViewCell> AssetsInAlbumViewController::cellForItemAt(UI::CollectionView& collectionView,
                                                                                   const UI::IndexPath& indexPath)
{
    auto cell = collectionView.dequeueReusableCell<collectionCellAssetsInAlbum>(collectionCellAssetsInAlbum::kReuseIdentifier, indexPath);
    // With no cell, no fetch result or an index out of range, the cell is returned unconfigured,
    // or a plain cell is returned when none was dequeued.
    if (!cell || !fetchResult || indexPath.item() < 0 || indexPath.item() >= fetchResult->count()) {
        return cell ? cell : std::make_shared<UI::CollectionViewCell>();
    }
    auto picker = nav();
    const int mediaType = picker ? picker->mediaType : 1;
    const int maxSelected = picker ? picker->maxSelectedAssets : 1;
    auto placeholder = picker ? picker->placeHolderImage : nullptr;
    const auto& asset = fetchResult->objectAt(indexPath.item());
    // Late images compare against this identifier, so a tile that has since been reused for
    // another asset is left alone.
    cell->representedAssetIdentifier = asset->localIdentifier();

    if (maxSelected < 2) {
        cell->checkBoxBtn->setHidden(true);
    } else {
        cell->checkBoxBtn->setHidden(false);
        // The selected paths are matched by item alone; the grid has a single section.
        auto selected = collectionView.indexPathsForSelectedItems();
        bool isSelected = std::any_of(selected.begin(), selected.end(),
                                      [&](const UI::IndexPath& ip) { return ip.item() == indexPath.item(); });
        cell->checkBoxBtn->setSelected(isSelected);
    }

    // A video shows its cached frame, or else the placeholder while requestFrame fetches one; a
    // photo asks for a fresh 200 by 200 thumbnail every time.
    if (mediaType == 2) {
        if (auto it = images.find(asset->localIdentifier()); it != images.end()) {
            cell->assetImageView->setImage(it->second);
        } else {
            cell->assetImageView->setImage(placeholder);
            requestFrame(asset);
        }
        cell->playImgView->setHidden(false);
    } else {
        // The cell is held weakly and updated only on the main queue, and only if it still shows
        // this asset; a null thumbnail falls back to the placeholder.
        std::weak_ptr<collectionCellAssetsInAlbum> weakCell = cell;
        const std::string id = asset->localIdentifier();
        requestThumbnailImage(asset, {200, 200}, [weakCell, id, placeholder](std::shared_ptr<UI::Image> image, const Photos::RequestInfo&) {
            Foundation::DispatchQueue::main().async([weakCell, id, placeholder, image] {
                auto tile = weakCell.lock();
                if (!tile || tile->representedAssetIdentifier != id) return;
                tile->assetImageView->setImage(image ? image : placeholder);
            });
        });
        cell->playImgView->setHidden(true);
    }
    // The styling is set on every configuration because cells are reused.
    setCornerRadius(*cell->assetImageView, 10);
    setBorderColor(*cell->assetImageView, UI::Color::blackColor());
    setBorderWidth(*cell->assetImageView, 1);
    return cell;
}

// framesInFlight_ keeps duplicate requests away, and frameRequests_ counts the requests actually
// made. Because the answer, even a placeholder, is stored in `images`, cellForItemAt never asks
// for that asset again.
void AssetsInAlbumViewController::requestFrame(const Photos::AssetPtr& asset)
{
    const std::string id = asset->localIdentifier();
    if (!framesInFlight_.insert(id).second) return; // asked already; the answer fills every tile showing it
    ++frameRequests_;
    std::weak_ptr<AssetsInAlbumViewController> weakSelf = std::static_pointer_cast<AssetsInAlbumViewController>(shared_from_this());
    requestVideoAsset(asset, [weakSelf, id](std::shared_ptr<UI::Image> frame) {
        Foundation::DispatchQueue::main().async([weakSelf, id, frame] {
            auto self = weakSelf.lock();
            if (!self) return;
            auto picker = self->nav();
            // With no frame, the picker's placeholder is shown, or null if there is no picker.
            auto shown = frame ? frame : (picker ? picker->placeHolderImage : nullptr);
            // This runs on the main queue, as cellForItemAt does, so the in-flight set and the
            // cache never change under it.
            self->framesInFlight_.erase(id);
            self->images[id] = shown;
            self->showOnTiles(id, shown);
        });
    });
}

void AssetsInAlbumViewController::showOnTiles(const std::string& identifier, const std::shared_ptr<UI::Image>& image)
{
    // Only visible cells are updated; tiles that scroll in later read the frame from `images` in
    // cellForItemAt.
    for (const auto& visible : collectionViewAssetsInAlbum->visibleCells()) {
        auto tile = std::dynamic_pointer_cast<collectionCellAssetsInAlbum>(visible);
        if (tile && tile->representedAssetIdentifier == identifier) tile->assetImageView->setImage(image);
    }
}

std::optional<UI::Size> AssetsInAlbumViewController::sizeForItemAt(UI::CollectionView& collectionView, const UI::IndexPath&)
{
    auto picker = nav();
    // With no picker, the grid uses three columns.
    const int columns = picker ? picker->numberOfColumns() : 3;
    const double side = itemSide(collectionView.frame().width(), columns);
    return UI::Size{side, side};
}

std::optional<UI::EdgeInsets> AssetsInAlbumViewController::insetForSectionAt(UI::CollectionView&, int)
{
    // The 5-point insets and 10-point spacings match itemSide's minus 10: with 3 columns at width
    // 375, three 115-point items plus 5 + 5 of inset plus two 10-point gaps sum to exactly 375.
    return UI::EdgeInsets{5, 5, 5, 5};
}

std::optional<double> AssetsInAlbumViewController::minimumLineSpacingForSectionAt(UI::CollectionView&, int)
{
    return 10;
}

std::optional<double> AssetsInAlbumViewController::minimumInteritemSpacingForSectionAt(UI::CollectionView&, int)
{
    return 10;
}

bool AssetsInAlbumViewController::shouldSelectItemAt(UI::CollectionView& collectionView, const UI::IndexPath&)
{
    auto picker = nav();
    const int maxSelected = picker ? picker->maxSelectedAssets : 1;
    // Selection is allowed while fewer than the maximum are selected, so with a maximum of 3 and 3
    // already selected it returns false; a maximum of 0 or less blocks every tap.
    return static_cast<int>(collectionView.indexPathsForSelectedItems().size()) < maxSelected;
}

void AssetsInAlbumViewController::didSelectItemAt(UI::CollectionView& collectionView, const UI::IndexPath& indexPath)
{
    auto picker = nav();
    // The guard drops taps when there is no picker, no fetch result or an item out of range.
    if (!picker || !fetchResult || indexPath.item() < 0 || indexPath.item() >= fetchResult->count()) return;
    const auto& asset = fetchResult->objectAt(indexPath.item());
    if (picker->maxSelectedAssets < 2) {
        picker->dismiss(true);
        if (picker->mediaType == 2) {
            // The handler captures `manager`, which keeps the manager alive for as long as the
            // handler is held.
            auto manager = Photos::CachingImageManager::make();
            Photos::VideoRequestOptions options;
            manager->requestAVAsset(asset, &options, [picker, manager](std::shared_ptr<Photos::AVAsset> avAsset, const Photos::RequestInfo&) {
                auto urlAsset = std::dynamic_pointer_cast<Photos::URLAsset>(avAsset);
                // An asset that isn't a URL asset produces no callback to the delegate.
                if (!urlAsset) return;
                Foundation::URL url = urlAsset->url();
                Foundation::DispatchQueue::main().async([picker, url] {
                    if (picker->pickerDelegate) picker->pickerDelegate->singleVideoPick(url);
                });
            });
        } else if (picker->mediaType == 1) {
            // fullSizeImage blocks until the image arrives; when no image is returned, the
            // delegate is not called.
            if (auto image = fullSizeImage(asset)) {
                if (picker->pickerDelegate) picker->pickerDelegate->singleImagePick(image);
            }
        }
        return;
    }
    doneBtn->setEnabled(true);
    // cellForItemAt gives null for an off-screen item; that tile's checkbox is set instead when
    // cellForItemAt configures it.
    if (auto tile = std::dynamic_pointer_cast<collectionCellAssetsInAlbum>(collectionView.cellForItemAt(indexPath))) {
        tile->checkBoxBtn->setSelected(true);
    }
}

void AssetsInAlbumViewController::didDeselectItemAt(UI::CollectionView& collectionView, const UI::IndexPath& indexPath)
{
    auto picker = nav();
    if (!picker || picker->maxSelectedAssets < 2) return;
    // Done stays enabled while any selection remains.
    doneBtn->setEnabled(!collectionView.indexPathsForSelectedItems().empty());
    if (auto tile = std::dynamic_pointer_cast<collectionCellAssetsInAlbum>(collectionView.cellForItemAt(indexPath))) {
        tile->checkBoxBtn->setSelected(false);
    }
}

void AssetsInAlbumViewController::doneAction()
{
    auto picker = nav();
    if (!picker || !fetchResult) return;
    picker->dismiss(true);
    // The selections are read from the grid after dismiss has been called.
    const auto selected = collectionViewAssetsInAlbum->indexPathsForSelectedItems();
    auto self = std::static_pointer_cast<AssetsInAlbumViewController>(shared_from_this());
    if (picker->mediaType == 2) {
        // The group is entered once for each valid selection and left on the main queue after that
        // URL has been appended, so notify fires once every request has answered. The URLs arrive
        // in the order the requests complete, not the order of selection.
        auto group = std::make_shared<Foundation::DispatchGroup>();
        for (const auto& ip : selected) {
            if (ip.item() < 0 || ip.item() >= fetchResult->count()) continue;
            group->enter();
            auto manager = Photos::CachingImageManager::make();
            Photos::VideoRequestOptions options;
            manager->requestAVAsset(fetchResult->objectAt(ip.item()), &options,
                                    [self, group, manager](std::shared_ptr<Photos::AVAsset> avAsset, const Photos::RequestInfo&) {
                                        auto urlAsset = std::dynamic_pointer_cast<Photos::URLAsset>(avAsset);
                                        std::optional<Foundation::URL> url;
                                        if (urlAsset) url = urlAsset->url();
                                        Foundation::DispatchQueue::main().async([self, group, url] {
                                            if (url) self->selectedVideos.push_back(*url);
                                            group->leave();
                                        });
                                    });
        }
        group->notify(Foundation::DispatchQueue::main(), [self, picker] {
            if (picker->pickerDelegate) picker->pickerDelegate->multipleVideoPick(self->selectedVideos);
            Foundation::log(describe(self->selectedVideos));
        });
    } else if (picker->mediaType == 1) {
        // Photos are loaded one after another and synchronously; any that yield no image are
        // skipped.
        for (const auto& ip : selected) {
            if (ip.item() < 0 || ip.item() >= fetchResult->count()) continue;
            if (auto image = fullSizeImage(fetchResult->objectAt(ip.item()))) selectedImages.push_back(image);
        }
        if (picker->pickerDelegate) picker->pickerDelegate->multipleImagePick(selectedImages);
        Foundation::log(describe(selectedImages));
    }
}

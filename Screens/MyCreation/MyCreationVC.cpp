/*
 * Builds the creations list from the app folder in the documents directory and drives the table
 * that shows it. viewDidLoad runs loadCreations, which reads each .m4a file's name, date, length
 * and companion text into files. A block on the main queue then sorts files newest first, wires
 * the table and reloads it. Selecting a row sets isFromMyCreation and pushes the player with the
 * file's URL. A swipe's Delete goes through deleteCreation, which removes the file before the row.
 * The empty-state note is refreshed after loading, after a failed folder read and after each
 * delete.
 */
#include "Screens/MyCreation/MyCreationVC.h"

#include "Screens/Export/OutputFolder.h"
#include "Screens/MyCreation/MyCreationTVC.h"
#include "Screens/Player/PlayerVC.h"

#include "AppShell/AdvertisingConfig.h"
#include "Platform/Foundation/DateComponentsFormatter.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Storyboard.h"
#include "Toolkit/Extensions.h"
#include "Toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace {

// Native screen heights (pixels) of the phones whose rows are a ninth of the screen.
constexpr double kTallPhoneHeights[] = {1792, 1920, 2208, 2340, 2436, 2532, 2556, 2688, 2778, 2796};

// The companion of an audio file: the same URL with the extension "m4a`".
Foundation::URL companionURL(const Foundation::URL& url)
{
    return url.deletingPathExtension().appendingPathExtension("m4a`");
}

} // namespace

MyCreationVC::MyCreationVC() = default;
MyCreationVC::~MyCreationVC() = default;

void MyCreationVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    // loadCreations runs before the table is shown, but the rows arrive later from the block it
    // queues.
    loadCreations();
    // The table was created at alpha 0 in loadView. It becomes visible here even when the folder
    // read fails and the list stays empty.
    audiosTV->setAlpha(1);
}

void MyCreationVC::loadCreations()
{
    // deleteCreation rebuilds paths from this same folder, so a row's name is enough to find its
    // file again.
    const Foundation::URL folder = documentsDirectory().appendingPathComponent(appFolderName);
    std::vector<std::string> entries;
    try {
        entries = Foundation::FileManager::contentsOfDirectory(folder.path());
    } catch (const Foundation::Error& error) {
        Foundation::log("Error reading contents of folder: " + error.fullDescription());
        // After a failed read files stays empty, so the note shows. The table gets no delegate or
        // data source, and no banner loads.
        updateEmptyState();
        return;
    }
    // The file system lists in no particular order; by name, files saved at the same moment keep
    // one order from run to run.
    std::sort(entries.begin(), entries.end());

    // The formatters are built once and reused for every file. The duration one keeps only padded
    // minutes and seconds, so 65 seconds reads 01:05.
    Foundation::DateFormatter formatter;
    formatter.setDateFormat("EEE, dd/MM/yy h:mm a");
    Foundation::DateComponentsFormatter durationFormatter;
    durationFormatter.allowedUnits = Foundation::DateComponentsFormatter::Minute | Foundation::DateComponentsFormatter::Second;
    durationFormatter.zeroFormattingBehavior = Foundation::DateComponentsFormatter::ZeroFormattingBehavior::Pad;
    durationFormatter.unitsStyle = Foundation::DateComponentsFormatter::UnitsStyle::Positional;

    for (const auto& path : entries) {
        const Foundation::URL url = Foundation::URL::fileURL(path);
        if (url.pathExtension() != "m4a") continue; // exactly "m4a": "song.M4A" is not a creation
        // Each file has its own try, so a file that fails any step is logged and left out while
        // the rest are still listed.
        try {
            MyCreationFile record;
            record.name = url.lastPathComponent();
            record.creationDate = Foundation::FileManager::addedToDirectoryDate(path);
            record.formattedDate = formatter.string(record.creationDate);
            const std::string companion = companionURL(url).path();
            // content stays empty when there is no companion file.
            if (Foundation::FileManager::fileExists(companion)) record.content = Foundation::readUTF8File(companion);
            record.duration = durationFormatter.string(Media::URLAsset::make(url)->duration().seconds());
            record.audioFileParth = url.absoluteString();
            // Rows are appended to files without clearing it. Their final order comes later from
            // the queued sort.
            files.push_back(std::move(record));
        } catch (const Foundation::Error& error) {
            Foundation::log("Error processing file " + url.absoluteString() + ": " + error.fullDescription());
        }
    }

    // The banner depends on the folder holding any entry at all, not on a listed creation. A
    // folder holding only other files still gets the reserved strip and the ad.
    if (!entries.empty()) {
        bottomConstraint->setConstant(kBannerReserve);
        loadBannerAd(bannerMyCreationAdUnitID);
    }

    // The block holds the screen weakly. If the screen is gone before the main queue runs the
    // block, nothing is sorted or reloaded.
    std::weak_ptr<MyCreationVC> weak = std::static_pointer_cast<MyCreationVC>(shared_from_this());
    Foundation::DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Sorts newest first. stable_sort keeps files with equal dates in the name order of the
        // earlier sort, so a.m4a stays above b.m4a when both share a date.
        std::stable_sort(self->files.begin(), self->files.end(),
                         [](const MyCreationFile& a, const MyCreationFile& b) { return a.creationDate > b.creationDate; });
        auto& table = *self->audiosTV;
        // The delegate and data source are set only here, after the sort, so the table never asks
        // for rows before they are in date order.
        table.setDelegate(std::static_pointer_cast<UI::TableViewDelegate>(self));
        table.setDataSource(std::static_pointer_cast<UI::TableViewDataSource>(self));
        table.reloadData();
        self->updateEmptyState();
    });
}

int MyCreationVC::numberOfRowsInSection(UI::TableView&, int) { return static_cast<int>(files.size()); }

std::shared_ptr<UI::TableViewCell> MyCreationVC::cellForRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCell<MyCreationTVC>(MyCreationTVC::kReuseIdentifier, indexPath);
    // A failed dequeue yields a blank new cell. A row outside files returns the dequeued cell
    // unfilled.
    if (!cell) return std::make_shared<MyCreationTVC>();
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(files.size())) return cell;
    const auto& record = files[static_cast<std::size_t>(indexPath.row)];
    cell->audioNameLbl->setText(record.name);
    cell->audioDate->setText(record.formattedDate);
    // A missing duration shows as an empty label.
    cell->audioDuration->setText(record.duration.value_or(""));
    cell->setSelectionStyle(UI::TableViewCellSelectionStyle::None);
    cell->setNeedsLayout();
    return cell;
}

double MyCreationVC::rowHeightForCurrentDevice()
{
    const auto& screen = UI::Screen::main();
    const double height = screen.bounds().height();
    // Only phones can take the ninth. Their native height is matched against the table within half
    // a pixel because both are doubles. For example, a bounds height of 896 on a listed phone
    // gives 896 / 9 ≈ 99.6 points per row, while an unlisted 667 gives 667 / 7 ≈ 95.3.
    if (screen.profile().idiom == UI::DeviceIdiom::Phone) {
        const double native = screen.nativeBounds().height();
        for (double tall : kTallPhoneHeights) {
            if (std::abs(native - tall) < 0.5) return height / 9;
        }
    }
    return height / 7;
}

std::optional<double> MyCreationVC::heightForRowAt(UI::TableView&, const UI::IndexPath&)
{
    return rowHeightForCurrentDevice();
}

void MyCreationVC::didSelectRowAt(UI::TableView&, const UI::IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(files.size())) return;
    const auto& record = files[static_cast<std::size_t>(indexPath.row)];
    auto sb = storyboard();
    // Without a storyboard or a PlayerVC scene nothing opens, and isFromMyCreation is left as it
    // was.
    auto player = sb ? sb->instantiate<PlayerVC>("PlayerVC") : nullptr;
    if (!player) return;
    if (record.audioFileParth) {
        // If the stored string does not parse, the player opens with no songUrl: it shows no name
        // and plays nothing.
        if (auto url = Foundation::URL::parse(*record.audioFileParth)) player->songUrl = *url;
    }
    // This is set before the push so that the player's viewDidLoad skips the saved toast and its
    // back button returns here.
    isFromMyCreation = true;
    if (auto* nav = navigationController()) nav->pushViewController(player, true);
}

std::vector<UI::SwipeAction> MyCreationVC::trailingSwipeActionsForRowAt(UI::TableView&, const UI::IndexPath&)
{
    UI::SwipeAction remove;
    remove.style = UI::SwipeAction::Style::Normal;
    remove.title = "Delete";
    remove.backgroundColor = UI::Color::rgb(27 / 255.0, 28 / 255.0, 33 / 255.0);
    // Dark like the card, so the outline keeps it visible on the page and the red title says it
    // removes the file.
    remove.titleColor = Theme::destructive();
    remove.outlineColor = Theme::outline();
    // The handler holds the screen weakly and deletes the row it is handed, on audiosTV.
    std::weak_ptr<MyCreationVC> weak = std::static_pointer_cast<MyCreationVC>(shared_from_this());
    remove.handler = [weak](const UI::IndexPath& row) {
        auto self = weak.lock();
        if (!self) return;
        self->deleteCreation(*self->audiosTV, row);
    };
    return {remove};
}

void MyCreationVC::deleteCreation(UI::TableView& tableView, const UI::IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(files.size())) return;
    const auto& record = files[static_cast<std::size_t>(indexPath.row)];
    // The path is rebuilt from the folder and the row's name, not from audioFileParth.
    const Foundation::URL url = documentsDirectory().appendingPathComponent(appFolderName).appendingPathComponent(record.name);
    try {
        Foundation::FileManager::removeItem(url.path());
    } catch (const Foundation::Error& error) {
        Foundation::log("Error deleting file: " + error.fullDescription());
        // If the removal fails, the row and files stay as they were.
        return;
    }
    // files shrinks before deleteRowsAt, so the row count the table reads back is already one
    // less.
    files.erase(files.begin() + indexPath.row);
    tableView.deleteRowsAt({indexPath}, UI::TableViewRowAnimation::Fade);
    updateEmptyState();
}

void MyCreationVC::backBtnClick(UI::Control& sender)
{
    std::weak_ptr<MyCreationVC> weak = std::static_pointer_cast<MyCreationVC>(shared_from_this());
    // The pop waits for the press animation. The weak capture makes it do nothing if the screen is
    // already gone.
    animateButtonPress(sender, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto* nav = self->navigationController()) nav->popViewController(true);
    });
}

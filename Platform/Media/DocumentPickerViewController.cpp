/*
 * A full-screen browser for picking one file to import. Tabs switch between the Music, Home and
 * Downloads roots, and the list shows a folder's subfolders and, by content type, either every
 * regular file or only files that decode as audio. Choosing a file checks it, copies it into the
 * app's inbox on a worker queue while the sheet shows it as busy, then closes and hands the
 * delegate the copy's URL. Cancel stops a running copy and tells the delegate; finished_,
 * importing_ and importCancelled_ gate these steps.
 */
#include "Platform/Media/DocumentPickerViewController.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/SheetTheme.h"
#include "Platform/UI/SheetViews.h"
#include "Platform/UI/UserFolders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Media {

namespace {

namespace ST = UI::SheetTheme;

bool listsEverything(const std::string& type)
{
    // Any of these types lists every regular file, with no audio probe.
    return type == "public.item" || type == "public.content" || type == "public.data";
}

std::string sizeText(std::uintmax_t bytes)
{
    char buffer[32];
    if (bytes < 1000) {
        // Decimal units: 999 gives "999 bytes", 2,400 gives "2 KB" and 1,234,567 gives "1.2 MB".
        std::snprintf(buffer, sizeof buffer, "%ju bytes", bytes);
    } else if (bytes < 1000 * 1000) {
        std::snprintf(buffer, sizeof buffer, "%.0f KB", static_cast<double>(bytes) / 1000);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(bytes) / 1e6);
    }
    return buffer;
}

// Wraps the name in curly double quotes for the messages shown to the user.
std::string quotedName(const std::string& name) { return "\u201C" + name + "\u201D"; }

// Why the file at `path` cannot be imported, found from what it is before its type is probed
// (a probe takes a file it cannot read for one that is not audio); none when it can be read.
std::optional<std::string> refusalOf(const std::string& path, const std::string& name, std::string& kind)
{
    struct stat st{};
    // stat follows symbolic links, so a link is judged by what it points at; `kind` receives a
    // short label for the log line.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            kind = "missing";
            return quotedName(name) + " is no longer there.";
        }
        kind = "unreadable";
        return quotedName(name) + " couldn\u2019t be imported: " + std::strerror(errno) + ".";
    }
    const char* what = S_ISDIR(st.st_mode)                          ? "a folder"
                       : S_ISFIFO(st.st_mode)                       ? "a named pipe"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISREG(st.st_mode)                        ? nullptr
                                                                    : "not a file";
    // Anything but a regular file (folder, pipe, socket, device or other) is refused before any
    // open.
    if (what) {
        kind = "not a file";
        return quotedName(name) + " can\u2019t be imported: it is " + what + ".";
    }
    // Never waits: the name may have become a FIFO since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // Opening only proves read access; the descriptor is closed at once and the audio probe opens
    // the file itself later.
    if (fd < 0) {
        kind = "unreadable";
        return quotedName(name) + " couldn\u2019t be imported: " + std::strerror(errno) + ".";
    }
    ::close(fd);
    return std::nullopt;
}

bool within(const std::string& path, const std::string& root)
{
    std::error_code ec;
    // Both paths have links and ".." resolved, then root must match the path's leading components
    // whole: "/u/Music/a" is within "/u/Music", "/u/Music2" is not, and a path is within itself.
    fs::path p = fs::weakly_canonical(path, ec);
    fs::path r = fs::weakly_canonical(root, ec);
    auto [rootEnd, _] = std::mismatch(r.begin(), r.end(), p.begin(), p.end());
    return rootEnd == r.end();
}

} // namespace

DocumentPickerViewController::DocumentPickerViewController(std::vector<std::string> contentTypes, DocumentPickerMode mode)
    : types_(std::move(contentTypes)), mode_(mode)
{
    // folder_ starts at the root of location_'s initial value.
    setModalPresentationStyle(UI::ModalPresentationStyle::FullScreen);
    folder_ = locationPath(location_);
}

// This works because the copy task holds the flag itself and only a weak pointer to the picker.
DocumentPickerViewController::~DocumentPickerViewController()
{
    // A copy still running stops, and what it wrote goes.
    if (importCancelled_) importCancelled_->store(true);
}

std::string DocumentPickerViewController::locationTitle(Location location)
{
    switch (location) {
    case Location::Music: return "Music";
    case Location::Home: return "Home";
    case Location::Downloads: return "Downloads";
    }
    return "";
}

std::string DocumentPickerViewController::locationPath(Location location)
{
    switch (location) {
    case Location::Music: return UI::UserFolders::music();
    case Location::Home: return UI::UserFolders::home();
    case Location::Downloads: return UI::UserFolders::downloads();
    }
    return UI::UserFolders::home();
}

bool DocumentPickerViewController::accepts(const std::string& path)
{
    std::error_code ec;
    // Folders, devices and the like are never offered.
    if (!fs::is_regular_file(path, ec)) return false;
    bool audio = false;
    for (const auto& type : types_) {
        // One catch-all type accepts every regular file; otherwise only "public.audio" leads to a
        // probe, and any other list accepts nothing.
        if (listsEverything(type)) return true;
        audio = audio || type == "public.audio";
    }
    if (!audio) return false;
    auto modified = fs::last_write_time(path, ec).time_since_epoch().count();
    auto size = fs::file_size(path, ec);
    auto it = probes_.find(path);
    // A cached probe is reused only while the file's modification time and size are unchanged; an
    // edited or replaced file is probed again.
    if (it != probes_.end() && it->second.modified == modified && it->second.size == size) return it->second.audio;
    bool decodable = false;
    bool fromContent = true;
    // An empty file is never opened and counts as not audio; a file is audio when it opens and
    // reports a length above zero.
    if (size > 0) {
        try {
            auto file = Audio::AudioFile::openForReading(Foundation::URL::fileURL(path));
            decodable = file && file->length() > 0;
        } catch (const Foundation::Error& e) {
            // A file that could not be opened (no permission) says nothing about its content.
            fromContent = !(e.domain() == Audio::AudioFile::errorDomain && e.code() == Audio::AudioFile::CannotOpen);
        } catch (const std::exception&) {
            decodable = false;
        }
    }
    // Results are cached unless the file could not be opened, so access granted later leads to a
    // fresh probe.
    if (fromContent) probes_[path] = {static_cast<long long>(modified), size, decodable};
    return decodable;
}

void DocumentPickerViewController::showLocation(Location location)
{
    // Switching tab returns to that location's root and drops any message.
    location_ = location;
    folder_ = locationPath(location);
    message_.clear();
    reload();
}

bool DocumentPickerViewController::showFolder(const std::string& path)
{
    std::error_code ec;
    // Refuses, keeping the current folder, a path that is not a folder or that resolves outside
    // the current location's root, such as a folder link leading elsewhere.
    if (!fs::is_directory(path, ec) || !within(path, locationPath(location_))) return false;
    // Stored normalized and without a trailing '/', the form the root comparisons in reload and
    // goUp expect.
    folder_ = fs::path(path).lexically_normal().string();
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    message_.clear();
    reload();
    return true;
}

void DocumentPickerViewController::goUp()
{
    std::string root = locationPath(location_);
    // At the root there is nothing above; a parent that can no longer be shown sends the picker
    // back to the location's root.
    if (fs::path(folder_).lexically_normal() == fs::path(root).lexically_normal()) return;
    std::string parent = fs::path(folder_).parent_path().string();
    if (!showFolder(parent)) showLocation(location_);
}

void DocumentPickerViewController::reload()
{
    entries_.clear();
    std::error_code ec;
    std::vector<Entry> folders, files;
    for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Names starting with '.' are hidden files and are left out.
        if (name.empty() || name[0] == '.') continue;
        std::error_code e2;
        // is_directory follows links, so a link to a folder lists as a folder; files are listed
        // only when accepts() takes them.
        if (it->is_directory(e2)) {
            folders.push_back({name, it->path().string(), true, 0});
        } else if (it->is_regular_file(e2) && accepts(it->path().string())) {
            files.push_back({name, it->path().string(), false, it->file_size(e2)});
        }
    }
    // Folders come first, then files, each sorted by ASCII-lowercased name, so "b" sorts before
    // "C".
    auto byName = [](const Entry& a, const Entry& b) { return Foundation::asciiLowercased(a.name) < Foundation::asciiLowercased(b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries_ = folders;
    entries_.insert(entries_.end(), files.begin(), files.end());
    // Before loadView has created list_, only entries_ is rebuilt; loadView calls reload again
    // once the views exist.
    if (!list_) return;

    // Rows capture a weak pointer, so their actions neither keep the picker alive nor act on one
    // already destroyed.
    std::weak_ptr<DocumentPickerViewController> weak =
        std::static_pointer_cast<DocumentPickerViewController>(shared_from_this());
    std::vector<std::shared_ptr<UI::SheetRow>> folderRows, fileRows;
    for (const auto& entry : entries_) {
        std::shared_ptr<UI::SheetRow> row;
        if (entry.isFolder) {
            row = std::make_shared<UI::SheetRow>("documentPicker.folder." + entry.name, "sheet-folder", entry.name,
                                                 std::nullopt, true);
            row->addAction([weak, path = entry.path](UI::Control&, const UI::Event*) {
                if (auto self = weak.lock()) self->showFolder(path);
            }, UI::ControlEvent::TouchUpInside);
            folderRows.push_back(row);
        } else {
            std::string ext = Foundation::asciiLowercased(fs::path(entry.name).extension().string());
            std::string subtitle = sizeText(entry.size);
            // The lowercased extension without its dot leads the subtitle: "Song.MP3" of 4,200,000
            // bytes reads "mp3  ·  4.2 MB"; a name ending in a bare "." gets only the size.
            if (ext.size() > 1) subtitle = Foundation::asciiLowercased(ext.substr(1)) + "  ·  " + subtitle;
            row = std::make_shared<UI::SheetRow>("documentPicker.file." + entry.name, "sheet-audio-file", entry.name,
                                                 subtitle);
            row->setIconColor(ST::accentEnd());
            row->addAction([weak, path = entry.path](UI::Control&, const UI::Event*) {
                if (auto self = weak.lock()) self->importFile(path);
            }, UI::ControlEvent::TouchUpInside);
            fileRows.push_back(row);
        }
    }
    // audioOnly holds when no catch-all type is listed; it picks the empty-list text and the files
    // section title.
    bool audioOnly = std::none_of(types_.begin(), types_.end(), listsEverything);
    list_->setEmptyMessage(audioOnly ? "No audio files here.\nSongs you can open appear in this list."
                                     : "This folder is empty.");
    list_->setSections({{"Folders", folderRows}, {audioOnly ? "Audio Files" : "Files", fileRows}});

    std::string root = locationPath(location_);
    bool atRoot = fs::path(folder_).lexically_normal() == fs::path(root).lexically_normal();
    std::string title = atRoot ? locationTitle(location_) : fs::path(folder_).filename().string();
    header_->titleLabel().setText(title);
    upButton_->setHidden(atRoot);
    if (!atRoot) {
        // One level below the root the up button names the location; deeper, it names the parent
        // folder.
        std::string parentName = fs::path(folder_).parent_path() == fs::path(root).lexically_normal()
                                     ? locationTitle(location_)
                                     : fs::path(folder_).parent_path().filename().string();
        upButton_->setTitle("‹  " + parentName);
    }
    // Tab i is selected when i equals location_'s numeric value, so tabs_ must follow the enum's
    // order.
    for (std::size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->setSelected(static_cast<int>(i) == static_cast<int>(location_));
    // This also requests a layout pass, where the tabs' colours and the up button's frame follow
    // the new state.
    updateMessageBox();
}

void DocumentPickerViewController::loadView()
{
    // The default root view reports its layout passes (viewDidLayoutSubviews).
    ViewController::loadView();
    auto root = viewIfLoaded();
    root->setBackgroundColor(ST::background());
    std::weak_ptr<DocumentPickerViewController> weak =
        std::static_pointer_cast<DocumentPickerViewController>(shared_from_this());

    header_ = std::make_shared<UI::SheetHeader>("documentPicker", "Browse", "Cancel", std::nullopt);
    header_->setShowsGrabber(false);
    header_->cancelButton().addAction([weak](UI::Control&, const UI::Event*) {
        if (auto self = weak.lock()) self->cancel();
    }, UI::ControlEvent::TouchUpInside);
    root->addSubview(header_);

    for (Location l : {Location::Music, Location::Home, Location::Downloads}) {
        auto tab = UI::Button::make(UI::ButtonType::Custom);
        tab->setTitle(locationTitle(l));
        tab->titleLabel()->setFont(UI::Font::systemFont(15, UI::FontWeight::Semibold));
        tab->setTitleColor(ST::secondaryText());
        tab->setTitleColor(ST::onAccent(), UI::ControlState::Selected);
        tab->setTitleColor(ST::onAccent(), UI::ControlState::Selected | UI::ControlState::Highlighted);
        tab->layer().setCornerRadius(16);
        tab->setClipsToBounds(true);
        tab->setAccessibilityIdentifier("documentPicker.location." + locationTitle(l));
        tab->addAction([weak, l](UI::Control&, const UI::Event*) {
            if (auto self = weak.lock()) self->showLocation(l);
        }, UI::ControlEvent::TouchUpInside);
        root->addSubview(tab);
        tabs_.push_back(tab);
    }

    upButton_ = UI::Button::make(UI::ButtonType::Custom);
    upButton_->titleLabel()->setFont(ST::body());
    upButton_->setTitleColor(ST::accentText());
    upButton_->setTitleColor(ST::accentText().withAlpha(0.5), UI::ControlState::Highlighted);
    upButton_->setContentHorizontalAlignment(UI::ContentHorizontalAlignment::Left);
    upButton_->setAccessibilityIdentifier("documentPicker.up");
    upButton_->addAction([weak](UI::Control&, const UI::Event*) {
        if (auto self = weak.lock()) self->goUp();
    }, UI::ControlEvent::TouchUpInside);
    root->addSubview(upButton_);

    messageLabel_ = std::make_shared<UI::Label>();
    messageLabel_->setFont(ST::subtitle());
    messageLabel_->setTextColor(ST::primaryText());
    messageLabel_->setNumberOfLines(2);
    messageLabel_->setTextAlignment(UI::TextAlignment::Center);
    messageLabel_->setAccessibilityIdentifier("documentPicker.message");
    messageBox_ = std::make_shared<UI::View>();
    messageBox_->setBackgroundColor(ST::destructive().withAlpha(0.28));
    messageBox_->layer().setCornerRadius(ST::kControlRadius);
    messageBox_->setClipsToBounds(true);
    messageBox_->setHidden(true);
    messageBox_->addSubview(messageLabel_);

    list_ = std::make_shared<UI::SheetList>();
    list_->setAccessibilityIdentifier("documentPicker.list");
    root->addSubview(list_);
    // Added after the list so the message box is drawn over it.
    root->addSubview(messageBox_);
    // list_ now exists, so this reload fills the rows, title, tabs and up button.
    reload();
}

void DocumentPickerViewController::viewDidLayoutSubviews()
{
    auto root = viewIfLoaded();
    if (!root || !header_) return;
    UI::Rect b = root->bounds();
    UI::EdgeInsets safe = root->safeAreaInsets();
    double y = safe.top;
    header_->setFrame({0, y, b.width(), 52});
    y += 52 + 8;
    double m = ST::kMargin;
    // Content column at most 600 wide, centred; three tabs share it with two 8-point gaps, so at
    // 600 each tab is (600 − 16) / 3 ≈ 194.7 wide.
    double width = std::min(b.width() - 2 * m, 600.0);
    double x = (b.width() - width) / 2;
    double tabW = (width - 16) / 3;
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        tabs_[i]->setFrame({x + static_cast<double>(i) * (tabW + 8), y, tabW, 34});
        tabs_[i]->setBackgroundColor(tabs_[i]->isSelected() ? ST::accentStart() : ST::card());
    }
    y += 34 + 8;
    // A hidden up button takes no space, so at the root the list starts right under the tabs.
    if (!upButton_->isHidden()) {
        upButton_->setFrame({x, y, width, 40});
        y += 40;
    }
    // The list fills the rest of the height and scrolls clear of the bottom safe area.
    list_->setFrame({0, y, b.width(), std::max(0.0, b.height() - y)});
    list_->setContentInset({0, 0, safe.bottom, 0});
    if (!messageBox_->isHidden()) {
        // The box floats 16 points above the bottom safe area, over the list, 64 tall with the
        // label inset 16 by 8.
        messageBox_->setFrame({x, b.height() - safe.bottom - 16 - 64, width, 64});
        messageLabel_->setFrame({16, 8, width - 32, 48});
    }
}

void DocumentPickerViewController::showMessage(const std::string& message)
{
    message_ = message;
    updateMessageBox();
}

void DocumentPickerViewController::updateMessageBox()
{
    if (!messageLabel_) return;
    // While a copy runs the box says so, and the folders and files wait; Cancel stays.
    const bool busy = importing_ && !finished_;
    const std::string text = busy ? "Importing " + quotedName(importingName_) + "\u2026" : message_;
    messageLabel_->setText(text);
    messageBox_->setBackgroundColor(busy ? ST::card() : ST::destructive().withAlpha(0.28));
    // An empty text hides the box, so clearing message_ removes it when no copy runs.
    messageBox_->setHidden(text.empty());
    for (const auto& tab : tabs_) tab->setEnabled(!busy);
    upButton_->setEnabled(!busy);
    list_->setUserInteractionEnabled(!busy);
    list_->setAlpha(busy ? 0.5 : 1.0);
    if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

bool DocumentPickerViewController::importFile(const std::string& path)
{
    // One import at a time, and none once the picker has closed; a tap during a copy returns
    // false.
    if (finished_ || importing_) return false;
    std::string name = fs::path(path).filename().string();
    std::string kind;
    if (auto refusal = refusalOf(path, name, kind)) {
        showMessage(*refusal);
        Foundation::platformLog("Media.DocumentPicker", "refused (" + kind + ") " + path);
        return false;
    }
    if (!accepts(path)) {
        showMessage(quotedName(name) + " can\u2019t be imported: it is not an audio file.");
        Foundation::platformLog("Media.DocumentPicker", "refused (type) " + path);
        return false;
    }

    // The copy runs off the main thread (a large file takes a while); the picker stays, busy,
    // until it ends, and its Cancel stops it.
    importing_ = true;
    importingName_ = name;
    message_.clear();
    updateMessageBox();
    // The flag is shared by the worker's copy, cancel() and the destructor; whichever sets it
    // stops the copy.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    importCancelled_ = cancelled;
    std::weak_ptr<DocumentPickerViewController> weak =
        std::static_pointer_cast<DocumentPickerViewController>(shared_from_this());
    const std::string inbox = Foundation::AppDirectories::inbox();
    Foundation::platformLog("Media.DocumentPicker", "importing " + path);
    Foundation::DispatchQueue::global(Foundation::QualityOfService::UserInitiated).async([weak, path, inbox, cancelled] {
        std::string why;
        std::optional<std::string> copy = UI::UserFolders::copyToFreeName(path, inbox, &why, cancelled.get());
        Foundation::DispatchQueue::main().async([weak, path, copy = std::move(copy), why, cancelled] {
            auto self = weak.lock();
            // A picker that is gone or cancelled gets nothing delivered; importing_ is cleared
            // only when the picker still exists.
            if (!self || cancelled->load()) {
                // Cancelled after the copy had landed: it goes too.
                std::error_code ec;
                if (copy && fs::remove(*copy, ec))
                    Foundation::platformLog("Media.DocumentPicker", "cancelled import removed " + *copy);
                if (self) self->importing_ = false;
                return;
            }
            self->importDidFinish(path, copy, why);
        });
    });
    return true;
}

void DocumentPickerViewController::importDidFinish(const std::string& path, const std::optional<std::string>& copy,
                                                   const std::string& why)
{
    importing_ = false;
    importCancelled_.reset();
    const std::string name = fs::path(path).filename().string();
    // A failed copy keeps the picker open with the reason shown, so another file can be chosen.
    if (!copy) {
        showMessage(quotedName(name) + " couldn\u2019t be imported: " + why + ".");
        Foundation::platformLog("Media.DocumentPicker", "copy failed " + path + ": " + why);
        return;
    }
    Foundation::platformLog("Media.DocumentPicker", "imported " + path + " -> " + *copy);
    updateMessageBox();
    Foundation::URL url = Foundation::URL::fileURL(*copy);
    // The delegate receives the URL of the copy in the inbox, not of the chosen file.
    close([url](DocumentPickerDelegate& d, DocumentPickerViewController& p) {
        d.documentPickerDidPickDocumentsAt(p, {url});
    });
}

void DocumentPickerViewController::cancel()
{
    // A second Cancel, or one after an import has closed the picker, does nothing.
    if (finished_) return;
    // Stops a running copy; its main-queue step then removes anything it wrote.
    if (importCancelled_) importCancelled_->store(true);
    Foundation::platformLog("Media.DocumentPicker", "cancelled");
    close([](DocumentPickerDelegate& d, DocumentPickerViewController& p) { d.documentPickerWasCancelled(p); });
}

void DocumentPickerViewController::close(std::function<void(DocumentPickerDelegate&, DocumentPickerViewController&)> tell)
{
    // Set first, so importFile and cancel ignore anything that arrives while the sheet dismisses.
    finished_ = true;
    // The picker closes itself; until its delegate has heard the outcome this one-shot block
    // keeps it alive (the presenter lets go of it when the dismissal ends).
    auto self = std::static_pointer_cast<DocumentPickerViewController>(shared_from_this());
    auto deliver = [self, tell] {
        if (auto d = self->delegate()) tell(*d, *self);
    };
    // A presented picker tells its delegate once the animated dismissal ends; one never presented
    // tells it on a later main-queue turn, not during this call. With no delegate, nothing is
    // told.
    if (presentingViewController()) {
        dismiss(true, deliver);
    } else {
        Foundation::DispatchQueue::main().async(deliver);
    }
}

} // namespace Media

#pragma once
// The document picker: a full-screen browser over the user's Music, Home and Downloads folders
// that lists sub-folders and the files of the asked content types (hidden files left out).
// "public.audio" lists the files the audio decoder can open; "public.item", "public.content" and
// "public.data" list every file. Picking a file in import mode copies it into the app's Inbox
// under a free name (the original is never touched) on a background queue, while the picker
// shows that it is importing (its folders and files wait; Cancel stays); the picker then closes
// itself and the delegate's did-pick hears the copy's URL on the main thread, on a later pass of
// the main loop. Cancel closes it and calls was-cancelled; a copy under way stops and leaves
// nothing. A file of another type, or one that is not a file or cannot be read, is refused with
// a message on the picker that says why.
#include "Platform/Foundation/URL.h"
#include "Platform/UI/ViewController.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {
class SheetHeader;
class SheetList;
class Label;
class Button;
} // namespace UI

namespace Media {

class DocumentPickerViewController;

class DocumentPickerDelegate {
public:
    virtual ~DocumentPickerDelegate() = default;
    virtual void documentPickerDidPickDocumentsAt(DocumentPickerViewController& /*picker*/,
                                                  const std::vector<Foundation::URL>& /*urls*/) {}
    virtual void documentPickerWasCancelled(DocumentPickerViewController& /*picker*/) {}
};

enum class DocumentPickerMode { Import };

class DocumentPickerViewController : public UI::ViewController {
public:
    // `asCopy`: import mode (the only mode of this platform).
    DocumentPickerViewController(std::vector<std::string> contentTypes, DocumentPickerMode mode = DocumentPickerMode::Import);
    static std::shared_ptr<DocumentPickerViewController> make(std::vector<std::string> contentTypes,
                                                              DocumentPickerMode mode = DocumentPickerMode::Import)
    {
        return std::make_shared<DocumentPickerViewController>(std::move(contentTypes), mode);
    }
    ~DocumentPickerViewController() override;

    const std::vector<std::string>& contentTypes() const { return types_; }
    DocumentPickerMode mode() const { return mode_; }
    bool allowsMultipleSelection() const { return multiple_; }
    // Only one file is picked at a time here; the setting is kept for callers that read it.
    void setAllowsMultipleSelection(bool allows) { multiple_ = allows; }
    void setDelegate(std::weak_ptr<DocumentPickerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<DocumentPickerDelegate> delegate() const { return delegate_.lock(); }

    // ---- Browsing ----
    enum class Location { Music, Home, Downloads };
    static std::string locationTitle(Location location);
    static std::string locationPath(Location location);
    void showLocation(Location location);
    Location location() const { return location_; }
    // Shows a folder inside the current location (or the location itself); false when it is not one.
    bool showFolder(const std::string& path);
    const std::string& currentFolder() const { return folder_; }
    // One level up, not above the location's own folder.
    void goUp();

    struct Entry {
        std::string name;
        std::string path;
        bool isFolder = false;
        std::uintmax_t size = 0;
    };
    // What the current folder lists: folders first, then files, each by name.
    const std::vector<Entry>& entries() const { return entries_; }
    // Whether the file at `path` is of one of the content types.
    bool accepts(const std::string& path);

    // Imports the file at `path` as a tap on its row does: false (and a message) when the file is
    // refused, or while another import runs; true when its copy has started. A copy that fails
    // shows its cause as a message when it ends, and the picker stays.
    bool importFile(const std::string& path);
    // From the start of a copy until it has ended on the main thread (after a cancel too).
    bool isImporting() const { return importing_; }
    void cancel();
    // The message shown after a refusal (empty when none).
    const std::string& message() const { return message_; }

protected:
    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void reload();
    void showMessage(const std::string& message);
    void updateMessageBox();
    void importDidFinish(const std::string& path, const std::optional<std::string>& copy, const std::string& why);
    void close(std::function<void(DocumentPickerDelegate&, DocumentPickerViewController&)> tell);

    std::vector<std::string> types_;
    DocumentPickerMode mode_;
    bool multiple_ = false;
    std::weak_ptr<DocumentPickerDelegate> delegate_;
    Location location_ = Location::Music;
    std::string folder_;
    std::vector<Entry> entries_;
    std::string message_;
    bool finished_ = false;
    bool importing_ = false;
    std::string importingName_;
    // Set to stop the copy under way (it reads it on its own thread).
    std::shared_ptr<std::atomic<bool>> importCancelled_;
    struct Probe {
        long long modified = 0;
        std::uintmax_t size = 0;
        bool audio = false;
    };
    std::map<std::string, Probe> probes_;

    std::shared_ptr<UI::SheetHeader> header_;
    std::vector<std::shared_ptr<UI::Button>> tabs_;
    std::shared_ptr<UI::Button> upButton_;
    std::shared_ptr<UI::Label> pathLabel_;
    std::shared_ptr<UI::View> messageBox_;
    std::shared_ptr<UI::Label> messageLabel_;
    std::shared_ptr<UI::SheetList> list_;
};

} // namespace Media

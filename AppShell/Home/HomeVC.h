#pragma once
// The home screen, the hub of the app: it stays at the bottom of the navigation stack and routes
// to the options screen, the saved files, the boost screen, the 3D-audio song list and the
// system music picker (whose picked song opens the picked-song boost screen).
//
// The boost and 3D-audio buttons first check the network ("Please Check Your Internet" without
// it; such a tap is not counted for pacing), then pass through the interstitial pacing, then ask
// for music-library access: granted pushes the target scene, refused shows the permission alert
// (from the top-most presented controller, so that an interstitial just shown does not swallow
// it). The music button needs neither network nor pacing.
//
// On load: the home interstitial is loaded, the native-ad area is set up (or collapsed when
// native ads are off), the version check runs (a store review on odd launch counts while the
// version is unchanged), and the daily notification is scheduled while notifications are allowed
// (or permission is asked for when it was never decided). Answers that arrive on other threads
// are handed to the main queue before they touch anything.
//
// Scenes are opened by identifier from this screen's storyboard; a missing storyboard, scene or
// navigation controller skips the push silently.
#include "AppShell/NativeAd/NativeAdPresentation.h"
#include "AudioEngine/SongQuery.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Media/MediaPickerController.h"
#include "Platform/Services/FullScreenAds.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/UserNotificationCenter.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <string>

class HomeVC : public UI::ViewController,
               public Media::MediaPickerControllerDelegate,
               public NativeAdScreen,
               public Services::FullScreenContentDelegate {
public:
    // Scene identifiers the buttons open.
    static constexpr const char* kOptionsScene = "OptionsViewController";
    static constexpr const char* kMyCreationScene = "MyCreationVC";
    static constexpr const char* kBoostScene = "MusicBoostVC";
    static constexpr const char* kAudio3DScene = "MusicListVC";
    static constexpr const char* kPickedSongScene = "MusicControlVC";
    // The daily notification's identifier.
    static constexpr const char* kDailyNotificationIdentifier = "testNotification";

    // Outlets (the native-ad area, its attached card and loader come with NativeAdScreen).
    std::shared_ptr<UI::LayoutConstraint> nativeAdViewHeight;
    AllSongsInfo allMusicAlbumsIniTunes;
    AllSongsInfo filteredMusicAlbumsIniTunes;
    SongQuery songsQuery;

    // The buttons (wired by the scene).
    std::shared_ptr<UI::Button> moreButton;
    std::shared_ptr<UI::Button> myCreationButton;
    std::shared_ptr<UI::Button> boostVolumeButton;
    std::shared_ptr<UI::Button> dAudioButton;
    std::shared_ptr<UI::Button> musicButton;

    void viewDidLoad() override;

    // Button actions (the first four through the press animation).
    void moreClick(UI::Control& sender);
    void myCreationClick(UI::Control& sender);
    void boostVolumeClick(UI::Control& sender);
    void DAudioClick(UI::Control& sender);
    void musicClick();

    void openBoostScreen();
    void openDAudioScreen();
    void openMusicPicker();
    void handleMusicLibraryAuthorization(Media::AuthorizationStatus status, const std::string& targetScene);
    void handleMusicPickerAuthorization(Media::AuthorizationStatus status);
    void showMusicLibraryPermissionAlert();
    void showLaunchPrompt();
    void handleNotificationSettings(const UI::NotificationSettings& settings);
    void scheduleDailyNotification();
    void handlePickedMediaItems(const Media::MediaItemCollection& collection);

    // Music picker.
    void mediaPickerDidPickItems(Media::MediaPickerController& picker, const Media::MediaItemCollection& collection) override;
    void mediaPickerDidCancel(Media::MediaPickerController& picker) override;
    // The home interstitial: a dismissal loads the next one; a failed presentation is ignored.
    void adDidDismissFullScreenContent(Services::FullScreenAd& ad) override;
    void adDidFailToPresentFullScreenContent(Services::FullScreenAd& ad, const Foundation::Error& error) override;

    // Set by the scene builder: the root view with its cards.
    std::shared_ptr<UI::View> sceneView;

protected:
    void loadView() override;
    std::shared_ptr<UI::ViewController> nativeAdHostController() override;

private:
    std::shared_ptr<HomeVC> self();
    std::weak_ptr<HomeVC> weakSelf();
    void openAudioScreen(const std::string& targetScene);
    void pushScene(const std::string& identifier);
    void presentMusicPicker();
    void runVersionCheck();
};

#pragma once
// Storyboard "CustomPhotoPicker": the picker (initial scene, "CustomLibraryPickerController")
// with the album list ("AlbumListViewController") as its root, and the album's grid
// ("AssetsInAlbumViewController"). Dark look of the app's theme.
inline constexpr const char* kCustomPhotoPickerStoryboard = "CustomPhotoPicker";

// Defines the storyboard (once; later calls do nothing).
void defineCustomPhotoPickerStoryboard();

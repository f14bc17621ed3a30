#pragma once
// The music library's permission prompt: the system-style prompt (Don't Allow / Allow) that
// Media::LibraryAuthorization shows when access has not been decided. The application installs it
// at launch; the answer is stored by the media layer.
namespace UI {

// Installs the prompt as the media layer's (idempotent).
void installMusicLibraryPrompt();

// The prompt's texts, for tests and the settings page.
inline constexpr const char* kMusicLibraryPromptTitle = "\u201CThrumbelt\u201D Would Like to Access Your Music Library";
inline constexpr const char* kMusicLibraryPromptMessage =
    "Thrumbelt plays, boosts and saves songs from your music library.";

} // namespace UI

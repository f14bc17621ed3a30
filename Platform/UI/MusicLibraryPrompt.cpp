/*
 * Registers, as the media layer's library authorization prompt, a system prompt with "Don't Allow"
 * and "Allow" buttons, and maps the tapped button to an authorization status.
 */
#include "Platform/UI/MusicLibraryPrompt.h"

#include "Platform/Media/Authorization.h"
#include "Platform/UI/SystemPrompt.h"

namespace UI {

void installMusicLibraryPrompt()
{
    Media::LibraryAuthorization::setPrompt([](Media::LibraryAuthorization::Completion answer) {
        SystemPrompt::show({kMusicLibraryPromptTitle, kMusicLibraryPromptMessage, {"Don't Allow", "Allow"}},
                           [answer = std::move(answer)](int button) {
                               // Index 1 is "Allow", the second label; any other index, including
                               // 0, answers Denied.
                               answer(button == 1 ? Media::AuthorizationStatus::Authorized
                                                  : Media::AuthorizationStatus::Denied);
                           });
    });
}

} // namespace UI

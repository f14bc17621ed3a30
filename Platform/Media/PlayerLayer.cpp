/*
 * Binds the layer to at most one player, detaching from the old one before attaching to the new
 * one. The player pushes decoded frames in through showFrame, and those contents also decide
 * isReadyForDisplay. gravity_ is mapped to the image layer's contents gravity.
 */
#include "PlayerLayer.h"

#include "Player.h"

namespace Media {

UI::ContentMode contentModeForVideoGravity(VideoGravity gravity)
{
    switch (gravity) {
    case VideoGravity::ResizeAspect: return UI::ContentMode::ScaleAspectFit;
    case VideoGravity::ResizeAspectFill: return UI::ContentMode::ScaleAspectFill;
    case VideoGravity::Resize: return UI::ContentMode::ScaleToFill;
    }
    // Reached only for a value outside the enum's cases, and falls back to the default aspect fit.
    return UI::ContentMode::ScaleAspectFit;
}

std::shared_ptr<PlayerLayer> PlayerLayer::make(std::shared_ptr<Player> player)
{
    auto layer = std::make_shared<PlayerLayer>();
    layer->setPlayer(std::move(player));
    return layer;
}

PlayerLayer::PlayerLayer() { setContentsGravity(contentModeForVideoGravity(gravity_)); }

PlayerLayer::~PlayerLayer()
{
    if (player_) player_->detachLayer(this);
}

void PlayerLayer::setPlayer(std::shared_ptr<Player> player)
{
    if (player == player_) return;
    if (player_) player_->detachLayer(this);
    player_ = std::move(player);
    // Drops the old player's frame, so isReadyForDisplay stays false until the new player shows
    // one of its own.
    setContents(nullptr);
    if (player_) player_->attachLayer(std::static_pointer_cast<PlayerLayer>(shared_from_this()));
}

void PlayerLayer::setVideoGravity(VideoGravity gravity)
{
    gravity_ = gravity;
    setContentsGravity(contentModeForVideoGravity(gravity));
}

void PlayerLayer::showFrame(std::shared_ptr<UI::Image> frame) { setContents(std::move(frame)); }

} // namespace Media

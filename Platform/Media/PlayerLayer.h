#pragma once
// A layer that shows its player's video: the frame at the player's time, placed in the layer's
// bounds by the video gravity (aspect fit by default). Shows nothing without a player, for an
// audio item, or until the first frame has decoded.
#include "Platform/UI/ImageLayer.h"

#include <memory>

namespace Media {

class Player;

enum class VideoGravity {
    ResizeAspect,     // the whole frame, aspect kept (letterboxed)
    ResizeAspectFill, // fills the bounds, aspect kept (cropped)
    Resize,           // stretched to the bounds
};

UI::ContentMode contentModeForVideoGravity(VideoGravity gravity);

class PlayerLayer : public UI::ImageLayer {
public:
    static std::shared_ptr<PlayerLayer> make(std::shared_ptr<Player> player = nullptr);
    PlayerLayer();
    ~PlayerLayer() override;

    const std::shared_ptr<Player>& player() const { return player_; }
    void setPlayer(std::shared_ptr<Player> player);

    VideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(VideoGravity gravity);

    // True once a video frame is shown.
    bool isReadyForDisplay() const { return contents() != nullptr; }

private:
    friend class Player;
    void showFrame(std::shared_ptr<UI::Image> frame);

    std::shared_ptr<Player> player_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
};

} // namespace Media

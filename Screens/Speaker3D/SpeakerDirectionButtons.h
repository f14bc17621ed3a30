#pragma once
// The seven speaker buttons of the 3D-audio screens and the positions they send: x from left and
// right, y from front-left and rear-right, z from front-right and rear-left, and the rear button
// that puts the sound behind the listener. The song list and the speaker screen both place the
// sound with them; each says where the position goes (sendSpeakerPosition).
#include "Screens/Speaker3D/SpeakerSceneViews.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/Nib.h"

#include <cstdint>
#include <memory>

class SpeakerDirectionButtons {
public:
    virtual ~SpeakerDirectionButtons() = default;

    // ---- Outlets (set by the scene, see connectSpeakerPad) ----
    UI::Outlet<UI::Button> topRightBtn{"topRightBtn"};
    UI::Outlet<UI::Button> backSliide{"backSliide"};
    UI::Outlet<UI::Button> bottomRight{"bottomRight"};
    UI::Outlet<UI::Button> bottomLeft{"bottomLeft"};
    UI::Outlet<UI::Button> rightBtn{"rightBtn"};
    UI::Outlet<UI::Button> topLeftBtn{"topLeftBtn"};
    UI::Outlet<UI::Button> leftBtn{"leftBtn"};

    // ---- State ----
    std::int64_t topRight = 0; // z last sent by a direction button
    std::int64_t backSliideVelue = 0;
    std::int64_t bottomRightVelue = 0;
    std::int64_t bottomLeftVelue = 0;
    std::int64_t left = 0;
    std::int64_t right = 0;    // x last sent
    std::int64_t topLeft = 0;  // y last sent

    // ---- Actions ----
    void leftBtnClick(UI::Control& sender);
    void rightBtnClick(UI::Control& sender);
    void topLeftClick(UI::Control& sender);
    void topRightClick(UI::Control& sender);
    void bottomLeftClick(UI::Control& sender);
    void bottomRightClick(UI::Control& sender);
    void backSideClick(UI::Control& sender);

    // With all six direction buttons off: the rear position when the rear button is on, otherwise
    // the sound far away (-500, -500, -500).
    void updateSpeakerSelection();

protected:
    // Where a position goes (the node that plays; nothing without one).
    virtual void sendSpeakerPosition(std::int64_t x, std::int64_t y, std::int64_t z) = 0;

    // Takes the pad's buttons as the outlets and makes them call the actions on `self`.
    static void connectSpeakerPad(const std::shared_ptr<SpeakerDirectionButtons>& self, const SpeakerScene::Pad& pad);
};

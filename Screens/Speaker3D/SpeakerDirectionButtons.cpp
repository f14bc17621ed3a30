/*
 * Turns taps on the seven speaker buttons into a listener-relative position passed to
 * sendSpeakerPosition. Left and right set x, front-left and rear-right set y, front-right and
 * rear-left set z, and the rear button sends (0, -10, 0). Each direction handler computes its axis
 * value from the buttons' state before the tap, sends it with the two stored axes, stores it,
 * toggles its button, and then lets updateSpeakerSelection override the result when no direction
 * button is lit. connectSpeakerPad must run first, because every handler reads the outlets it
 * fills.
 */
#include "Screens/Speaker3D/SpeakerDirectionButtons.h"

void SpeakerDirectionButtons::leftBtnClick(UI::Control&)
{
    // The buttons are read before the toggle below. With right off, x is -5. With right on, x is 0
    // if left was off (both lit, centred) and 5 if left was on (only right stays lit).
    const auto x = SpeakerScene::directionValue(leftBtn->isSelected(), rightBtn->isSelected(), -5, 5);
    sendSpeakerPosition(x, topLeft, topRight);
    right = x;
    // The toggle comes after the send because directionValue needs the state before the tap;
    // updateSpeakerSelection then sees the new state.
    leftBtn->setSelected(!leftBtn->isSelected());
    updateSpeakerSelection();
}

void SpeakerDirectionButtons::rightBtnClick(UI::Control&)
{
    const auto x = SpeakerScene::directionValue(rightBtn->isSelected(), leftBtn->isSelected(), 5, -5);
    sendSpeakerPosition(x, topLeft, topRight);
    right = x;
    rightBtn->setSelected(!rightBtn->isSelected());
    updateSpeakerSelection();
}

void SpeakerDirectionButtons::topLeftClick(UI::Control&)
{
    const auto y = SpeakerScene::directionValue(topLeftBtn->isSelected(), bottomRight->isSelected(), 5, -5);
    sendSpeakerPosition(right, y, topRight);
    topLeft = y;
    topLeftBtn->setSelected(!topLeftBtn->isSelected());
    updateSpeakerSelection();
}

void SpeakerDirectionButtons::bottomRightClick(UI::Control&)
{
    const auto y = SpeakerScene::directionValue(bottomRight->isSelected(), topLeftBtn->isSelected(), -5, 5);
    sendSpeakerPosition(right, y, topRight);
    topLeft = y;
    bottomRight->setSelected(!bottomRight->isSelected());
    updateSpeakerSelection();
}

void SpeakerDirectionButtons::topRightClick(UI::Control&)
{
    const auto z = SpeakerScene::directionValue(topRightBtn->isSelected(), bottomLeft->isSelected(), 5, -5);
    sendSpeakerPosition(right, topLeft, z);
    topRight = z;
    topRightBtn->setSelected(!topRightBtn->isSelected());
    updateSpeakerSelection();
}

void SpeakerDirectionButtons::bottomLeftClick(UI::Control&)
{
    const bool partnerOn = topRightBtn->isSelected();
    const auto z = SpeakerScene::directionValue(bottomLeft->isSelected(), partnerOn, 5, -5);
    // With front-right off, x is sent as -2 instead of the stored x; the stored x itself is left
    // as it is.
    sendSpeakerPosition(partnerOn ? right : -2, topLeft, z);
    topRight = z;
    bottomLeft->setSelected(!bottomLeft->isSelected());
    updateSpeakerSelection();
}

void SpeakerDirectionButtons::backSideClick(UI::Control&)
{
    if (backSliide->isSelected()) {
        sendSpeakerPosition(0, -10, 0);
    } else {
        sendSpeakerPosition(right, topLeft, topRight);
    }
    backSliideVelue = 0;
    backSliide->setSelected(!backSliide->isSelected());
    updateSpeakerSelection();
}

void SpeakerDirectionButtons::updateSpeakerSelection()
{
    const bool sixOff = !topRightBtn->isSelected() && !bottomRight->isSelected() && !bottomLeft->isSelected() &&
                        !rightBtn->isSelected() && !topLeftBtn->isSelected() && !leftBtn->isSelected();
    // When all six direction buttons are off, this call replaces whatever position the handler has
    // just sent.
    if (sixOff && !backSliide->isSelected()) sendSpeakerPosition(-500, -500, -500);
    if (sixOff && backSliide->isSelected()) {
        sendSpeakerPosition(0, -10, 0);
        backSliideVelue = 0;
    }
}

void SpeakerDirectionButtons::connectSpeakerPad(const std::shared_ptr<SpeakerDirectionButtons>& self,
                                                const SpeakerScene::Pad& pad)
{
    self->topLeftBtn = pad.frontLeft;
    self->topRightBtn = pad.frontRight;
    self->leftBtn = pad.left;
    self->rightBtn = pad.right;
    self->bottomLeft = pad.rearLeft;
    self->bottomRight = pad.rearRight;
    self->backSliide = pad.rear;
    using B = SpeakerDirectionButtons;
    pad.frontLeft->addTarget(self, &B::topLeftClick, UI::ControlEvent::TouchUpInside);
    pad.frontRight->addTarget(self, &B::topRightClick, UI::ControlEvent::TouchUpInside);
    pad.left->addTarget(self, &B::leftBtnClick, UI::ControlEvent::TouchUpInside);
    pad.right->addTarget(self, &B::rightBtnClick, UI::ControlEvent::TouchUpInside);
    pad.rearLeft->addTarget(self, &B::bottomLeftClick, UI::ControlEvent::TouchUpInside);
    pad.rearRight->addTarget(self, &B::bottomRightClick, UI::ControlEvent::TouchUpInside);
    pad.rear->addTarget(self, &B::backSideClick, UI::ControlEvent::TouchUpInside);
}

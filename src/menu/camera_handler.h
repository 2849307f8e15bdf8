// CameraHandler: in the car view a finger (or the mouse) turns the camera rig about the
// vertical by torque. Dragging pushes, letting go leaves a last push and a slow lasting
// spin the same way, holding still brakes, a new touch stops it. The rig's MenuManager
// enables it only in the car view.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class ConstantForce;
class Rigidbody;

class CameraHandler : public Behaviour {
public:
    Ref<ConstantForce> cForce;
    Ref<Rigidbody> rig;
    float deltaX = 0;  // the first finger's horizontal movement in its last moving frame, pixels

    void start() override;
    void update() override { PanCamera(); }
    void fixed_update() override { StopRotation(); }

    void PanCamera();
    void StopRotation();
};

}  // namespace qv

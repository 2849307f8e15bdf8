// CameraHandler. Every torque turns about y only; the push fades by 10 % a 0.02 s step.
#include "menu/camera_handler.h"

#include "platform/input/input.h"
#include "platform/physics/constant_force.h"
#include "platform/physics/rigidbody.h"

namespace qv {

// Turns the rig through physics instead of setting angles: on each frame PanCamera() maps the
// phase of the first touch to torques on the ConstantForce, and on each fixed step StopRotation()
// fades the main torque towards zero. deltaX carries the last drag from the moving frames over to
// the release. Both need the components that start() looks up.
void CameraHandler::start() {
    cForce = game_object().get_component<ConstantForce>();
    rig = game_object().get_component<Rigidbody>();
}

void CameraHandler::PanCamera() {
    const Input& in = input();
    if (in.touch_count() < 1 || !cForce || !rig) return;
    const Touch& t = in.touch(0);
    switch (t.phase) {
        case TouchPhase::kBegan:
            rig->set_angular_velocity({});
            cForce->torque = {};
            cForce->relative_torque = {};
            break;
        case TouchPhase::kMoved:
            deltaX = t.delta.x;
            cForce->torque = {0, deltaX, 0};
            break;
        case TouchPhase::kStationary:
            rig->set_angular_velocity(rig->angular_velocity() / 10.0f);
            cForce->torque = {};
            break;
        case TouchPhase::kEnded:
            // Letting go after a last movement of -30 leaves a torque of -10, which StopRotation()
            // fades, and a relative torque of -0.04, which it does not touch and so keeps the slow
            // spin going.
            cForce->torque = {0, deltaX / 3.0f, 0};
            cForce->relative_torque = {0, deltaX < 0 ? -0.04f : 0.04f, 0};
            break;
        case TouchPhase::kCanceled: break;
    }
}

void CameraHandler::StopRotation() {
    if (!cForce) return;
    cForce->torque = blend(cForce->torque, Vec3{}, game_time().delta_time() * 5.0f);
}

}  // namespace qv

// FollowCam: the run's camera rig. Follows the car, carries the selectable views,
// zooms with the throttle, rolls the chase view, shakes, blurs while paused, cycles
// views after the death and steers the helicopter camera.
#pragma once

#include <vector>

#include "platform/core/engine.h"
#include "platform/render/render_types.h"

namespace qv {

class Camera;
class CarController;
class MeshRenderer;

class FollowCam : public Behaviour {
public:
    Ref<Camera> deathCam;
    float tarZoom = 5.5f;
    float minZoom = 4;
    float fov = 0;
    float tarFov = 0;
    float minFov = 0;
    float smoothing = 5;
    float zoomSpeed = 0.5f;
    float camZ = 0;
    float camRotation = 0;
    Ref<GameObject> heliCam;
    Ref<MeshRenderer> heliRend;
    MaterialHandle glassMat, mainMat;
    std::vector<Ref<GameObject>> cams;
    std::vector<Vec3> camPoses;
    int camId = 1;

    void start() override;
    void late_update() override;
    void visit_refs(RefVisitor& v) override;

    // The car the rig follows (found at the first frame); read by trains and effects.
    CarController* followed_car() const { return car.get(); }

    void ChangeCam();
    void ActivateCam();
    void Shake();
    void Blur(bool Isblur);
    void Die();
    void ActivateDeathCam();
    void DeCam();

private:
    void FollowTarget();
    void Zooming();
    void CamTilt();
    void CamShaker();
    void ControlHeliCam();
    void HideHelicopter();

    Ref<GameObject> target;
    Ref<CarController> car;
    Vec3 offset{};
    Ref<Camera> cam;
    Ref<Camera> persCam[2];
    float shakeDur = 0;
    float shakeAmount = 0;
};

// A simpler rig that follows in physics steps and zooms by field of view.
class TPFollowCam : public Behaviour {
public:
    float tarZoom = 5.5f;
    float minZoom = 4;
    float smoothing = 5;

    void start() override;
    void fixed_update() override;

private:
    Ref<GameObject> target;
    Ref<CarController> car;
    Vec3 offset{};
    Ref<Camera> cam;
};

}  // namespace qv

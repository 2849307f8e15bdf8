// FollowCam and TPFollowCam.
#include "cameras/follow_cam.h"

#include "hud/fx_manager.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/render/blur_effect.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/storage/prefs.h"
#include "run/car_controller.h"
#include "run/game_manager.h"

namespace qv {

// Keeps a camera rig at a fixed distance from the player's car and drives the views hanging from
// it. At start it finds the car, measures the distance, reads the saved view number and records
// each view's rest pose. Each late step then moves the rig first and adjusts zoom, roll, shake and
// the helicopter view after it, all choosing what to touch by the selected view number. A second,
// simpler rig does only the follow and the zoom, in physics steps.
void FollowCam::visit_refs(RefVisitor& v) {
    v(deathCam);
    v(heliCam);
    v(heliRend);
    v(cams);
}

void FollowCam::start() {
    GameObject* root = world().find_with_tag("Player");
    if (root) {
        car = root->get_component<CarController>();
        // Measured from the root but later applied to its first child: with the root at z 10 and
        // the rig at z 4, the rig stays 6 behind that child.
        offset = root->transform().position() - transform().position();
        if (root->transform().child_count() > 0) target = &root->transform().child(0).game_object();
    }
    cam = Camera::main();
    if (cams.size() > 1) persCam[0] = cams[1]->get_component_in_children<Camera>(true);
    camId = Prefs::current()->get_int("CameraId", 1);
    scheduler().invoke(this, &FollowCam::ActivateCam, "ActivateCam", 0.05f);
    camPoses.clear();
    // One rest pose per view, in the same order as the views, because CamShaker uses the same
    // index for both lists.
    for (auto& c : cams) camPoses.push_back(c->transform().local_position());
}

void FollowCam::late_update() {
    FollowTarget();
    Zooming();
    CamTilt();
    CamShaker();
    ControlHeliCam();
}

void FollowCam::FollowTarget() {
    if (!target) return;
    Vec3 goal = target->transform().position() - offset;
    Transform& t = transform();
    Vec3 p = t.position();
    if (p.x > 15 || p.x < -10) return;  // the rig freezes for good once it strays
    // View 1 is locked to the car without lag; the others ease towards the goal.
    if (camId == 1)
        t.set_position(goal);
    else
        t.set_position(blend(p, goal, smoothing * game_time().delta_time()));
    if (car && !car->IsAlive && camId >= 0 && camId < int(cams.size()))
        cams[size_t(camId)]->transform().look_at(car->transform().position());
}

// Eases between a held and a released goal while the car's run flag is set or clear. View 1
// changes only its own field of view and returns early, so the main camera's size and dolly stay
// as they were.
void FollowCam::Zooming() {
    float dt = game_time().delta_time();
    bool held = car && car->run;
    float zoom_goal = held ? tarZoom : minZoom;
    fov = held ? tarFov : minFov;
    camZ = held ? 3.0f : -3.0f;
    zoomSpeed = 0.5f;
    if (camId == 1) {
        if (persCam[0]) persCam[0]->set_field_of_view(blend(persCam[0]->field_of_view(), fov, 2 * dt));
        return;
    }
    if (!cam) return;
    cam->set_orthographic_size(blend(cam->orthographic_size(), zoom_goal, zoomSpeed * dt));
    Transform& ct = cam->transform();
    ct.set_local_position(blend(ct.local_position(), Vec3{0, 0, camZ}, 0.2f * dt));
}

void FollowCam::CamTilt() {
    if (camId != 1 || cams.size() < 2) return;
    Transform& t = cams[1]->transform();
    Vec3 e = t.local_euler_angles();
    // The roll goal is ten degrees per unit of camRotation, so 0.5 leans the view by 5 degrees.
    t.set_rotation(rotation_blend(t.rotation(), Quat::euler(e.x, e.y, 10 * camRotation),
                                  3 * game_time().delta_time()));
}

void FollowCam::CamShaker() {
    if (camId < 0 || camId >= int(cams.size())) return;
    Transform& t = cams[size_t(camId)]->transform();
    if (shakeDur > 0) {
        // Each offset starts from the recorded rest pose, not the current position, so the shake
        // cannot drift. This also overwrites any other change to the selected view's local
        // position every frame.
        t.set_local_position(camPoses[size_t(camId)] + rng().inside_unit_sphere() * shakeAmount);
        shakeDur -= game_time().delta_time();
    } else {
        shakeDur = 0;
        t.set_local_position(camPoses[size_t(camId)]);
    }
}

void FollowCam::Shake() {
    shakeDur = 0.5f;
    shakeAmount = 0.15f;
}

void FollowCam::ControlHeliCam() {
    if (!heliCam || !heliCam->active_in_hierarchy() || !target) return;
    FxManager* fx = FxManager::fxMan;
    if (!fx || !fx->helicopter) return;
    Transform& h = heliCam->transform();
    h.set_position(blend(h.position(), fx->helicopter->transform().position() + Vec3{2, 4, -3},
                         6 * game_time().delta_time()));
    h.look_at(target->transform().position());
    HideHelicopter();
}

// Expects heliCam and target to be set, which ControlHeliCam has checked. A ray that hits nothing
// leaves the current material in place.
void FollowCam::HideHelicopter() {
    Vec3 from = heliCam->transform().position();
    Vec3 dir = target->transform().position() - from;
    RaycastHit hit;
    if (!PhysicsWorld::current().raycast(from, dir, 200, kAllLayers, &hit)) return;
    if (heliRend) heliRend->set_material(hit.collider->game_object().name() == "HeliBody" ? glassMat : mainMat);
}

void FollowCam::Blur(bool Isblur) {
    if (camId < 0 || camId >= int(cams.size())) return;
    if (auto* b = cams[size_t(camId)]->get_component_in_children<BlurEffect>(true)) b->set_enabled(Isblur);
}

void FollowCam::ChangeCam() {
    // A paused run keeps its view: the pause blur belongs to the view it was put on.
    if (GameManager::gameMan && GameManager::gameMan->IsPaused) return;
    ++camId;
    if (camId >= int(cams.size())) camId = 0;
    // Views cycled after the death are not saved, so the next run opens with the one the player
    // chose.
    if (car && car->IsAlive) Prefs::current()->set_int("CameraId", camId);
    ActivateCam();
}

// A number outside the list, such as an old saved one, changes nothing. The chosen view goes on
// before the others go off, so there is no moment without one.
void FollowCam::ActivateCam() {
    if (camId < 0 || camId >= int(cams.size())) return;
    cams[size_t(camId)]->set_active(true);
    for (size_t i = 0; i < cams.size(); ++i)
        if (int(i) != camId) cams[i]->set_active(false);
    Trace& tr = trace();
    if (tr.enabled()) {
        JsonLine l = tr.begin("camera");
        l.integer("id", camId);
        tr.emit(l);
    }
}

void FollowCam::Die() {
    // The view changes 6 seconds after the death and every 5 after that: at 6, 11, 16.
    scheduler().invoke_repeating(this, &FollowCam::ChangeCam, "ChangeCam", 6, 5);
    if (rng().range(0, 11) >= 8) ActivateDeathCam();
}

void FollowCam::ActivateDeathCam() {
    if (!deathCam) return;
    deathCam->game_object().set_active(true);
    scheduler().invoke(this, &FollowCam::DeCam, "DeCam", 1);
}

void FollowCam::DeCam() {
    if (deathCam) deathCam->game_object().set_active(false);
}

// [SECTION] TPFollowCam

void TPFollowCam::start() {
    if (GameObject* root = world().find_with_tag("Player")) {
        car = root->get_component<CarController>();
        offset = root->transform().position() - transform().position();
        if (root->transform().child_count() > 0) target = &root->transform().child(0).game_object();
    }
    cam = Camera::main();
}

void TPFollowCam::fixed_update() {
    if (!target) return;
    float dt = game_time().delta_time();
    Transform& t = transform();
    // The share covered is the step times smoothing: a 0.02 s step with smoothing 5 closes a tenth
    // of the distance.
    t.set_position(blend_unclamped(t.position(), target->transform().position() - offset, dt * smoothing));
    if (cam) {
        bool held = car && car->run;
        cam->set_field_of_view(blend(cam->field_of_view(), held ? tarZoom : minZoom, 0.5f * dt));
    }
}

}  // namespace qv

#include "math/camera.h"

Camera camera;

void setTarget(const Vec3* target) { camera.target = target; }

void aimCamera() {
    if (camera.target) {
        Vec3 d = *camera.target - camera.position;
        float len = d.length();
        // A target at the eye itself has no direction: keep the last angles
        // rather than turning them into NaNs.
        if (len > 0.0f) {
            d /= len;
            camera.yaw = d.yawAngle();
            d.rotateY(-camera.yaw);
            camera.pitch = d.pitchAngle();
        }
    }
    camera.direction = Vec3(1, 0, 0);
    camera.direction.rotateZ(camera.pitch).rotateY(camera.yaw);
    camera.up = Vec3(0, 1, 0);
    camera.up.rotateX(camera.roll).rotateZ(camera.pitch).rotateY(camera.yaw);
}

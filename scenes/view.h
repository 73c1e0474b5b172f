// What the scenes' renders draw from, and the blend of two updates' worth of
// it for a picture drawn between them.
//
// Each scene keeps what its render reads in one record that its update writes
// at its end (publish), the last two in a ViewPair. A render draws the blend
// of the two at renderBlend (base/clock.h): the update before at 0, the newest
// at 1, where it is exactly the newest record. A record marked as a cut (the
// scene's first update, a camera that jumps, a picture that was black) is not
// blended with the one before: the pair then holds it twice.
//
// The blend is the render's own copy: nothing here writes the state an update
// reads. The camera's view fields that a render sets (position, direction,
// up, fov, the modelview) are written again by every update before it aims.
#pragma once

#include <cstdint>

#include "math/vec.h"

class Model;
struct Light;

// a at f = 0, b at f = 1; exactly b from f = 1 on.
inline float mix(float a, float b, float f) { return f >= 1.0f ? b : a + (b - a) * f; }
inline Vec3 mix(const Vec3& a, const Vec3& b, float f) { return f >= 1.0f ? b : a + (b - a) * f; }
inline Vec2 mix(const Vec2& a, const Vec2& b, float f) {
    return f >= 1.0f ? b : Vec2(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
}
inline Color4 mix(const Color4& a, const Color4& b, float f) {
    return f >= 1.0f ? b
                     : Color4(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f,
                              a.a + (b.a - a.a) * f);
}
// A value kept in (0, 1] by wrapping, as texture offsets are: the blend takes
// the short way across the wrap and lands in (0, 1] again.
float mixWrapped(float a, float b, float f);

// The camera's view as an update leaves it (after aimCamera).
struct ViewPose {
    Vec3 eye;
    Vec3 direction;  // unit
    Vec3 up;         // unit
    float fov;       // vertical, degrees
};
ViewPose cameraPose();
// Eye and fov straight, direction and up the short way round (renormalised).
ViewPose mix(const ViewPose& a, const ViewPose& b, float f);
// Puts the pose into the camera (position, direction, up, fov) and loads its
// view into the modelview matrix, as look() does, keeping camera.modelview;
// yaw, pitch and the target are left alone. The projection is not sent.
void showPose(const ViewPose& pose);
// The modelview of a pose, without changing the camera (for lights sent
// under another view than the one drawn).
void loadPoseView(const ViewPose& pose);

// A light's moving part.
struct LightPose {
    Vec3 position;
    float intensity;
};
LightPose lightPose(const Light& light);
LightPose mix(const LightPose& a, const LightPose& b, float f);
// applyLight / applyLightPosition of a copy of light with the pose's values.
void applyPosedLight(const Light& light, const LightPose& pose);
void applyPosedLightPosition(const Light& light, const LightPose& pose);

// A model's transform and the rotations of its first objects (the joints of
// a jointed figure, a telephone's door), in degrees; angles blend straight
// (they are never wrapped, so straight is the way they turned).
enum { POSE_JOINTS = 12 };
struct ModelPose {
    Vec3 position;
    Vec3 rotation;
    Vec3 scale;
    uint32_t joints;  // how many of joint[] are the model's objects
    Vec3 joint[POSE_JOINTS];
};
// joints: how many of the model's first objects to keep (at most POSE_JOINTS).
ModelPose modelPose(const Model& model, unsigned joints);
ModelPose mix(const ModelPose& a, const ModelPose& b, float f);
// Draws objects first .. (Model::draw's range) in the pose, then puts the
// model's own transform back exactly as it was.
void drawPosed(Model& model, const ModelPose& pose, unsigned first = 0, unsigned count = 0);

// The vertices and normals of a model deformed by a skeleton, as an update
// left them, so that a render between two updates can draw their blend. The
// arrays follow the model's objects; a model that has none keeps nothing.
class MeshPose {
public:
    MeshPose() = default;
    ~MeshPose();
    MeshPose(const MeshPose&) = delete;
    MeshPose& operator=(const MeshPose&) = delete;
    // Copies the model's vertices and normals (allocating on the first call
    // or when the model's size changed).
    void keep(const Model& model);
    // Draws objects first .. of the model with its vertices and normals
    // blended from this pose (at 0) to the model's own (at 1), in the given
    // transform, then puts them back exactly. Without a kept pose of the
    // model's size, or at f >= 1, the model's own are drawn.
    void drawBlended(Model& model, const ModelPose& pose, float f, unsigned first = 0, unsigned count = 0);
    bool kept() const { return count != 0; }

private:
    void release();
    Vec3* vertices = nullptr;
    Vec3* normals = nullptr;
    Vec3* saved = nullptr;
    uint32_t count = 0;  // vertices over all objects
};

// The last two records a scene's updates published.
template <class View>
struct ViewPair {
    View before{};
    View shown{};
    bool cutNext = true;  // the next record starts afresh
    void publish(const View& v) {
        before = cutNext ? v : shown;
        shown = v;
        shown.cut = cutNext;
        before.cut = cutNext;
        cutNext = false;
    }
    void cut() { cutNext = true; }
    // The share of the newest record in a picture drawn at renderBlend f: 1
    // for a cut.
    float share(float f) const { return shown.cut ? 1.0f : f; }
};

// The ES renderer's programs: one built for each shader key the frames ask
// for (gfx/es2_shaders.h), kept for the renderer's life, with the locations
// of its uniforms and the ids of the uniform blocks it last received.
#pragma once

#include <string>

#include "gfx/es2_api.h"
#include "gfx/es2_frame.h"
#include "gfx/es2_shaders.h"

namespace es2 {

struct Program {
    GLuint name = 0;
    ShaderKey key;
    uint32_t sent[BLOCK_COUNT] = {};  // the block of each kind the program holds
    GLint mvp = -1, modelView = -1, normal = -1, textureMatrix = -1, texture = -1;
    GLint sceneColor = -1, materialAlpha = -1, shininess = -1;
    GLint lightPosition = -1, lightAmbient = -1, lightDiffuse = -1, lightSpecular = -1;
    GLint lightAttenuation = -1, spotDirection = -1, spotCone = -1;
    GLint fogColor = -1, fog = -1, alphaRef = -1, viewport = -1, targetSize = -1, lineHalfWidth = -1;
};

// The program of a key, built on first use; null with the compiler's or
// linker's log when it will not build. Building leaves no program in use.
Program* programFor(const ShaderKey& key, std::string& error);
// Deletes every program.
void deletePrograms();
// Sources that cannot compile (the test hook of gfx/gl.h).
void breakShaderSources(bool broken);

}  // namespace es2

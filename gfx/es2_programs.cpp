/*
 * Turns shader keys into linked GL programs and keeps them in one map for reuse. programFor()
 * answers from the map; on a miss it has both shader sources generated, compiled and linked, and
 * the uniform locations looked up, and stores the result only if all of that worked. A failure
 * hands back the log and leaves the map as it was, so the next request for that key builds again.
 * Every GL call goes through the es table, which must be filled before the first build.
 */
#include "gfx/es2_api.h"  // first: the ES prototypes come with the first GL header
#include "gfx/es2_programs.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace es2 {

namespace {

// Callers hold pointers into this map. Its elements do not move when others are added, so those
// pointers last until deletePrograms().
std::unordered_map<uint64_t, Program> programs;
bool broken = false;  // test hook: sources that cannot compile

std::string shaderLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        es.glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        es.glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating NUL and is 0 when there is no log; at least one
    // byte keeps &log[0] usable, and the result is then empty.
    std::string log((size_t)std::max(length, 1), '\0');
    if (program)
        es.glGetProgramInfoLog(object, length, nullptr, &log[0]);
    else
        es.glGetShaderInfoLog(object, length, nullptr, &log[0]);
    log.resize(std::strlen(log.c_str()));
    return log;
}

GLuint compileShader(GLenum type, const std::string& source, std::string& error) {
    GLuint shader = es.glCreateShader(type);
    std::string text = broken ? source + "this does not compile\n" : source;
    const char* src = text.c_str();
    es.glShaderSource(shader, 1, &src, nullptr);
    es.glCompileShader(shader);
    GLint ok = GL_FALSE;
    es.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log has to be read before the shader is deleted. The message carries the source too,
        // since it is generated and exists nowhere else.
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader failed to compile:\n" +
                shaderLog(shader, false) + "--- source ---\n" + text;
        es.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Fills p only once the link has succeeded; each failure path deletes the GL objects made so far.
bool buildProgram(const ShaderKey& key, Program& p, std::string& error) {
    GLuint vs = compileShader(GL_VERTEX_SHADER, vertexShaderSource(key), error);
    if (!vs) return false;
    GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentShaderSource(key), error);
    if (!fs) {
        es.glDeleteShader(vs);
        return false;
    }
    GLuint name = es.glCreateProgram();
    es.glAttachShader(name, vs);
    es.glAttachShader(name, fs);
    // Bindings take effect at the link, so they come before it. Naming an attribute that this
    // key's shader does not declare is allowed, which lets one list serve every key.
    es.glBindAttribLocation(name, ATTRIB_POSITION, "aPosition");
    es.glBindAttribLocation(name, ATTRIB_NORMAL, "aNormal");
    es.glBindAttribLocation(name, ATTRIB_COLOR, "aColor");
    es.glBindAttribLocation(name, ATTRIB_TEXCOORD, "aTexCoord");
    es.glBindAttribLocation(name, ATTRIB_OTHER_END, "aOtherEnd");
    es.glBindAttribLocation(name, ATTRIB_SIDE, "aSide");
    es.glLinkProgram(name);
    // Attached shaders are only marked by this and go when the program is deleted, so neither
    // outcome of the link has to free them.
    es.glDeleteShader(vs);
    es.glDeleteShader(fs);
    GLint ok = GL_FALSE;
    es.glGetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "shader program failed to link:\n" + shaderLog(name, true);
        es.glDeleteProgram(name);
        return false;
    }
    p.name = name;
    p.key = key;
    // Gives -1 for a uniform the key's shaders lack, and GL ignores uniform calls on location -1.
    auto at = [name](const char* u) { return es.glGetUniformLocation(name, u); };
    p.mvp = at("uMVP");
    p.modelView = at("uModelView");
    p.normal = at("uNormalMatrix");
    p.textureMatrix = at("uTextureMatrix");
    p.texture = at("uTexture");
    p.sceneColor = at("uSceneColor");
    p.materialAlpha = at("uMaterialAlpha");
    p.shininess = at("uShininess");
    p.lightPosition = at("uLightPosition");
    p.lightAmbient = at("uLightAmbient");
    p.lightDiffuse = at("uLightDiffuse");
    p.lightSpecular = at("uLightSpecular");
    p.lightAttenuation = at("uLightAttenuation");
    p.spotDirection = at("uSpotDirection");
    p.spotCone = at("uSpotCone");
    p.fogColor = at("uFogColor");
    p.fog = at("uFog");
    p.alphaRef = at("uAlphaRef");
    p.viewport = at("uViewport");
    p.targetSize = at("uTargetSize");
    p.lineHalfWidth = at("uLineHalfWidth");
    if (p.texture >= 0) {
        // glUniform1i acts on the program in use, hence the brief switch. It ends with none in
        // use, so a caller must select its program after programFor(), not before.
        es.glUseProgram(name);
        es.glUniform1i(p.texture, 0);
        es.glUseProgram(0);
    }
    return true;
}

}  // namespace

Program* programFor(const ShaderKey& key, std::string& error) {
    // The flags end at bit 11 and the lights start at bit 16, so no two keys in use pack to the
    // same number.
    const uint64_t packed = key.packed();
    auto found = programs.find(packed);
    if (found != programs.end()) return &found->second;
    Program built;
    if (!buildProgram(key, built, error)) return nullptr;
    return &programs.emplace(packed, built).first->second;
}

void deletePrograms() {
    for (auto& entry : programs) es.glDeleteProgram(entry.second.name);
    programs.clear();
}

// Affects only programs built from now on; those already in the map are still handed out.
void breakShaderSources(bool on) { broken = on; }

}  // namespace es2

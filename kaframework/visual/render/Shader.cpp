/*
 * Holds the engine's GLSL ES 1.00 sources and turns pairs of them into linked programs, wrapped in
 * objects that remember where their attributes and uniforms sit. A subclass init goes through
 * initWithVertexFragment, which keeps copies of both sources, compiles and links them, and enters
 * the object in one process-wide list; only then can locations be looked up. After the GL context
 * has been rebuilt, recompileAll walks that list and builds the programs again from the kept
 * sources. A failed build leaves a live object whose program is 0. A GL context must be current
 * whenever a shader is created, which for the shared instances means the first call of instance().
 */
#include "kaframework/visual/render/Shader.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <GLES2/gl2.h>

#include <string>

namespace ShaderSources {

// The position is extended with a 1 so that the third column of the matrix acts as the
// translation. w is fixed at 1, so there is no perspective division, and z is whatever the
// matrix's third row yields: for a row of 0, 0, 1 that is z = 1, just inside the clip range.
const char* const plainVertex = "#version 100\n"
                                "attribute vec2 a_position;\n"
                                "attribute vec2 a_texCoord;\n"
                                "uniform   mat3 u_transform;\n"
                                "varying vec2 v_texCoord;\n"
                                "void main()\n"
                                "{\n"
                                "const float one = 1.0;\n"
                                "gl_Position = vec4(u_transform * vec3(a_position, one), one);\n"
                                "v_texCoord = a_texCoord;\n"
                                "}";

// The matrix arrives as three column attributes and is rebuilt under the name u_transform, here a
// local variable, so quads with different transforms can share one draw call. a_glow goes to the
// fragment text that perVertexTransform writes: 0 leaves the texel as it is, 1 multiplies its rgb
// by its alpha, so a red of 0.8 at alpha 0.5 becomes 0.4.
const char* const perVertexTransformVertex = "#version 100\n"
                                             "attribute vec2 a_position;\n"
                                             "attribute vec2 a_texCoord;\n"
                                             "attribute vec3 a_transform0;\n"
                                             "attribute vec3 a_transform1;\n"
                                             "attribute vec3 a_transform2;\n"
                                             "attribute vec4 a_color;\n"
                                             "attribute lowp float a_glow;\n"
                                             "varying vec2 v_texCoord;\n"
                                             "varying lowp vec4 v_color;\n"
                                             "varying lowp float v_glow;\n"
                                             "void main()\n"
                                             "{\n"
                                             "const float one = 1.0;\n"
                                             "mat3 u_transform = mat3(a_transform0, a_transform1, a_transform2);\n"
                                             "gl_Position = vec4(u_transform * vec3(a_position, one), one);\n"
                                             "v_texCoord = a_texCoord;\n"
                                             "v_color = a_color;\n"
                                             "v_glow = a_glow;\n"
                                             "}";

const char* const coloredVertex = "#version 100\n"
                                  "attribute vec2 a_position;\n"
                                  "attribute lowp vec4 a_color;\n"
                                  "attribute vec2 a_texCoord;\n"
                                  "uniform   mat3 u_transform;\n"
                                  "varying lowp vec4 v_color;\n"
                                  "varying vec2 v_texCoord;\n"
                                  "void main()\n"
                                  "{\n"
                                  "const float one = 1.0;\n"
                                  "gl_Position = vec4(u_transform * vec3(a_position, one), one);\n"
                                  "v_color = a_color;\n"
                                  "v_texCoord = a_texCoord;\n"
                                  "}";

const char* const solidFragment = "#version 100\n"
                                  "precision mediump float;\n"
                                  "uniform vec4 u_color;\n"
                                  "void main()\n"
                                  "{\n"
                                  "gl_FragColor = u_color;\n"
                                  "}";

// Paired with coloredVertex, which also writes v_texCoord. Leaving that varying undeclared here is
// allowed at link time, and v_color may differ in precision between the two stages.
const char* const coloredFragment = "#version 100\n"
                                    "precision mediump float;\n"
                                    "varying vec4 v_color;\n"
                                    "void main()\n"
                                    "{\n"
                                    "gl_FragColor = v_color;\n"
                                    "}";

// Two methods edit this text by searching it, so its wording matters: initWith looks for NO_MASK,
// and perVertexTransform looks for the u_color declaration on a line that begins with "uniform ".
// The mask test runs on the alpha after tinting: with a tint alpha of 1, a texel alpha of 10/255
// (about 0.039) is discarded and 11/255 (about 0.043) is kept.
const char* const texturedFragment = "#version 100\n"
                                     "precision mediump float;\n"
                                     "#define NO_MASK\n"
                                     "varying vec2 v_texCoord;\n"
                                     "uniform lowp vec4 u_color;\n"
                                     "uniform sampler2D u_texture;\n"
                                     "void main()\n"
                                     "{\n"
                                     "gl_FragColor = texture2D(u_texture,v_texCoord)*u_color;\n"
                                     "#ifdef MASK\n"
                                     "if (gl_FragColor.a < 0.04)\n"
                                     "discard;\n"
                                     "#endif\n"
                                     "}";

const char* const coloredTexturedFragment = "#version 100\n"
                                            "precision mediump float;\n"
                                            "varying lowp vec4 v_color;\n"
                                            "varying vec2 v_texCoord;\n"
                                            "uniform sampler2D u_texture;\n"
                                            "void main()\n"
                                            "{\n"
                                            "gl_FragColor = texture2D(u_texture,v_texCoord)*v_color;\n"
                                            "}";

// Only the texture's alpha is used, as a stencil for the flat colour. The alpha of u_color has no
// effect, so fading has to come from elsewhere.
const char* const replaceColorFragment = "#version 100\n"
                                         "precision mediump float;\n"
                                         "varying vec2 v_texCoord;\n"
                                         "uniform vec4 u_color;\n"
                                         "uniform sampler2D u_texture;\n"
                                         "void main()\n"
                                         "{\n"
                                         "gl_FragColor = vec4(u_color.rgb, texture2D(u_texture, v_texCoord).a);\n"
                                         "}";

// Only vertices whose y exceeds u_waterLevel by more than 50 are rippled, by shifting their
// texture coordinates and not their positions. u_texCoord is the picture's rectangle in the
// texture: origin in [0] and [1], size in [2] and [3]. The clamp keeps shifted coordinates inside
// it, so neighbours in an atlas do not bleed in. With a coefficient of 1 the shift is at most
// 1.12% of the size, and the last sine scales it by height: full at y = 96, practically none at y
// = 192.
const char* const waterVertex =
    "#version 100\n"
    "attribute vec4 a_position;attribute vec2 a_texCoord;uniform   mat3 u_transform;uniform float u_time;uniform "
    "float u_waterLevel;uniform float u_xDistorCoeff;uniform float u_yDistorCoeff;uniform vec4 u_texCoord;varying "
    "vec2 v_texCoord;\n"
    "#define M_PI 3.1415926\n"
    "void main(){vec2 coord = a_texCoord.xy;if((a_position.y - 50.) > u_waterLevel) {coord.x = clamp(coord.x + "
    "u_texCoord[2] * sin(a_position.y / 120.0 + u_time) * u_xDistorCoeff * 0.0112 * sin(a_position.y * M_PI / "
    "(2.0*96.0)), u_texCoord[0], u_texCoord[2] + u_texCoord[0]);coord.y = clamp(coord.y + u_texCoord[3] * "
    "sin(a_position.x / 60. + u_time) * u_yDistorCoeff * 0.0112 * sin(a_position.y * M_PI / (2.0*96.0)), "
    "u_texCoord[1], u_texCoord[3] + u_texCoord[1]);}gl_Position = vec4(u_transform * vec3(a_position.xy, 1.0), "
    "1.0);v_texCoord = coord;}";

} // namespace ShaderSources

namespace {

// Never freed: shaders kept by static objects unlink themselves from it at exit.
std::vector<Shader*>& shaderList() {
    static std::vector<Shader*>* list = new std::vector<Shader*>;
    return *list;
}

std::string infoLog(unsigned object, bool program) {
    GLint length = 0;
    if (program) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // The reported length counts the closing NUL, so 1 stands for an empty log just as 0 does.
    if (length <= 1) {
        return "(no log)";
    }
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    if (program) {
        glGetProgramInfoLog(object, length, &written, log.data());
    } else {
        glGetShaderInfoLog(object, length, &written, log.data());
    }
    // written leaves out the NUL that length included, so this trims the buffer to the real text.
    // Drivers often end the log with a newline, which the loop below strips to keep the message on
    // one log line.
    log.resize(static_cast<size_t>(written));
    while (!log.empty() && (log.back() == '\n' || log.back() == '\0')) {
        log.pop_back();
    }
    return log;
}

// The singletons: autoreleased once and retained once more, so they live on after the pool drains.
template <class T, class Init>
T* makeKept(Init init) {
    T* shader = autorelease(kaAlloc<T>());
    // The initialiser is a callable so that a class can pass arguments, as TexturedShader does
    // with its mask flag. Its result is ignored: a shader whose program failed to build is kept
    // all the same.
    init(shader);
    retain(shader);
    return shader;
}

template <class T>
T* makeKept() {
    return makeKept<T>([](T* shader) { shader->init(); });
}

} // namespace

// Answers 0 on failure, which GL never uses as a shader name. On success the caller owns the
// shader object and has to delete it.
unsigned loadShader(unsigned type, const char* source) {
    GLuint shader = glCreateShader(type);
    if (shader == 0) {
        KaLog::error("loadShader: glCreateShader failed (GL error 0x%x)", glGetError());
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) {
        return shader;
    }
    KaLog::error("loadShader: the %s shader did not compile: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
                 infoLog(shader, false).c_str());
    // Has to follow the log call above, because the info log is read from this object.
    glDeleteShader(shader);
    return 0;
}

// Answers a linked program owned by the caller, or 0 after logging the reason. Each failing path
// deletes the objects made so far, so nothing is left behind in the context.
unsigned compileKaSH(const char* vertexSource, const char* fragmentSource) {
    GLuint vertex = loadShader(GL_VERTEX_SHADER, vertexSource);
    if (vertex == 0) {
        return 0;
    }
    GLuint fragment = loadShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (fragment == 0) {
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    if (program == 0) {
        KaLog::error("compileKaSH: glCreateProgram failed (GL error 0x%x)", glGetError());
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return 0;
    }
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Flagged for deletion: they go with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) {
        return program;
    }
    // The link log belongs to the program, so it is fetched before the program is deleted.
    KaLog::error("compileKaSH: the program did not link: %s", infoLog(program, true).c_str());
    glDeleteProgram(program);
    return 0;
}

// ---- Shader

KaObject* Shader::init() {
    return nullptr;
}

// Null sources become empty strings. The sources are copied because callers such as initWith pass
// text from a local string that is gone once they return, while recompileAll needs it much later.
Shader* Shader::initWithVertexFragment(const char* vertex, const char* fragment) {
    vertexSource = vertex ? vertex : "";
    fragmentSource = fragment ? fragment : "";
    program = compileKaSH(vertexSource.c_str(), fragmentSource.c_str());
    if (program == 0) {
        KaLog::error("%s: no program; draws with it will draw nothing", className());
    }
    // Listed even when the build failed, so recompileAll gives the shader another try in the next
    // context.
    shaderList().push_back(this);
    return this;
}

void Shader::dealloc() {
    // The list keeps no counted reference; a shader freed anyway must not stay listed.
    auto& list = shaderList();
    // Erasing invalidates the iterator, so the loop has to stop right after it.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == this) {
            list.erase(it);
            break;
        }
    }
    KaObject::dealloc();
}

// This is the live list, not a copy: creating or freeing a shader while walking it invalidates the
// iterators.
const std::vector<Shader*>& Shader::list() {
    return shaderList();
}

// One failure does not stop the loop: the remaining shaders are still rebuilt, and the answer is
// false if at least one ended up without a program. The old program numbers are overwritten
// without being deleted, since they belong to the context that is gone.
bool Shader::recompileAll() {
    bool ok = true;
    for (Shader* shader : shaderList()) {
        shader->program = compileKaSH(shader->vertexSource.c_str(), shader->fragmentSource.c_str());
        if (shader->program == 0) {
            KaLog::error("Shader::recompileAll: %s has no program after the context rebuild", shader->className());
            ok = false;
        }
    }
    // A new context starts with no program in use and may hand out the same numbers again, so a
    // number remembered from before could pass for a program that was never bound.
    currentProgram = 0;
    // What was held back names the old context's programs and textures.
    dropHeldTexturedQuads();
    return ok;
}

// ---- the set

SolidShader* SolidShader::instance() {
    // Built on the first call and returned unchanged from then on. If the build failed then, later
    // calls give the same object with program 0 and do not try again.
    static SolidShader* shared = makeKept<SolidShader>();
    return shared;
}

KaObject* SolidShader::init() {
    initWithVertexFragment(ShaderSources::plainVertex, ShaderSources::solidFragment);
    // Locations exist only once the program is linked, hence the order. A name the program lacks,
    // or a program of 0, gives -1; GL silently ignores uniform writes to -1, but rejects it as an
    // attribute index.
    a_position = glGetAttribLocation(program, "a_position");
    u_color = glGetUniformLocation(program, "u_color");
    u_transform = glGetUniformLocation(program, "u_transform");
    return this;
}

ColoredShader* ColoredShader::instance() {
    static ColoredShader* shared = makeKept<ColoredShader>();
    return shared;
}

// The colour comes per vertex, so there is no u_color to look up. a_texCoord is left out as well,
// because the fragment stage does not read the coordinate.
KaObject* ColoredShader::init() {
    initWithVertexFragment(ShaderSources::coloredVertex, ShaderSources::coloredFragment);
    a_position = glGetAttribLocation(program, "a_position");
    a_color = glGetAttribLocation(program, "a_color");
    u_transform = glGetUniformLocation(program, "u_transform");
    return this;
}

TexturedShader* TexturedShader::instance(bool mask) {
    // Both variants are built on the first call, whichever one is asked for, because the whole
    // array is initialised at once.
    static TexturedShader* shared[2] = {
        makeKept<TexturedShader>([](TexturedShader* shader) { shader->initWith(false); }),
        makeKept<TexturedShader>([](TexturedShader* shader) { shader->initWith(true); }),
    };
    return shared[mask ? 1 : 0];
}

TexturedShader* TexturedShader::initWith(bool mask) {
    std::string fragment = ShaderSources::texturedFragment;
    if (mask) {
        // Turns "#define NO_MASK" into "#define MASK", which switches on the #ifdef block with the
        // discard. The 7 is the length of NO_MASK.
        size_t at = fragment.find("NO_MASK");
        if (at != std::string::npos) {
            fragment.replace(at, 7, "MASK");
        }
    }
    return initTextured(ShaderSources::plainVertex, fragment.c_str(), "u_color", false);
}

TexturedShader* TexturedShader::initTextured(const char* vertex, const char* fragment, const char* colorName,
                                             bool attribute) {
    initWithVertexFragment(vertex, fragment);
    a_position = glGetAttribLocation(program, "a_position");
    a_texCoord = glGetAttribLocation(program, "a_texCoord");
    u_texture = glGetUniformLocation(program, "u_texture");
    // u_color holds either an attribute index or a uniform location. The two are separate number
    // ranges in GL, so code that sets the colour has to check colorIsAttribute first.
    u_color = attribute ? glGetAttribLocation(program, colorName) : glGetUniformLocation(program, colorName);
    colorIsAttribute = attribute;
    u_transform = glGetUniformLocation(program, "u_transform");
    return this;
}

// Builds, on first use, a twin of this shader that takes transform, colour and glow from the
// vertices, and answers null if this shader cannot have one. The flag is set before any work, so a
// refusal or failed build is remembered too and costs nothing on later calls.
TexturedShader* TexturedShader::perVertexTransform() {
    if (perVertexVariantTried) {
        return perVertexVariant;
    }
    perVertexVariantTried = true;
    // The twin replaces the vertex stage, so anything a different vertex source does would be
    // lost; the comparison is by text. A colour that is already an attribute leaves no uniform to
    // replace.
    if (colorIsAttribute || vertexSource != ShaderSources::plainVertex) {
        return nullptr;
    }
    // The fragment stage reads the colour from the vertices instead of the uniform, by the same expression.
    std::string fragment = fragmentSource;
    // Finds the whole declaration whatever its precision word. For "uniform lowp vec4 u_color;"
    // the match begins 13 characters into the line and is 13 long, so the 26 characters from the
    // line start are replaced. A declaration on the very first line has no newline before it, and
    // start is then 0.
    const size_t declared = fragment.find("vec4 u_color;");
    const size_t line = declared == std::string::npos ? declared : fragment.rfind('\n', declared);
    const size_t start = line == std::string::npos ? 0 : line + 1;
    if (declared == std::string::npos || fragment.compare(start, 8, "uniform ") != 0) {
        return nullptr;
    }
    // A glow's texels are scaled by their alpha once more where the vertex says so: times 1 everywhere else, which
    // changes no bit.
    fragment.replace(start, declared + 13 - start,
                     "varying lowp vec4 v_color;\n"
                     "varying lowp float v_glow;\n"
                     "lowp vec4 glowed(lowp vec4 t) { return vec4(t.rgb * mix(1.0, t.a, v_glow), t.a); }\n"
                     "#define u_color v_color\n"
                     "#define texture2D(s, c) glowed(texture2D(s, c))");
    TexturedShader* variant = kaAlloc<TexturedShader>();
    // The define renames the remaining uses of u_color, and u_transform is a local in this vertex
    // stage, so both uniform lookups give -1 here. Colour and matrix go through the attributes
    // looked up next.
    variant->initTextured(ShaderSources::perVertexTransformVertex, fragment.c_str(), "u_color", false);
    // The mat3 constructor takes columns, so these attributes carry the matrix's columns, in
    // order, and not its rows.
    const char* const columns[3] = {"a_transform0", "a_transform1", "a_transform2"};
    for (int i = 0; i < 3; ++i) {
        variant->a_transformColumns[i] = glGetAttribLocation(variant->program, columns[i]);
    }
    variant->a_vertexColor = glGetAttribLocation(variant->program, "a_color");
    variant->a_glow = glGetAttribLocation(variant->program, "a_glow");
    if (!variant->isValid()) {
        // Initialising the variant put it in the shader list. Dropping the reference from kaAlloc
        // lets dealloc take it out again, so recompileAll does not keep rebuilding a program that
        // nobody uses.
        release(variant);
        return nullptr;
    }
    // Kept for the life of the process, as its original.
    perVertexVariant = variant;
    return perVertexVariant;
}

ColoredTexturedShader* ColoredTexturedShader::instance() {
    static ColoredTexturedShader* shared = makeKept<ColoredTexturedShader>();
    return shared;
}

KaObject* ColoredTexturedShader::init() {
    // The tint is the a_color attribute, which makes perVertexTransform answer null for this
    // shader.
    return initTextured(ShaderSources::coloredVertex, ShaderSources::coloredTexturedFragment, "a_color", true);
}

KaObject* ReplaceColorTexturedShader::init() {
    return initTextured(ShaderSources::plainVertex, ShaderSources::replaceColorFragment, "u_color", false);
}

// Uses the textured fragment source unedited, so the mask test stays off and u_color tints as
// usual. Uniforms are 0 after linking until they are set; with u_texCoord still 0, the clamp would
// pull the coordinates of all rippled vertices to 0.
KaObject* WaterShader::init() {
    initWithVertexFragment(ShaderSources::waterVertex, ShaderSources::texturedFragment);
    a_position = glGetAttribLocation(program, "a_position");
    a_texCoord = glGetAttribLocation(program, "a_texCoord");
    u_transform = glGetUniformLocation(program, "u_transform");
    u_color = glGetUniformLocation(program, "u_color");
    u_time = glGetUniformLocation(program, "u_time");
    u_waterLevel = glGetUniformLocation(program, "u_waterLevel");
    u_texture = glGetUniformLocation(program, "u_texture");
    u_xDistorCoeff = glGetUniformLocation(program, "u_xDistorCoeff");
    u_yDistorCoeff = glGetUniformLocation(program, "u_yDistorCoeff");
    u_texCoord = glGetUniformLocation(program, "u_texCoord");
    return this;
}

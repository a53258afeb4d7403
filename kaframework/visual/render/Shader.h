#pragma once
// The engine's GLSL ES 1.00 programs. A Shader compiles and links its two sources, keeps copies of them and joins
// one process-wide list, so that every program can be rebuilt after the GL context is recreated. Shaders live for
// the life of the process (singletons, or kept for ever by their users). Main (GL) thread only.

#include "kaframework/ios/KaObject.h"

#include <string>
#include <vector>

// Compiles one shader of the GL type; 0 on failure, with the driver's log in an error line.
unsigned loadShader(unsigned type, const char* source);
// Compiles both stages and links them; 0 on failure, with the driver's log in an error line.
unsigned compileKaSH(const char* vertexSource, const char* fragmentSource);

class Shader : public KaObject {
public:
    // Only subclasses are usable: the base answers null.
    KaObject* init() override;
    // Copies the sources, compiles them and joins the shader list; answers the shader even when the program is 0.
    virtual Shader* initWithVertexFragment(const char* vertexSource, const char* fragmentSource);
    void dealloc() override;
    const char* className() const override { return "Shader"; }

    // False when the sources did not compile or link (the draws with it then draw nothing).
    bool isValid() const { return program != 0; }

    // Every shader made so far, in order of creation (not retained).
    static const std::vector<Shader*>& list();
    // The context rebuild: every listed shader's program compiled again (locations are kept), currentProgram = 0.
    // Answers false when some program failed (each failure is logged).
    static bool recompileAll();

    unsigned program = 0;
    std::string vertexSource;
    std::string fragmentSource;
};

// One colour for every fragment.
class SolidShader : public Shader {
public:
    static SolidShader* instance();
    KaObject* init() override;
    const char* className() const override { return "SolidShader"; }

    int a_position = -1;
    int u_color = -1;
    int u_transform = -1;
};

// A colour per vertex.
class ColoredShader : public Shader {
public:
    // The one instance the coloured polygons use.
    static ColoredShader* instance();
    KaObject* init() override;
    const char* className() const override { return "ColoredShader"; }

    int a_position = -1;
    int a_color = -1;
    int u_transform = -1;
};

// Texture times the current colour; the masked variant discards fragments whose alpha is below 0.04.
class TexturedShader : public Shader {
public:
    // The first call of either variant makes both.
    static TexturedShader* instance(bool mask);
    TexturedShader* initWith(bool mask);
    const char* className() const override { return "TexturedShader"; }

    int a_position = -1;
    int a_texCoord = -1;
    int u_texture = -1;
    // The colour location; subclasses with a colour attribute keep that attribute's location here.
    int u_color = -1;
    int u_transform = -1;
    // Whether u_color holds an attribute's location rather than a uniform's.
    bool colorIsAttribute = false;

    // The same fragment stage behind a vertex stage that takes its transform and its colour with each vertex (the
    // matrix's three columns in the attributes a_transform0..2, the colour in a_color, read where the fragment
    // stage read u_color) and applies them by the plain stages' own expressions: draws of different transforms and
    // colours then share one call and every pixel still gets the same bits. Made on first use and kept; null for
    // a shader with another vertex stage, a colour attribute or no colour uniform.
    TexturedShader* perVertexTransform();
    int a_transformColumns[3] = {-1, -1, -1};
    int a_vertexColor = -1;
    // 1 on a vertex of a glow (SRC_ALPHA, ONE) folded into a premultiplied run: the texture's colour is scaled by
    // its alpha once more (the colour's alpha is then 0); 0 elsewhere.
    int a_glow = -1;

protected:
    TexturedShader* perVertexVariant = nullptr;
    bool perVertexVariantTried = false;
    // Compiles the given sources and queries the five locations; colorName names the colour uniform or attribute.
    TexturedShader* initTextured(const char* vertex, const char* fragment, const char* colorName, bool attribute);
};

// Texture times a colour per vertex; u_color holds the location of the attribute a_color.
class ColoredTexturedShader : public TexturedShader {
public:
    static ColoredTexturedShader* instance();
    KaObject* init() override;
    const char* className() const override { return "ColoredTexturedShader"; }
};

// The current colour's RGB with the texture's alpha: a picture's shape in one colour. Made by its users.
class ReplaceColorTexturedShader : public TexturedShader {
public:
    KaObject* init() override;
    const char* className() const override { return "ReplaceColorTexturedShader"; }
};

// Ripples the texture coordinates of vertices more than 50 units under the water line. Made by its users.
class WaterShader : public Shader {
public:
    KaObject* init() override;
    const char* className() const override { return "WaterShader"; }

    int a_position = -1;
    int a_texCoord = -1;
    int u_transform = -1;
    int u_color = -1;
    int u_time = -1;
    int u_waterLevel = -1;
    int u_texture = -1;
    int u_xDistorCoeff = -1;
    int u_yDistorCoeff = -1;
    int u_texCoord = -1;
};

// The shader sources, for subclasses elsewhere (the glyph shader) and for tests.
namespace ShaderSources {
extern const char* const plainVertex;
extern const char* const coloredVertex;
extern const char* const perVertexTransformVertex;
extern const char* const solidFragment;
extern const char* const coloredFragment;
extern const char* const texturedFragment;
extern const char* const coloredTexturedFragment;
extern const char* const replaceColorFragment;
extern const char* const waterVertex;
} // namespace ShaderSources

#include "platform/draw_kit.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_opengl.h>
#include <allegro5/allegro_primitives.h>
// After Allegro's OpenGL header, which brings the types it needs.
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/log.h"

namespace {

// Tint and opacity travel with every vertex, so one program and one texture serve a whole batch.
// Opacity rides in the position's z, which the vertex program reads and then sets to 0: Allegro's
// fixed pipeline passes exactly position, texture coordinates and colour.
struct SpriteVertex {
    float x, y;
    float opacity;
    float u, v;  // texel coordinates in the bitmap's own pixels
    ALLEGRO_COLOR tint;
};

// The programs are in OpenGL's assembly language (ARB_vertex_program and ARB_fragment_program)
// rather than GLSL: the driver translates them directly, while building the first GLSL program
// makes Mesa keep its GLSL compiler's built-in library in memory for the whole run
// (figures: docs/performance.md, "Behind the comments").
//
// Texture coordinates arrive in the bitmap's own pixels, and Allegro loads the texture matrix that
// turns them into the sampler's. The clamping program (texcoord[2]) keeps them in pixels; the
// others get them as the sampler wants them (texcoord[0]), already in the vertex program.
const char* const kVertexProgram = R"(!!ARBvp1.0
PARAM mvp[4] = { state.matrix.mvp };
PARAM tex[4] = { state.matrix.texture[0] };
TEMP p;
MOV p, vertex.position;
MOV p.z, 0.0;
DP4 result.position.x, mvp[0], p;
DP4 result.position.y, mvp[1], p;
DP4 result.position.z, mvp[2], p;
DP4 result.position.w, mvp[3], p;
MOV result.color, vertex.color;
DP4 result.texcoord[0].x, tex[0], vertex.texcoord[0];
DP4 result.texcoord[0].y, tex[1], vertex.texcoord[0];
MOV result.texcoord[1], vertex.position.z;
MOV result.texcoord[2], vertex.texcoord[0];
END
)";

// The tint: rgb = mix(texel, tint, clamp(tint alpha)); alpha = texel alpha times clamp(opacity).
// LRP d, a, b, c is a * b + (1 - a) * c.
const char* const kSpritePixelProgram = R"(!!ARBfp1.0
TEMP c, t, o;
TEX c, fragment.texcoord[0], texture[0], 2D;
MOV_SAT t, fragment.color.w;
LRP result.color.xyz, t, fragment.color, c;
MOV_SAT o, fragment.texcoord[1].x;
MUL result.color.w, c.w, o.x;
END
)";

// Samples that fall outside the edge texels' centres must take the edge texel, but the sampler
// wraps round (Allegro sets that for every draw). Clamping in the program costs a software
// rasteriser dearly, because it loses its fast path for plain interpolated coordinates
// (figures: docs/performance.md, "Behind the comments"). So the clamp is only done where it can
// change a pixel: see NeedsClamp.
// program.local[0] holds the bitmap's size less half a texel.
const char* const kClampedSpritePixelProgram = R"(!!ARBfp1.0
PARAM last = program.local[0];
PARAM tex[4] = { state.matrix.texture[0] };
TEMP p, q, c, t, o;
MAX p, fragment.texcoord[2], { 0.5, 0.5, 0.0, 1.0 };
MIN p.xy, p, last;
MOV p.zw, { 0.0, 0.0, 0.0, 1.0 };
DP4 q.x, tex[0], p;
DP4 q.y, tex[1], p;
TEX c, q, texture[0], 2D;
MOV_SAT t, fragment.color.w;
LRP result.color.xyz, t, fragment.color, c;
MOV_SAT o, fragment.texcoord[1].x;
MUL result.color.w, c.w, o.x;
END
)";

// Rectangles and discs: a full tint over white, so the colour itself with its alpha as opacity.
// A separate program because a software rasteriser runs every instruction of a program for every
// pixel, the texture path included, even when no texture is bound.
const char* const kFillPixelProgram = R"(!!ARBfp1.0
MOV result.color.xyz, fragment.color;
MOV_SAT result.color.w, fragment.texcoord[1].x;
END
)";

// The same programs in GLSL, for drivers without the assembly language (Mesa hides it from core
// contexts, and drivers may drop it). Written against the fixed pipeline's built-in inputs so that
// Allegro's drawing feeds them exactly as it feeds the assembly ones, with the same arithmetic.
const char* const kGlslVertexShader = R"(#version 110
varying float opacity;
varying vec2 texel;
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * vec4(gl_Vertex.xy, 0.0, gl_Vertex.w);
    gl_FrontColor = gl_Color;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    opacity = gl_Vertex.z;
    texel = gl_MultiTexCoord0.xy;
}
)";

const char* const kGlslSpriteShader = R"(#version 110
uniform sampler2D picture;
varying float opacity;
void main() {
    vec4 c = texture2D(picture, gl_TexCoord[0].xy);
    gl_FragColor = vec4(mix(c.rgb, gl_Color.rgb, clamp(gl_Color.a, 0.0, 1.0)),
                        c.a * clamp(opacity, 0.0, 1.0));
}
)";

// last: the bitmap's size less half a texel, as for the assembly program.
const char* const kGlslClampedSpriteShader = R"(#version 110
uniform sampler2D picture;
uniform vec2 last;
varying float opacity;
varying vec2 texel;
void main() {
    vec2 p = min(max(texel, vec2(0.5)), last);
    vec4 c = texture2D(picture, (gl_TextureMatrix[0] * vec4(p, 0.0, 1.0)).xy);
    gl_FragColor = vec4(mix(c.rgb, gl_Color.rgb, clamp(gl_Color.a, 0.0, 1.0)),
                        c.a * clamp(opacity, 0.0, 1.0));
}
)";

const char* const kGlslFillShader = R"(#version 110
varying float opacity;
void main() {
    gl_FragColor = vec4(gl_Color.rgb, clamp(opacity, 0.0, 1.0));
}
)";

enum Program { kFill, kSprite, kClampedSprite, kProgramCount };
// Assembly first: GLSL costs Mesa several megabytes of compiler for the whole run.
const char* const kArbPixelPrograms[kProgramCount] = {kFillPixelProgram, kSpritePixelProgram,
                                                      kClampedSpritePixelProgram};
const char* const kGlslPixelShaders[kProgramCount] = {kGlslFillShader, kGlslSpriteShader,
                                                      kGlslClampedSpriteShader};
kit::DrawingPath path = kit::DrawingPath::kNone;
// Pixel programs by Program (on the GLSL path, linked programs); all share the one vertex program
// (on the GLSL path, the vertex shader they are linked with). 0: not built.
std::array<GLuint, kProgramCount> pixelPrograms{};
GLuint vertexProgram = 0;
GLint lastTexelAt = -1;  // the GLSL clamping program's "last"
bool forceGeneralPath = false;

ALLEGRO_VERTEX_DECL* vertexDecl = nullptr;
std::vector<SpriteVertex> batch;
struct RimPoint {
    float x, y;
};
std::vector<RimPoint> rim;  // a disc's rim, kept to avoid allocating per disc
const Bitmap* batchBitmap = nullptr;
BlendMode blendMode = BlendMode::kAlpha;
BlendMode batchBlend = BlendMode::kAlpha;
Program batchProgram = kFill;
bool batchNearest = false;

void ApplyBlender(BlendMode mode) {
    switch (mode) {
        case BlendMode::kAlpha:
            al_set_blender(ALLEGRO_ADD, ALLEGRO_ALPHA, ALLEGRO_INVERSE_ALPHA);
            break;
        case BlendMode::kAdditive:
            al_set_blender(ALLEGRO_ADD, ALLEGRO_ALPHA, ALLEGRO_ONE);
            break;
        case BlendMode::kCopy:
            al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
            break;
    }
}

ALLEGRO_COLOR ToAllegro(RgbaColor c) {
    return ALLEGRO_COLOR{c.r, c.g, c.b, c.a};
}

// Starts a new batch when the texture, the blend mode, the program or the filter changes.
void Prepare(const Bitmap* bitmap, BlendMode mode, Program program, bool nearest = false) {
    if (!batch.empty() && (bitmap != batchBitmap || mode != batchBlend || program != batchProgram ||
                           nearest != batchNearest)) {
        kit::Flush();
    }
    batchBitmap = bitmap;
    batchBlend = mode;
    batchProgram = program;
    batchNearest = nearest;
}

// True when the target's transform moves by whole pixels only, so that a draw that is exact in
// canvas pixels is exact on the target too.
bool WholePixelTransform() {
    const ALLEGRO_TRANSFORM* t = al_get_current_transform();
    return t != nullptr && t->m[0][0] == 1.0f && t->m[1][1] == 1.0f && t->m[0][1] == 0.0f &&
           t->m[1][0] == 0.0f && t->m[3][0] == std::floor(t->m[3][0]) &&
           t->m[3][1] == std::floor(t->m[3][1]);
}

// An exact draw (upright, unscaled, at whole pixels, under a whole-pixel transform) samples at
// texel centres, where nearest filtering reads the same texels as linear, and a software rasteriser
// fills it for much less (figures: docs/performance.md, "Behind the comments").
bool SamplesTexelCentres(bool exact) {
    return exact && !forceGeneralPath;
}

// Clamping matters only for samples beyond the edge texels' centres, which bilinear filtering
// makes from edge texels alone (wrapped round: the two opposite edges). If every edge texel is
// fully transparent, the sample is too either way, and a transparent source changes no pixel in
// the alpha or additive mode. An upright, unscaled draw at whole-pixel coordinates samples exactly
// at texel centres, so never beyond the edge ones.
bool NeedsClamp(const Bitmap& bitmap, BlendMode mode, bool exactTexels) {
    if (forceGeneralPath) {
        return true;
    }
    return !exactTexels && !(bitmap.ClearBorder() && mode != BlendMode::kCopy);
}

bool Whole(float v) {
    return v == std::floor(v);
}

void PushQuad(const float (&corners)[4][2], float u0, float v0, float u1, float v1,
              ALLEGRO_COLOR tint, float opacity) {
    const SpriteVertex a{corners[0][0], corners[0][1], opacity, u0, v0, tint};
    const SpriteVertex b{corners[1][0], corners[1][1], opacity, u1, v0, tint};
    const SpriteVertex c{corners[2][0], corners[2][1], opacity, u1, v1, tint};
    const SpriteVertex d{corners[3][0], corners[3][1], opacity, u0, v1, tint};
    batch.insert(batch.end(), {a, b, c, a, c, d});
}

void Transformed(const Bitmap& bitmap, float x, float y, float w, float h, float px, float py,
                 float angle, float opacity, RgbaColor tint) {
    if (bitmap.Empty()) {
        return;
    }
    const float bw = static_cast<float>(bitmap.Width());
    const float bh = static_cast<float>(bitmap.Height());
    // The pivot scales with the picture; each local corner q lands at (x, y) + R(angle)(q - P).
    const float pivotX = px * (w / bw);
    const float pivotY = py * (h / bh);
    const bool exact = angle == 0.0f && w == bw && h == bh && Whole(x - pivotX) &&
                       Whole(y - pivotY) && WholePixelTransform();
    // An opaque picture copied over the canvas (the backdrop) is also sampled nearest where the
    // canvas is scaled onto a larger screen: the soft background looks the same either way, and
    // filtering it costs a software rasteriser much of a core at full HD (figures:
    // docs/performance.md, "Behind the comments"). Nearest samples are always whole texels, so
    // they need no clamp.
    const bool nearest = SamplesTexelCentres(exact) ||
                         (blendMode == BlendMode::kCopy && angle == 0.0f && !forceGeneralPath);
    Prepare(&bitmap, blendMode,
            !nearest && NeedsClamp(bitmap, blendMode, exact) ? kClampedSprite : kSprite, nearest);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float local[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    float corners[4][2];
    for (int i = 0; i < 4; ++i) {
        const float u = local[i][0] - pivotX;
        const float v = local[i][1] - pivotY;
        corners[i][0] = x + u * c - v * s;
        corners[i][1] = y + u * s + v * c;
    }
    PushQuad(corners, 0, 0, bw, bh, ToAllegro(tint), opacity);
}

}  // namespace

Bitmap::~Bitmap() {
    Destroy();
}

bool Bitmap::Create(const RgbaImage& image, std::string& error) {
    Destroy();
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP | ALLEGRO_MIN_LINEAR | ALLEGRO_MAG_LINEAR);
    al_set_new_bitmap_format(ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE);
    ALLEGRO_BITMAP* created = al_create_bitmap(image.width, image.height);
    if (created == nullptr) {
        error = "the graphics card refused a " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " picture";
        return false;
    }
    ALLEGRO_LOCKED_REGION* region =
        al_lock_bitmap(created, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
    if (region == nullptr) {
        al_destroy_bitmap(created);
        error = "the picture could not be uploaded";
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    for (int row = 0; row < image.height; ++row) {
        std::memcpy(static_cast<std::uint8_t*>(region->data) + row * region->pitch,
                    image.pixels.data() + row * rowBytes, rowBytes);
    }
    al_unlock_bitmap(created);
    nearest_ = false;
    clearBorder_ = true;
    const auto alphaAt = [&](int x, int y) {
        return image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3];
    };
    for (int x = 0; x < image.width && clearBorder_; ++x) {
        clearBorder_ = alphaAt(x, 0) == 0 && alphaAt(x, image.height - 1) == 0;
    }
    for (int y = 0; y < image.height && clearBorder_; ++y) {
        clearBorder_ = alphaAt(0, y) == 0 && alphaAt(image.width - 1, y) == 0;
    }
    bitmap_ = created;
    width_ = image.width;
    height_ = image.height;
    return true;
}

bool Bitmap::CreateFromCoverage(int width, int height, const std::uint8_t* coverage,
                                std::string& error) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 255);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        image.pixels[i * 4 + 3] = coverage[i];
    }
    return Create(image, error);
}

// The filter is the texture's own state in OpenGL, so it is switched only when a batch needs the
// other one: in practice once, since each picture is drawn either exactly or not at all.
void Bitmap::UseNearestFilter(bool nearest) const {
    if (bitmap_ == nullptr || nearest == nearest_) {
        return;
    }
    const GLuint texture = al_get_opengl_texture(bitmap_);
    if (texture == 0) {
        return;
    }
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    nearest_ = nearest;
}

void Bitmap::Destroy() {
    if (bitmap_ != nullptr) {
        if (batchBitmap == this) {
            kit::Flush();
            batchBitmap = nullptr;
        }
        al_destroy_bitmap(bitmap_);
        bitmap_ = nullptr;
    }
    width_ = 0;
    height_ = 0;
    clearBorder_ = false;
    nearest_ = false;
}

namespace {

// The program-object entry points are extensions, so they are looked up once the display exists.
PFNGLGENPROGRAMSARBPROC genPrograms = nullptr;
PFNGLDELETEPROGRAMSARBPROC deletePrograms = nullptr;
PFNGLBINDPROGRAMARBPROC bindProgram = nullptr;
PFNGLPROGRAMSTRINGARBPROC programString = nullptr;
PFNGLPROGRAMLOCALPARAMETER4FARBPROC programLocal = nullptr;

PFNGLCREATESHADERPROC createShader = nullptr;
PFNGLSHADERSOURCEPROC shaderSource = nullptr;
PFNGLCOMPILESHADERPROC compileShader = nullptr;
PFNGLGETSHADERIVPROC getShaderiv = nullptr;
PFNGLGETSHADERINFOLOGPROC getShaderInfoLog = nullptr;
PFNGLDELETESHADERPROC deleteShader = nullptr;
PFNGLCREATEPROGRAMPROC createProgram = nullptr;
PFNGLATTACHSHADERPROC attachShader = nullptr;
PFNGLLINKPROGRAMPROC linkProgram = nullptr;
PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog = nullptr;
PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
PFNGLUSEPROGRAMPROC useProgram = nullptr;
PFNGLGETUNIFORMLOCATIONPROC getUniformLocation = nullptr;
PFNGLUNIFORM2FPROC uniform2f = nullptr;

template <typename Function>
bool Find(Function& function, const char* name) {
    function = reinterpret_cast<Function>(al_get_opengl_proc_address(name));
    return function != nullptr;
}

bool ProgramsAvailable() {
    return al_have_opengl_extension("GL_ARB_vertex_program") &&
           al_have_opengl_extension("GL_ARB_fragment_program") &&
           Find(genPrograms, "glGenProgramsARB") && Find(deletePrograms, "glDeleteProgramsARB") &&
           Find(bindProgram, "glBindProgramARB") && Find(programString, "glProgramStringARB") &&
           Find(programLocal, "glProgramLocalParameter4fARB");
}

bool GlslAvailable() {
    return al_get_opengl_version() >= 0x02000000 && Find(createShader, "glCreateShader") &&
           Find(shaderSource, "glShaderSource") && Find(compileShader, "glCompileShader") &&
           Find(getShaderiv, "glGetShaderiv") && Find(getShaderInfoLog, "glGetShaderInfoLog") &&
           Find(deleteShader, "glDeleteShader") && Find(createProgram, "glCreateProgram") &&
           Find(attachShader, "glAttachShader") && Find(linkProgram, "glLinkProgram") &&
           Find(getProgramiv, "glGetProgramiv") && Find(getProgramInfoLog, "glGetProgramInfoLog") &&
           Find(deleteProgram, "glDeleteProgram") && Find(useProgram, "glUseProgram") &&
           Find(getUniformLocation, "glGetUniformLocation") && Find(uniform2f, "glUniform2f");
}

bool BuildProgram(GLuint& program, GLenum target, const char* source, std::string& error) {
    genPrograms(1, &program);
    bindProgram(target, program);
    while (glGetError() != GL_NO_ERROR) {
    }
    programString(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(source)),
                  source);
    GLint errorAt = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorAt);
    bindProgram(target, 0);
    if (errorAt != -1 || glGetError() != GL_NO_ERROR) {
        const auto* message =
            reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        error = "a drawing program did not build: ";
        error += message != nullptr ? message : "no reason given";
        deletePrograms(1, &program);
        program = 0;
        return false;
    }
    return true;
}

// True when the driver says the shader compiled or the program linked; otherwise it is deleted and
// the driver's own words are the reason.
template <typename GetStatus, typename GetLog, typename Delete>
bool Built(GLuint& object, GLenum status, GetStatus getStatus, GetLog getLog, Delete remove,
           const char* what, std::string& error) {
    GLint done = GL_FALSE;
    getStatus(object, status, &done);
    if (done == GL_TRUE) {
        return true;
    }
    char text[512] = {};
    GLsizei length = 0;
    getLog(object, sizeof text - 1, &length, text);
    error = what;
    error += length > 0 ? std::string(text, static_cast<std::size_t>(length)) : "no reason given";
    remove(object);
    object = 0;
    return false;
}

bool BuildShader(GLuint& shader, GLenum type, const char* source, std::string& error) {
    shader = createShader(type);
    shaderSource(shader, 1, &source, nullptr);
    compileShader(shader);
    return Built(shader, GL_COMPILE_STATUS, getShaderiv, getShaderInfoLog, deleteShader,
                 "a drawing shader did not compile: ", error);
}

bool BuildVertexProgram(std::string& error) {
    if (path == kit::DrawingPath::kArbPrograms) {
        return BuildProgram(vertexProgram, GL_VERTEX_PROGRAM_ARB, kVertexProgram, error);
    }
    return BuildShader(vertexProgram, GL_VERTEX_SHADER, kGlslVertexShader, error);
}

bool BuildPixelProgram(Program which, std::string& error) {
    GLuint& program = pixelPrograms[which];
    if (path == kit::DrawingPath::kArbPrograms) {
        return BuildProgram(program, GL_FRAGMENT_PROGRAM_ARB, kArbPixelPrograms[which], error);
    }
    GLuint pixelShader = 0;
    if (!BuildShader(pixelShader, GL_FRAGMENT_SHADER, kGlslPixelShaders[which], error)) {
        return false;
    }
    program = createProgram();
    attachShader(program, vertexProgram);
    attachShader(program, pixelShader);
    linkProgram(program);
    deleteShader(pixelShader);  // freed with the program it is attached to
    if (!Built(program, GL_LINK_STATUS, getProgramiv, getProgramInfoLog, deleteProgram,
               "a drawing program did not link: ", error)) {
        return false;
    }
    if (which == kClampedSprite) {
        lastTexelAt = getUniformLocation(program, "last");
    }
    return true;
}

void DeletePrograms() {
    const bool arb = path == kit::DrawingPath::kArbPrograms;
    for (GLuint& program : pixelPrograms) {
        if (program != 0) {
            arb ? deletePrograms(1, &program) : deleteProgram(program);
        }
        program = 0;
    }
    if (vertexProgram != 0) {
        arb ? deletePrograms(1, &vertexProgram) : deleteShader(vertexProgram);
    }
    vertexProgram = 0;
    lastTexelAt = -1;
}

// Without it, a stretched picture's outermost pixels mix in a little of its opposite edge: worth a
// warning, not the end of the game.
bool clampingProgramFailed = false;

bool ClampingProgramReady() {
    bool& failed = clampingProgramFailed;
    if (pixelPrograms[kClampedSprite] == 0 && !failed) {
        std::string error;
        failed = !BuildPixelProgram(kClampedSprite, error);
        if (failed) {
            gamelog::Warning(error);
        }
    }
    return pixelPrograms[kClampedSprite] != 0;
}

// The programs are switched on for the kit's own draws only, so anything Allegro draws itself
// (a test's reference picture, say) takes its fixed pipeline as usual.
void UsePrograms(Program program, const Bitmap* bitmap) {
    const float lastU = bitmap != nullptr ? static_cast<float>(bitmap->Width()) - 0.5f : 0.0f;
    const float lastV = bitmap != nullptr ? static_cast<float>(bitmap->Height()) - 0.5f : 0.0f;
    if (path == kit::DrawingPath::kGlsl) {
        useProgram(pixelPrograms[program]);
        if (program == kClampedSprite) {
            uniform2f(lastTexelAt, lastU, lastV);
        }
        return;
    }
    bindProgram(GL_VERTEX_PROGRAM_ARB, vertexProgram);
    bindProgram(GL_FRAGMENT_PROGRAM_ARB, pixelPrograms[program]);
    if (program == kClampedSprite) {
        programLocal(GL_FRAGMENT_PROGRAM_ARB, 0, lastU, lastV, 0.0f, 0.0f);
    }
    glEnable(GL_VERTEX_PROGRAM_ARB);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
}

void StopPrograms() {
    if (path == kit::DrawingPath::kGlsl) {
        useProgram(0);
        return;
    }
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glDisable(GL_VERTEX_PROGRAM_ARB);
}

}  // namespace

namespace kit {

void ResetFlags() {
    clampingProgramFailed = false;
}

bool Init(std::string& error) {
    static const ALLEGRO_VERTEX_ELEMENT elements[] = {
        {ALLEGRO_PRIM_POSITION, ALLEGRO_PRIM_FLOAT_3, offsetof(SpriteVertex, x)},
        {ALLEGRO_PRIM_TEX_COORD_PIXEL, ALLEGRO_PRIM_FLOAT_2, offsetof(SpriteVertex, u)},
        {ALLEGRO_PRIM_COLOR_ATTR, 0, offsetof(SpriteVertex, tint)},
        {0, 0, 0},
    };
    // A second start (a new display, a test's fixture) replaces what the first one built.
    Shutdown();
    if (!al_is_primitives_addon_initialized() && !al_init_primitives_addon()) {
        error = "the primitives add-on could not start";
        return false;
    }
    vertexDecl = al_create_vertex_decl(elements, sizeof(SpriteVertex));
    if (vertexDecl == nullptr) {
        error = "the primitives add-on could not describe the kit's vertices";
        return false;
    }
    // A driver that offers the assembly programs but fails to build them still gets GLSL.
    error = "the OpenGL driver lacks vertex and fragment programs, in assembly and in GLSL";
    for (const DrawingPath candidate : {DrawingPath::kArbPrograms, DrawingPath::kGlsl}) {
        if (!(candidate == DrawingPath::kArbPrograms ? ProgramsAvailable() : GlslAvailable())) {
            continue;
        }
        path = candidate;
        // The clamping program is built when a draw first needs it: the game's own frames never
        // do.
        if (BuildVertexProgram(error) && BuildPixelProgram(kFill, error) &&
            BuildPixelProgram(kSprite, error)) {
            break;
        }
        gamelog::Warning(error);
        DeletePrograms();
        path = DrawingPath::kNone;
    }
    if (path == DrawingPath::kNone) {
        Shutdown();
        return false;
    }
    gamelog::Info(path == DrawingPath::kArbPrograms
                      ? "drawing: OpenGL assembly programs"
                      : "drawing: GLSL programs (no OpenGL assembly programs)");
    batch.reserve(6 * 512);
    blendMode = BlendMode::kAlpha;
    ApplyBlender(blendMode);
    return true;
}

void Shutdown() {
    batch.clear();
    batchBitmap = nullptr;
    if (path != DrawingPath::kNone) {
        DeletePrograms();
        path = DrawingPath::kNone;
    }
    if (vertexDecl != nullptr) {
        al_destroy_vertex_decl(vertexDecl);
        vertexDecl = nullptr;
    }
}

DrawingPath CurrentDrawingPath() {
    return path;
}

void Flush() {
    if (batch.empty()) {
        return;
    }
    ALLEGRO_BITMAP* texture = batchBitmap != nullptr ? batchBitmap->Native() : nullptr;
    if (texture != nullptr) {
        batchBitmap->UseNearestFilter(batchNearest);
    }
    if (texture != nullptr && batchProgram == kClampedSprite && !ClampingProgramReady()) {
        batchProgram = kSprite;
    }
    const Program program = texture != nullptr ? batchProgram : kFill;
    ApplyBlender(batchBlend);
    UsePrograms(program, batchBitmap);
    al_draw_prim(batch.data(), vertexDecl, texture, 0, static_cast<int>(batch.size()),
                 ALLEGRO_PRIM_TRIANGLE_LIST);
    StopPrograms();
    batch.clear();
}

void ForceGeneralPath(bool force) {
    Flush();
    forceGeneralPath = force;
}

void SetBlendMode(BlendMode mode) {
    blendMode = mode;
}
BlendMode CurrentBlendMode() {
    return blendMode;
}

void FillRect(float x, float y, float w, float h, RgbaColor color) {
    Prepare(nullptr, blendMode, kFill);
    const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    // No texture reads as white, so a full tint of the colour with its alpha as opacity.
    PushQuad(corners, 0, 0, 0, 0, ToAllegro(color.WithAlpha(1.0f)), color.a);
}

void DrawBitmap(const Bitmap& bitmap, float x, float y, float opacity) {
    Transformed(bitmap, x, y, static_cast<float>(bitmap.Width()),
                static_cast<float>(bitmap.Height()), 0, 0, 0, opacity, RgbaColor{});
}

void DrawBitmapTransformed(const Bitmap& bitmap, float x, float y, float w, float h, float px,
                           float py, float angle, float opacity) {
    Transformed(bitmap, x, y, w, h, px, py, angle, opacity, RgbaColor{});
}

void DrawBitmapTransformed(const Bitmap& bitmap, float x, float y, float w, float h, float px,
                           float py, float angle, float opacity, const TintMode& tint) {
    Transformed(bitmap, x, y, w, h, px, py, angle, opacity, tint.tint);
}

namespace {

float CircleStep(float r) {
    constexpr float kAccuracy = 0.5f;
    constexpr float kMaxStep = 0.35f * std::numbers::pi_v<float>;
    return std::min(2.0f * std::asin(1.0f / r) / kAccuracy, kMaxStep);
}

}  // namespace

int CircleRimPoints(float r) {
    if (!(r >= 1.0f)) {
        return 0;
    }
    const float step = CircleStep(r);
    int count = 0;
    for (float theta = 0.0f; theta <= 2.0f * std::numbers::pi_v<float>; theta += step) {
        ++count;
    }
    return count;
}

void FillCircle(float cx, float cy, float r, RgbaColor color) {
    if (!(r >= 1.0f)) {
        return;
    }
    Prepare(nullptr, blendMode, kFill);
    const ALLEGRO_COLOR tint = ToAllegro(color.WithAlpha(1.0f));
    const float step = CircleStep(r);
    rim.clear();
    for (float theta = 0.0f; theta <= 2.0f * std::numbers::pi_v<float>; theta += step) {
        rim.push_back({cx + r * std::cos(theta), cy + r * std::sin(theta)});
    }
    rim.push_back(rim.front());  // the closing point (cx + r, cy)
    const auto vertex = [&](RimPoint p) { return SpriteVertex{p.x, p.y, color.a, 0, 0, tint}; };

    // The disc is the fan's polygon: centre, rim points, closing point. Any split of that convex
    // polygon into triangles that share its vertices covers exactly the same pixels once each, but
    // a rasteriser pays per tile that each triangle's edges cross, and a fan's long spokes all meet
    // in the middle. So the centre fans out to every m-th rim point only, and each arc between two
    // of those is fanned from its first point: spokes and chords both stay short. The last rim
    // point keeps its own spoke, since the final segment to the closing point can be arbitrarily
    // short and must not form a sliver whose winding rounding could flip.
    const std::size_t last = rim.size() - 2;  // the last rim point before the closing point
    const auto m = static_cast<std::size_t>(std::max(1.0f, std::round(std::sqrt(r / 2.0f))));
    const SpriteVertex centre{cx, cy, color.a, 0, 0, tint};
    std::size_t anchor = 0;
    while (anchor < last) {
        const std::size_t next = std::min(anchor + m, last);
        for (std::size_t i = anchor + 1; i < next; ++i) {
            batch.insert(batch.end(), {vertex(rim[anchor]), vertex(rim[i]), vertex(rim[i + 1])});
        }
        batch.insert(batch.end(), {centre, vertex(rim[anchor]), vertex(rim[next])});
        anchor = next;
    }
    batch.insert(batch.end(), {centre, vertex(rim[last]), vertex(rim[last + 1])});
}

void DrawBitmapOpaque(const Bitmap& bitmap, float x, float y) {
    const BlendMode previous = blendMode;
    blendMode = BlendMode::kCopy;
    DrawBitmap(bitmap, x, y, 1.0f);
    blendMode = previous;
}

void DrawRegionAlpha(const Bitmap& bitmap, int sx, int sy, int sw, int sh, float x, float y,
                     RgbaColor color) {
    if (bitmap.Empty()) {
        return;
    }
    const bool exact = Whole(x) && Whole(y) && sx >= 0 && sy >= 0 && sx + sw <= bitmap.Width() &&
                       sy + sh <= bitmap.Height() && WholePixelTransform();
    Prepare(&bitmap, BlendMode::kAlpha,
            NeedsClamp(bitmap, BlendMode::kAlpha, exact) ? kClampedSprite : kSprite,
            SamplesTexelCentres(exact));
    const float w = static_cast<float>(sw);
    const float h = static_cast<float>(sh);
    const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    const float u0 = static_cast<float>(sx);
    const float v0 = static_cast<float>(sy);
    // Text is its colour times the glyph coverage: a full tint keeps the coverage as alpha.
    PushQuad(corners, u0, v0, u0 + w, v0 + h, ToAllegro(color.WithAlpha(1.0f)), color.a);
}

bool CanvasPlacement(float& scale, float& dx, float& dy) {
    const ALLEGRO_TRANSFORM* t = al_get_current_transform();
    if (t == nullptr || t->m[0][0] <= 0.0f || t->m[0][0] != t->m[1][1] || t->m[0][1] != 0.0f ||
        t->m[1][0] != 0.0f) {
        return false;
    }
    scale = t->m[0][0];
    dx = t->m[3][0];
    dy = t->m[3][1];
    return true;
}

// The batch is transformed when it is sent, so what is queued under one transform goes first.
TargetPixels::TargetPixels() : saved_{} {
    Flush();
    if (const ALLEGRO_TRANSFORM* current = al_get_current_transform()) {
        std::memcpy(saved_, current->m, sizeof saved_);
    } else {
        for (int i = 0; i < 4; ++i) {
            saved_[i][i] = 1.0f;
        }
    }
    ALLEGRO_TRANSFORM identity;
    al_identity_transform(&identity);
    al_use_transform(&identity);
}

TargetPixels::~TargetPixels() {
    Flush();
    ALLEGRO_TRANSFORM canvas;
    std::memcpy(canvas.m, saved_, sizeof saved_);
    al_use_transform(&canvas);
}

}  // namespace kit

/*
 * Loads a TrueType face into a glyph atlas texture and prints text by laying out glyph quads and
 * drawing each one from that atlas. ReadFace keeps the path and rasterises the face; Upload then
 * turns the face's coverage into the atlas, so ReadFace must come first. Print asks the kit how
 * the canvas is placed. When the canvas is shown at a scale other than 1, Print lays out with a
 * second face rasterised at that scale and draws from its atlas, which PrepareScaled builds lazily
 * and rebuilds only when the scale changes. Otherwise, or when that atlas cannot be made, Print
 * draws from the canvas-sized atlas.
 */
#include "platform/text_renderer.h"

#include "platform/log.h"

namespace {

// Glyph images for a large screen: an 8K screen shows the canvas 9.6 times larger, which needs
// glyphs of about 150 pixels in an atlas of 2048 x 1024.
constexpr FontLimits kScaledLimits{512, 4096};

}  // namespace

bool TextRenderer::ReadFace(const std::string& path, std::string& error) {
    path_ = path;
    return face_.Load(path, pixelSize_, error);
}

bool TextRenderer::Upload(std::string& error) {
    if (!face_.Loaded()) {
        error = "no font was read";
        return false;
    }
    if (!atlas_.CreateFromCoverage(face_.AtlasWidth(), face_.AtlasHeight(),
                                   face_.AtlasCoverage().data(), error)) {
        return false;
    }
    // Room for 256 quads up front, so that ordinary lines do not reallocate while Print runs.
    quads_.reserve(256);
    return true;
}

void TextRenderer::Destroy() {
    atlas_.Destroy();
    scaledAtlas_.Destroy();
    scaledFace_ = FontFace{};
    // Back to 0, so the next scaled Print builds afresh whatever the scale.
    scaledFor_ = 0.0f;
}

bool TextRenderer::PrepareScaled(float scale) {
    // The same scale as last time keeps the earlier outcome: a failed build leaves the atlas
    // empty, and it is not retried every frame until the scale changes.
    if (scale == scaledFor_) {
        return !scaledAtlas_.Empty();
    }
    scaledFor_ = scale;
    scaledAtlas_.Destroy();
    std::string error;
    if (scaledFace_.Load(path_, pixelSize_, error, kScaledLimits, scale) &&
        scaledAtlas_.CreateFromCoverage(scaledFace_.AtlasWidth(), scaledFace_.AtlasHeight(),
                                        scaledFace_.AtlasCoverage().data(), error)) {
        return true;
    }
    // One warning for the renderer's whole life, even if later scales fail too.
    if (!scaledWarned_) {
        scaledWarned_ = true;
        gamelog::Warning("the text is magnified, not drawn sharp, at scale " +
                         std::to_string(scale) + ": the font " + error);
    }
    return false;
}

void TextRenderer::Print(std::string_view text, int x, int y) {
    if (!Loaded()) {
        return;
    }
    quads_.clear();
    float scale = 1.0f;
    float dx = 0.0f;
    float dy = 0.0f;
    if (kit::CanvasPlacement(scale, dx, dy) && scale != 1.0f && PrepareScaled(scale)) {
        face_.LayoutScaled(text, x, y, scaledFace_, scale, dx, dy, quads_);
        const kit::TargetPixels targetPixels;
        for (const GlyphQuad& q : quads_) {
            kit::DrawRegionAlpha(scaledAtlas_, q.srcX, q.srcY, q.w, q.h, q.x, q.y, color_);
        }
        return;
    }
    face_.Layout(text, x, y, quads_);
    for (const GlyphQuad& q : quads_) {
        kit::DrawRegionAlpha(atlas_, q.srcX, q.srcY, q.w, q.h, q.x, q.y, color_);
    }
}

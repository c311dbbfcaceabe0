#include "platform/text_renderer.h"

bool TextRenderer::ReadFace(const std::string& path, std::string& error) {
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
    quads_.reserve(256);
    return true;
}

void TextRenderer::Destroy() {
    atlas_.Destroy();
}

void TextRenderer::Print(std::string_view text, int x, int y) {
    if (!Loaded()) {
        return;
    }
    quads_.clear();
    face_.Layout(text, x, y, quads_);
    for (const GlyphQuad& q : quads_) {
        kit::DrawRegionAlpha(atlas_, q.srcX, q.srcY, q.w, q.h, q.x, q.y, color_);
    }
}

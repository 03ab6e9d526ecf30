#include "Render/TextImageAtlas.h"

#include <algorithm>
#include <cstring>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

// ---- the packer

AtlasShelfPacker::AtlasShelfPacker(int width, int height) : m_width(std::max(0, width)), m_height(std::max(0, height)) {}

bool AtlasShelfPacker::takeSpan(Shelf& shelf, int width, int& x) {
    for (size_t i = 0; i < shelf.free.size(); ++i) {
        Span& span = shelf.free[i];
        if (span.width < width) continue;
        x = span.x;
        span.x += width;
        span.width -= width;
        if (span.width == 0) shelf.free.erase(shelf.free.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

int AtlasShelfPacker::largestSpan(const Shelf& shelf) {
    int largest = 0;
    for (const Span& span : shelf.free) largest = std::max(largest, span.width);
    return largest;
}

bool AtlasShelfPacker::insert(int width, int height, Rect& out) {
    if (width <= 0 || height <= 0 || width > m_width || height > m_height) return false;
    // The lowest shelf that fits, among those not much higher than the item (a short item in a
    // tall shelf wastes the rest of its height); an empty shelf takes any item it can hold.
    Shelf* best = nullptr;
    const int tallest = height + height / 2 + 2;
    for (Shelf& shelf : m_shelves) {
        if (shelf.height < height) continue;
        if (shelf.live > 0 && shelf.height > tallest) continue;
        if (best && shelf.height >= best->height) continue;
        if (largestSpan(shelf) >= width) best = &shelf;
    }
    if (!best && m_top + height <= m_height) {
        Shelf shelf;
        shelf.y = m_top;
        shelf.height = height;
        shelf.free.push_back(Span{0, m_width});
        m_shelves.push_back(shelf);
        m_top += height;
        best = &m_shelves.back();
    }
    if (!best) {
        // The page is nearly full: any shelf high enough.
        for (Shelf& shelf : m_shelves)
            if (shelf.height >= height && largestSpan(shelf) >= width && (!best || shelf.height < best->height))
                best = &shelf;
    }
    int x = 0;
    if (!best || !takeSpan(*best, width, x)) return false;
    ++best->live;
    ++m_live;
    out = Rect{x, best->y, width, height};
    return true;
}

void AtlasShelfPacker::remove(const Rect& rect) {
    auto it = std::lower_bound(m_shelves.begin(), m_shelves.end(), rect.y,
                               [](const Shelf& shelf, int y) { return shelf.y < y; });
    if (!QOR_CHECK(it != m_shelves.end() && it->y == rect.y && it->live > 0)) return;
    Shelf& shelf = *it;
    --shelf.live;
    --m_live;
    if (shelf.live == 0) {
        shelf.free.assign(1, Span{0, m_width});
    } else {
        // Back into the spans by x, merged with the spans it touches.
        auto next = std::lower_bound(shelf.free.begin(), shelf.free.end(), rect.x,
                                     [](const Span& span, int x) { return span.x < x; });
        const bool joinsPrevious = next != shelf.free.begin() && (next - 1)->x + (next - 1)->width == rect.x;
        const bool joinsNext = next != shelf.free.end() && rect.x + rect.width == next->x;
        if (joinsPrevious && joinsNext) {
            (next - 1)->width += rect.width + next->width;
            shelf.free.erase(next);
        } else if (joinsPrevious) {
            (next - 1)->width += rect.width;
        } else if (joinsNext) {
            next->x = rect.x;
            next->width += rect.width;
        } else {
            shelf.free.insert(next, Span{rect.x, rect.width});
        }
    }
    // Empty shelves at the bottom of the used area give their height back.
    while (!m_shelves.empty() && m_shelves.back().live == 0) {
        m_top = m_shelves.back().y;
        m_shelves.pop_back();
    }
}

// ---- the pages

class TextImagePage {
public:
    TextImagePage(Ptr<Texture> texture, int side) : texture(std::move(texture)), packer(side, side), side(side) {}
    Ptr<Texture> texture;
    AtlasShelfPacker packer;
    int side;
    // The last size refused since the last slot went: an image at least as wide and as high
    // cannot fit either and skips the page.
    int refusedWidth = 1 << 30;
    int refusedHeight = 1 << 30;
    // Frame ends seen since the page was last emptied (while it holds no slot).
    int emptyFrames = 0;
};

TextImageSlot::~TextImageSlot() {
    if (m_atlas) m_atlas->release(m_page, m_rect);
}

Texture* TextImageSlot::getTexture() const { return m_page->texture.get(); }

int TextImageSlot::getPageSide() const { return m_page->side; }

TextImageAtlas::TextImageAtlas() = default;

TextImageAtlas::~TextImageAtlas() = default;

TextImageAtlas& TextImageAtlas::instance() {
    static TextImageAtlas* atlas = new TextImageAtlas();  // outlives every text
    return *atlas;
}

int TextImageAtlas::getPageCount() const {
    int count = 0;
    for (const auto& page : m_pages) count += page->packer.empty() ? 0 : 1;
    return count;
}

int TextImageAtlas::getSlotCount() const {
    int count = 0;
    for (const auto& page : m_pages) count += page->packer.liveCount();
    return count;
}

std::unique_ptr<TextImageSlot> TextImageAtlas::place(const uint8_t* rgba, int width, int height) {
    RenderSystem* renderSystem = RenderSystem::getInstance();
    if (!m_enabled || !renderSystem || !rgba || width <= 0 || height <= 0) return nullptr;
    const int maxSide = renderSystem->getMaxTextureSize() ? static_cast<int>(renderSystem->getMaxTextureSize()) : 4096;
    const int side = std::min(m_pageSide, maxSide);
    const int w = width + 2, h = height + 2;
    if (w > side || h > side) return nullptr;

    TextImagePage* page = nullptr;
    AtlasShelfPacker::Rect rect;
    // The pages in use first (texts drawn one after the other stay on one page), then an
    // emptied one, before a new page is made.
    for (const bool inUse : {true, false}) {
        for (const auto& candidate : m_pages) {
            if (candidate->packer.empty() == inUse) continue;
            if (candidate->side < w || candidate->side < h) continue;
            if (w >= candidate->refusedWidth && h >= candidate->refusedHeight) continue;
            if (candidate->packer.insert(w, h, rect)) {
                page = candidate.get();
                break;
            }
            candidate->refusedWidth = w;
            candidate->refusedHeight = h;
        }
        if (page) break;
    }
    if (!page) {
        Ptr<Texture> texture =
            INSTANCE(ResourceManager)->createEmptyTexture(Vector2<int>(side, side), PixelFormatRGBA8888, " for text images");
        if (!texture || texture->getHandleUnchecked() == 0 || texture->getTextureSize() != Vector2<int>(side, side)) {
            QOR_LOG_ERROR("No %dx%d page for text images: the text keeps a texture of its own.", side, side);
            return nullptr;
        }
        m_pages.push_back(std::make_unique<TextImagePage>(texture, side));
        page = m_pages.back().get();
        if (!QOR_CHECK(page->packer.insert(w, h, rect))) {
            m_pages.pop_back();
            return nullptr;
        }
    }

    // The image's own texture would sample clamp-to-edge at its edges, or its transparent
    // padding on the right and bottom when it is padded to powers of two: the gutter holds
    // the same texels.
    const Vector2<int> allocation = renderSystem->getTextureSize(Vector2<int>(width, height));
    const bool padRight = allocation.x > width, padBottom = allocation.y > height;
    page->emptyFrames = 0;
    std::vector<uint8_t>& texels = m_scratch;
    texels.assign(static_cast<size_t>(w) * h * 4, 0);
    for (int gy = 0; gy < h; ++gy) {
        const int y = std::min(std::max(gy - 1, 0), height - 1);
        if (gy == h - 1 && padBottom) continue;
        uint8_t* row = &texels[static_cast<size_t>(gy) * w * 4];
        const uint8_t* source = rgba + static_cast<size_t>(y) * width * 4;
        std::memcpy(row + 4, source, static_cast<size_t>(width) * 4);
        std::memcpy(row, source, 4);
        if (!padRight) std::memcpy(row + static_cast<size_t>(w - 1) * 4, source + static_cast<size_t>(width - 1) * 4, 4);
    }
    renderSystem->setTextureData(page->texture->getHandle(), rect.x, rect.y, w, h, texels.data(), PixelFormatRGBA8888);
    if (texels.capacity() > kKeptScratchBytes) std::vector<uint8_t>().swap(texels);
    const uint64_t ownBytes = static_cast<uint64_t>(allocation.x) * allocation.y * BytesPerPixel(PixelFormatRGBA8888);
    return std::unique_ptr<TextImageSlot>(
        new TextImageSlot(this, page, rect, static_cast<uint32_t>(std::min<uint64_t>(ownBytes, UINT32_MAX))));
}

void TextImageAtlas::release(TextImagePage* page, const AtlasShelfPacker::Rect& rect) {
    page->packer.remove(rect);
    page->refusedWidth = page->refusedHeight = 1 << 30;
    if (!page->packer.empty()) return;
    // One emptied page is kept for the texts that come next: this one; one kept before goes.
    page->emptyFrames = 0;
    for (size_t i = m_pages.size(); i-- > 0;)
        if (m_pages[i].get() != page && m_pages[i]->packer.empty()) freePage(m_pages[i].get());
}

void TextImageAtlas::frameEnded() {
    for (size_t i = m_pages.size(); i-- > 0;) {
        TextImagePage* page = m_pages[i].get();
        if (page->packer.empty() && ++page->emptyFrames >= kEmptyPageFrames) freePage(page);
    }
}

void TextImageAtlas::releaseEmptyPages() {
    for (size_t i = m_pages.size(); i-- > 0;)
        if (m_pages[i]->packer.empty()) freePage(m_pages[i].get());
}

void TextImageAtlas::freePage(TextImagePage* page) {
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].get() == page) {
            m_pages.erase(m_pages.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

}  // namespace QOREngine

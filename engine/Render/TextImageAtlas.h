#pragma once
// Shared pages for the finished images of TrueType texts. Each text image takes a slot in a
// large texture page instead of a texture of its own, so that consecutive texts draw from one
// texture and go out in one batched call. A slot is the image with a one-texel gutter around
// it that repeats the image's edge texels (or stays transparent where the image's own texture
// would have had transparent padding), so that linear filtering at the image's edges, scaled
// or turned, samples exactly what clamp-to-edge sampling of the image's own texture gives.
// Freed slots are reused. A page whose last slot goes is kept empty for a few frames and taken
// before a new page is made, so that texts destroyed and made anew (a room rebuilt) reuse it
// instead of freeing and making a large texture each time; an empty page goes once it has stayed
// empty through kEmptyPageFrames frame ends, and at once when another page empties.
// A page whose rendering context was re-made comes back empty: the texts drawing from it rebuild
// their images (they listen to the page texture's onReloaded). Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

class Texture;

// Rectangles in one page: rows (shelves) of the height of their first item, opened from the
// top down; inside a shelf, first fit into free spans, which merge again when items go. An
// emptied shelf takes any item not higher than it; emptied shelves at the bottom of the used
// area are closed, so their height is free for shelves of any height again.
class AtlasShelfPacker {
public:
    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    AtlasShelfPacker(int width, int height);

    // False (out unchanged) when no place is free for the size.
    bool insert(int width, int height, Rect& out);
    // Gives back a rectangle that insert returned.
    void remove(const Rect& rect);
    int liveCount() const { return m_live; }
    bool empty() const { return m_live == 0; }
    // The height from the top that open shelves use.
    int usedHeight() const { return m_top; }
    int shelfCount() const { return static_cast<int>(m_shelves.size()); }

private:
    struct Span {
        int x;
        int width;
    };
    struct Shelf {
        int y = 0;
        int height = 0;
        int live = 0;
        std::vector<Span> free;  // by x, never touching each other
    };
    static bool takeSpan(Shelf& shelf, int width, int& x);
    static int largestSpan(const Shelf& shelf);

    int m_width;
    int m_height;
    int m_top = 0;
    int m_live = 0;
    std::vector<Shelf> m_shelves;  // by y
};

class TextImageAtlas;
class TextImagePage;

// One text image's place in a page; gives it back when destroyed.
class TextImageSlot {
public:
    ~TextImageSlot();
    TextImageSlot(const TextImageSlot&) = delete;
    TextImageSlot& operator=(const TextImageSlot&) = delete;

    Texture* getTexture() const;
    // The image's texels inside the page (without the gutter) and the page's side.
    int getX() const { return m_rect.x + 1; }
    int getY() const { return m_rect.y + 1; }
    int getWidth() const { return m_rect.width - 2; }
    int getHeight() const { return m_rect.height - 2; }
    int getPageSide() const;
    // The bytes a texture of the image's own would take: what the text's texture memory is
    // reported as, however full its page is.
    uint32_t getOwnDataSize() const { return m_ownDataSize; }

private:
    friend class TextImageAtlas;
    TextImageSlot(TextImageAtlas* atlas, TextImagePage* page, const AtlasShelfPacker::Rect& rect, uint32_t ownDataSize)
        : m_atlas(atlas), m_page(page), m_rect(rect), m_ownDataSize(ownDataSize) {}
    TextImageAtlas* m_atlas;
    TextImagePage* m_page;
    AtlasShelfPacker::Rect m_rect;  // with the gutter
    uint32_t m_ownDataSize;
};

class TextImageAtlas {
public:
    static TextImageAtlas& instance();

    // Uploads an RGBA image (rows of width pixels) into a free slot; null when the atlas is off,
    // there is no render system, the image with its gutter is larger than a page, or a page
    // cannot be made (the caller then gives the image a texture of its own).
    std::unique_ptr<TextImageSlot> place(const uint8_t* rgba, int width, int height);

    // The frames an emptied page is kept for texts made after it emptied.
    static constexpr int kEmptyPageFrames = 30;
    // The largest working image buffer kept from one text image to the next (a larger one is
    // freed after use): 1 MiB holds a 512 x 512 image.
    static constexpr size_t kKeptScratchBytes = size_t(1) << 20;
    // The bytes of the gutter-framed copy kept for the next upload (at most kKeptScratchBytes).
    size_t getKeptCopyBytes() const { return m_scratch.capacity(); }
    // Called by the render system when a frame ends: counts the frame for the emptied page, and
    // frees it once it has been kept long enough.
    void frameEnded();
    // Frees the emptied page now (the render system that made it goes).
    void releaseEmptyPages();

    // Debug switch (on by default): off, every text image keeps a texture of its own, as a
    // reference for the atlas. Texts placed before keep their slots until rebuilt.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    // The side of pages made from now on (clamped to the largest texture side); 1024 by default.
    void setPageSide(int side) { m_pageSide = side; }
    int getPageSide() const { return m_pageSide; }
    // The pages that hold images; an emptied page kept for reuse is not one of them.
    int getPageCount() const;
    int getEmptyPageCount() const { return static_cast<int>(m_pages.size()) - getPageCount(); }
    int getSlotCount() const;

private:
    TextImageAtlas();
    ~TextImageAtlas();
    friend class TextImageSlot;
    void release(TextImagePage* page, const AtlasShelfPacker::Rect& rect);

    void freePage(TextImagePage* page);

    bool m_enabled = true;
    int m_pageSide = 1024;
    std::vector<std::unique_ptr<TextImagePage>> m_pages;
    // The gutter-framed copy of the image being uploaded, kept between uploads up to
    // kKeptScratchBytes so that text images made one after the other do not each allocate it.
    std::vector<uint8_t> m_scratch;
};

}  // namespace QOREngine

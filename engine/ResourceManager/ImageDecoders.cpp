#include "ResourceManager/ImageDecoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Render/RenderSystem.h"

namespace QOREngine {

int TextureSizeRules::allocationSide(int side) const {
    return nonPowerOfTwo ? side : UpperPOTValue(side);
}

TextureSizeRules TextureSizeRules::current() {
    TextureSizeRules rules;
    if (RenderSystem* renderSystem = RenderSystem::getInstance()) {
        rules.nonPowerOfTwo = renderSystem->isTextureNonPowerOfTwoSupport();
        rules.maxTextureSize = renderSystem->getMaxTextureSize();
    }
    return rules;
}

bool PrepareDecodedImage(const std::string& name, int64_t width, int64_t height, PixelFormat format,
                         const TextureSizeRules& rules, DecodedImage& out) {
    out.reset();
    const int64_t maxSide = rules.maxTextureSize;
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) {
        QOR_LOG_ERROR("Image '%s' has the size %lldx%lld, outside 1..%lld (the maximum texture size).",
                      name.c_str(), static_cast<long long>(width), static_cast<long long>(height),
                      static_cast<long long>(maxSide));
        return false;
    }
    const int64_t allocWidth = rules.allocationSide(static_cast<int>(width));
    const int64_t allocHeight = rules.allocationSide(static_cast<int>(height));
    const uint64_t bytes = static_cast<uint64_t>(allocWidth) * static_cast<uint64_t>(allocHeight) *
                           BytesPerPixel(format);
    if (bytes == 0 || bytes > UINT32_MAX) {
        QOR_LOG_ERROR("Image '%s' (%lldx%lld) is too large to decode.", name.c_str(),
                      static_cast<long long>(width), static_cast<long long>(height));
        return false;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.textureWidth = static_cast<int>(allocWidth);
    out.textureHeight = static_cast<int>(allocHeight);
    out.format = format;
    out.dataSize = static_cast<uint32_t>(bytes);
    return true;
}

bool LooksLikePng(const uint8_t* data, size_t size) {
    return data && size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

bool LooksLikeJpeg(const uint8_t* data, size_t size) {
    return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// ---------------------------------------------------------------------------------------------
// PNG

namespace {

// The callbacks given to libpng and libjpeg are noexcept: nothing is thrown through the
// libraries' frames (an allocation failing in a row they write ends the game through the handler
// of uncaught allocation failures).
struct PngMemoryReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

struct PngErrorState {
    jmp_buf jump;
    const std::string* name;
    bool truncated = false;  // the data ran out before the image was complete
};

void pngError(png_structp png, png_const_charp message) noexcept {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    QOR_LOG_ERROR("libpng: %s ('%s')", message, state->name->c_str());
    longjmp(state->jump, 1);
}

void pngWarning(png_structp png, png_const_charp message) noexcept {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    QOR_LOG_WARNING("libpng: %s ('%s')", message, state->name->c_str());
}

// Everything the decoder allocates, kept outside the frames that call setjmp so that it is
// still valid (and freed exactly once) after libpng jumps back.
struct PngDecodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
    PngErrorState error;
    PngMemoryReader reader;
    int phase = 0;  // 0 header, 1 pixels

    ~PngDecodeState() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        delete[] rows;
        delete[] pixels;
    }
};

}  // namespace

// libpng's read callback: a short read is an error, never stale bytes.
void read_data_from_stream(png_structp png, png_bytep out, png_size_t length) noexcept {
    auto* reader = static_cast<PngMemoryReader*>(png_get_io_ptr(png));
    const size_t available = reader->size - reader->position;
    const size_t bytesRead = length <= available ? length : available;
    memcpy(out, reader->data + reader->position, bytesRead);
    reader->position += bytesRead;
    if (bytesRead != length) {
        QOR_ASSERT(bytesRead == length);
        png_error(png, "unexpected end of file");
    }
}

namespace {

// The largest expansion of deflate (a 258-byte match coded in two bits), and room for the
// stream's header and check value and the chunks' framing.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kDeflateFraming = 4096;

// Header phase: transformations and the resulting format. Returns false on refusal (not a
// libpng error); libpng errors jump out of it.
bool pngReadHeader(PngDecodeState& s, const TextureSizeRules& rules, DecodedImage& out) {
    png_set_read_fn(s.png, &s.reader, read_data_from_stream);
    png_set_sig_bytes(s.png, 8);
    // libpng refuses larger images itself, before any row buffer exists.
    png_set_user_limits(s.png, rules.maxTextureSize, rules.maxTextureSize);
    png_read_info(s.png, s.info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    const bool hasTrns = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;

    // Deflate expands data at most 1032 times, so the bytes left in the file bound the rows it
    // can hold (every row is stored with its filter byte, interlaced or not). A header claiming
    // more is refused here, before a buffer of the claimed size exists: a few bytes must never
    // cost a gigabyte of memory and seconds of clearing it.
    const uint64_t storedRow = (uint64_t(width) * png_get_channels(s.png, s.info) * uint64_t(bitDepth) + 7) / 8 + 1;
    const uint64_t storedBytes = storedRow * height;
    const uint64_t remaining = s.reader.size - s.reader.position;
    if (storedBytes > remaining * kMaxDeflateRatio + kDeflateFraming) {
        QOR_LOG_ERROR("Invalid PNG file '%s': %ux%u pixels cannot be held in its %llu bytes of image data.",
                      s.error.name->c_str(), unsigned(width), unsigned(height),
                      static_cast<unsigned long long>(remaining));
        return false;
    }

    if (bitDepth > 8) png_set_scale_16(s.png);
    if (bitDepth < 8) png_set_packing(s.png);
    PixelFormat format = PixelFormatRGBA8888;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
        if (hasTrns) {
            // Grey with a transparent level becomes grey-alpha, then RGBA.
            png_set_tRNS_to_alpha(s.png);
            png_set_gray_to_rgb(s.png);
        } else {
            format = PixelFormatA8;  // grey levels are used as alpha
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(s.png);
        break;
    case PNG_COLOR_TYPE_PALETTE:
        png_set_palette_to_rgb(s.png);
        if (hasTrns) png_set_tRNS_to_alpha(s.png);
        else png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
        break;
    case PNG_COLOR_TYPE_RGB:
        if (hasTrns) png_set_tRNS_to_alpha(s.png);
        else png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        break;
    default:
        QOR_LOG_ERROR("Error decoding '%s' with png_init_io(): unsupported colour type %d",
                      s.error.name->c_str(), colorType);
        return false;
    }
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);

    if (!PrepareDecodedImage(*s.error.name, width, height, format, rules, out)) return false;
    const size_t rowBytes = png_get_rowbytes(s.png, s.info);
    const size_t allocRowBytes = static_cast<size_t>(out.textureWidth) * BytesPerPixel(format);
    const size_t imageRowBytes = static_cast<size_t>(out.width) * BytesPerPixel(format);
    if (rowBytes != imageRowBytes || rowBytes > allocRowBytes) {
        QOR_LOG_ERROR("Error decoding '%s' with png_get_rowbytes(): %zu bytes a row, expected %zu",
                      s.error.name->c_str(), rowBytes, imageRowBytes);
        return false;
    }
    return true;
}

// Runs one phase under a recovery point. The setjmp frame holds no objects with destructors.
bool pngRunHeader(PngDecodeState& s, const TextureSizeRules& rules, DecodedImage& out) {
    if (setjmp(s.error.jump)) {
        QOR_LOG_ERROR("Error decoding '%s' with png_init_io()", s.error.name->c_str());
        return false;
    }
    return pngReadHeader(s, rules, out);
}

bool pngRunPixels(PngDecodeState& s) {
    if (setjmp(s.error.jump)) {
        QOR_LOG_ERROR("Error decoding '%s' with png_get_rowbytes()", s.error.name->c_str());
        return false;
    }
    png_read_image(s.png, s.rows);
    return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, const std::string& name, const TextureSizeRules& rules,
               DecodedImage& out) {
    out.reset();
    if (!LooksLikePng(data, size)) {
        QOR_LOG_ERROR("Invalid PNG file '%s': wrong header.", name.c_str());
        return false;
    }
    PngDecodeState s;
    s.error.name = &name;
    s.reader = PngMemoryReader{data, size, 8};
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.error, pngError, pngWarning);
    if (!s.png) {
        QOR_LOG_ERROR("png_create_read_struct() failed.");
        return false;
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        QOR_LOG_ERROR("png_create_info_struct() failed.");
        return false;
    }
    DecodedImage header;
    if (!pngRunHeader(s, rules, header)) return false;

    s.pixels = new (std::nothrow) uint8_t[header.dataSize]();
    s.rows = new (std::nothrow) png_bytep[header.height];
    if (!s.pixels || !s.rows) {
        QOR_LOG_ERROR("Out of memory decoding '%s' (%u bytes).", name.c_str(), header.dataSize);
        out.outOfMemory = true;
        return false;
    }
    const size_t stride = static_cast<size_t>(header.textureWidth) * BytesPerPixel(header.format);
    for (int row = 0; row < header.height; ++row) s.rows[row] = s.pixels + row * stride;
    if (!pngRunPixels(s)) return false;

    out = std::move(header);
    out.pixels.reset(s.pixels);
    s.pixels = nullptr;
    return true;
}

// ---------------------------------------------------------------------------------------------
// JPEG

namespace {

struct JpegErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    const std::string* name;
    bool truncated = false;  // the data ran out before the image was complete
    bool outOfMemory = false;  // the rows' memory could not be had
    void (*libraryEmitMessage)(j_common_ptr, int) = nullptr;  // libjpeg's own handler
};

void jpegErrorExit(j_common_ptr cinfo) noexcept {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->output_message)(cinfo);
    longjmp(manager->jump, 1);
}

// libjpeg's messages go to the log rather than stderr.
void jpegOutputMessage(j_common_ptr cinfo) noexcept {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
    QOR_LOG_WARNING("libjpeg: %s ('%s')", buffer, manager->name ? manager->name->c_str() : "");
}

// libjpeg's own handler counts and shows the messages; the end-of-data warnings (the file ends,
// or a marker comes before the image's data does) are remembered, since libjpeg then goes on
// with grey rows for what is missing.
void jpegEmitMessage(j_common_ptr cinfo, int level) noexcept {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        manager->truncated = true;
    (*manager->libraryEmitMessage)(cinfo, level);
}

struct JpegDecodeState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    bool created = false;
    uint8_t* pixels = nullptr;
    size_t rowsAllocated = 0;  // rows of `pixels`, each a whole texture row

    ~JpegDecodeState() {
        if (created) jpeg_destroy_decompress(&cinfo);
        delete[] pixels;
    }
};

enum class JpegStep { Ok, Refused, Failed };

JpegStep jpegHeader(JpegDecodeState& s, const uint8_t* data, size_t size, PixelFormat wanted,
                    const TextureSizeRules& rules, DecodedImage& out) {
    if (setjmp(s.error.jump)) return JpegStep::Failed;
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    // The memory source inserts an end-of-image marker (with libjpeg's end-of-file warning) when
    // the data runs out, and treats a skip past the end the same way.
    jpeg_mem_src(&s.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&s.cinfo, TRUE);
    if (s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK) {
        QOR_LOG_ERROR("Error decoding '%s': CMYK JPEG images are not supported.", s.error.name->c_str());
        return JpegStep::Refused;
    }
    s.cinfo.out_color_space = wanted == PixelFormatRGBA8888 ? JCS_EXT_RGBA : JCS_RGB;
    if (!PrepareDecodedImage(*s.error.name, s.cinfo.image_width, s.cinfo.image_height, wanted, rules, out))
        return JpegStep::Refused;
    jpeg_start_decompress(&s.cinfo);
    const int components = wanted == PixelFormatRGBA8888 ? 4 : 3;
    if (!QOR_CHECK(s.cinfo.output_components == components) ||
        static_cast<int>(s.cinfo.output_width) != out.width ||
        static_cast<int>(s.cinfo.output_height) != out.height)
        return JpegStep::Refused;
    return JpegStep::Ok;
}

// Makes room for `rows` texture rows, keeping the rows decoded so far; the rest is zero.
bool jpegReserveRows(JpegDecodeState& s, const DecodedImage& header, size_t rows) {
    const size_t stride = static_cast<size_t>(header.textureWidth) * BytesPerPixel(header.format);
    auto* grown = new (std::nothrow) uint8_t[rows * stride]();
    if (!grown) {
        QOR_LOG_ERROR("Out of memory decoding '%s' (%zu bytes).", s.error.name->c_str(), rows * stride);
        s.error.outOfMemory = true;
        return false;
    }
    if (s.pixels) std::memcpy(grown, s.pixels, s.rowsAllocated * stride);
    delete[] s.pixels;
    s.pixels = grown;
    s.rowsAllocated = rows;
    return true;
}

// The header's size is only a claim: a few bytes can name a 16384 x 16384 image. Room for the
// rows grows with the rows that really decode (doubling, so copies stay linear) unless the whole
// image is small beside the file; decoding stops at the first sign that the data ran out.
JpegStep jpegPixels(JpegDecodeState& s, const DecodedImage& header, size_t fileSize) {
    const size_t textureRows = static_cast<size_t>(header.textureHeight);
    const size_t stride = static_cast<size_t>(header.textureWidth) * BytesPerPixel(header.format);
    constexpr size_t kTrustedBytes = size_t{16} << 20;
    const size_t trusted = std::max(kTrustedBytes, fileSize * 64);
    const size_t firstRows = header.dataSize <= trusted ? textureRows
                                                        : std::clamp<size_t>(trusted / stride, 1, textureRows);
    if (!jpegReserveRows(s, header, firstRows)) return JpegStep::Refused;
    if (setjmp(s.error.jump)) return JpegStep::Failed;
    while (s.cinfo.output_scanline < s.cinfo.output_height && !s.error.truncated) {
        if (s.cinfo.output_scanline >= s.rowsAllocated &&
            !jpegReserveRows(s, header, std::min(textureRows, s.rowsAllocated * 2)))
            return JpegStep::Refused;
        JSAMPROW row = s.pixels + s.cinfo.output_scanline * stride;
        if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) break;
    }
    if (s.error.truncated) return JpegStep::Ok;  // reported by the caller; the rest would be grey
    jpeg_finish_decompress(&s.cinfo);
    if (s.rowsAllocated < textureRows && !jpegReserveRows(s, header, textureRows)) return JpegStep::Refused;
    return JpegStep::Ok;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, const std::string& name, PixelFormat wanted,
                const TextureSizeRules& rules, DecodedImage& out) {
    out.reset();
    if (!QOR_CHECK(wanted == PixelFormatRGB888 || wanted == PixelFormatRGBA8888)) return false;
    if (!data || size == 0) {
        QOR_LOG_ERROR("Error decoding '%s'.", name.c_str());
        return false;
    }
    JpegDecodeState s;
    s.error.name = &name;
    s.cinfo.err = jpeg_std_error(&s.error.base);
    s.error.base.error_exit = jpegErrorExit;
    s.error.base.output_message = jpegOutputMessage;
    s.error.libraryEmitMessage = s.error.base.emit_message;
    s.error.base.emit_message = jpegEmitMessage;

    DecodedImage header;
    JpegStep step = jpegHeader(s, data, size, wanted, rules, header);
    if (step == JpegStep::Ok) step = jpegPixels(s, header, size);
    if (step == JpegStep::Ok && s.error.truncated) {
        QOR_LOG_ERROR("Error decoding '%s': the image data is truncated.", name.c_str());
        return false;
    }
    if (step == JpegStep::Failed) QOR_LOG_ERROR("Error decoding '%s'.", name.c_str());
    if (step != JpegStep::Ok) {
        out.outOfMemory = s.error.outOfMemory;
        return false;
    }

    out = std::move(header);
    out.pixels.reset(s.pixels);
    s.pixels = nullptr;
    return true;
}

}  // namespace QOREngine

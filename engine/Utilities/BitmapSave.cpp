/*
 * Encodes blocks of pixels as PNG, JPEG or BMP files. Each writer checks its input, opens a
 * TemporaryFile, encodes into it and calls commit() only when every step succeeded; on other
 * returns the destructor removes the temporary file. libpng and libjpeg report fatal errors
 * through callbacks that longjmp back into pngWriteAll or jpegWriteAll, which then return false.
 * The library structures belong to the calling writer, so it frees them on success and failure
 * alike.
 */
#include "Utilities/BitmapSave.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/Assert.h"
#include "Core/Log/Log.h"

namespace QOREngine {

namespace {

// A file written under a temporary name beside its destination; commit() renames it into place,
// anything else removes it.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& path) : m_path(path) {
        // mkstemp replaces the six X in place with a unique suffix. Staying in the destination's
        // folder keeps the later rename within one file system, where it can replace the old file
        // in a single step.
        m_tempPath = path + ".XXXXXX";
        int fd = mkstemp(&m_tempPath[0]);
        if (fd >= 0) {
            // mkstemp creates the file readable by its owner only; the saved picture should be
            // readable by others too.
            fchmod(fd, 0644);
            m_file = fdopen(fd, "wb");
            if (!m_file) {
                // Without a stream the descriptor is still ours, and discard() does nothing while
                // m_file is null, so both the descriptor and the name are released here.
                close(fd);
                unlink(m_tempPath.c_str());
            }
        }
        if (!QOR_CHECK(m_file != NULL))
            QOR_LOG_ERROR("Can't create the file '%s'.", path.c_str());
    }
    ~TemporaryFile() { discard(); }

    FILE* file() const { return m_file; }

    bool commit() {
        if (!m_file) return false;
        // Buffered bytes may fail only when they are flushed, for example on a full disk, so the
        // result is checked before the rename.
        bool ok = fflush(m_file) == 0 && !ferror(m_file);
        // fclose stands first in the expression so that the stream is closed even when the flush
        // failed.
        ok = fclose(m_file) == 0 && ok;
        // Cleared before the rename so that the destructor's discard() neither closes the stream
        // again nor removes the name.
        m_file = nullptr;
        if (ok && rename(m_tempPath.c_str(), m_path.c_str()) == 0) return true;
        QOR_LOG_ERROR("Can't write the file '%s'.", m_path.c_str());
        unlink(m_tempPath.c_str());
        return false;
    }

    void discard() {
        if (!m_file) return;
        fclose(m_file);
        m_file = nullptr;
        unlink(m_tempPath.c_str());
    }

private:
    std::string m_path;
    std::string m_tempPath;
    FILE* m_file = nullptr;
};

// Only the pointer and the dimensions can be checked; the caller must supply a buffer that holds
// size.x * size.y pixels in the writer's own format.
bool validInput(const uint8_t* pixels, const Vector2<int>& size, const std::string& path) {
    if (pixels && size.x > 0 && size.y > 0 && size.x <= 65535 && size.y <= 65535) return true;
    QOR_LOG_ERROR("Can't save '%s': no pixels or an invalid size %dx%d.", path.c_str(), size.x, size.y);
    return false;
}

// ---- PNG

struct PngWriteState {
    jmp_buf jump;
    const char* step = "";
};

// libpng requires that an error handler does not return, so after logging the current step it
// jumps to the setjmp in pngWriteAll.
void pngWriteError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    QOR_LOG_ERROR("[write_png_file] %s: %s", state->step, message);
    longjmp(state->jump, 1);
}

void pngWriteWarning(png_structp, png_const_charp message) {
    QOR_LOG_WARNING("[write_png_file] %s", message);
}

// The setjmp frame holds no objects with destructors; the rows are built by the caller.
bool pngWriteAll(png_structp png, png_infop info, PngWriteState& state, FILE* file, const Vector2<int>& size,
                 png_bytep* rows) {
    if (setjmp(state.jump)) return false;
    // The step is set before each call so that an error raised inside the call is logged under the
    // right name.
    state.step = "Error during init_io";
    png_init_io(png, file);
    state.step = "Error during writing header";
    png_set_IHDR(png, info, size.x, size.y, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    state.step = "Error during writing bytes";
    png_write_image(png, rows);
    state.step = "Error during end of write";
    png_write_end(png, nullptr);
    return true;
}

// ---- JPEG

struct JpegWriteError {
    // Must stay the first member: jpegWriteErrorExit casts libjpeg's pointer to this base back to
    // the whole JpegWriteError.
    jpeg_error_mgr base;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process; like that one, it must not
// return.
void jpegWriteErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JpegWriteError*>(cinfo->err)->jump, 1);
}

void jpegWriteMessage(j_common_ptr cinfo) {
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
    QOR_LOG_ERROR("libjpeg: %s", buffer);
}

bool jpegWriteAll(jpeg_compress_struct& cinfo, JpegWriteError& error, FILE* file, const uint8_t* pixels,
                  const Vector2<int>& size) {
    if (setjmp(error.jump)) return false;
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(size.x);
    cinfo.image_height = static_cast<JDIMENSION>(size.y);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality follows because the
    // defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, FALSE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(size.x) * 3;
    // The input's last row is the top of the picture.
    while (cinfo.next_scanline < cinfo.image_height) {
        // With 4 rows, scanline 0 takes input row 3 and scanline 3 takes row 0.
        // jpeg_write_scanlines advances next_scanline, which ends the loop.
        const size_t inputRow = static_cast<size_t>(size.y) - 1 - cinfo.next_scanline;
        JSAMPROW row = const_cast<JSAMPROW>(pixels + inputRow * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

// Writes the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void putLE16(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

void putLE32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool BitmapSave_PNG(const uint8_t* pixels, const Vector2<int>& size, const std::string& path) {
    if (!validInput(pixels, size, path)) return false;
    TemporaryFile out(path);
    if (!out.file()) return false;

    PngWriteState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngWriteError, pngWriteWarning);
    if (!png) {
        QOR_LOG_ERROR("[write_png_file] png_create_write_struct failed");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        QOR_LOG_ERROR("[write_png_file] png_create_info_struct failed");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const size_t stride = static_cast<size_t>(size.x) * 4;
    std::vector<png_bytep> rows(static_cast<size_t>(size.y));
    // The entries point into the caller's pixels, without a copy; the cast only satisfies libpng's
    // non-const parameter type.
    for (int y = 0; y < size.y; ++y) rows[y] = const_cast<png_bytep>(pixels + y * stride);
    const bool written = pngWriteAll(png, info, state, out.file(), size, rows.data());
    png_destroy_write_struct(&png, &info);
    return written && out.commit();
}

bool BitmapSave_JPG(const uint8_t* pixels, const Vector2<int>& size, const std::string& path) {
    if (!validInput(pixels, size, path)) return false;
    TemporaryFile out(path);
    if (!out.file()) return false;

    jpeg_compress_struct cinfo;
    JpegWriteError error;
    // jpeg_std_error fills the whole table with defaults, so the two handlers are replaced after
    // it.
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegWriteErrorExit;
    error.base.output_message = jpegWriteMessage;
    jpeg_create_compress(&cinfo);
    const bool written = jpegWriteAll(cinfo, error, out.file(), pixels, size);
    jpeg_destroy_compress(&cinfo);
    return written && out.commit();
}

bool BitmapSave_BMP(const uint8_t* pixels, const Vector2<int>& size, const std::string& path) {
    if (!validInput(pixels, size, path)) return false;
    TemporaryFile out(path);
    if (!out.file()) return false;

    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets (15 + 3)
    // & ~3 = 16, while a width of 4 keeps its 12.
    const uint32_t rowSize = (static_cast<uint32_t>(size.x) * 3 + 3) & ~3u;
    const uint32_t fileSize = 54 + rowSize * static_cast<uint32_t>(size.y);
    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    putLE32(header + 2, fileSize);
    putLE32(header + 10, 54);
    putLE32(header + 14, 40);
    putLE32(header + 18, static_cast<uint32_t>(size.x));
    // A positive height means that the bottom row is stored first, so the loop below runs from the
    // last input row up to row 0.
    putLE32(header + 22, static_cast<uint32_t>(size.y));
    putLE16(header + 26, 1);
    putLE16(header + 28, 24);
    bool ok = fwrite(header, 1, sizeof(header), out.file()) == sizeof(header);

    // The one buffer serves every row; the loop writes only the first size.x * 3 bytes, so the
    // padding stays zero.
    std::vector<uint8_t> row(rowSize, 0);
    for (int y = size.y - 1; ok && y >= 0; --y) {
        const uint8_t* in = pixels + static_cast<size_t>(y) * size.x * 3;
        for (int x = 0; x < size.x; ++x) {
            // BMP stores blue, green, red, so the first and third samples change places.
            row[x * 3 + 0] = in[x * 3 + 2];
            row[x * 3 + 1] = in[x * 3 + 1];
            row[x * 3 + 2] = in[x * 3 + 0];
        }
        ok = fwrite(row.data(), 1, rowSize, out.file()) == rowSize;
    }
    if (!ok) {
        QOR_LOG_ERROR("Can't write the file '%s'.", path.c_str());
        return false;
    }
    return out.commit();
}

std::string BitmapSave_WhyNotWritable(const std::string& path) {
    struct stat info {};
    // Checked first because a temporary file beside a folder can be created, yet renaming it onto
    // that folder would fail.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "a folder is in the file's place";
    std::string probe = path + ".XXXXXX";
    const int fd = mkstemp(&probe[0]);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    unlink(probe.c_str());
    return {};
}

}  // namespace QOREngine

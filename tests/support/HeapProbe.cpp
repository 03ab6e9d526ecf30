// qor_heap_probe: the C library's heap under the allocations of a scene rebuilt again and again,
// with the game's heap settings (QOR_HEAP_PROBE=game: limitHeapRetention, as the game's process
// setup calls it) or the library's own (QOR_HEAP_PROBE=library). Built without the sanitizers,
// which replace malloc. Each rebuild makes the texts' images and a large page (as a texture's
// copy in the driver is), small blocks that stay (as scripts and caches keep them), then frees
// the images and the previous page. Prints the heap's figures as mallinfo2 gives them, in KiB:
//   in_force=0|1 free_peak_kib=N free_end_kib=N mapped_end_kib=N in_use_end_kib=N
// free_*: bytes the heap holds that nothing uses (resident once touched, never given back while
// they stay in the heap); mapped_end: blocks mapped on their own still held at the end.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platforms/pc/Main/ProcessSetup.h"

namespace {

constexpr int kRebuilds = 600;
constexpr size_t kPage = size_t(4) << 20;

void* touched(size_t size, int value) {
    void* block = std::malloc(size);
    if (!block) {
        std::printf("out of memory\n");
        std::exit(2);
    }
    std::memset(block, value, size);
    return block;
}

}  // namespace

int main() {
    const char* mode = std::getenv("QOR_HEAP_PROBE");
    const bool game = mode && std::string(mode) == "game";
    const bool inForce = game && QOREngine::limitHeapRetention();

    std::vector<void*> kept;
    kept.reserve(kRebuilds * 8);
    void* page = nullptr;
    size_t freePeak = 0;
    for (int i = 0; i < kRebuilds; ++i) {
        void* images[3];
        for (int k = 0; k < 3; ++k) images[k] = touched(170000 + size_t(k) * 10000 + size_t(i % 7) * 4096, 1);
        void* previous = page;
        page = touched(kPage, 0);
        for (int k = 0; k < 8; ++k) kept.push_back(touched(48 + size_t((i + k) % 200), 2));
        std::free(previous);
        for (void* image : images) std::free(image);
        // Now and then a small block goes.
        if (i % 4 == 0 && kept.size() > 16) {
            std::free(kept[kept.size() - 16]);
            kept[kept.size() - 16] = nullptr;
        }
        freePeak = std::max(freePeak, mallinfo2().fordblks);
    }
    std::free(page);
    const struct mallinfo2 end = mallinfo2();
    std::printf("in_force=%d free_peak_kib=%zu free_end_kib=%zu mapped_end_kib=%zu in_use_end_kib=%zu\n", inForce ? 1 : 0,
                freePeak >> 10, end.fordblks >> 10, end.hblkhd >> 10, end.uordblks >> 10);
    for (void* block : kept) std::free(block);
    return 0;
}

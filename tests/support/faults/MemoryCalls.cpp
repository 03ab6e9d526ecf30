// Operator new and delete in every standard form, so that a plan can make the program's own
// allocations fail as a full address space does (see Faults.h, operation "new"). Under
// AddressSanitizer an address-space limit cannot do that: the sanitizer reserves terabytes of
// shadow at start, and its own operator new aborts instead of throwing. These allocate with
// malloc and free with free, in every form alike, so that the sanitizer (whose malloc and free
// they reach) sees consistent pairs. Preloaded, they stand in front of the C++ library's and the
// sanitizer's operators for the whole process.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "support/faults/Faults.h"

namespace {

// Whether the plan fails this allocation.
bool refused(std::size_t size) {
    qor_fault fault;
    return qor_faults_check_size("new", size, &fault) != 0;
}

// Null when the memory cannot be had (the plan said so, or malloc did).
void* tryAllocate(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;
    if (refused(size)) return nullptr;
    for (;;) {
        void* memory = nullptr;
        if (alignment <= alignof(std::max_align_t)) memory = std::malloc(size);
        else if (posix_memalign(&memory, alignment, size) != 0) memory = nullptr;
        if (memory) return memory;
        // The standard's loop: the new handler may make room, or throws itself.
        std::new_handler handler = std::get_new_handler();
        if (!handler) return nullptr;
        handler();
    }
}

void* allocate(std::size_t size, std::size_t alignment) {
    void* memory = tryAllocate(size, alignment);
    if (!memory) throw std::bad_alloc();
    return memory;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return tryAllocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, std::size_t(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate(size, std::size_t(alignment)); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return tryAllocate(size, std::size_t(alignment));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
    return operator new(size, alignment, tag);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

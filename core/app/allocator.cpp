// The program's operator new and delete, every form, over mimalloc. They are defined here, in the
// executable, with default visibility, so the shared libraries loaded with it (libstdc++, WebKit's
// C++) bind to them too and no block ever crosses allocators. malloc and free are not replaced:
// velmora_use_mimalloc() links glibc ahead of mimalloc. Link this file into an executable exactly
// once, through velmora_use_mimalloc().
//
// These are the definitions of <mimalloc-new-delete.h> with one change: mimalloc 2.0.9 (Debian 12)
// can return a block that misses the requested alignment when the size is a multiple of an
// alignment of 256 bytes or more (for example 256 bytes aligned to 256 come back at an offset of
// 128). The aligned forms check the block and ask again with a size that is not such a multiple.

#include <mimalloc.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

// mimalloc's declarations promise the alignment to the compiler; the empty asm hides that
// promise so the check is really made.
bool is_aligned(void* block, std::size_t alignment) {
  asm volatile("" : "+r"(block));
  return (reinterpret_cast<std::uintptr_t>(block) & (alignment - 1)) == 0;
}

void* aligned_nothrow(std::size_t size, std::size_t alignment) noexcept {
  void* block = mi_new_aligned_nothrow(size, alignment);
  if (!block || is_aligned(block, alignment)) return block;
  mi_free(block);
  block = mi_new_aligned_nothrow(size + 1, alignment);
  if (!block || is_aligned(block, alignment)) return block;
  mi_free(block);
  return nullptr;
}

void* aligned(std::size_t size, std::size_t alignment) {
  if (void* block = aligned_nothrow(size, alignment)) return block;
  // mi_new_aligned runs the new-handler and throws std::bad_alloc when memory is exhausted.
  void* block = mi_new_aligned(size + 1, alignment);
  if (is_aligned(block, alignment)) return block;
  mi_free(block);
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return mi_new(size); }
void* operator new[](std::size_t size) { return mi_new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return mi_new_nothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return mi_new_nothrow(size); }

void* operator new(std::size_t size, std::align_val_t alignment) {
  return aligned(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return aligned(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return aligned_nothrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return aligned_nothrow(size, static_cast<std::size_t>(alignment));
}

// mimalloc finds a block's size and alignment itself, so every delete is a plain mi_free (the
// sized forms need not match the size asked for above).
void operator delete(void* block) noexcept { mi_free(block); }
void operator delete[](void* block) noexcept { mi_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { mi_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { mi_free(block); }
void operator delete(void* block, std::size_t) noexcept { mi_free(block); }
void operator delete[](void* block, std::size_t) noexcept { mi_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { mi_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { mi_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { mi_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { mi_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { mi_free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { mi_free(block); }

/*
 * Checks which allocator serves each kind of allocation, by asking mimalloc whether the returned
 * address lies in its own heap region. C++ operators, called directly, through the standard
 * library or from inside libstdc++, must give addresses inside it, while malloc and GLib must give
 * addresses outside. The aligned forms are also checked for the alignment they return. The tests
 * share no state, and each block goes back through the family that allocated it, since mixing
 * families would hand a block to the wrong allocator.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <glib.h>
#include <mimalloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(Allocator, NewAndDeleteGoToMimalloc) {
  auto single = std::make_unique<long>(42);
  EXPECT_TRUE(mi_is_in_heap_region(single.get()));

  std::vector<char> buffer(1 << 20);  // a large block too
  EXPECT_TRUE(mi_is_in_heap_region(buffer.data()));

  auto* array = new char[100];
  EXPECT_TRUE(mi_is_in_heap_region(array));
  delete[] array;

  // An alignment of 256 exceeds what plain operator new guarantees, so make_unique picks the
  // align_val_t overload. The size equals the alignment, which is the case where that overload may
  // have to ask again with 257 bytes.
  struct alignas(256) Aligned {
    char bytes[256];
  };
  auto aligned = std::make_unique<Aligned>();
  EXPECT_TRUE(mi_is_in_heap_region(aligned.get()));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned.get()) % 256, 0u);

  void* nothrow = ::operator new(64, std::nothrow);
  EXPECT_TRUE(mi_is_in_heap_region(nothrow));
  ::operator delete(nothrow, std::nothrow);
}

// mimalloc 2.0.9 misplaces some blocks whose size is a multiple of a large alignment (256 bytes
// aligned to 256 came back at offset 128); every aligned form must still honour its alignment.
TEST(Allocator, AlignedNewHonoursEveryAlignment) {
  // Later rounds allocate after earlier blocks were freed, so reused memory is checked as well as
  // fresh memory.
  for (int round = 0; round < 3; ++round) {
    for (std::size_t alignment = 32; alignment <= 65536; alignment *= 2) {
      // For alignment 256 the sizes are 1, 255, 256, 257, 512, 768 and 1024: exact multiples and
      // their near misses.
      for (std::size_t size : {std::size_t{1}, alignment - 1, alignment, alignment + 1, 2 * alignment, 3 * alignment,
                               4 * alignment}) {
        SCOPED_TRACE("size " + std::to_string(size) + " aligned to " + std::to_string(alignment));
        const std::align_val_t al{alignment};
        void* single = ::operator new(size, al);
        void* array = ::operator new[](size, al);
        void* nothrow = ::operator new(size, al, std::nothrow);
        for (void* block : {single, array, nothrow}) {
          // This must be an ASSERT, because the memset below would write through a null block.
          ASSERT_NE(block, nullptr);
          EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
          EXPECT_TRUE(mi_is_in_heap_region(block));
          std::memset(block, 0xA5, size);
        }
        ::operator delete(single, size, al);
        ::operator delete[](array, al);
        ::operator delete(nothrow, al, std::nothrow);
      }
    }
  }
}

TEST(Allocator, SharedLibrariesBindToTheProgramsOperators) {
  // A library's call of operator new is bound through the global scope; the program's own
  // definitions (not libstdc++'s, nor libmimalloc's uncorrected ones) must be the ones found.
  using Plain = void* (*)(std::size_t);
  using Aligned = void* (*)(std::size_t, std::align_val_t);
  using Delete = void (*)(void*) noexcept;
  // The strings are the mangled symbol names the dynamic linker looks up; each cast selects one
  // overload, whose address must match.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_Znwm"), reinterpret_cast<void*>(static_cast<Plain>(&::operator new)));
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_Znam"), reinterpret_cast<void*>(static_cast<Plain>(&::operator new[])));
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZnwmSt11align_val_t"),
            reinterpret_cast<void*>(static_cast<Aligned>(&::operator new)));
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZdlPv"), reinterpret_cast<void*>(static_cast<Delete>(&::operator delete)));

  // std::runtime_error copies its message inside libstdc++.so.
  const std::string message(200, 'm');
  // At 200 characters the text cannot fit a short-string buffer, so what() points into a heap
  // block.
  std::runtime_error error(message);
  EXPECT_TRUE(mi_is_in_heap_region(error.what()));
}

TEST(Allocator, MallocAndGlibStayOnTheSystemAllocator) {
  void* plain = std::malloc(64);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(mi_is_in_heap_region(plain));
  // Growing from 64 to 4096 bytes may move the block, so its new address is checked again.
  plain = std::realloc(plain, 4096);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(mi_is_in_heap_region(plain));
  std::free(plain);

  char* copied = strdup("allocated inside glibc");
  EXPECT_FALSE(mi_is_in_heap_region(copied));
  std::free(copied);

  gpointer from_glib = g_malloc(64);
  EXPECT_FALSE(mi_is_in_heap_region(from_glib));
  g_free(from_glib);
  gchar* glib_string = g_strdup_printf("%d", 12345);
  EXPECT_FALSE(mi_is_in_heap_region(glib_string));
  g_free(glib_string);
}

}  // namespace

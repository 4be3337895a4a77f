/*
 * Preloaded into every 32-bit Wine process of the test runs under qemu-i386
 * (scripts/wine32-setup.sh builds it; cmake/wine-run.sh sets LD_PRELOAD).
 *
 * At start-up Wine reserves the address space above 2 GB with
 * mmap(MAP_FIXED_NOREPLACE), halving each range that fails down to 64 KB.
 * The process's stack lies there (qemu-i386 puts a stack of more than 128 MB
 * at the top of the 4 GB, which keeps the low 1.6 GB free for Windows), so
 * thousands of those tries land on the stack. This qemu does not know
 * MAP_FIXED_NOREPLACE: it takes the address as a hint and searches the
 * guest's address space for a free range instead, a millisecond or more
 * each, and Wine unmaps what it got. Some 30 seconds at every start.
 * Here a try that overlaps the stack fails at once with EEXIST, as the
 * kernel would fail it; every other call goes to the C library untouched.
 *
 * The 64-bit build is empty: one LD_PRELOAD through $LIB serves the 64-bit
 * processes of the same run (wine64, wineserver) without a loader warning.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/types.h>

#if defined(__i386__)

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

static uintptr_t stack_low, stack_high;

/* The mapping that holds this function's frame is the stack. */
__attribute__((constructor)) static void find_stack(void) {
  char here;
  const uintptr_t at = (uintptr_t)&here;
  FILE* maps = fopen("/proc/self/maps", "re");
  if (!maps) return;
  char line[512];
  while (fgets(line, sizeof line, maps)) {
    unsigned long low, high;
    if (sscanf(line, "%lx-%lx", &low, &high) == 2 && low <= at && at < high) {
      stack_low = low;
      stack_high = high;
      break;
    }
  }
  fclose(maps);
}

static int overlaps_stack(const void* addr, size_t len, int flags) {
  const uintptr_t a = (uintptr_t)addr;
  return (flags & MAP_FIXED_NOREPLACE) && stack_high && a < stack_high && a + len > stack_low;
}

void* mmap64(void* addr, size_t len, int prot, int flags, int fd, off64_t offset) {
  static void* (*next)(void*, size_t, int, int, int, off64_t);
  if (overlaps_stack(addr, len, flags)) {
    errno = EEXIST;
    return MAP_FAILED;
  }
  if (!next) next = (void* (*)(void*, size_t, int, int, int, off64_t))dlsym(RTLD_NEXT, "mmap64");
  return next(addr, len, prot, flags, fd, offset);
}

/* The 32-bit offset is the 64-bit one's low range: one way in for both. */
void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t offset) {
  return mmap64(addr, len, prot, flags, fd, offset);
}

#endif

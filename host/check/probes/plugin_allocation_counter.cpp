// SPDX-License-Identifier: MIT
#include "check/probes/plugin_allocation_counter.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Counts the allocator calls of one loaded object by swapping pointers in its global offset table
// for wrapper functions. attach() walks the object's relocation tables, looks each symbol name up
// in the redirect table, saves the pointer it finds in originals and stores the wrapper's address
// in its place. A wrapper passes its call to the saved pointer and, while the counting flag is on,
// updates the shared atomic totals. start() zeroes those totals and raises the flag, stop() lowers
// it, and the totals stay readable afterwards.
std::atomic<bool> counting{false};
std::atomic<long> allocated{0};
std::atomic<long> released{0};
// Sizes as the caller asked for them, without the allocator's own overhead. Releases never lower
// it, so it is a running total and not the memory in use.
std::atomic<long long> requested{0};

// A null block is a failed request and is left out, so callers can pass their result on unchecked.
// Relaxed order is enough because the totals guard no other data.
void counted_allocation(const void* block, std::size_t size)
{
    if (block != nullptr && counting.load(std::memory_order_relaxed)) {
        allocated.fetch_add(1, std::memory_order_relaxed);
        requested.fetch_add((long long)size, std::memory_order_relaxed);
    }
}

// Freeing null is legal and gives nothing back, so it is not counted. A block obtained before
// start() does count when released, so releases can exceed allocations.
void counted_release(const void* block)
{
    if (block != nullptr && counting.load(std::memory_order_relaxed))
        released.fetch_add(1, std::memory_order_relaxed);
}

// The functions the plug-in was bound to, one per redirected name, filled by attach() before
// any reference points at the counters below.
enum slot : int {
    s_new, s_new_array, s_new_nothrow, s_new_array_nothrow, s_new_aligned, s_new_array_aligned,
    s_new_aligned_nothrow, s_new_array_aligned_nothrow,
    s_delete, s_delete_array, s_delete_sized, s_delete_array_sized, s_delete_nothrow,
    s_delete_array_nothrow, s_delete_aligned, s_delete_array_aligned, s_delete_sized_aligned,
    s_delete_array_sized_aligned, s_delete_aligned_nothrow, s_delete_array_aligned_nothrow,
    s_malloc, s_calloc, s_realloc, s_aligned_alloc, s_posix_memalign, s_memalign, s_strdup,
    s_strndup, s_free,
    // Sizes originals, so it has to stay last when a name is added.
    slot_count
};

// Indexed by slot. An entry stays null until patch() meets a reference to that name; a wrapper is
// reached through a patched reference, by which time its entry has been written.
void* originals[slot_count];

// Fn has to match the real function's signature exactly, since the cast from void* checks nothing.
template <typename Fn>
Fn original(slot s)
{
    return reinterpret_cast<Fn>(originals[s]);
}

using nothrow_ref = const std::nothrow_t&;

// operator new in its eight forms.
template <slot S>
void* counted_new(std::size_t size)
{
    // When the original throws std::bad_alloc, the exception leaves through here before the count,
    // so a failed request adds nothing. That is also why this form is not noexcept, unlike the
    // nothrow ones.
    void* block = original<void* (*)(std::size_t)>(S)(size);
    counted_allocation(block, size);
    return block;
}
template <slot S>
void* counted_new_nothrow(std::size_t size, nothrow_ref tag) noexcept
{
    void* block = original<void* (*)(std::size_t, nothrow_ref)>(S)(size, tag);
    counted_allocation(block, size);
    return block;
}
template <slot S>
void* counted_new_aligned(std::size_t size, std::align_val_t alignment)
{
    void* block = original<void* (*)(std::size_t, std::align_val_t)>(S)(size, alignment);
    counted_allocation(block, size);
    return block;
}
template <slot S>
void* counted_new_aligned_nothrow(std::size_t size, std::align_val_t alignment, nothrow_ref tag) noexcept
{
    void* block = original<void* (*)(std::size_t, std::align_val_t, nothrow_ref)>(S)(size, alignment, tag);
    counted_allocation(block, size);
    return block;
}

// operator delete in its twelve forms.
template <slot S>
void counted_delete(void* block) noexcept
{
    // Counted before the call, while the pointer is still valid to examine; the same order is kept
    // in the other release wrappers.
    counted_release(block);
    original<void (*)(void*)>(S)(block);
}
template <slot S>
void counted_delete_sized(void* block, std::size_t size) noexcept
{
    counted_release(block);
    original<void (*)(void*, std::size_t)>(S)(block, size);
}
template <slot S>
void counted_delete_nothrow(void* block, nothrow_ref tag) noexcept
{
    counted_release(block);
    original<void (*)(void*, nothrow_ref)>(S)(block, tag);
}
template <slot S>
void counted_delete_aligned(void* block, std::align_val_t alignment) noexcept
{
    counted_release(block);
    original<void (*)(void*, std::align_val_t)>(S)(block, alignment);
}
template <slot S>
void counted_delete_sized_aligned(void* block, std::size_t size, std::align_val_t alignment) noexcept
{
    counted_release(block);
    original<void (*)(void*, std::size_t, std::align_val_t)>(S)(block, size, alignment);
}
template <slot S>
void counted_delete_aligned_nothrow(void* block, std::align_val_t alignment, nothrow_ref tag) noexcept
{
    counted_release(block);
    original<void (*)(void*, std::align_val_t, nothrow_ref)>(S)(block, alignment, tag);
}

// The C allocator.
void* counted_malloc(std::size_t size)
{
    void* block = original<void* (*)(std::size_t)>(s_malloc)(size);
    counted_allocation(block, size);
    return block;
}
void* counted_calloc(std::size_t count, std::size_t size)
{
    void* block = original<void* (*)(std::size_t, std::size_t)>(s_calloc)(count, size);
    // The product can wrap around only when the request itself overflows; calloc then returns
    // null, and the null test drops the wrong size.
    counted_allocation(block, count * size);
    return block;
}
// A reallocation gives one block back and obtains another, whether or not it moves.
void* counted_realloc(void* old_block, std::size_t size)
{
    void* block = original<void* (*)(void*, std::size_t)>(s_realloc)(old_block, size);
    // A failed realloc leaves the old block alive, so it is not counted as released. A null result
    // with size 0 is taken as the old block having been freed. Growing a block to 64 bytes adds
    // one release, one allocation and 64 bytes; realloc(nullptr, 64) adds only the allocation, as
    // counted_release() ignores null.
    if (block != nullptr || size == 0)
        counted_release(old_block);
    counted_allocation(block, size);
    return block;
}
void* counted_aligned_alloc(std::size_t alignment, std::size_t size)
{
    void* block = original<void* (*)(std::size_t, std::size_t)>(s_aligned_alloc)(alignment, size);
    counted_allocation(block, size);
    return block;
}
int counted_posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    const int result = original<int (*)(void**, std::size_t, std::size_t)>(s_posix_memalign)(out, alignment, size);
    // Success is told by the result code, not by the pointer: after a failure *out need not hold a
    // block.
    if (result == 0)
        counted_allocation(*out, size);
    return result;
}
void* counted_memalign(std::size_t alignment, std::size_t size)
{
    void* block = original<void* (*)(std::size_t, std::size_t)>(s_memalign)(alignment, size);
    counted_allocation(block, size);
    return block;
}
char* counted_strdup(const char* text)
{
    char* copy = original<char* (*)(const char*)>(s_strdup)(text);
    // The size is no argument here, so it is measured from the copy, terminator included: "abc"
    // counts as 4 bytes. The null test keeps strlen off a failed copy.
    counted_allocation(copy, copy != nullptr ? std::strlen(copy) + 1 : 0);
    return copy;
}
char* counted_strndup(const char* text, std::size_t most)
{
    char* copy = original<char* (*)(const char*, std::size_t)>(s_strndup)(text, most);
    // Measured from the copy because the limit may be larger or smaller than the text: "abcdef"
    // with a limit of 3 counts as 4 bytes, and "ab" with the same limit as 3.
    counted_allocation(copy, copy != nullptr ? std::strlen(copy) + 1 : 0);
    return copy;
}
void counted_free(void* block)
{
    counted_release(block);
    original<void (*)(void*)>(s_free)(block);
}

// Ties a symbol name to its slot and wrapper. In a row for a template wrapper, the slot has to
// equal the template argument, or the wrapper would call through an entry that patch() filled for
// another name.
struct redirect {
    const char* name;
    slot which;
    void* counter;
};

// Names are the mangled symbols as the dynamic symbol table spells them; the "m" is std::size_t as
// unsigned long.
const redirect redirects[] = {
    {"_Znwm", s_new, reinterpret_cast<void*>(&counted_new<s_new>)},
    {"_Znam", s_new_array, reinterpret_cast<void*>(&counted_new<s_new_array>)},
    {"_ZnwmRKSt9nothrow_t", s_new_nothrow, reinterpret_cast<void*>(&counted_new_nothrow<s_new_nothrow>)},
    {"_ZnamRKSt9nothrow_t", s_new_array_nothrow, reinterpret_cast<void*>(&counted_new_nothrow<s_new_array_nothrow>)},
    {"_ZnwmSt11align_val_t", s_new_aligned, reinterpret_cast<void*>(&counted_new_aligned<s_new_aligned>)},
    {"_ZnamSt11align_val_t", s_new_array_aligned, reinterpret_cast<void*>(&counted_new_aligned<s_new_array_aligned>)},
    {"_ZnwmSt11align_val_tRKSt9nothrow_t", s_new_aligned_nothrow,
     reinterpret_cast<void*>(&counted_new_aligned_nothrow<s_new_aligned_nothrow>)},
    {"_ZnamSt11align_val_tRKSt9nothrow_t", s_new_array_aligned_nothrow,
     reinterpret_cast<void*>(&counted_new_aligned_nothrow<s_new_array_aligned_nothrow>)},
    {"_ZdlPv", s_delete, reinterpret_cast<void*>(&counted_delete<s_delete>)},
    {"_ZdaPv", s_delete_array, reinterpret_cast<void*>(&counted_delete<s_delete_array>)},
    {"_ZdlPvm", s_delete_sized, reinterpret_cast<void*>(&counted_delete_sized<s_delete_sized>)},
    {"_ZdaPvm", s_delete_array_sized, reinterpret_cast<void*>(&counted_delete_sized<s_delete_array_sized>)},
    {"_ZdlPvRKSt9nothrow_t", s_delete_nothrow, reinterpret_cast<void*>(&counted_delete_nothrow<s_delete_nothrow>)},
    {"_ZdaPvRKSt9nothrow_t", s_delete_array_nothrow,
     reinterpret_cast<void*>(&counted_delete_nothrow<s_delete_array_nothrow>)},
    {"_ZdlPvSt11align_val_t", s_delete_aligned, reinterpret_cast<void*>(&counted_delete_aligned<s_delete_aligned>)},
    {"_ZdaPvSt11align_val_t", s_delete_array_aligned,
     reinterpret_cast<void*>(&counted_delete_aligned<s_delete_array_aligned>)},
    {"_ZdlPvmSt11align_val_t", s_delete_sized_aligned,
     reinterpret_cast<void*>(&counted_delete_sized_aligned<s_delete_sized_aligned>)},
    {"_ZdaPvmSt11align_val_t", s_delete_array_sized_aligned,
     reinterpret_cast<void*>(&counted_delete_sized_aligned<s_delete_array_sized_aligned>)},
    {"_ZdlPvSt11align_val_tRKSt9nothrow_t", s_delete_aligned_nothrow,
     reinterpret_cast<void*>(&counted_delete_aligned_nothrow<s_delete_aligned_nothrow>)},
    {"_ZdaPvSt11align_val_tRKSt9nothrow_t", s_delete_array_aligned_nothrow,
     reinterpret_cast<void*>(&counted_delete_aligned_nothrow<s_delete_array_aligned_nothrow>)},
    {"malloc", s_malloc, reinterpret_cast<void*>(&counted_malloc)},
    {"calloc", s_calloc, reinterpret_cast<void*>(&counted_calloc)},
    {"realloc", s_realloc, reinterpret_cast<void*>(&counted_realloc)},
    {"aligned_alloc", s_aligned_alloc, reinterpret_cast<void*>(&counted_aligned_alloc)},
    {"posix_memalign", s_posix_memalign, reinterpret_cast<void*>(&counted_posix_memalign)},
    {"memalign", s_memalign, reinterpret_cast<void*>(&counted_memalign)},
    {"strdup", s_strdup, reinterpret_cast<void*>(&counted_strdup)},
    {"strndup", s_strndup, reinterpret_cast<void*>(&counted_strndup)},
    {"free", s_free, reinterpret_cast<void*>(&counted_free)},
};

// Both are 64-bit targets, whose relocations are Elf64_Rela.
#if defined(__x86_64__)
constexpr std::uint32_t jump_slot = R_X86_64_JUMP_SLOT;
// Jump slots serve calls made through the procedure linkage table; this type fills offset-table
// entries that are loaded directly, as when a function's address is taken.
constexpr std::uint32_t global_data = R_X86_64_GLOB_DAT;
constexpr bool supported = true;
#elif defined(__aarch64__)
constexpr std::uint32_t jump_slot = R_AARCH64_JUMP_SLOT;
constexpr std::uint32_t global_data = R_AARCH64_GLOB_DAT;
constexpr bool supported = true;
#else
constexpr std::uint32_t jump_slot = 0;
constexpr std::uint32_t global_data = 0;
// The zero types above only let the code compile; attach() returns on this flag before it compares
// any relocation with them.
constexpr bool supported = false;
#endif

// Whole names are compared, so "_Znwm" does not match "_ZnwmSt11align_val_t". Null means the
// symbol is not an allocator function and its reference stays as it is.
const redirect* redirect_named(const char* name)
{
    for (const redirect& r : redirects)
        if (std::strcmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

// The loader rewrites most addresses of a loaded object's dynamic section to absolute ones;
// one it left as an offset is below the load address.
std::uintptr_t absolute(std::uintptr_t base, std::uintptr_t address)
{
    // With a load address of 0x7f0000000000, 0x3d8 becomes 0x7f00000003d8, while 0x7f00000003d8 is
    // returned unchanged.
    return address < base ? base + address : address;
}

// Points one offset-table slot at its counter; false when the page cannot be made writable.
bool patch(void** slot_address, const redirect& r)
{
    void* bound = *slot_address;
    // Without this test a second attach() could save the wrapper as its own original, and the
    // wrapper would call itself without end.
    if (bound == r.counter)
        return true;   // attached before
    // One name can have several references, for example a jump slot and a directly loaded entry;
    // the first pointer found serves them all.
    if (originals[r.which] == nullptr)
        originals[r.which] = bound;
    const long page = ::sysconf(_SC_PAGESIZE);
    // mprotect needs a page-aligned address. With 4096-byte pages the low 12 bits are cleared, so
    // a slot at 0x5018 gives 0x5000. The loader may have made this page read-only after
    // relocation.
    auto* page_start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(slot_address) & ~std::uintptr_t(page - 1));
    if (::mprotect(page_start, std::size_t(page), PROT_READ | PROT_WRITE) != 0)
        return false;
    // Stored last and atomically, so a thread that calls through the new pointer finds the
    // originals entry already filled.
    __atomic_store_n(slot_address, r.counter, __ATOMIC_SEQ_CST);
    return true;
}

} // namespace

namespace qel_plugin_allocations {

int attach(const void* address_in_plugin, std::string& error)
{
    if (!supported) {
        error = "counting a plug-in's allocations is implemented for x86-64 and AArch64 only";
        return -1;
    }
    Dl_info info{};
    link_map* map = nullptr;
    // RTLD_DL_LINKMAP makes dladdr1 also hand back the loader's link_map, which gives the load
    // address and the dynamic section.
    if (::dladdr1(address_in_plugin, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
        error = "the address given lies in no loaded object";
        return -1;
    }
    const std::uintptr_t base = map->l_addr;
    std::uintptr_t symbols = 0, strings = 0, plt_relocations = 0, relocations = 0;
    std::size_t plt_size = 0, relocations_size = 0;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: symbols = absolute(base, d->d_un.d_ptr); break;
        case DT_STRTAB: strings = absolute(base, d->d_un.d_ptr); break;
        case DT_JMPREL: plt_relocations = absolute(base, d->d_un.d_ptr); break;
        // Table sizes are in bytes, not entries, and are plain values that need no address
        // adjustment.
        case DT_PLTRELSZ: plt_size = d->d_un.d_val; break;
        case DT_RELA: relocations = absolute(base, d->d_un.d_ptr); break;
        case DT_RELASZ: relocations_size = d->d_un.d_val; break;
        default: break;
        }
    }
    if (symbols == 0 || strings == 0) {
        error = std::string(info.dli_fname != nullptr ? info.dli_fname : "the object") + " has no dynamic symbol table";
        return -1;
    }
    const auto* symbol_table = reinterpret_cast<const ElfW(Sym)*>(symbols);
    const auto* string_table = reinterpret_cast<const char*>(strings);
    int redirected = 0;
    const std::pair<std::uintptr_t, std::size_t> tables[] = {{plt_relocations, plt_size}, {relocations, relocations_size}};
    for (const auto& [table, size] : tables) {
        const auto* rela = reinterpret_cast<const ElfW(Rela)*>(table);
        // An object may lack either table; its address is then still 0 and the loop does not run.
        // Elf64_Rela takes 24 bytes, so a size of 240 gives 10 entries.
        for (std::size_t i = 0; table != 0 && i < size / sizeof(ElfW(Rela)); ++i) {
            const auto type = ELF64_R_TYPE(rela[i].r_info);
            // Other relocation types, such as plain pointers stored in data, are left alone.
            if (type != jump_slot && type != global_data)
                continue;
            // The relocation gives a symbol index, and the symbol an offset into the string table.
            // Symbol versions are kept elsewhere, so the name is bare, as in "malloc".
            const char* name = string_table + symbol_table[ELF64_R_SYM(rela[i].r_info)].st_name;
            const redirect* r = redirect_named(name);
            if (r == nullptr)
                continue;
            if (!patch(reinterpret_cast<void**>(base + rela[i].r_offset), *r)) {
                error = std::string("cannot make the offset table of ") + info.dli_fname + " writable: " + std::strerror(errno);
                return -1;
            }
            // References that already pointed at their wrapper count too, so the result can be
            // above zero when nothing changed. Zero means no listed name was referenced.
            ++redirected;
        }
    }
    return redirected;
}

void start()
{
    allocated.store(0);
    released.store(0);
    requested.store(0);
    // Raised after the totals are cleared, so that the clearing cannot wipe out calls of the new
    // run.
    counting.store(true);
}

void stop()
{
    counting.store(false);
}

long allocations() { return allocated.load(); }
long releases() { return released.load(); }
long long bytes_requested() { return requested.load(); }

} // namespace qel_plugin_allocations

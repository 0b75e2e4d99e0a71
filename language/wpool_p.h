#pragma once

// Private to the theme-language library: memory for layer objects, attributes
// and the parts they make on demand (links, children lists, extras, names),
// which a load makes by the ten thousand. Blocks are carved one after another
// from per-thread chunks, so an object and its parts lie side by side; freed
// blocks go to a per-thread list of their size for reuse. Chunks are kept,
// never handed back. Under the address and memory sanitizers every block is an
// ordinary allocation, so they still see each one.

#include <atomic>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define WENDRA_BLOCK_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define WENDRA_BLOCK_POOLS 0
#endif
#endif
#ifndef WENDRA_BLOCK_POOLS
#define WENDRA_BLOCK_POOLS 1
#endif

namespace Wendra::detail {

// Hands out consecutive pieces of the current chunk. Once every block is
// free again the arena starts over from its first chunk, so the next tree
// lies in order, as in a fresh process, instead of wherever the blocks of
// the last one were.
class Arena {
public:
    static void* carve(std::size_t size)
    {
        Arena& arena = local();
        if (static_cast<std::size_t>(arena.end_ - arena.next_) < size)
            arena.next_chunk();
        void* piece = arena.next_;
        arena.next_ += size;
        return piece;
    }

    // Only when none of its blocks is in use.
    static void start_over()
    {
        Arena& arena = local();
        arena.current_ = nullptr;
        arena.next_ = arena.end_ = nullptr;
    }

    static constexpr std::size_t alignment = alignof(std::max_align_t);

private:
    static constexpr std::size_t chunk_size = 256 * 1024;

    struct Chunk {
        Chunk* next;
    };
    static constexpr std::size_t header = (sizeof(Chunk) + alignment - 1) / alignment * alignment;

    static Arena& local()
    {
        thread_local Arena arena;
        return arena;
    }

    // Moves on to the chunk after the current one, made when there is none.
    void next_chunk()
    {
        Chunk*& following = current_ ? current_->next : first_;
        if (!following) {
            following = static_cast<Chunk*>(::operator new(chunk_size, std::align_val_t(alignment)));
            *following = Chunk{nullptr};
        }
        current_ = following;
        next_ = reinterpret_cast<char*>(current_) + header;
        end_ = reinterpret_cast<char*>(current_) + chunk_size;
    }

    Chunk* first_ = nullptr;
    Chunk* current_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// Blocks in size classes of eight bytes, up to a limit; freed blocks wait in
// a per-thread list of their class. Blocks are aligned to eight bytes, which
// is all the library's objects and parts need (checked where they are made).
// A thread counts the blocks it hands out and takes back; when all are back
// and no other thread ever took blocks from the pools (so none of the blocks
// it took back can be another's), its lists and arena start over.
class BlockPool {
public:
    static constexpr std::size_t largest = 512;
    static constexpr std::size_t granule = 8;

    static bool pooled(std::size_t size) { return WENDRA_BLOCK_POOLS && size > 0 && size <= largest; }

    static void* allocate(std::size_t size)
    {
        State& state = local();
        if (!state.counted) {
            state.counted = true;
            threads().fetch_add(1, std::memory_order_relaxed);
        }
        ++state.outstanding;
        Free*& free = state.lists[class_of(size)];
        if (Free* block = free) {
            free = block->next;
            // Reused blocks are cold; the next one is asked for soon.
            if (free)
                __builtin_prefetch(free, 1);
            return block;
        }
        return Arena::carve(class_of(size) * granule);
    }

    static void release(void* pointer, std::size_t size)
    {
        State& state = local();
        Free*& free = state.lists[class_of(size)];
        auto* block = static_cast<Free*>(pointer);
        block->next = free;
        free = block;
        // Blocks taken here and released elsewhere keep the count above zero.
        if (--state.outstanding == 0 && threads().load(std::memory_order_relaxed) == 1)
            start_over(state);
    }

private:
    struct Free {
        Free* next;
    };
    static constexpr std::size_t classes = largest / granule + 1;
    struct State {
        Free* lists[classes] = {};
        std::size_t outstanding = 0;
        bool counted = false;  // among the threads that took blocks
    };

    static std::size_t class_of(std::size_t size) { return (size + granule - 1) / granule; }

    static State& local()
    {
        thread_local State state;
        return state;
    }

    static std::atomic<std::size_t>& threads()
    {
        static std::atomic<std::size_t> count{0};
        return count;
    }

    static void start_over(State& state)
    {
        for (Free*& list : state.lists)
            list = nullptr;
        Arena::start_over();
    }
};

// Allocation functions for the library's objects and their private parts.
// The sized release must get the size that was allocated.
inline void* pool_allocate(std::size_t size)
{
    return BlockPool::pooled(size) ? BlockPool::allocate(size) : ::operator new(size);
}

inline void pool_release(void* pointer, std::size_t size)
{
    if (BlockPool::pooled(size))
        BlockPool::release(pointer, size);
    else
        ::operator delete(pointer);
}

// Base of a private part that takes its memory from the pools.
template <typename T>
struct PoolAllocated {
    static void* operator new(std::size_t size)
    {
        static_assert(alignof(T) <= BlockPool::granule);
        return pool_allocate(size);
    }
    static void operator delete(void* pointer, std::size_t size) { pool_release(pointer, size); }
};

} // namespace Wendra::detail

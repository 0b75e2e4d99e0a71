#pragma once

// Private to the theme-language library: fixed-size blocks for the private
// parts of layer objects and attributes, which a load makes by the ten
// thousand. A block is taken from a per-thread free list or carved from a
// chunk; chunks are kept for reuse, never handed back. Under the address and
// memory sanitizers every block is an ordinary allocation, so they still see
// each one.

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

template <std::size_t Size, std::size_t Align>
class BlockPool {
public:
    static void* allocate()
    {
        Lists& lists = local();
        if (Block* block = lists.free) {
            lists.free = block->next;
            return block;
        }
        if (lists.carved == lists.end) {
            lists.carved = static_cast<Block*>(::operator new(sizeof(Block) * chunk_blocks, std::align_val_t(alignof(Block))));
            lists.end = lists.carved + chunk_blocks;
        }
        return lists.carved++;
    }

    static void release(void* pointer)
    {
        Lists& lists = local();
        auto* block = static_cast<Block*>(pointer);
        block->next = lists.free;
        lists.free = block;
    }

private:
    union Block {
        Block* next;
        alignas(Align) unsigned char bytes[Size];
    };
    struct Lists {
        Block* free = nullptr;
        Block* carved = nullptr;
        Block* end = nullptr;
    };
    static constexpr std::size_t chunk_blocks = (64 * 1024) / sizeof(Block);

    static Lists& local()
    {
        thread_local Lists lists;
        return lists;
    }
};

// Base of a private part that takes its memory from a pool.
template <typename T>
struct PoolAllocated {
    static void* operator new(std::size_t size)
    {
        if (!WENDRA_BLOCK_POOLS || size != sizeof(T))
            return ::operator new(size);
        return BlockPool<sizeof(T), alignof(T)>::allocate();
    }
    static void operator delete(void* pointer, std::size_t size)
    {
        if (!WENDRA_BLOCK_POOLS || size != sizeof(T)) {
            ::operator delete(pointer);
            return;
        }
        BlockPool<sizeof(T), alignof(T)>::release(pointer);
    }
};

} // namespace Wendra::detail

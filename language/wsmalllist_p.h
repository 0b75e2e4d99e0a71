#pragma once

// Private to the theme-language library: a list of pointers that keeps its
// first entries in place, for the short snapshots of children that the tree
// walks take (most objects have a handful of children).

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Wendra::detail {

template <typename T, std::size_t N = 16>
class SmallList {
public:
    void push_back(T* value)
    {
        if (size_ < N) {
            local_[size_++] = value;
            return;
        }
        if (size_ == N)
            spilled_.assign(local_, local_ + N);
        spilled_.push_back(value);
        ++size_;
    }

    T** begin() { return size_ <= N ? local_ : spilled_.data(); }
    T** end() { return begin() + size_; }
    std::size_t size() const { return size_; }
    void resize_down(std::size_t size)
    {
        if (size_ > N)
            spilled_.resize(size);
        size_ = size;
        if (size_ <= N && !spilled_.empty()) {
            std::copy(spilled_.begin(), spilled_.begin() + static_cast<std::ptrdiff_t>(size_), local_);
            spilled_.clear();
        }
    }

private:
    T* local_[N];
    std::vector<T*> spilled_;
    std::size_t size_ = 0;
};

} // namespace Wendra::detail

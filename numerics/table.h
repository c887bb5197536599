// The model's fixed-size tables: row-major arrays of doubles whose dimensions
// are part of the type. flat() is the one place the storage order is written
// (the last index fastest); every lookup goes through it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace kestrune {

// An allocator whose elements start uninitialised, so that a large table can
// be filled by many threads at once instead of by the one that allocates it.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Marks a table made without storage, allocated later by allocateUninitialised().
struct Unallocated {};
inline constexpr Unallocated kUnallocated{};

template <int... Dims>
class Table {
public:
    static constexpr int kRank = sizeof...(Dims);
    static constexpr std::array<int, kRank> kDims{Dims...};
    static constexpr std::size_t kSize = (static_cast<std::size_t>(Dims) * ...);

    // Every element zero.
    Table() : data_(kSize, 0.0) {}
    // No storage until allocateUninitialised(): for the large tables, whose
    // pages the threads that fill them should touch first.
    explicit Table(Unallocated) {}
    // Storage for every element, the values unset until written.
    void allocateUninitialised() { data_.resize(kSize); }

    template <typename... I>
        requires(sizeof...(I) == kRank)
    double& operator()(I... idx) {
        return data_[flat(static_cast<int>(idx)...)];
    }
    template <typename... I>
        requires(sizeof...(I) == kRank)
    double operator()(I... idx) const {
        return data_[flat(static_cast<int>(idx)...)];
    }
    // The element at offset().
    double& operator[](std::size_t at) { return data_[at]; }
    double operator[](std::size_t at) const { return data_[at]; }
    // The innermost row at the leading indices.
    template <typename... I>
        requires(sizeof...(I) == kRank - 1)
    double* row(I... idx) {
        return data_.data() + flat(static_cast<int>(idx)..., 0);
    }
    template <typename... I>
        requires(sizeof...(I) == kRank - 1)
    const double* row(I... idx) const {
        return data_.data() + flat(static_cast<int>(idx)..., 0);
    }

    double* data() { return data_.data(); }
    const double* data() const { return data_.data(); }
    double* begin() { return data_.data(); }
    double* end() { return data_.data() + data_.size(); }
    const double* begin() const { return data_.data(); }
    const double* end() const { return data_.data() + data_.size(); }
    static constexpr std::size_t size() { return kSize; }

    // Position of an element in data(): for pointer arithmetic in hot loops
    // and for side arrays laid out like the table.
    static constexpr std::size_t offset(const std::array<int, kRank>& idx) {
        return [&]<std::size_t... K>(std::index_sequence<K...>) {
            return flat(idx[K]...);
        }(std::make_index_sequence<kRank>{});
    }
    // Elements between consecutive values of index k.
    static constexpr std::size_t stride(int k) {
        std::size_t s = 1;
        for (int j = kRank - 1; j > k; --j) s *= static_cast<std::size_t>(kDims[j]);
        return s;
    }

private:
    // The storage order itself: each index in turn scales what the earlier
    // ones give by its dimension, the last index fastest. Written out as one
    // expression so that lookups in hot loops compile to plain arithmetic.
    template <typename... I>
    static constexpr std::size_t flat(I... idx) {
        std::size_t o = 0;
        ((o = o * static_cast<std::size_t>(Dims) + static_cast<std::size_t>(idx)), ...);
        return o;
    }

    std::vector<double, UninitialisedAllocator<double>> data_;
};

}  // namespace kestrune

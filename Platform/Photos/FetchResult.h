/*
 * Wraps a vector of fetched objects that is filled once at construction and then only read, by
 * index, by range-for, or as first and last values. The count is an int, so indexes are checked
 * against it as ints.
 */
#pragma once
// The answer of a fetch: an ordered, immutable list of library objects.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Photos {

template <class T> class FetchResult {
public:
    FetchResult() = default;
    explicit FetchResult(std::vector<T> objects) : objects_(std::move(objects)) {}

    int count() const { return static_cast<int>(objects_.size()); }
    bool empty() const { return objects_.empty(); }
    // Throws std::out_of_range for an index outside 0 ..< count().
    const T& objectAt(int index) const
    {
        // Negative indexes are rejected here rather than wrapping to a huge size_t in the cast
        // below.
        if (index < 0 || index >= count()) {
            throw std::out_of_range("fetch result has no object at index " + std::to_string(index));
        }
        return objects_[static_cast<std::size_t>(index)];
    }
    std::optional<T> firstObject() const { return objects_.empty() ? std::nullopt : std::optional<T>(objects_.front()); }
    std::optional<T> lastObject() const { return objects_.empty() ? std::nullopt : std::optional<T>(objects_.back()); }
    auto begin() const { return objects_.begin(); }
    auto end() const { return objects_.end(); }
    const std::vector<T>& objects() const { return objects_; }

private:
    std::vector<T> objects_;
};

} // namespace Photos

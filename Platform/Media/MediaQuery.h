#pragma once
// Queries over the shared music library. Without the user's permission (LibraryAuthorization)
// every query has no items.
#include "MediaItem.h"

#include <any>
#include <string>
#include <vector>

namespace Media {

// "Property equals value". Values compare by type and content: PersistentID, std::string and
// double are supported; a value of another type matches nothing.
class MediaPropertyPredicate {
public:
    MediaPropertyPredicate(std::string property, std::any value);

    const std::string& property() const { return property_; }
    const std::any& value() const { return value_; }
    bool matches(const MediaItem& item) const;

private:
    std::string property_;
    std::any value_;
};

class MediaQuery {
public:
    // A general query: every media item of the library.
    MediaQuery() = default;
    // The songs query: every song of the library.
    static MediaQuery songs();

    void addFilterPredicate(MediaPropertyPredicate predicate);
    const std::vector<MediaPropertyPredicate>& filterPredicates() const { return predicates_; }

    // The matching items in library order (the library is scanned on first use).
    std::vector<MediaItemPtr> items() const;

private:
    std::vector<MediaPropertyPredicate> predicates_;
};

} // namespace Media

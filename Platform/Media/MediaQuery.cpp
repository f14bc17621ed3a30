/*
 * Filters the shared library's items by equality predicates, and an item must meet all of them;
 * without authorization every query is empty.
 */
#include "MediaQuery.h"

#include "Authorization.h"
#include "MusicLibrary.h"

namespace Media {

namespace {

// True only when both values hold exactly T and are equal, so a double 180.0 never equals an int
// 180.
template <class T> bool equalAs(const std::any& a, const std::any& b)
{
    const T* left = std::any_cast<T>(&a);
    const T* right = std::any_cast<T>(&b);
    return left && right && *left == *right;
}

} // namespace

MediaPropertyPredicate::MediaPropertyPredicate(std::string property, std::any value)
    : property_(std::move(property)), value_(std::move(value))
{
}

bool MediaPropertyPredicate::matches(const MediaItem& item) const
{
    // Reading playbackDuration this way can run the item's duration loader.
    const std::any actual = item.valueForProperty(property_);
    return equalAs<PersistentID>(actual, value_) || equalAs<std::string>(actual, value_) ||
           equalAs<double>(actual, value_);
}

MediaQuery MediaQuery::songs()
{
    // Every item of this library is a song; the two queries differ only in name.
    return MediaQuery();
}

void MediaQuery::addFilterPredicate(MediaPropertyPredicate predicate)
{
    predicates_.push_back(std::move(predicate));
}

std::vector<MediaItemPtr> MediaQuery::items() const
{
    if (LibraryAuthorization::status() != AuthorizationStatus::Authorized) {
        return {};
    }
    std::vector<MediaItemPtr> all = MusicLibrary::shared().items();
    // With no predicates the library's vector is returned unfiltered.
    if (predicates_.empty()) {
        return all;
    }
    std::vector<MediaItemPtr> matching;
    for (auto& item : all) {
        bool ok = true;
        for (const auto& predicate : predicates_) {
            if (!predicate.matches(*item)) {
                ok = false;
                break;
            }
        }
        if (ok) {
            // Moving out is harmless, because all is this call's own vector and is discarded
            // afterwards.
            matching.push_back(std::move(item));
        }
    }
    return matching;
}

} // namespace Media

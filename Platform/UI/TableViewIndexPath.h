#pragma once
// A position in a list: a section and a row (tables) or an item (collections).
#include <compare>

namespace UI {

struct IndexPath {
    int section = 0;
    int row = 0;

    IndexPath() = default;
    IndexPath(int section, int row) : section(section), row(row) {}
    static IndexPath forRow(int row, int section) { return {section, row}; }
    static IndexPath forItem(int item, int section) { return {section, item}; }
    // Collections call the row an item.
    int item() const { return row; }

    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

} // namespace UI

#pragma once
// Cell reuse for the scrolling lists (tables and collections): a pool of cells scrolled out of
// view, kept by reuse identifier and made by registered factories when the pool has none, and the
// bookkeeping of the cells now shown, keyed by index path.
#include "Platform/Foundation/Log.h"
#include "Platform/UI/TableViewIndexPath.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace UI {

template <class Cell> class ReusableCellPool {
public:
    using Factory = std::function<std::shared_ptr<Cell>()>;

    void registerFactory(const std::string& identifier, Factory factory) { factories_[identifier] = std::move(factory); }

    // A pooled cell (after prepareForReuse), or null when none is kept under `identifier`.
    std::shared_ptr<Cell> takePooled(const std::string& identifier)
    {
        auto& pool = pool_[identifier];
        if (pool.empty()) return nullptr;
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }

    // A pooled cell or a new one from the factory registered under `identifier` (given that
    // identifier); null, with a console line, when nothing is registered under it.
    std::shared_ptr<Cell> dequeue(const std::string& identifier)
    {
        if (auto cell = takePooled(identifier)) return cell;
        auto it = factories_.find(identifier);
        if (it == factories_.end() || !it->second) {
            Foundation::log("Unable to dequeue a cell with identifier " + identifier +
                            ": no prototype is registered under it");
            return nullptr;
        }
        auto cell = it->second();
        if (cell) cell->setReuseIdentifier(identifier);
        return cell;
    }

    // Keeps `cell` for reuse under `identifier`.
    void put(const std::string& identifier, std::shared_ptr<Cell> cell) { pool_[identifier].push_back(std::move(cell)); }

    // Takes back a cell that left the view: out of its superview, no longer highlighted, and kept
    // under its own reuse identifier (a cell without one is let go).
    void recycle(const std::shared_ptr<Cell>& cell)
    {
        cell->removeFromSuperview();
        cell->setHighlighted(false);
        if (!cell->reuseIdentifier().empty()) put(cell->reuseIdentifier(), cell);
    }

private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<Cell>>> pool_;
};

// The cells now shown, by index path.
template <class Cell> using VisibleCells = std::map<IndexPath, std::shared_ptr<Cell>>;

template <class Cell> std::vector<std::shared_ptr<Cell>> cellsOf(const VisibleCells<Cell>& visible)
{
    std::vector<std::shared_ptr<Cell>> out;
    for (auto& [ip, cell] : visible) out.push_back(cell);
    return out;
}

template <class Cell> std::vector<IndexPath> indexPathsOf(const VisibleCells<Cell>& visible)
{
    std::vector<IndexPath> out;
    for (auto& [ip, cell] : visible) out.push_back(ip);
    return out;
}

template <class Cell> std::optional<IndexPath> indexPathOf(const VisibleCells<Cell>& visible, const Cell& cell)
{
    for (auto& [ip, c] : visible) {
        if (c.get() == &cell) return ip;
    }
    return std::nullopt;
}

// Highlights (or not) the cell shown at `ip`, if one is.
template <class Cell> void setHighlightedAt(const VisibleCells<Cell>& visible, const IndexPath& ip, bool highlighted)
{
    if (auto it = visible.find(ip); it != visible.end()) it->second->setHighlighted(highlighted);
}

// Ends the press on the cell at `pressed`, if one was pressed: unhighlights that cell, clears
// `pressed` and hands back where the press was.
template <class Cell>
std::optional<IndexPath> endPress(const VisibleCells<Cell>& visible, std::optional<IndexPath>& pressed)
{
    auto ip = std::exchange(pressed, std::nullopt);
    if (ip) setHighlightedAt(visible, *ip, false);
    return ip;
}

// Drops from `visible` the cells whose index path `leaves` picks, handing each to `release`
// after it is out of the map.
template <class Cell, class Leaves, class Release>
void releaseCellsIf(VisibleCells<Cell>& visible, Leaves leaves, Release release)
{
    for (auto it = visible.begin(); it != visible.end();) {
        if (leaves(it->first)) {
            auto cell = it->second;
            it = visible.erase(it);
            release(cell);
        } else {
            ++it;
        }
    }
}

} // namespace UI

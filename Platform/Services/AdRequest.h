#pragma once
// One ad request. House ads need nothing from it; it exists so each load is made with a fresh
// request, as the advertising placements do, and so keywords can be given for the trace.
#include <string>
#include <vector>

namespace Services {

struct AdRequest {
    static AdRequest request() { return {}; }
    std::vector<std::string> keywords;
};

} // namespace Services

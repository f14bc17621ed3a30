/*
 * Holds one atomic errno per FileCall, indexed by the enumerator's value and zero until a test
 * sets it. Each slot stands alone, so relaxed loads and stores suffice.
 */
#include "Platform/Foundation/RefusedFileCalls.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace Foundation {

namespace {

std::array<std::atomic<int>, 4>& refusals()
{
    static std::array<std::atomic<int>, 4> errors{};
    return errors;
}

} // namespace

int refusedFileCall(FileCall call)
{
    return refusals()[static_cast<std::size_t>(call)].load(std::memory_order_relaxed);
}

void setFileCallRefusedForTesting(FileCall call, int error)
{
    refusals()[static_cast<std::size_t>(call)].store(error, std::memory_order_relaxed);
}

} // namespace Foundation

// The iso-line sample buffers.
#include "view/view.h"

#include <algorithm>
#include <new>

namespace {

// Largest buffer the tests let IsoLineAllocate grant (0: no limit of ours),
// so that the memory-short paths can be walked on a machine with plenty.
int AllocationLimit = 0;

}  // namespace

bool IsoLineAllocate(IsoLine& line, int samples)
{
    try {
        if (AllocationLimit > 0 && samples > AllocationLimit)
            throw std::bad_alloc();
        IsoLine fresh(static_cast<std::size_t>(samples > 0 ? samples : 0));
        line.swap(fresh);
        return true;
    } catch (const std::bad_alloc&) {
        line.clear();
        line.shrink_to_fit();
        return false;
    }
}

int IsoLineSizeTables(IsoLineTable& uLines, IsoLineTable& vLines, int count, int samples)
{
    // Every line is let go first, so that the old buffers are given back
    // before the new ones are asked for.
    for (std::size_t i = 0; i < IsoLineTableSize; ++i) {
        IsoLine().swap(uLines[i]);
        IsoLine().swap(vLines[i]);
    }
    const int pairs = std::clamp(count, 0, IsoLineTableSize);
    for (int i = 0; i < pairs; ++i) {
        const std::size_t q = static_cast<std::size_t>(i);
        if (!IsoLineAllocate(uLines[q], samples) || !IsoLineAllocate(vLines[q], samples)) {
            for (std::size_t k = 0; k <= q; ++k) {
                IsoLine().swap(uLines[k]);
                IsoLine().swap(vLines[k]);
            }
            return i;
        }
    }
    return pairs;
}

void IsoLineSetAllocationLimit(int samples)
{
    AllocationLimit = samples > 0 ? samples : 0;
}

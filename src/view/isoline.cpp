// The iso-line sample buffers.
#include "view/view.h"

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

void IsoLineSetAllocationLimit(int samples)
{
    AllocationLimit = samples > 0 ? samples : 0;
}

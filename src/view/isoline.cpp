// The iso-line sample buffers.
#include "view/view.h"

#include <new>

bool IsoLineAllocate(IsoLine& line, int samples)
{
    try {
        IsoLine fresh(static_cast<std::size_t>(samples > 0 ? samples : 0));
        line.swap(fresh);
        return true;
    } catch (const std::bad_alloc&) {
        line.clear();
        line.shrink_to_fit();
        return false;
    }
}

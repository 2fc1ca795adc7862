// Hands out a network's weights layer by layer and never past the table's end.
#ifndef ZEDI_WEIGHTCURSOR_H
#define ZEDI_WEIGHTCURSOR_H
#include "../layers/MLTypes.h"

#include <cstddef>

class WeightCursor {
public:
    explicit WeightCursor(const ml_weight_table &table) : table_(table) {}

    // The next n values, or null when the table holds fewer.
    const int32_t *take(size_t n)
    {
        if (table_.values == nullptr || n > table_.count - used_)
            return nullptr;
        const int32_t *p = table_.values + used_;
        used_ += n;
        return p;
    }

    size_t used() const { return used_; }

private:
    const ml_weight_table &table_;
    size_t used_ = 0;
};

#endif

// Compile-time construction of hand-built weight tables: layers are laid out
// in network order and individual taps, weights and biases are set by name.
#ifndef ZEDI_TABLEBUILDER_H
#define ZEDI_TABLEBUILDER_H
#include <array>
#include <cstddef>
#include <cstdint>

namespace weights {

constexpr int32_t kOne = 65536;       // 1.0 in weight units
constexpr int32_t kFull = 65280;      // bias that yields activation 255
enum Tap { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight };

template <size_t N>
class TableBuilder {
public:
    struct Conv {
        size_t base;
        int ic, oc, k;
    };
    struct Fc {
        size_t base;
        int in, out;
    };

    constexpr Conv conv(int ic, int oc, int k = 9)
    {
        Conv c{pos_, ic, oc, k};
        pos_ += size_t(oc) * (size_t(ic) * size_t(k) + 1);
        return c;
    }
    constexpr Fc fc(int in, int out)
    {
        Fc f{pos_, in, out};
        pos_ += size_t(out) * (size_t(in) + 1);
        return f;
    }
    constexpr void tap(const Conv &c, int o, int i, int t, int32_t v)
    {
        v_[c.base + (size_t(o) * size_t(c.ic) + size_t(i)) * size_t(c.k) + size_t(t)] = v;
    }
    constexpr void bias(const Conv &c, int o, int32_t v) { v_[c.base + size_t(c.oc) * size_t(c.ic) * size_t(c.k) + size_t(o)] = v; }
    constexpr void weight(const Fc &f, int o, int j, int32_t v) { v_[f.base + size_t(o) * size_t(f.in) + size_t(j)] = v; }
    constexpr void bias(const Fc &f, int o, int32_t v) { v_[f.base + size_t(f.out) * size_t(f.in) + size_t(o)] = v; }

    constexpr size_t used() const { return pos_; }
    constexpr const std::array<int32_t, N> &values() const { return v_; }

private:
    std::array<int32_t, N> v_{};
    size_t pos_ = 0;
};

}  // namespace weights

#endif

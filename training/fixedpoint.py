"""The host algorithm's fixed-point network conventions, for exporting and
checking trained weights.

Activations are whole numbers on the pixel scale (0..255 and beyond),
weights are stored times 2^16 and biases times 2^8. A layer sums
(bias << 8) + sum(activation * weight) in wrapping 32-bit arithmetic and
finishes with (sum + 32768) >> 16 for positive sums, 0 otherwise. Conv
weights are laid out [out][in][3x3 row by row], then the out biases."""
import numpy as np

WEIGHT_ONE = 65536
BIAS_ONE = 256
INT32_MIN = -(1 << 31)
INT32_MAX = (1 << 31) - 1


def quantise_conv(weight, bias):
    """Float conv weight [oc, ic, k, k] and bias [oc] -> int32 values."""
    w = np.rint(np.asarray(weight, dtype=np.float64) * WEIGHT_ONE).astype(np.int64)
    b = np.rint(np.asarray(bias, dtype=np.float64) * BIAS_ONE).astype(np.int64)
    values = np.concatenate([w.reshape(-1), b.reshape(-1)])
    if values.min() < INT32_MIN or values.max() > INT32_MAX:
        raise ValueError("a weight does not fit 32 bits")
    return values


class Int32Watch:
    """Tracks the largest magnitude a layer sum reaches, so an export whose
    sums would wrap in 32 bits is caught before it ships."""

    def __init__(self):
        self.peak = 0

    def see(self, sums):
        self.peak = max(self.peak, int(np.abs(sums).max(initial=0)))

    def ok(self):
        return self.peak <= INT32_MAX


def conv3x3_valid(planes, values, ic, oc, watch):
    """One 3x3 layer over the centres of int64 planes [ic, h, w]; returns
    [oc, h-2, w-2] finished activations."""
    n_w = oc * ic * 9
    w = values[:n_w].reshape(oc, ic, 3, 3)
    b = values[n_w:n_w + oc]
    _, h, wd = planes.shape
    out = np.zeros((oc, h - 2, wd - 2), dtype=np.int64)
    for o in range(oc):
        s = np.full((h - 2, wd - 2), b[o] << 8, dtype=np.int64)
        for i in range(ic):
            for r in range(3):
                for c in range(3):
                    s += planes[i, r:r + h - 2, c:c + wd - 2] * w[o, i, r, c]
        watch.see(s)
        out[o] = np.where(s <= 0, 0, (s + 32768) >> 16)
    return out


def conv_batch(planes, values, ic, oc, watch, kernel=3):
    """A kernel x kernel layer over the centres of a batch: int64 planes
    [n, ic, h, w] -> [n, oc, h-kernel+1, w-kernel+1]. Pad the planes by
    kernel // 2 for a same-size layer. Weights [out][in][taps row by row],
    then the out biases."""
    taps = kernel * kernel
    n_w = oc * ic * taps
    w = values[:n_w].reshape(oc, ic, kernel, kernel)
    b = values[n_w:n_w + oc]
    n, _, h, wd = planes.shape
    oh, ow = h - kernel + 1, wd - kernel + 1
    out = np.zeros((n, oc, oh, ow), dtype=np.int64)
    for o in range(oc):
        s = np.full((n, oh, ow), b[o] << 8, dtype=np.int64)
        for i in range(ic):
            for r in range(kernel):
                for c in range(kernel):
                    if w[o, i, r, c]:
                        s += planes[:, i, r:r + oh, c:c + ow] * w[o, i, r, c]
        watch.see(s)
        out[:, o] = np.where(s <= 0, 0, (s + 32768) >> 16)
    return out


def conv3x3_batch(planes, values, ic, oc, watch):
    """conv3x3_valid over a batch: int64 planes [n, ic, h, w] ->
    [n, oc, h-2, w-2]. Pad the planes by one for a same-size layer."""
    return conv_batch(planes, values, ic, oc, watch, kernel=3)


def conv3x3_same_batch(planes, values, ic, oc, watch, stride=1):
    """A same-size 3x3 layer (zero border of one) with stride 1 or 2: window
    (y, x) of the output is centred on input (stride*y, stride*x), so a
    stride-2 layer gives ceil(h/2) x ceil(w/2)."""
    padded = np.pad(planes, ((0, 0), (0, 0), (1, 1), (1, 1)))
    return conv_batch(padded, values, ic, oc, watch)[:, :, ::stride, ::stride]


def halve_blocks(blocks):
    """The 2 x 2 means of [n, 2h, 2w] blocks as the detector takes them:
    (a + b + c + d + 2) // 4."""
    return (blocks[:, 0::2, 0::2] + blocks[:, 0::2, 1::2] + blocks[:, 1::2, 0::2] + blocks[:, 1::2, 1::2] + 2) // 4


def pool2_batch(a, ceil=False):
    """2 x 2 max pooling of [n, c, h, w], rounding the size down (or up:
    a last odd row or column is taken as it is)."""
    if ceil:
        n, c, h, w = a.shape
        a = np.pad(a, ((0, 0), (0, 0), (0, h % 2), (0, w % 2)), mode="edge")
    n, c, h, w = a.shape
    a = a[:, :, :h // 2 * 2, :w // 2 * 2]
    return a.reshape(n, c, h // 2, 2, w // 2, 2).max(axis=(3, 5))


def flatten_channels_fastest(a):
    """The layers' flatten: element (y, x) of plane p goes to (y*w + x)*c + p."""
    return a.transpose(0, 2, 3, 1).reshape(len(a), -1)


def fc_batch(v, values, n_in, n_out, watch, input_major=False):
    """Fully connected layer on int64 [n, n_in]: each term (x*w + 128) >> 8,
    summed onto the bias, the sum >> 8. Weights row by row per output, or
    (input_major) output fastest; the biases follow them."""
    w = values[:n_in * n_out]
    w = w.reshape(n_in, n_out).T if input_major else w.reshape(n_out, n_in)
    b = values[n_in * n_out:n_in * n_out + n_out]
    out = np.zeros((len(v), n_out), dtype=np.int64)
    for o in range(n_out):
        prod = v * w[o][None, :]
        watch.see(prod)
        acc = b[o] + ((prod + 128) >> 8).sum(axis=1)
        watch.see(acc)
        out[:, o] = acc >> 8
    return out


def table_source(generator, name, values, header_lines):
    """C++ source of a generated table: the do-not-edit line naming the
    script, the header lines as comments, and the values as a static int32
    array, twelve to a line."""
    out = [f"// Generated by {generator}; do not edit.\n"]
    out += [f"// {line}\n" for line in header_lines]
    out.append(f"static const int32_t {name}[{len(values)}] = {{\n")
    for i in range(0, len(values), 12):
        out.append("    " + ", ".join(str(int(v)) for v in values[i:i + 12]) + ",\n")
    out.append("};\n")
    return "".join(out)

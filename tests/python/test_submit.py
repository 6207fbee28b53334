"""submit on the `copy` net, whose output is exactly what reached blob "1"."""
import sys

import numpy as np
import pytest

import Zarnik_CPU

SHAPE = (1, 3, 112, 112)
DTYPE_MESSAGE = "Incorrect array dtype, expecting float32"
SHAPE_MESSAGE = "Incorrect input shape, expecting {1, 3, 112, 112}"


@pytest.fixture(scope="module")
def predictor():
    return Zarnik_CPU.Predictor()


def reference():
    return np.random.default_rng(7).standard_normal(SHAPE).astype(np.float32)


class NdarraySubclass(np.ndarray):
    pass


def unaligned(values):
    raw = np.empty(values.nbytes + 1, np.uint8)
    view = raw[1:].view(np.float32).reshape(SHAPE)
    view[...] = values
    assert view.ctypes.data % 4 != 0
    return view


def read_only(values):
    copy = values.copy()
    copy.flags.writeable = False
    return copy


def huge_stride(values):
    # The four planes lie far apart in one large buffer.
    big = np.zeros((1, 3, 112, 112 * 64), np.float32)
    big[..., ::64] = values
    return big[..., ::64]


def byte_strided(step):
    """Elements `step` bytes apart from an odd address: unaligned, and overlapping below 4."""
    def layout(values):
        raw = np.random.default_rng(9).bytes(values.size * step + 8)
        return np.ndarray(SHAPE, np.float32, raw, offset=1,
                          strides=(3 * 112 * 112 * step, 112 * 112 * step, 112 * step, step))
    return layout


def stride_on_the_unit_axis(stride):
    # Axis 0 has one index, so its stride is never stepped: no product of it may be formed.
    return lambda v: np.lib.stride_tricks.as_strided(v.copy(), SHAPE, (stride,) + v.strides[1:])


LAYOUTS = {
    "c-contiguous": lambda v: v,
    "fortran": lambda v: np.asfortranarray(v),
    "transposed": lambda v: np.ascontiguousarray(v.transpose(3, 2, 1, 0)).transpose(3, 2, 1, 0),
    "negative-strides": lambda v: np.ascontiguousarray(v[:, ::-1, ::-1, ::-1])[:, ::-1, ::-1, ::-1],
    "zero-strides": lambda v: np.broadcast_to(v[:, :, :1, :], SHAPE),
    "huge-strides": huge_stride,
    "unaligned": unaligned,
    "read-only": read_only,
    "subclass": lambda v: v.copy().view(NdarraySubclass),
    "odd-byte-strides": byte_strided(5),
    "overlapping-elements": byte_strided(2),
    "unit-axis-stride-2**62": stride_on_the_unit_axis(2**62),
    "unit-axis-stride--2**62": stride_on_the_unit_axis(-2**62),
    # One float read for every element: reading as if contiguous would run 150 KB past it.
    "zero-strides-over-one-float": lambda v: np.lib.stride_tricks.as_strided(
        v.ravel()[:1].copy(), SHAPE, (0, 0, 0, 0)),
}


@pytest.mark.parametrize("layout", LAYOUTS, ids=list(LAYOUTS))
def test_every_layout_gives_the_values_in_row_major_order(predictor, layout):
    values = reference()
    array = LAYOUTS[layout](values)
    before = array.copy()
    expected = np.ascontiguousarray(array)
    result = predictor.submit(array)
    assert result.tobytes() == expected.tobytes()
    np.testing.assert_array_equal(array, before)


def test_result_is_a_new_owning_row_major_float32_array(predictor):
    first = predictor.submit(reference())
    second = predictor.submit(reference())
    for result in (first, second):
        assert type(result) is np.ndarray
        assert result.dtype == np.dtype(np.float32) and result.dtype.isnative
        assert result.shape == SHAPE
        assert result.strides == (3 * 112 * 112 * 4, 112 * 112 * 4, 112 * 4, 4)
        assert result.flags.owndata and result.flags.writeable and result.base is None
    assert not np.shares_memory(first, second)
    first[...] = 0
    np.testing.assert_array_equal(second, reference())


def test_subclass_input_gives_a_plain_ndarray(predictor):
    assert type(predictor.submit(reference().view(NdarraySubclass))) is np.ndarray


def test_result_outlives_its_predictor():
    p = Zarnik_CPU.Predictor()
    result = p.submit(reference())
    del p
    np.testing.assert_array_equal(result, reference())


def nothing_at(address, shape):
    """A float32 array of `shape` whose data pointer is `address`."""
    class Interface:
        __array_interface__ = {"data": (address, False), "shape": shape, "typestr": "<f4",
                               "version": 3}
    return np.asarray(Interface())


REFUSED = [
    (np.zeros(SHAPE, np.float64), DTYPE_MESSAGE),
    (np.zeros((2, 2), np.float64), DTYPE_MESSAGE),
    (np.zeros(SHAPE, np.int32), DTYPE_MESSAGE),
    (np.zeros(SHAPE, np.float16), DTYPE_MESSAGE),
    (np.zeros(SHAPE, np.bool_), DTYPE_MESSAGE),
    (np.zeros(SHAPE, object), DTYPE_MESSAGE),
    (np.zeros(SHAPE, np.dtype(np.float32).newbyteorder()), DTYPE_MESSAGE),
    (np.zeros(SHAPE, [("f", np.float32)]), DTYPE_MESSAGE),
    (np.zeros(SHAPE, np.uint32), DTYPE_MESSAGE),
    (np.zeros(SHAPE, "V4"), DTYPE_MESSAGE),
    (np.zeros((1, 3, 112), np.float32), SHAPE_MESSAGE),
    (np.zeros((1, 3, 112, 112, 1), np.float32), SHAPE_MESSAGE),
    (np.zeros((3, 1, 112, 112), np.float32), SHAPE_MESSAGE),
    (np.zeros((1, 3, 112, 111), np.float32), SHAPE_MESSAGE),
    (np.zeros((), np.float32), SHAPE_MESSAGE),
    (np.zeros((0, 3, 112, 112), np.float32), SHAPE_MESSAGE),
    # 2**32 + 112 along the last axis: extents are compared in 64 bits.
    (np.broadcast_to(np.zeros((1, 3, 112, 1), np.float32), (1, 3, 112, 2**32 + 112)), SHAPE_MESSAGE),
    # 2**32 + 1 on the first axis: 1 if cut to 32 bits, with 2**32 planes to read behind it.
    (np.broadcast_to(np.zeros(SHAPE, np.float32), (2**32 + 1, 3, 112, 112)), SHAPE_MESSAGE),
    (np.zeros((1,) * 32, np.float32), SHAPE_MESSAGE),
    # A data address that may never be read: refused on the header alone.
    (nothing_at(8, (1, 3, 112, 0)), SHAPE_MESSAGE),
    (nothing_at(8, (0, 3, 112, 112)), SHAPE_MESSAGE),
    (nothing_at(8, ()), SHAPE_MESSAGE),
]


@pytest.mark.parametrize("array, message", REFUSED, ids=[
    "float64", "float64-2d", "int32", "float16", "bool", "object", "swapped", "structured",
    "uint32", "void4", "3d", "5d", "swapped-axes", "short-axis", "0d", "empty", "extent-2**32+112",
    "extent-2**32+1-first", "32d", "data-at-8-no-last-axis", "data-at-8-no-first-axis",
    "data-at-8-0d"])
def test_refused_arrays_raise_and_leave_blob_1_alone(predictor, array, message):
    last = reference()
    predictor.submit(last)
    with pytest.raises(Zarnik_CPU.nqException) as info:
        predictor.submit(array)
    assert str(info.value) == message
    # The copy net shows blob "1": run again with an input that shows whether it changed.
    np.testing.assert_array_equal(predictor.submit(last), last)


def test_blob_1_takes_each_new_input_whole(predictor):
    a = np.full(SHAPE, 1.0, np.float32)
    b = np.arange(np.prod(SHAPE), dtype=np.float32).reshape(SHAPE)
    np.testing.assert_array_equal(predictor.submit(a), a)
    np.testing.assert_array_equal(predictor.submit(b), b)
    np.testing.assert_array_equal(predictor.submit(a), a)


def test_special_values_are_copied_bit_for_bit(predictor):
    bits = np.random.default_rng(3).integers(0, 2**32, np.prod(SHAPE), dtype=np.uint64)
    values = bits.astype(np.uint32).view(np.float32).reshape(SHAPE)
    assert predictor.submit(values).view(np.uint32).tobytes() == values.view(np.uint32).tobytes()


def test_submit_does_not_keep_references(predictor):
    array = reference()
    before = sys.getrefcount(array)
    for _ in range(10):
        predictor.submit(array)
    assert sys.getrefcount(array) == before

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


REFUSED = [
    (np.zeros(SHAPE, np.float64), DTYPE_MESSAGE),
    (np.zeros((2, 2), np.float64), DTYPE_MESSAGE),
    (np.zeros(SHAPE, np.int32), DTYPE_MESSAGE),
    (np.zeros(SHAPE, np.float16), DTYPE_MESSAGE),
    (np.zeros(SHAPE, np.bool_), DTYPE_MESSAGE),
    (np.zeros(SHAPE, object), DTYPE_MESSAGE),
    (np.zeros(SHAPE, np.dtype(np.float32).newbyteorder()), DTYPE_MESSAGE),
    (np.zeros((1, 3, 112), np.float32), SHAPE_MESSAGE),
    (np.zeros((1, 3, 112, 112, 1), np.float32), SHAPE_MESSAGE),
    (np.zeros((3, 1, 112, 112), np.float32), SHAPE_MESSAGE),
    (np.zeros((1, 3, 112, 111), np.float32), SHAPE_MESSAGE),
    (np.zeros((), np.float32), SHAPE_MESSAGE),
    (np.zeros((0, 3, 112, 112), np.float32), SHAPE_MESSAGE),
    # 2**32 + 112 along the last axis: extents are compared in 64 bits.
    (np.broadcast_to(np.zeros((1, 3, 112, 1), np.float32), (1, 3, 112, 2**32 + 112)), SHAPE_MESSAGE),
]


@pytest.mark.parametrize("array, message", REFUSED, ids=[
    "float64", "float64-2d", "int32", "float16", "bool", "object", "swapped", "3d", "5d",
    "swapped-axes", "short-axis", "0d", "empty", "extent-2**32+112"])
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

"""The module's Python face: its exception type, the class Predictor and its argument matching."""
import numpy as np
import pytest

import Zarnik_CPU
from conftest import STATUS_LINES, run_python

IMAGE = np.zeros((1, 3, 112, 112), np.float32)


@pytest.fixture(scope="module")
def predictor():
    return Zarnik_CPU.Predictor()


def test_module_attributes():
    assert Zarnik_CPU.__doc__ is None
    names = [n for n in vars(Zarnik_CPU) if not n.startswith("__")]
    assert names == ["nqException", "Predictor"]
    assert Zarnik_CPU.Predictor.__module__ == "Zarnik_CPU"
    assert Zarnik_CPU.Predictor.__qualname__ == "Predictor"
    assert Zarnik_CPU.Predictor.__doc__ is None


def test_exception_type_is_a_plain_exception():
    ex = Zarnik_CPU.nqException
    assert ex.__module__ == "Zarnik_CPU" and ex.__name__ == "nqException"
    assert ex.__mro__[1:] == (Exception, BaseException, object)
    assert not issubclass(ex, RuntimeError)


def test_own_errors_arrive_as_nqexception_with_their_message(predictor):
    with pytest.raises(Exception) as info:
        predictor.submit(IMAGE.astype(np.float64))
    assert type(info.value) is Zarnik_CPU.nqException
    assert str(info.value) == "Incorrect array dtype, expecting float32"
    assert info.value.args == ("Incorrect array dtype, expecting float32",)


def test_rebinding_the_module_attribute_changes_nothing(predictor):
    original = Zarnik_CPU.nqException
    try:
        Zarnik_CPU.nqException = KeyError
        with pytest.raises(original):
            predictor.submit(IMAGE[0])
        del Zarnik_CPU.nqException
        with pytest.raises(original):
            predictor.submit(IMAGE[0])
    finally:
        Zarnik_CPU.nqException = original


def test_doc_texts_are_the_signature_lines():
    P = Zarnik_CPU.Predictor
    assert P.__init__.__doc__ == "__init__(self: Zarnik_CPU.Predictor, gpu: int = -1) -> None\n"
    assert P.submit.__doc__ == (
        "submit(self: Zarnik_CPU.Predictor, arg0: array) -> numpy.ndarray[float32]\n")
    assert P.__repr__.__doc__ == "__repr__(self: Zarnik_CPU.Predictor) -> str\n"


def test_repr_and_str(predictor):
    assert repr(predictor) == "<Zarnik.Predictor>"
    assert str(predictor) == "<Zarnik.Predictor>"


def test_instances_take_no_attributes(predictor):
    with pytest.raises(AttributeError):
        predictor.anything = 1


@pytest.mark.parametrize("args, kwargs", [
    ((1.0,), {}),
    (("0",), {}),
    ((None,), {}),
    ((0, 1), {}),
    ((0,), {"gpu": 0}),
    ((), {"device": 0}),
    ((2**31,), {}),
    ((-2**31 - 1,), {}),
    ((np.float64(1.0),), {}),
], ids=["float", "str", "None", "two", "twice", "keyword", "above-int32", "below-int32",
        "numpy-float"])
def test_refused_constructor_arguments_print_nothing(capfd, args, kwargs):
    with pytest.raises(TypeError):
        Zarnik_CPU.Predictor(*args, **kwargs)
    assert capfd.readouterr().out == ""


@pytest.mark.parametrize("args, kwargs", [
    ((), {}),
    ((0,), {}),
    ((), {"gpu": 0}),
    ((True,), {}),
    ((3,), {}),
    ((np.int64(7),), {}),
    ((2**31 - 1,), {}),
    ((-2**31,), {}),
], ids=["default", "zero", "keyword", "bool", "three", "numpy-int", "int32-max", "int32-min"])
def test_accepted_constructor_arguments_print_the_status_lines(capfd, args, kwargs):
    p = Zarnik_CPU.Predictor(*args, **kwargs)
    assert capfd.readouterr().out.splitlines() == STATUS_LINES
    assert p.submit(IMAGE).shape == IMAGE.shape


def test_init_on_a_ready_instance_is_ignored(capfd):
    p = Zarnik_CPU.Predictor()
    image = np.full((1, 3, 112, 112), 2.5, np.float32)
    p.submit(image)
    capfd.readouterr()
    for args in [(), (1.0,), ("x", "y")]:
        assert p.__init__(*args) is None
    assert capfd.readouterr().out == ""
    # Same workspace: blob "1" still holds the last input, and the net runs as before.
    np.testing.assert_array_equal(p.submit(image), image)


def test_init_needs_a_predictor_instance():
    P = Zarnik_CPU.Predictor
    for args in [(), (None,), (object(),)]:
        with pytest.raises(TypeError):
            P.__init__(*args)


def test_empty_instances_refuse_submit_and_repr():
    empty = Zarnik_CPU.Predictor.__new__(Zarnik_CPU.Predictor)
    with pytest.raises(TypeError):
        empty.submit(IMAGE)
    with pytest.raises(TypeError):
        repr(empty)
    with pytest.raises(TypeError):
        Zarnik_CPU.Predictor.submit(None, IMAGE)
    with pytest.raises(TypeError):
        Zarnik_CPU.Predictor.__repr__(None)
    del empty


def test_subclass_that_skips_the_base_init_is_refused():
    class Skipping(Zarnik_CPU.Predictor):
        def __init__(self):
            pass

    with pytest.raises(TypeError):
        Skipping()


def test_subclass_that_calls_the_base_init_works():
    class Calling(Zarnik_CPU.Predictor):
        pass

    assert Calling(gpu=2).submit(IMAGE).shape == IMAGE.shape


@pytest.mark.parametrize("call", [
    lambda p: p.submit(IMAGE.tolist()),
    lambda p: p.submit(None),
    lambda p: p.submit(),
    lambda p: p.submit(IMAGE, IMAGE),
    lambda p: p.submit(arg0=IMAGE),
    lambda p: p.submit(input=IMAGE),
    lambda p: p.submit(memoryview(IMAGE)),
    lambda p: p.submit(np.float32(1.0)),
], ids=["list", "None", "none", "two", "arg0-keyword", "other-keyword", "memoryview", "scalar"])
def test_submit_takes_exactly_one_ndarray(predictor, call):
    with pytest.raises(TypeError):
        call(predictor)


def test_construction_failure_raises_runtime_error_and_leaves_the_instance_empty():
    result = run_python("missing_blob", """
        import sys, os
        import numpy as np
        import Zarnik_CPU
        p = Zarnik_CPU.Predictor.__new__(Zarnik_CPU.Predictor)
        try:
            p.__init__()
        except RuntimeError as e:
            print("RuntimeError:", str(e).splitlines()[0])
        try:
            repr(p)
        except TypeError:
            print("empty")
        sys.stdout.flush()
        os._exit(0)
    """)
    lines = result.stdout.splitlines()
    assert lines[:3] == STATUS_LINES[:3]
    assert STATUS_LINES[3] not in lines
    assert lines[3].startswith("RuntimeError:") and "never_made" in lines[3]
    assert "Traceback" not in lines[3] and "frame #" not in result.stdout
    assert lines[4] == "empty"

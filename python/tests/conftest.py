# SPDX-License-Identifier: MIT
"""What the module's tests share: the built programs, the test files and
flitool's own view of them.

Run from ctest, which names the built library (TRELK_LIBRARY), flitool
(TRELK_FLITOOL), the fixture writer (TRELK_FIXTURES) and the peer files
(TRELK_TEST_DATA). Without a library no test is collected, and the header
says why; with one named that cannot be loaded, the run fails.
"""

import os
import pathlib
import subprocess

import numpy
import pytest

try:
    import trelk
except ImportError as error:
    if os.environ.get("TRELK_LIBRARY"):
        raise
    MISSING = str(error)
    collect_ignore_glob = ["test_*.py"]
else:
    MISSING = None


def pytest_report_header():
    return f"no test collected: {MISSING}" if MISSING else None

FLITOOL = os.environ.get("TRELK_FLITOOL", "flitool")
TEST_DATA = pathlib.Path(os.environ.get("TRELK_TEST_DATA", pathlib.Path(__file__).parents[2] / "tests" / "data"))
PEER_FILES = sorted((TEST_DATA / "peer-fli").glob("*.fl?"))


def flitool(*arguments, check=True):
    return subprocess.run([FLITOOL, *map(str, arguments)], capture_output=True, check=check)


def widen_6bit(levels):
    levels = levels & 63
    return (levels << 2) | (levels >> 4)


class Dump:
    """flitool dump's records of a file: the picture and colour map after
    each frame record in file order, and whether it stopped on an error."""

    def __init__(self, path):
        result = flitool("dump", path, check=False)
        self.failed = result.returncode != 0 or bool(result.stderr)
        self.message = result.stderr.decode().strip()
        self.records = []
        if not result.stdout:
            return
        info = trelk.open(path)
        shape, dtype = _shape(info)
        picture_bytes = int(numpy.prod(shape)) * numpy.dtype(dtype).itemsize
        map_bytes = 768 if info.pixel_format == "indexed" else 0
        step = picture_bytes + map_bytes
        data = result.stdout
        assert len(data) % step == 0, f"{path}: {len(data)} dump bytes are no whole number of records"
        for at in range(0, len(data), step):
            pixels = numpy.frombuffer(data, dtype, count=int(numpy.prod(shape)), offset=at).reshape(shape)
            palette = None
            if map_bytes:
                palette = numpy.frombuffer(data, numpy.uint8, 768, at + picture_bytes).reshape(256, 3)
                if info.variant == "FLI":
                    palette = widen_6bit(palette)
            self.records.append((pixels, palette))


def _shape(flic):
    if flic.pixel_format == "indexed":
        return (flic.height, flic.width), numpy.uint8
    if flic.pixel_format == "bgr24":
        return (flic.height, flic.width, 3), numpy.uint8
    return (flic.height, flic.width), numpy.dtype("<u2")


@pytest.fixture(scope="session")
def made_files(tmp_path_factory):
    """The fixture writer's deep-colour animations and voice files, and an
    FLI and an FLC that flitool make wrote from pictures."""
    folder = tmp_path_factory.mktemp("made")
    subprocess.run([os.environ.get("TRELK_FIXTURES", "python_fixtures"), folder], check=True)
    _make_flitool_animations(folder)
    flitool("demo", folder / "demo")
    return folder


def _make_flitool_animations(folder):
    from PIL import Image

    rng = numpy.random.default_rng(5)
    palette = rng.integers(0, 256, (256, 3), numpy.uint8)
    names = []
    for k in range(5):
        indices = rng.integers(0, 12, (61, 83), numpy.uint8)
        indices[10 + k:20 + k, 5:40] = 200 + k
        picture = Image.fromarray(palette[indices], "RGB")
        names.append(folder / f"picture{k}.png")
        picture.save(names[-1])
    flitool("make", "--delay-ms", "40", folder / "made.flc", *names)
    flitool("make", "--fit", folder / "made.fli", *names)


def deep_files(folder):
    return sorted(folder.glob("deep*.fl?"))

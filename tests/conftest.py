"""What pytest brings to the scripts in this folder that it runs (tst_debian.py): the status
by which CTest learns that a script was skipped, as for the end-to-end scripts."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "e2e"), os.path.join(HERE, "support")]
from harness import (  # noqa: E402,F401 - pytest's hooks
    pytest_collectreport, pytest_runtest_logreport, pytest_sessionfinish)

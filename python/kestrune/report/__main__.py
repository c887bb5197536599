"""python -m kestrune.report: the kestrune-report command."""
import sys

from .cli import main

sys.exit(main())

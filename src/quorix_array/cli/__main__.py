"""python -m quorix_array.cli: the command quorix-roots."""

import sys

from quorix_array.cli import main

sys.exit(main())

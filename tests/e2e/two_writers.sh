# The panel and the command line on one library file (page/e2e; the suite's file is the argument), run
# inside the X server and session bus that run_isolated.sh gives each process test.
set -euo pipefail
cd "$(dirname "$0")/../../page"
exec node --test --test-concurrency=1 "e2e/$1"

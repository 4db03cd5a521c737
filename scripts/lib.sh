# Sourced by the scripts in this folder (not run): what they share.

# The prefix that runs a command as root: nothing when already root, else sudo.
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

# How many jobs builds and tests run at once: $JOBS when set, else one per core.
jobs=${JOBS:-$(nproc)}

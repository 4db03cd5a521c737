# shellcheck shell=bash
# A one-node Slurm cluster on this machine, for the tests: munged, slurmctld
# and slurmd run as this user (root) from a temporary folder, with their own
# munge key, socket, ports, state and logs, and SLURM_CONF naming the
# folder's slurm.conf. Sourced by the tests:
#
#   source cluster.sh
#   cluster_missing && exit 77   # prints what is missing
#   trap cluster_stop EXIT       # (or a cleanup that calls it)
#   cluster_start "$work"        # sets SLURM_CONF
#
# The daemons run in the foreground of background processes of the test's
# shell, so that they end with its process group, and a watchdog stops them
# when the test's shell ends without stopping them (killed, say). Nothing
# here touches the machine's own Slurm or munge setup.

# Prints the programs and the conditions this cluster needs that are missing,
# one per line; returns 0 when something is missing.
cluster_missing() {
    local missing=() program
    for program in munged mungekey slurmctld slurmd sbatch squeue scontrol scancel; do
        command -v "$program" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin:/sbin command -v "$program" >/dev/null 2>&1 ||
            missing+=("$program")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "missing programs: ${missing[*]} (Debian: apt-get install slurm-wlm munge)"
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "the one-node Slurm cluster runs its daemons as root; this is $(id -un)"
        return 0
    fi
    return 1
}

# A free TCP port on 127.0.0.1 from the kernel.
cluster_free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

cluster_pids=()

# Starts the cluster in the folder $1 (created if missing) and waits until
# the node takes jobs. Exports SLURM_CONF. INT and TERM end the test (and so
# run its EXIT trap).
cluster_start() {
    local dir=$1
    export PATH=$PATH:/usr/sbin:/sbin
    trap 'exit 130' INT
    trap 'exit 143' TERM
    mkdir -p "$dir"/munge "$dir"/state "$dir"/spool "$dir"/log
    chmod 700 "$dir" "$dir"/munge

    mungekey --create --keyfile="$dir/munge/munge.key" --force >/dev/null
    chmod 400 "$dir/munge/munge.key"
    munged --foreground --force --socket="$dir/munge/socket" --key-file="$dir/munge/munge.key" \
        --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" \
        --seed-file="$dir/munge/munged.seed" >"$dir/log/munged.out" 2>&1 &
    cluster_pids+=($!)
    local tries=0
    until [ -S "$dir/munge/socket" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "${cluster_pids[0]}" 2>/dev/null; then
            echo "cluster: munged did not start; its log:" >&2
            cat "$dir/log/munged.out" "$dir/log/munged.log" >&2 2>/dev/null
            return 1
        fi
        sleep 0.1
    done

    local ctld_port slurmd_port
    ctld_port=$(cluster_free_port)
    slurmd_port=$(cluster_free_port)
    cat >"$dir/slurm.conf" <<CONF
ClusterName=corvanetest
SlurmctldHost=localhost
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/slurmd-%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
SchedulerParameters=sched_interval=1
ReturnToService=2
MpiDefault=none
MinJobAge=600
MaxArraySize=1001
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
KillWait=2
NodeName=localhost NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF=$dir/slurm.conf
    slurmctld -D -i >"$dir/log/slurmctld.out" 2>&1 &
    cluster_pids+=($!)
    slurmd -D -N localhost >"$dir/log/slurmd.out" 2>&1 &
    cluster_pids+=($!)
    local test_shell=$$ daemons="${cluster_pids[*]}"
    (
        trap '' INT TERM
        while kill -0 "$test_shell" 2>/dev/null; do sleep 1; done
        kill $daemons
    ) >/dev/null 2>&1 &
    cluster_watchdog=$!

    tries=0
    until sinfo -h -o '%T' 2>/dev/null | grep -qE '^(idle|mixed|allocated)'; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ]; then
            echo "cluster: the node did not come up within 20 s; the logs:" >&2
            tail -n 20 "$dir"/log/* >&2
            return 1
        fi
        sleep 0.2
    done
}

# Stops every daemon cluster_start started, by its process id, and waits
# for them to end.
cluster_stop() {
    local pid
    [ -n "${SLURM_CONF:-}" ] && scancel --quiet --user=root 2>/dev/null || true
    [ -z "${cluster_watchdog:-}" ] || kill "$cluster_watchdog" 2>/dev/null || true
    cluster_watchdog=
    for pid in "${cluster_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${cluster_pids[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    done
    cluster_pids=()
}

# Waits until the job $1 has left the queue (squeue no longer lists it).
cluster_wait_gone() {
    local job=$1 tries=0
    while squeue -h -j "$job" -o '%i' 2>/dev/null | grep -q .; do
        tries=$((tries + 1))
        [ $tries -gt 600 ] && { echo "cluster: job $job still queued after 120 s" >&2; return 1; }
        sleep 0.2
    done
}

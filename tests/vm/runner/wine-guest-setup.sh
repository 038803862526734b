# wine-guest-setup.sh: sourced by the host-side scripts whose VM cases run Windows programs under
# Wine in the guest. Defines wine_guest_setup; starts nothing by itself.
# shellcheck shell=bash

# wine_guest_setup PREFIX RESULTS TIMEOUT FOLDER...: makes the Wine prefix PREFIX once, then
# exports what run-in-vm.sh needs for a Wine case: RESULTS as the results folder, TIMEOUT seconds
# as the VM's hang guard (unless ZEPHAN_VM_TIMEOUT says otherwise), and the FOLDERs and the
# prefix shared read-only at their own paths. Returns make-wine-prefix.sh's status: 77 when
# Wine cannot make a prefix here.
wine_guest_setup() {
    local prefix=$1 results=$2 timeout=$3 dir status
    shift 3
    "$(dirname "${BASH_SOURCE[0]}")/make-wine-prefix.sh" "$prefix"
    status=$?
    [ $status -eq 0 ] || return $status
    # Without clearcpuid=smap every Wine process in a TCG guest dies of a page fault.
    export ZEPHAN_VM_APPEND=clearcpuid=smap ZEPHAN_VM_RESULTS=$results
    export ZEPHAN_VM_TIMEOUT=${ZEPHAN_VM_TIMEOUT:-$timeout}
    for dir in "$@" "$prefix"; do
        ZEPHAN_VM_SHARE_RO=${ZEPHAN_VM_SHARE_RO:+$ZEPHAN_VM_SHARE_RO:}$dir
    done
    export ZEPHAN_VM_SHARE_RO
}
